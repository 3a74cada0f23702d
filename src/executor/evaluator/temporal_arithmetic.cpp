/*
 * Adds durations to dates, times, date-times and extended dates, combines durations with each
 * other, and subtracts temporal values. Time amounts are carried as exact 128-bit nanosecond
 * counts and handed to floor_split, which turns them back into a four-field duration. add_duration
 * picks a routine for each kind. Calendar moves apply months first, with the day clamped, and then
 * days. Clock values wrap around midnight, and zoned date-times are placed back in their zone
 * afterwards. temporal_difference gives only days for two dates and only a time part for the other
 * matching pairs.
 */
#include "executor/evaluator/temporal_arithmetic.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "executor/functions/temporal/temporal_support.h"
#include "executor/functions/temporal/zone_adapter.h"
#include "result/checked_math.h"
#include "result/error.h"

namespace zub::eval {
namespace {

using calendar::kNanosPerSecond;
using calendar::kSecondsPerDay;
using calendar::YearMonthDay;
using i128 = __int128;

// Typed as i128 so that products of day counts with this constant are computed in 128 bits.
constexpr i128 kNanosPerDay = i128(kSecondsPerDay) * kNanosPerSecond;

[[noreturn]] void fail_date_overflow() {
  throw Error::InvalidArgument("Date overflow");
}

// Division that rounds toward negative infinity. For -7 / 2, C++ gives q = -3 with remainder -1,
// and the signs differ, so the result is -4.
i128 floor_div(i128 a, i128 b) {
  i128 q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

// The time part of a duration as one nanosecond count.
i128 time_nanos(const DurationValue& d) {
  return i128(d.seconds) * kNanosPerSecond + d.nanos;
}

// All duration results pass through here so their time part is normalised, with nanos in
// 0..999,999,999 and the sign carried by seconds.
DurationValue floor_split(int64_t months, int64_t days, i128 nanos) {
  return checked::duration_from_nanos(months, days, nanos);
}

// The date `months` months after `date`, the day clamped to the target month's length.
YearMonthDay add_months_to(const YearMonthDay& date, int64_t months) {
  // If the move leaves the calendar, the target year and month are still worked out for the error
  // text. For March with months = -5: t = -2, floor_div(-3, 12) = -1, so the year is one lower and
  // the month is -3 + 12 + 1 = 10.
  if (auto moved = calendar::add_months(date, months, calendar::kMinYear, calendar::kMaxYear)) {
    return *moved;
  }
  const i128 t = i128(date.month) + months;  // t - 1 months after January of the date's year
  const i128 year = i128(date.year) + floor_div(t - 1, 12);
  const i128 month = (t - 1) - floor_div(t - 1, 12) * 12 + 1;
  throw Error::InvalidArgument(fmt::format("Invalid date: year={}, month={}",
                                           temporal::int128_text(year), static_cast<int>(month)));
}

// The range is checked here so that the unchecked constructor only ever sees day numbers inside
// kMinDay..kMaxDay.
CalendarDate date_from_days(i128 days) {
  if (days < calendar::kMinDay || days > calendar::kMaxDay) fail_date_overflow();
  return CalendarDate::from_days_unchecked(static_cast<int64_t>(days));
}

// Whole days of a duration's time part, rounded toward zero (what a date keeps of it).
i128 whole_days_of_time(const DurationValue& d) {
  // Truncation toward zero: a time part of 23 hours adds no day to a date, and -36 hours subtracts
  // one day, not two.
  return time_nanos(d) / kNanosPerDay;
}

Value add_to_date(const DateValue& date, const DurationValue& d) {
  YearMonthDay ymd = date.date.ymd();
  if (d.months != 0) ymd = add_months_to(ymd, d.months);
  // Months are applied before days. Jan 31 plus one month and one day is first clamped to the end
  // of February, and only then moved one day forward.
  const i128 days = i128(calendar::days_from_civil(ymd)) + d.days + whole_days_of_time(d);
  return Value::date(DateValue{date_from_days(days)});
}

TimeOfDay add_to_time(const TimeOfDay& time, const DurationValue& d) {
  // Months and days do not move a clock; the rest wraps around midnight both ways.
  i128 v = (i128(time.seconds) + d.seconds) * kNanosPerSecond + time.nanos + d.nanos;
  // The remainder can be negative, so a day is added back. 01:00 minus 2 hours gives -1 h, which
  // becomes 23:00. 23:00 plus 2 hours gives 25 h, which becomes 01:00.
  v %= kNanosPerDay;
  if (v < 0) v += kNanosPerDay;
  return TimeOfDay{static_cast<uint32_t>(v / kNanosPerSecond),
                   static_cast<uint32_t>(v % kNanosPerSecond)};
}

LocalDateTime add_to_local(const LocalDateTime& dt, const DurationValue& d) {
  LocalDateTime out = dt;
  // The month step moves only the date, and the clock time is kept.
  if (d.months != 0) out.date = CalendarDate::from_days_unchecked(calendar::days_from_civil(add_months_to(dt.date.ymd(), d.months)));
  // A duration of months only needs no trip through the nanosecond line.
  if (d.days == 0 && d.seconds == 0 && d.nanos == 0) return out;
  const i128 total = temporal::local_line_nanos(out.date.days(), out.time) +
                     i128(d.days) * kNanosPerDay + time_nanos(d);
  // Floor division keeps `rest` in 0..kNanosPerDay-1. A total one nanosecond before a day starts
  // therefore lands on the previous day at its last nanosecond.
  const i128 days = floor_div(total, kNanosPerDay);
  const i128 rest = total - days * kNanosPerDay;
  out.date = date_from_days(days);
  out.time = TimeOfDay{static_cast<uint32_t>(rest / kNanosPerSecond),
                       static_cast<uint32_t>(rest % kNanosPerSecond)};
  return out;
}

[[noreturn]] void fail_conversion() {
  throw Error::Internal("DateTime conversion failed during DST transition");
}

// The new local date-time is placed back on the instant line. A value in a named zone keeps its
// zone and takes the offset the zone has at the new time (a wall-clock time the zone skips cannot
// be placed); a value with only an offset keeps the offset.
Value add_to_datetime(const DateTimeValue& dt, const DurationValue& d) {
  const LocalDateTime local = add_to_local(dt.local(), d);
  int32_t offset = dt.offset;
  std::optional<std::string> zone_name;
  if (dt.timezone_name) {
    zone_name = *dt.timezone_name;
    // If the zone name is not found, the stored offset is kept. Otherwise the zone chooses the
    // offset for the new local time, and the old offset is passed along to place_in_zone.
    if (const temporal::TimeZone* zone = temporal::find_time_zone(*dt.timezone_name)) {
      const temporal::ZonedPlacement placed = temporal::place_in_zone(*zone, local, dt.offset);
      if (placed.outcome == temporal::ZonedPlacement::Outcome::Gap) fail_conversion();
      offset = placed.offset;
    }
  }
  auto out = temporal::datetime_at_offset(local, offset, std::move(zone_name));
  if (!out) fail_conversion();
  return Value::datetime(std::move(*out));
}

// The stored fields are rebuilt through create so that invalid extended dates are rejected before
// any arithmetic.
ExtendedDateValue valid_extended(const ExtendedDateValue& date) {
  auto valid = ExtendedDateValue::create(date.year, date.month, date.day);
  if (!valid) throw Error::InvalidArgument("Invalid extended date");
  return *valid;
}

Value add_to_extended(const ExtendedDateValue& date, const DurationValue& d) {
  ExtendedDateValue out = valid_extended(date);
  if (d.months != 0) {
    auto moved = out.add_months(d.months);
    if (!moved) fail_date_overflow();
    out = *moved;
  }
  const i128 days = i128(d.days) + whole_days_of_time(d);
  if (days != 0) {
    // A day count outside int64 is reported as a date overflow before it is narrowed.
    if (days < std::numeric_limits<int64_t>::min() || days > std::numeric_limits<int64_t>::max()) {
      fail_date_overflow();
    }
    auto moved = out.add_days(static_cast<int64_t>(days));
    if (!moved) fail_date_overflow();
    out = *moved;
  }
  // A result that fits the ordinary calendar comes back as a Date, and only one beyond it stays an
  // ExtendedDate.
  if (auto ordinary = out.to_calendar_date()) return Value::date(DateValue{*ordinary});
  return Value::extended_date(out);
}

// Nanoseconds of a local date-time on its own line.
i128 line_nanos(const LocalDateTime& dt) {
  return temporal::local_line_nanos(dt.date.days(), dt.time);
}

i128 clock_nanos(const TimeOfDay& t) {
  return i128(t.seconds) * kNanosPerSecond + t.nanos;
}

}  // namespace

// Duration itself is not listed here; duration plus duration goes through add_durations.
bool accepts_duration(const Value& temporal) {
  switch (temporal.kind()) {
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::LocalTime:
    case ValueKind::DateTime:
    case ValueKind::LocalDateTime:
    case ValueKind::ExtendedDate:
      return true;
    default:
      return false;
  }
}

Value add_duration(const Value& temporal, const DurationValue& d) {
  switch (temporal.kind()) {
    case ValueKind::Date:
      return add_to_date(temporal.as_date(), d);
    case ValueKind::Time:
      return Value::time(TimeValue{add_to_time(temporal.as_time().time, d), temporal.as_time().offset});
    case ValueKind::LocalTime:
      return Value::local_time(LocalTimeValue{add_to_time(temporal.as_local_time().time, d)});
    case ValueKind::DateTime:
      return add_to_datetime(temporal.as_datetime(), d);
    case ValueKind::LocalDateTime:
      return Value::local_datetime(LocalDateTimeValue{add_to_local(temporal.as_local_datetime().datetime, d)});
    case ValueKind::ExtendedDate:
      return add_to_extended(temporal.as_extended_date(), d);
    default:
      throw Error::Internal("value takes no duration");
  }
}

// Months and days are summed as separate fields, and the two time parts are summed in nanoseconds
// so that carries happen. PT0.6S + PT0.6S gives 1.2e9 ns, which splits into 1 second and
// 200,000,000 nanos.
DurationValue add_durations(const DurationValue& a, const DurationValue& b) {
  return floor_split(checked::add(a.months, b.months), checked::add(a.days, b.days),
                     time_nanos(a) + time_nanos(b));
}

DurationValue subtract_durations(const DurationValue& a, const DurationValue& b) {
  return floor_split(checked::sub(a.months, b.months), checked::sub(a.days, b.days),
                     time_nanos(a) - time_nanos(b));
}

DurationValue negate_duration(const DurationValue& d) {
  // Negation also renormalises the result. 1.5 seconds becomes -1.5e9 ns, which splits into
  // seconds -2 and nanos 500,000,000.
  return floor_split(checked::neg(d.months), checked::neg(d.days), -time_nanos(d));
}

DurationValue scale_duration(const DurationValue& d, int64_t k) {
  // For k = 1 the input is returned unchanged, so it is not renormalised either.
  if (k == 1) return d;
  i128 nanos;
  // The 128-bit product is checked separately, because the checked helpers used for months and
  // days work on 64-bit fields.
  if (__builtin_mul_overflow(time_nanos(d), i128(k), &nanos)) {
    checked::fail_overflow("duration component out of range");
  }
  return floor_split(checked::mul(d.months, k), checked::mul(d.days, k), nanos);
}

DurationValue scale_duration(const DurationValue& d, double factor, bool divide) {
  const auto scale = [&](double x) { return divide ? x / factor : x * factor; };
  // NaN amounts count as 0; amounts beyond 64 bits are an overflow, not a saturated field.
  const auto whole = checked::duration_whole_part;
  // Each fractional part spills into the next field down: months into days at 30.436875 days per
  // month, days into seconds at 86400, seconds into nanos. For P1M / 2: mf = 0.5 gives months 0,
  // df = 15.2184375 gives days 15, sf = 18873 gives seconds 18873, and nanos 0.
  const double mf = scale(static_cast<double>(d.months));
  const int64_t months = whole(mf);
  const double df = (mf - std::trunc(mf)) * 30.436875 + scale(static_cast<double>(d.days));
  const int64_t days = whole(df);
  const double sf = (df - std::trunc(df)) * 86400.0 +
                    scale(static_cast<double>(d.seconds) + static_cast<double>(d.nanos) / 1e9);
  const int64_t seconds = whole(sf);
  const double nf = (sf - std::trunc(sf)) * 1e9;
  double t = std::trunc(nf);
  // A fraction within 0.01 of the next whole nanosecond is rounded away from zero. For example,
  // 499999999.995 becomes 500000000.
  if (std::fabs(nf - t) > 0.99) t += nf >= 0 ? 1 : -1;
  int64_t nanos = 0;
  // A NaN count stays 0, and any other count is clamped to the 32-bit range before the split.
  if (!std::isnan(t)) nanos = static_cast<int64_t>(std::fmax(-2147483648.0, std::fmin(t, 2147483647.0)));
  return floor_split(months, days, i128(seconds) * kNanosPerSecond + nanos);
}

std::optional<DurationValue> temporal_difference(const Value& left, const Value& right) {
  const auto days_only = [](i128 days) { return floor_split(0, static_cast<int64_t>(days), 0); };
  const bool left_day = left.is_date() || left.is_extended_date();
  const bool right_day = right.is_date() || right.is_extended_date();
  // Two dates, including a Date with an ExtendedDate, subtract to a number of days only. The
  // months and time parts are never filled.
  if (left_day && right_day) {
    if (left.is_date() && right.is_date()) {
      return days_only(i128(left.as_date().date.days()) - right.as_date().date.days());
    }
    const auto day_number = [](const Value& v) -> int64_t {
      if (v.is_date()) return v.as_date().date.days();
      return valid_extended(v.as_extended_date()).day_number();
    };
    const int64_t l = day_number(left);
    const int64_t r = day_number(right);
    return days_only(i128(l) - r);
  }
  // Apart from date pairs, both sides must be the same kind, so Date - LocalDateTime gives no
  // duration.
  if (left.kind() != right.kind()) return std::nullopt;
  switch (left.kind()) {
    case ValueKind::Time: {
      // Both clock readings are first brought to UTC, as comparisons do.
      const TimeValue& a = left.as_time();
      const TimeValue& b = right.as_time();
      // The offsets are taken off as well. 12:00+02:00 minus 11:00+00:00 has a clock difference of
      // +1 h and an offset difference of +2 h, so the result is -1 h.
      return floor_split(0, 0, clock_nanos(a.time) - clock_nanos(b.time) -
                                   (i128(a.offset) - b.offset) * kNanosPerSecond);
    }
    case ValueKind::LocalTime:
      return floor_split(0, 0, clock_nanos(left.as_local_time().time) - clock_nanos(right.as_local_time().time));
    case ValueKind::DateTime:
      // Date-times differ only in their time part. Two values one day apart give 86400 seconds
      // with days left at 0.
      return floor_split(0, 0, line_nanos(left.as_datetime().datetime) - line_nanos(right.as_datetime().datetime));
    case ValueKind::LocalDateTime:
      return floor_split(0, 0, line_nanos(left.as_local_datetime().datetime) -
                                   line_nanos(right.as_local_datetime().datetime));
    default:
      return std::nullopt;
  }
}

}  // namespace zub::eval
