// Temporal value records: the payloads of the Date, Time, LocalTime, DateTime, LocalDateTime and
// Duration kinds of `Value` (and of stored property values).
//
// Building blocks: `CalendarDate` (proleptic Gregorian, years -262,143..262,142, held as a day
// number), `TimeOfDay` (second of day + nanoseconds, nanoseconds >= 10^9 marking a leap second),
// `LocalDateTime`, and offsets as int32 seconds east of UTC (-86,399..86,399).
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result/calendar.h"

namespace zub {

// Result of the three-way comparisons of values.
enum class Ordering : int8_t { Less = -1, Equal = 0, Greater = 1 };

constexpr Ordering reverse(Ordering o) {
  return Ordering(-int8_t(o));
}

template <class T>
constexpr Ordering three_way(const T& a, const T& b) {
  return a < b ? Ordering::Less : (b < a ? Ordering::Greater : Ordering::Equal);
}

inline constexpr int32_t kMaxOffsetSeconds = 86399;

// A date of the ordinary calendar range.
class CalendarDate {
 public:
  constexpr CalendarDate() = default;  // 1970-01-01

  // Absent unless the date exists and its year lies in the ordinary range.
  static std::optional<CalendarDate> from_ymd(int64_t year, unsigned month, unsigned day);
  static std::optional<CalendarDate> from_days(int64_t days);
  // For day numbers known to be within the range, or at most one day beyond it (the local view
  // of an instant near the ends of the range).
  static constexpr CalendarDate from_days_unchecked(int64_t days) {
    CalendarDate d;
    d.days_ = int32_t(days);
    return d;
  }
  static constexpr CalendarDate min() { return from_days_unchecked(calendar::kMinDay); }
  static constexpr CalendarDate max() { return from_days_unchecked(calendar::kMaxDay); }

  // Days since 1970-01-01.
  constexpr int64_t days() const { return days_; }
  constexpr calendar::YearMonthDay ymd() const { return calendar::civil_from_days(days_); }
  constexpr int64_t year() const { return ymd().year; }
  constexpr unsigned month() const { return ymd().month; }
  constexpr unsigned day() const { return ymd().day; }

  friend constexpr bool operator==(CalendarDate, CalendarDate) = default;
  friend constexpr auto operator<=>(CalendarDate, CalendarDate) = default;

 private:
  int32_t days_ = 0;
};

// (year, month, day) of a calendar date.
inline calendar::YearMonthDay date_parts(CalendarDate date) {
  return date.ymd();
}

// A time of day.
struct TimeOfDay {
  uint32_t seconds = 0;  // second of the day, 0..86,399
  uint32_t nanos = 0;    // 0..999,999,999; 10^9..1,999,999,999 mark a leap second

  // Absent unless hour < 24, minute < 60, second < 60 and nanos < 2*10^9.
  static std::optional<TimeOfDay> from_hms(unsigned hour, unsigned minute, unsigned second,
                                           uint32_t nanos = 0);
  constexpr unsigned hour() const { return seconds / 3600; }
  constexpr unsigned minute() const { return seconds / 60 % 60; }
  constexpr unsigned second() const { return seconds % 60; }  // 59 during a leap second

  friend constexpr bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
  friend constexpr auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;
};

struct LocalDateTime {
  CalendarDate date;
  TimeOfDay time;

  friend constexpr bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
  friend constexpr auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
};

// The local date-time `offset_seconds` after (before, when negative) `dt`, on an unbounded day
// line: the date may lie one day beyond the ordinary range.
LocalDateTime shift_local(const LocalDateTime& dt, int64_t offset_seconds);

// Offset text: "+01:00", "-05:30", "+00:00", "+01:00:30".
std::string offset_text(int32_t offset_seconds);

struct DateValue {
  CalendarDate date;

  unsigned day() const { return date.day(); }
  unsigned month() const { return date.month(); }
  // "%Y-%m-%d".
  std::string fmt() const;

  friend bool operator==(const DateValue&, const DateValue&) = default;
};

struct TimeValue {
  TimeOfDay time;  // local to the offset
  int32_t offset = 0;

  // "09:30:00Z", "09:30:00.5+02:00".
  std::string fmt() const;

  // Field equality: time of day and offset (12:00+01:00 differs from 11:00Z).
  friend bool operator==(const TimeValue&, const TimeValue&) = default;
};

struct LocalTimeValue {
  TimeOfDay time;

  std::string fmt() const;

  friend bool operator==(const LocalTimeValue&, const LocalTimeValue&) = default;
};

// An instant with its fixed offset, and optionally the named zone it belongs to.
struct DateTimeValue {
  LocalDateTime datetime;  // the instant, in UTC
  int32_t offset = 0;      // seconds east of UTC
  // The zone name; null when the value carries only an offset. Shared so that copies are cheap.
  std::shared_ptr<const std::string> timezone_name;

  static DateTimeValue make(LocalDateTime utc, int32_t offset,
                            std::optional<std::string> timezone_name = std::nullopt);

  // The local date-time: the instant shifted by the offset.
  LocalDateTime local() const { return shift_local(datetime, offset); }
  unsigned day() const { return local().date.day(); }
  unsigned month() const { return local().date.month(); }
  unsigned minute() const { return local().time.minute(); }
  bool has_timezone_name() const { return timezone_name != nullptr; }
  // The zone name when present, else the offset text.
  std::string timezone_text() const;
  // "2024-03-01T10:15Z", "2024-03-01T10:15:00.25+01:00[Europe/Berlin]".
  std::string fmt() const;

  // Same instant and same zone name (both absent or equal texts); the offset is not compared.
  friend bool operator==(const DateTimeValue& a, const DateTimeValue& b);
};

struct LocalDateTimeValue {
  LocalDateTime datetime;

  std::string fmt() const;

  friend bool operator==(const LocalDateTimeValue&, const LocalDateTimeValue&) = default;
};

// Four independent components, never normalised against each other.
struct DurationValue {
  int64_t months = 0;
  int64_t days = 0;
  int64_t seconds = 0;
  int32_t nanos = 0;

  // By months, then days, then seconds * 10^9 + nanos (exact).
  static Ordering cmp(const DurationValue& a, const DurationValue& b);
  // "P1Y2M3DT1H1M1.5S", "PT-1M-30S", "PT0S".
  std::string fmt() const;

  // Field by field (0 s + 10^9 ns differs from 1 s).
  friend bool operator==(const DurationValue&, const DurationValue&) = default;
};

}  // namespace zub
