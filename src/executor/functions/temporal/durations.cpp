/*
 * Implements duration(), duration.between() and the inMonths, inDays and inSeconds measures. Both
 * text, in designator or alternative form, and maps of components gather amounts that fold carries
 * downward, with fractions of larger units spilling into smaller ones, before split_nanos
 * normalizes the time part. A map holding only integers skips doubles and sums in 128-bit integers
 * instead. Each measure first tries the extended calendar path on year, month and day fields.
 * Otherwise it takes both arguments apart into an optional date and time with moments, reading
 * them in UTC only when both are zoned, and inSeconds also reads a local value as wall-clock time
 * in a partner's named zone.
 */
#include "executor/functions/temporal/durations.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <vector>

#include "executor/functions/temporal/temporal_support.h"
#include "result/checked_math.h"

namespace zub::temporal {
namespace {

constexpr int64_t kNanos = calendar::kNanosPerSecond;
// Held as __int128 so that day counts multiplied by nanoseconds per day cannot overflow in the
// measures.
constexpr __int128 kNanosPerDay = static_cast<__int128>(calendar::kSecondsPerDay) * kNanos;

[[noreturn]] void fail_overflow() {
  checked::fail_overflow("duration component out of range");
}

// Seconds (floor) and nanoseconds (0..999,999,999) of a signed nanosecond count.
DurationValue split_nanos(__int128 total, int64_t months = 0, int64_t days = 0) {
  return checked::duration_from_nanos(months, days, total);
}

// The whole part of an amount, toward zero; NaN counts as 0, and a whole part beyond 64 bits is
// an overflow rather than a silently saturated field.
int64_t whole_part(double x) {
  return checked::duration_whole_part(x);
}

struct Amounts {
  double months = 0, days = 0, hours = 0, minutes = 0, seconds = 0, subsecond_nanos = 0;
};

// Fractions flow down: a fraction of a month becomes days at 30.436875 days per month, a fraction
// of a day hours, and so on; whole months and days are never converted into each other.
DurationValue fold(const Amounts& a, bool round_nanos) {
  int64_t months = whole_part(a.months);
  // Example: months 1.5 keeps 1 month and adds 0.5 × 30.436875 = 15.2184375 days, whose own
  // fraction then becomes hours.
  double days_f = a.days + (a.months - static_cast<double>(months)) * 30.436875;
  int64_t days = whole_part(days_f);
  // Example: days 1.5 keeps 1 day and gives hours_f = 12, so 12 hours join the time part.
  double hours_f = (days_f - static_cast<double>(days)) * 24 + a.hours;
  int64_t hours = whole_part(hours_f);
  double minutes_f = (hours_f - static_cast<double>(hours)) * 60 + a.minutes;
  int64_t minutes = whole_part(minutes_f);
  double seconds_f = (minutes_f - static_cast<double>(minutes)) * 60 + a.seconds;
  int64_t seconds = whole_part(seconds_f);
  double nanos_f = (seconds_f - static_cast<double>(seconds)) * 1e9 + a.subsecond_nanos;
  // Text rounds the last nanosecond and maps truncate it. NaN is cleared only afterwards, because
  // round and trunc both return NaN for NaN.
  nanos_f = round_nanos ? std::round(nanos_f) : std::trunc(nanos_f);
  if (std::isnan(nanos_f)) nanos_f = 0;
  // Nanoseconds carry into seconds exactly; 1e30 keeps the 128-bit sum far from its limits.
  if (!(std::fabs(nanos_f) < 1e30)) fail_overflow();
  // Even int64 extremes times 3600 × 10^9 stay within 128 bits, and split_nanos then carries the
  // total into whole seconds.
  __int128 total =
      (static_cast<__int128>(hours) * 3600 + static_cast<__int128>(minutes) * 60 + seconds) *
          kNanos +
      static_cast<__int128>(nanos_f);
  return split_nanos(total, months, days);
}

// ---------------------------------------------------------------------------------------------
// Text

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number "-?(d+(.d*)?|.d+)" at `pos`; advances past it.
std::optional<double> read_number(std::string_view s, size_t& pos) {
  size_t start = pos;
  if (pos < s.size() && s[pos] == '-') ++pos;
  size_t int_digits = 0, frac_digits = 0;
  while (pos < s.size() && is_digit(s[pos])) ++pos, ++int_digits;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && is_digit(s[pos])) ++pos, ++frac_digits;
  }
  // A lone "-" or "." has no digits, so pos returns to start and nothing is consumed; "5." and
  // ".5" both count as numbers.
  if (int_digits + frac_digits == 0) {
    pos = start;
    return std::nullopt;
  }
  double v = 0;
  // from_chars ignores the process locale, unlike strtod.
  std::from_chars(s.data() + start, s.data() + pos, v);
  return v;
}

