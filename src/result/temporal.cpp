/*
 * Builds and formats calendar dates, times of day, date-times with offsets, and durations. The
 * constructors check ranges and return nothing on bad input. The fmt methods share the pattern
 * date and time writers, plus a trimmed fraction that is left out when it is zero. Durations are
 * compared and printed using their months, their days, and a 128-bit total of nanoseconds.
 */
#include "result/temporal.h"

#include <fmt/format.h>

#include "result/temporal_text.h"

namespace zub {

std::optional<CalendarDate> CalendarDate::from_ymd(int64_t year, unsigned month, unsigned day) {
  // The year range is checked before the day is validated, so days_from_civil only ever sees years
  // inside that range.
  if (year < calendar::kMinYear || year > calendar::kMaxYear) return std::nullopt;
  if (!calendar::is_valid_ymd(year, month, day)) return std::nullopt;
  return from_days_unchecked(calendar::days_from_civil(year, month, day));
}

std::optional<CalendarDate> CalendarDate::from_days(int64_t days) {
  if (days < calendar::kMinDay || days > calendar::kMaxDay) return std::nullopt;
  return from_days_unchecked(days);
}

std::optional<TimeOfDay> TimeOfDay::from_hms(unsigned hour, unsigned minute, unsigned second,
                                             uint32_t nanos) {
  // Nanoseconds are accepted up to just under two seconds, for example 1,500,000,000.
  if (hour > 23 || minute > 59 || second > 59 || nanos >= 2 * uint32_t(calendar::kNanosPerSecond)) {
    return std::nullopt;
  }
  // Stored as seconds since midnight: 10:30:00 becomes 37800.
  return TimeOfDay{hour * 3600 + minute * 60 + second, nanos};
}

LocalDateTime shift_local(const LocalDateTime& dt, int64_t offset_seconds) {
  const int64_t total = int64_t(dt.time.seconds) + offset_seconds;
  // Floor division carries a negative total into the previous day: 01:00 shifted by -7200 gives a
  // total of -3600, which is a shift of -1 day and second 82800 (23:00).
  const int64_t day_shift = calendar::floor_div(total, calendar::kSecondsPerDay);
  const int64_t second = calendar::floor_mod(total, calendar::kSecondsPerDay);
  return LocalDateTime{CalendarDate::from_days_unchecked(dt.date.days() + day_shift),
                       TimeOfDay{uint32_t(second), dt.time.nanos}};
}

std::string offset_text(int32_t offset_seconds) {
  // Widening to 64 bits before negating keeps the most negative offset from overflowing.
  const int64_t abs = offset_seconds < 0 ? -int64_t(offset_seconds) : offset_seconds;
  const char sign = offset_seconds < 0 ? '-' : '+';
  const int64_t h = abs / 3600, m = abs / 60 % 60, s = abs % 60;
  // Seconds appear only when they are nonzero: 19800 gives "+05:30" and -3661 gives "-01:01:01".
  if (s != 0) return fmt::format("{}{:02}:{:02}:{:02}", sign, h, m, s);
  return fmt::format("{}{:02}:{:02}", sign, h, m);
}

namespace {

// "Z" for a zero offset, else the offset text.
void append_zone_suffix(std::string& out, int32_t offset) {
  if (offset == 0) {
    out += 'Z';
  } else {
    out += offset_text(offset);
  }
}

void append_display_fraction(std::string& out, uint32_t nanos) {
  std::string f = trimmed_fraction(nanos);
  if (!f.empty()) {
    out += '.';
    out += f;
  }
}

}  // namespace

std::string DateValue::fmt() const {
  return pattern_date_text(date);
}

std::string TimeValue::fmt() const {
  std::string out;
  append_pattern_hms(out, time);
  append_display_fraction(out, time.nanos);
  append_zone_suffix(out, offset);
  return out;
}

std::string LocalTimeValue::fmt() const {
  std::string out;
  append_pattern_hms(out, time);
  append_display_fraction(out, time.nanos);
  return out;
}

std::string LocalDateTimeValue::fmt() const {
  std::string out;
  append_pattern_date(out, datetime.date);
  out += 'T';
  append_pattern_hms(out, datetime.time);
  append_display_fraction(out, datetime.time.nanos);
  return out;
}

DateTimeValue DateTimeValue::make(LocalDateTime utc, int32_t offset,
                                  std::optional<std::string> timezone_name) {
  DateTimeValue v;
  v.datetime = utc;
  v.offset = offset;
  if (timezone_name)
    v.timezone_name = std::make_shared<const std::string>(*std::move(timezone_name));
  return v;
}

std::string DateTimeValue::timezone_text() const {
  if (timezone_name) return *timezone_name;
  return offset_text(offset);
}

std::string DateTimeValue::fmt() const {
  const LocalDateTime l = local();
  std::string out;
  append_pattern_date(out, l.date);
  out += 'T';
  // Seconds are dropped when both they and the fraction are zero, so 10:30:00 prints as "10:30".
  if (l.time.nanos != 0 || l.time.second() != 0) {
    append_pattern_hms(out, l.time);
    append_display_fraction(out, l.time.nanos);
  } else {
    out += fmt::format("{:02}:{:02}", l.time.hour(), l.time.minute());
  }
  append_zone_suffix(out, offset);
  if (timezone_name) {
    out += '[';
    out += *timezone_name;
    out += ']';
  }
  return out;
}

bool operator==(const DateTimeValue& a, const DateTimeValue& b) {
  if (a.datetime != b.datetime) return false;
  // Equality compares the stored date-time and the zone name but not the offset field, and a
  // missing name matches only another missing name.
  if (!a.timezone_name || !b.timezone_name) return !a.timezone_name && !b.timezone_name;
  return *a.timezone_name == *b.timezone_name;
}

namespace {
__int128 total_nanos(const DurationValue& d) {
  // Widened to 128 bits, because a 64-bit count of seconds times 10^9 can overflow 64 bits.
  return __int128(d.seconds) * calendar::kNanosPerSecond + d.nanos;
}
}  // namespace

Ordering DurationValue::cmp(const DurationValue& a, const DurationValue& b) {
  // Months decide first, then days, then time, so one month ranks above 40 days.
  if (a.months != b.months) return three_way(a.months, b.months);
  if (a.days != b.days) return three_way(a.days, b.days);
  return three_way(total_nanos(a), total_nanos(b));
}

std::string DurationValue::fmt() const {
  std::string out = "P";
  if (months != 0) {
    // Truncating division keeps the sign on both parts: -14 months give "-1Y-2M".
    const int64_t years = months / 12, rest = months % 12;
    if (years != 0) out += fmt::format("{}Y", years);
    if (rest != 0) out += fmt::format("{}M", rest);
  }
  if (days != 0) out += fmt::format("{}D", days);
  // When there is no time part, a zero duration prints "PT0S" and any other duration omits the
  // 'T', as in "P1D".
  if (seconds == 0 && nanos == 0) {
    if (months == 0 && days == 0) out += "T0S";
    return out;
  }
  out += 'T';
  const __int128 total = total_nanos(*this);
  // The seconds and nanos can still sum to zero, and then "T0S" is printed.
  if (total == 0) {
    out += "0S";
    return out;
  }
  // The sign is repeated on each part: -5400 seconds print "-1H-30M".
  const char* sign = total < 0 ? "-" : "";
  const unsigned __int128 abs = total < 0 ? (unsigned __int128)(-total) : (unsigned __int128)total;
  constexpr uint64_t kNs = calendar::kNanosPerSecond;
  // |total| < 2^63 * 10^9 + 2^31, so the whole seconds fit in 64 bits unsigned.
  const auto whole_seconds = uint64_t(abs / kNs);
  const auto rest_nanos = uint32_t(abs % kNs);
  const uint64_t hours = whole_seconds / 3600;
  const uint64_t minutes = whole_seconds / 60 % 60;
  const uint64_t secs = whole_seconds % 60;
  if (hours != 0) out += fmt::format("{}{}H", sign, hours);
  if (minutes != 0) out += fmt::format("{}{}M", sign, minutes);
  // For example, 5,400,500,000,000 ns gives 1 hour, 30 minutes, 0 seconds and 500,000,000 ns,
  // which prints as "T1H30M0.5S".
  if (secs != 0 || rest_nanos != 0) {
    out += fmt::format("{}{}", sign, secs);
    append_display_fraction(out, rest_nanos);
    out += 'S';
  }
  return out;
}

}  // namespace zub
