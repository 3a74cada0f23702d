// Extended dates and local date-times: years beyond the ordinary calendar range, up to
// +-999,999,999.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "result/temporal.h"

namespace zub {

struct ExtendedDateValue {
  int64_t year = 0;   // -999,999,999..999,999,999
  uint8_t month = 1;  // 1..12
  uint8_t day = 1;    // 1..length of the month

  // Present exactly when the three form a date of the extended range.
  static std::optional<ExtendedDateValue> create(int64_t year, int64_t month, int64_t day);
  static ExtendedDateValue from_date(CalendarDate date);

  std::optional<ExtendedDateValue> add_months(int64_t months) const;
  std::optional<ExtendedDateValue> add_days(int64_t days) const;

  // Days since 1970-01-01 on the proleptic Gregorian day line.
  int64_t day_number() const { return calendar::days_from_civil(year, month, day); }
  calendar::YearMonthDay ymd() const { return {year, month, day}; }
  // The ordinary calendar date when the year lies in the ordinary range.
  std::optional<CalendarDate> to_calendar_date() const;

  // "1000000-01-01", "-1000000-12-31", "0044-03-15".
  std::string fmt() const;

  friend bool operator==(const ExtendedDateValue&, const ExtendedDateValue&) = default;
};

struct ExtendedLocalDateTimeValue {
  ExtendedDateValue date;
  uint8_t hour = 0;         // 0..23
  uint8_t minute = 0;       // 0..59
  uint8_t second = 0;       // 0..59
  uint32_t nanosecond = 0;  // below 2*10^9

  // "1000000-01-01T10:30:00", "1000000-01-01T10:30:00.5".
  std::string fmt() const;
  uint32_t second_of_day() const { return uint32_t(hour) * 3600 + minute * 60u + second; }

  friend bool operator==(const ExtendedLocalDateTimeValue&,
                         const ExtendedLocalDateTimeValue&) = default;
};

// By year, month, day, hour, minute, second, nanosecond.
Ordering temporal_order(const ExtendedLocalDateTimeValue& a, const ExtendedLocalDateTimeValue& b);

}  // namespace zub