// Numbers separated by `sep` ("2012-02-02", "14:37:21.545"): unsigned, `min`..3 pieces.
std::optional<std::vector<double>> read_separated(std::string_view s, char sep, size_t min) {
  std::vector<double> out;
  size_t pos = 0;
  while (true) {
    // A "-" before any piece is refused, so "-1:30" and "2012--02-02" fail even though read_number
    // alone would accept them.
    if (pos < s.size() && s[pos] == '-') return std::nullopt;
    auto v = read_number(s, pos);
    if (!v) return std::nullopt;
    out.push_back(*v);
    if (pos == s.size()) break;
    if (s[pos] != sep) return std::nullopt;
    ++pos;
  }
  // A trailing separator leaves read_number nothing to read and fails earlier. Here "12:30" passes
  // with min 2, while "2012-02" fails with min 3.
  if (out.size() < min || out.size() > 3) return std::nullopt;
  return out;
}

// Chooses between the two text forms; only ASCII letters count.
bool has_letter(std::string_view s) {
  for (char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

// Designator form: numbers each followed by one of `designators`, in that order, each at most once.
bool read_designated(std::string_view s, std::string_view designators, double* targets[]) {
  size_t pos = 0, next = 0;
  while (pos < s.size()) {
    auto v = read_number(s, pos);
    // A number with no designator after it fails. An empty string never enters the loop and reads
    // as all zeros.
    if (!v || pos == s.size()) return false;
    // Searching from next enforces order and uniqueness: in "1D2M" against "YMWD", D is at index
    // 3, so M is then searched from index 4 and not found.
    size_t which = designators.find(s[pos], next);
    if (which == std::string_view::npos) return false;
    *targets[which] += *v;
    next = which + 1;
    ++pos;
  }
  return true;
}

}  // namespace

DurationValue parse_duration_text(std::string_view text) {
  if (text.empty() || text[0] != 'P') fail_invalid("Duration string must start with 'P'");
  auto bad = [&] { fail_invalid(fmt::format("Invalid duration string '{}'", text)); };
  std::string_view rest = text.substr(1);
  // Only the first 'T' splits the text, and a second 'T' is rejected below. Without a 'T' the time
  // part is empty and reads as zeros.
  size_t t = rest.find('T');
  std::string_view date_part = rest.substr(0, t);
  std::string_view time_part = t == std::string_view::npos ? "" : rest.substr(t + 1);
  if (time_part.find('T') != std::string_view::npos) bad();

  Amounts a;
  double years = 0, weeks = 0;
  // An empty part goes to the designator branch, which accepts it as zero. Letter-free date text
  // is the alternative form with exactly three pieces: "P2012-02-02" gives 2012 years, 2 months
  // and 2 days.
  if (!date_part.empty() && !has_letter(date_part)) {
    // The alternative form "YYYY-MM-DD".
    auto parts = read_separated(date_part, '-', 3);
    if (!parts) bad();
    years = (*parts)[0];
    a.months = (*parts)[1];
    a.days = (*parts)[2];
  } else {
    double* targets[] = {&years, &a.months, &weeks, &a.days};
    if (!read_designated(date_part, "YMWD", targets)) bad();
  }
  if (!time_part.empty() && !has_letter(time_part)) {
    // The alternative time form takes two or three pieces, so seconds default to 0: "T14:37" means
    // 14 hours and 37 minutes.
    auto parts = read_separated(time_part, ':', 2);
    if (!parts) bad();
    a.hours = (*parts)[0];
    a.minutes = (*parts)[1];
    if (parts->size() == 3) a.seconds = (*parts)[2];
  } else {
    double* targets[] = {&a.hours, &a.minutes, &a.seconds};
    if (!read_designated(time_part, "HMS", targets)) bad();
  }
  // Years and weeks become months and days only here, so the cascade in fold starts from months:
  // "P0.5Y" is 6 months.
  a.months += years * 12;
  a.days += weeks * 7;
  return fold(a, true);
}

namespace {

// Only these keys are read; any other map key is ignored.
constexpr std::string_view kDurationKeys[] = {
    "years",   "months",  "weeks",        "days",         "hours",
    "minutes", "seconds", "milliseconds", "microseconds", "nanoseconds"};

// A map of whole numbers only: exact arithmetic, so that no component loses digits to a double
// (2^53 + 1 nanoseconds stay 2^53 + 1).
DurationValue whole_duration_from_map(const ValueMap& map) {
  auto whole = [&](std::string_view key) -> __int128 {
    const Value* v = map_entry(map, key);
    // On this path non-integer values, strings included, count as 0.
    return v != nullptr && v->is_int() ? v->as_int() : 0;
  };
  __int128 months = whole("years") * 12 + whole("months");
  __int128 days = whole("weeks") * 7 + whole("days");
  // months and days are range-checked before the narrowing casts below; the time total goes to
  // split_nanos as one 128-bit count.
  if (months < INT64_MIN || months > INT64_MAX || days < INT64_MIN || days > INT64_MAX)
    fail_overflow();
  __int128 total = ((whole("hours") * 60 + whole("minutes")) * 60 + whole("seconds")) * kNanos +
                   whole("milliseconds") * 1'000'000 + whole("microseconds") * 1'000 +
                   whole("nanoseconds");
  return split_nanos(total, static_cast<int64_t>(months), static_cast<int64_t>(days));
}

DurationValue duration_from_map(const ValueMap& map) {
  bool any_float = false;
  // One float among the known keys sends the whole map through doubles: {days: 1.5} gives 1 day
  // and 12 hours, while {days: 1} stays exact.
  for (std::string_view key : kDurationKeys) {
    const Value* v = map_entry(map, key);
    any_float |= v != nullptr && v->is_float();
  }
  if (!any_float) return whole_duration_from_map(map);
  auto amount = [&](std::string_view key) {
    const Value* v = map_entry(map, key);
    // Non-numbers count as 0, as on the integer path.
    if (v == nullptr || !v->is_number()) return 0.0;
    return v->number();
  };
  Amounts a;
  a.months = amount("years") * 12 + amount("months");
  a.days = amount("weeks") * 7 + amount("days");
  a.hours = amount("hours");
  a.minutes = amount("minutes");
  a.seconds = amount("seconds");
  a.subsecond_nanos =
      amount("milliseconds") * 1e6 + amount("microseconds") * 1e3 + amount("nanoseconds");
  return fold(a, false);
}

// ---------------------------------------------------------------------------------------------
// Measures between two values

// A value taken apart into an optional date and an optional time of day.
struct Moment {
  std::optional<CalendarDate> date;
  std::optional<TimeOfDay> time;
};

// With utc set, a Time is shifted by its offset and wrapped into the day, so 12:00+02:00 becomes
// 10:00, and a DateTime uses its stored datetime field instead of local(). Every other kind, the
// extended kinds included, gives nullopt.
std::optional<Moment> moment_of(const Value& v, bool utc) {
  switch (v.kind()) {
    case ValueKind::Date:
      return Moment{v.as_date().date, std::nullopt};
    case ValueKind::LocalTime:
      return Moment{std::nullopt, v.as_local_time().time};
    case ValueKind::Time: {
      const TimeValue& t = v.as_time();
      return Moment{std::nullopt, utc ? wrap_time(t.time, -int64_t{t.offset}) : t.time};
    }
    case ValueKind::LocalDateTime:
      return Moment{v.as_local_datetime().datetime.date, v.as_local_datetime().datetime.time};
    case ValueKind::DateTime: {
      LocalDateTime dt = utc ? v.as_datetime().datetime : v.as_datetime().local();
      return Moment{dt.date, dt.time};
    }
    default:
      return std::nullopt;
  }
}

__int128 time_nanos(const std::optional<TimeOfDay>& t) {
  // An absent time counts as midnight, so a Date paired with a time contributes 0.
  if (!t) return 0;
  return static_cast<__int128>(t->seconds) * kNanos + t->nanos;
}

__int128 moment_nanos(const Moment& m) {
  // Dereferences the date unchecked, so callers must confirm both dates first.
  return local_line_nanos(m.date->days(), m.time.value_or(TimeOfDay{}));
}

struct MomentPair {
  Moment from, to;
};

MomentPair moments(const Value& a, const Value& b) {
  auto zoned = [](const Value& v) { return v.is_time() || v.is_datetime(); };
  // UTC applies only when both sides are zoned; a DateTime against a LocalDateTime compares
  // wall-clock readings.
  bool utc = zoned(a) && zoned(b);
  auto from = moment_of(a, utc);
  if (!from) fail_invalid(fmt::format("Cannot compute duration from {}", value_type_name(a)));
  auto to = moment_of(b, utc);
  if (!to) fail_invalid(fmt::format("Cannot compute duration to {}", value_type_name(b)));
  return {*from, *to};
}

// Values of the extended calendar path: the date kinds and the local date-time kinds.
struct CalendarPoint {
  calendar::YearMonthDay ymd;
  TimeOfDay time;
};

std::optional<CalendarPoint> calendar_point(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Date:
      return CalendarPoint{v.as_date().date.ymd(), {}};
    case ValueKind::LocalDateTime:
      return CalendarPoint{v.as_local_datetime().datetime.date.ymd(),
                           v.as_local_datetime().datetime.time};
    case ValueKind::ExtendedDate:
      return CalendarPoint{v.as_extended_date().ymd(), {}};
    case ValueKind::ExtendedLocalDateTime: {
      const auto& e = v.as_extended_local_datetime();
      return CalendarPoint{e.date.ymd(), TimeOfDay{e.second_of_day(), e.nanosecond}};
    }
    default:
      return std::nullopt;
  }
}

bool is_extended(const Value& v) {
  return v.is_extended_date() || v.is_extended_local_datetime();
}

// Both points when the pair takes the extended calendar path.
std::optional<std::pair<CalendarPoint, CalendarPoint>> extended_pair(const Value& a,
                                                                     const Value& b) {
  // This path needs one extended side and a calendar point on both. An extended value paired with
  // a zoned kind gets nullopt here and then fails in moments.
  if (!is_extended(a) && !is_extended(b)) return std::nullopt;
  auto pa = calendar_point(a), pb = calendar_point(b);
  if (!pa || !pb) return std::nullopt;
  return std::pair{*pa, *pb};
}

int64_t months_between(const calendar::YearMonthDay& a, const calendar::YearMonthDay& b) {
  // Example: Jan 15 to Mar 10 is 2 months by month number, less 1 because the 10th comes before
  // the 15th.
  int64_t months = (b.year * 12 + b.month) - (a.year * 12 + a.month);
  if (months > 0 && b.day < a.day) --months;
  if (months < 0 && b.day > a.day) ++months;
  return months;
}

bool any_null(FunctionArgs args) {
  return args[0].is_null() || args[1].is_null();
}

}  // namespace

