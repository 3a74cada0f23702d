// ISO week dates and ordinal dates on the shared 64-bit calendar.
#pragma once

#include <cstdint>
#include <optional>

#include "result/calendar.h"

namespace zub::temporal {

inline bool in_standard_range(int64_t year) {
  return year >= calendar::kMinYear && year <= calendar::kMaxYear;
}

struct IsoWeek {
  int64_t year;  // the ISO week-numbering year
  uint32_t week;
  uint32_t weekday;  // 1 = Monday .. 7 = Sunday
};

// The ISO week date of a day number.
IsoWeek iso_week_of(int64_t days);

// The Monday of ISO week 1 of a week-numbering year.
int64_t week_year_start_days(int64_t year);

// The day of ISO week-year/week/weekday; absent when the week does not exist in that year or
// the year lies beyond the extended range.
std::optional<int64_t> days_from_iso_week(int64_t year, int64_t week, int64_t weekday);

// The day with that number within the year (1 = 1 January); absent when the year has no such day.
std::optional<int64_t> days_from_ordinal(int64_t year, int64_t ordinal);

}  // namespace zub::temporal
