/*
 * Validates, shifts, converts and formats dates and local date-times whose years reach far past
 * the ordinary calendar range. Date arithmetic goes to the calendar helpers, bounded by the
 * extended year limits. Each result comes back through from_ymd, and an empty optional means the
 * result left the range. Formatting pads the year to at least four digits and writes a minus sign
 * before a negative year.
 */
#include "result/extended_temporal.h"

#include <fmt/format.h>

#include "result/temporal_text.h"

namespace zub {

namespace {
ExtendedDateValue from_ymd(const calendar::YearMonthDay& d) {
  return ExtendedDateValue{d.year, uint8_t(d.month), uint8_t(d.day)};
}

void append_extended_year(std::string& out, int64_t year) {
  if (year >= 0) {
    fmt::format_to(std::back_inserter(out), "{:04}", year);
  } else {
    // The magnitude is taken in unsigned arithmetic so negating the year never overflows; for -44
    // it writes "-0044".
    fmt::format_to(std::back_inserter(out), "-{:04}", uint64_t(0) - uint64_t(year));
  }
}
}  // namespace

std::optional<ExtendedDateValue> ExtendedDateValue::create(int64_t year, int64_t month,
                                                           int64_t day) {
  if (year < calendar::kMinExtendedYear || year > calendar::kMaxExtendedYear) return std::nullopt;
  // Month is checked before the unsigned cast below, so days_in_month only ever sees 1..12.
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  // Rejecting a day past the month's length also keeps the uint8_t narrowing below lossless.
  if (day > int64_t(calendar::days_in_month(year, unsigned(month)))) return std::nullopt;
  return ExtendedDateValue{year, uint8_t(month), uint8_t(day)};
}

ExtendedDateValue ExtendedDateValue::from_date(CalendarDate date) {
  return from_ymd(date.ymd());
}

std::optional<ExtendedDateValue> ExtendedDateValue::add_months(int64_t months) const {
  // The year bounds make the helper report an overflow instead of producing a year outside the
  // extended range.
  auto r =
      calendar::add_months(ymd(), months, calendar::kMinExtendedYear, calendar::kMaxExtendedYear);
  if (!r) return std::nullopt;
  return from_ymd(*r);
}

std::optional<ExtendedDateValue> ExtendedDateValue::add_days(int64_t days) const {
  auto r = calendar::add_days(ymd(), days, calendar::kMinExtendedYear, calendar::kMaxExtendedYear);
  if (!r) return std::nullopt;
  return from_ymd(*r);
}

std::optional<CalendarDate> ExtendedDateValue::to_calendar_date() const {
  return CalendarDate::from_ymd(year, month, day);
}

std::string ExtendedDateValue::fmt() const {
  std::string out;
  append_extended_year(out, year);
  fmt::format_to(std::back_inserter(out), "-{:02}-{:02}", month, day);
  return out;
}

std::string ExtendedLocalDateTimeValue::fmt() const {
  std::string out = date.fmt();
  // A leap second is second 59 with a second's worth of extra nanoseconds, shown as second 60.
  const int shown_second = second + (nanosecond >= calendar::kNanosPerSecond ? 1 : 0);
  fmt::format_to(std::back_inserter(out), "T{:02}:{:02}:{:02}", hour, minute, shown_second);
  std::string f = trimmed_fraction(nanosecond);
  if (!f.empty()) {
    out += '.';
    out += f;
  }
  return out;
}

Ordering temporal_order(const ExtendedLocalDateTimeValue& a, const ExtendedLocalDateTimeValue& b) {
  // Lexicographic tuple comparison: a later field decides only when every earlier field ties.
  auto key = [](const ExtendedLocalDateTimeValue& v) {
    return std::tuple(v.date.year, v.date.month, v.date.day, v.hour, v.minute, v.second,
                      v.nanosecond);
  };
  return three_way(key(a), key(b));
}

}  // namespace zub