Value duration_function(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, 1, "duration() takes 1 argument");
  const Value& v = args[0];
  if (v.is_null()) return Value::null();
  if (v.is_string()) return Value::duration(parse_duration_text(v.as_string()));
  if (v.is_map()) return Value::duration(duration_from_map(v.as_map()));
  fail_invalid("duration() requires a string or map");
}

Value duration_between_function(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, 2, "duration.between() requires 2 arguments");
  if (any_null(args)) return Value::null();
  if (auto ext = extended_pair(args[0], args[1])) {
    const auto& [from, to] = *ext;
    // Example: 2020-01-15 to 2020-03-10 gives months 2 - 1 = 1, a start of 2020-02-15 and 24 days,
    // since February 2020 has 29 days; the time difference goes to the time part.
    int64_t months = (to.ymd.year - from.ymd.year) * 12 +
                     (int64_t{to.ymd.month} - int64_t{from.ymd.month}) -
                     (to.ymd.day < from.ymd.day ? 1 : 0);
    // total counts months from year 0 with January as 0, so floor_div and floor_mod recover the
    // year and the 1-based month, negative years included.
    int64_t total = from.ymd.year * 12 + (from.ymd.month - 1) + months;
    // The moved start keeps its day even past the month's end; day numbers run on regardless.
    int64_t start = calendar::days_from_civil(
        calendar::floor_div(total, 12), unsigned(calendar::floor_mod(total, 12)) + 1, from.ymd.day);
    int64_t days = calendar::days_from_civil(to.ymd) - start;
    return Value::duration(split_nanos(time_nanos(to.time) - time_nanos(from.time), months, days));
  }
  auto [from, to] = moments(args[0], args[1]);
  // Without two dates only the times of day differ, and no months or days are produced.
  if (!from.date || !to.date)
    return Value::duration(split_nanos(time_nanos(to.time) - time_nanos(from.time)));
  int64_t months = months_between(from.date->ymd(), to.date->ymd());
  Moment start = from;
  if (months != 0) {
    auto moved =
        calendar::add_months(from.date->ymd(), months, calendar::kMinYear, calendar::kMaxYear);
    // If add_months yields nothing, the start keeps its original date.
    if (moved) start.date = to_date(*moved);
  }
  __int128 delta = moment_nanos(to) - moment_nanos(start);
  // Division truncates toward zero, so days and the leftover nanoseconds share the sign of delta.
  // Example: 2020-01-15T10:00 to 2020-03-10T09:00 moves the start to 2020-02-15T10:00 and leaves
  // 23 days and 23 hours.
  __int128 days = delta / kNanosPerDay;
  return Value::duration(
      split_nanos(delta - days * kNanosPerDay, months, static_cast<int64_t>(days)));
}

Value duration_in_months_function(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, 2, "duration.inMonths() requires 2 arguments");
  if (any_null(args)) return Value::null();
  auto [from, to] = moments(args[0], args[1]);
  DurationValue d;
  if (from.date && to.date) {
    auto a = from.date->ymd(), b = to.date->ymd();
    d.months = (b.year * 12 + b.month) - (a.year * 12 + a.month);
    if (d.months > 0 && b.day < a.day) --d.months;
    if (d.months < 0 && b.day > a.day) ++d.months;
    // On the same day of the month the time of day breaks the tie: 01-15T12:00 to 03-15T11:00 is 1
    // month, not 2.
    if (d.months != 0 && a.day == b.day) {
      __int128 t1 = time_nanos(from.time), t2 = time_nanos(to.time);
      if (d.months > 0 && t2 < t1) --d.months;
      if (d.months < 0 && t2 > t1) ++d.months;
    }
  }
  // Only months are set; without two dates the result is a zero duration.
  return Value::duration(d);
}

Value duration_in_days_function(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, 2, "duration.inDays() requires 2 arguments");
  if (any_null(args)) return Value::null();
  auto [from, to] = moments(args[0], args[1]);
  DurationValue d;
  if (from.date && to.date)
    d.days = static_cast<int64_t>((moment_nanos(to) - moment_nanos(from)) / kNanosPerDay);
  return Value::duration(d);
}

namespace {

// Nanoseconds since the epoch of a local value read in a zone (a LocalTime on `day`).
__int128 zoned_nanos(const TimeZone& zone, const Value& v, CalendarDate day) {
  // A LocalDateTime is used as it is, a Date as its midnight, and anything else as a LocalTime on
  // `day`.
  LocalDateTime local;
  if (v.is_local_datetime()) {
    local = v.as_local_datetime().datetime;
  } else if (v.is_date()) {
    local = LocalDateTime{v.as_date().date, TimeOfDay{}};
  } else {
    local = LocalDateTime{day, v.as_local_time().time};
  }
  ZonedPlacement p = place_in_zone(zone, local);
  // Only a gap is refused. For any other placement the offset from place_in_zone is subtracted, so
  // 12:00 read at +02:00 lands at 10:00 on the instant line.
  if (p.outcome == ZonedPlacement::Outcome::Gap)
    fail_invalid("Invalid datetime for timezone (DST gap)");
  return local_line_nanos(local.date.days(), local.time) - static_cast<__int128>(p.offset) * kNanos;
}

bool is_zone_partner(const Value& v) {
  return v.is_date() || v.is_local_time() || v.is_local_datetime();
}

}  // namespace

Value duration_in_seconds_function(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, 2, "duration.inSeconds() requires 2 arguments");
  if (any_null(args)) return Value::null();
  const Value& a = args[0];
  const Value& b = args[1];
  if (auto ext = extended_pair(a, b)) {
    const auto& [from, to] = *ext;
    // Extended values are measured by day number and time of day, with no months or days split
    // out.
    __int128 days = calendar::days_from_civil(to.ymd) - calendar::days_from_civil(from.ymd);
    return Value::duration(
        split_nanos(days * kNanosPerDay + time_nanos(to.time) - time_nanos(from.time)));
  }
  // A named zone reads the other, local, value as a wall-clock time in that zone.
  bool a_zoned = a.is_datetime() && a.as_datetime().has_timezone_name() && is_zone_partner(b);
  bool b_zoned = b.is_datetime() && b.as_datetime().has_timezone_name() && is_zone_partner(a);
  // Two DateTimes with named zones fail is_zone_partner and fall through to moments, which
  // compares them in UTC.
  if (a_zoned || b_zoned) {
    const DateTimeValue& dt = a_zoned ? a.as_datetime() : b.as_datetime();
    const Value& other = a_zoned ? b : a;
    const TimeZone* zone = find_time_zone(*dt.timezone_name);
    if (zone == nullptr) fail_invalid(fmt::format("Invalid timezone: {}", *dt.timezone_name));
    __int128 instant = local_line_nanos(dt.datetime.date.days(), dt.datetime.time);
    // A LocalTime is placed on the DateTime's local date in that zone.
    __int128 local = zoned_nanos(*zone, other, local_in_zone(*zone, dt).date);
    // The sign follows argument order, so the first argument is the start whichever side is zoned.
    return Value::duration(split_nanos(a_zoned ? local - instant : instant - local));
  }
  auto [from, to] = moments(a, b);
  if (from.date && to.date)
    return Value::duration(split_nanos(moment_nanos(to) - moment_nanos(from)));
  // With a date missing on either side, only the times of day are compared, and a Date contributes
  // midnight.
  return Value::duration(split_nanos(time_nanos(to.time) - time_nanos(from.time)));
}

}  // namespace zub::temporal
