// Calendar questions the temporal functions ask, on 64-bit years with a year 0.
#pragma once

#include <cstdint>
#include <optional>

namespace zub::temporal {

// Years an ordinary Date may hold; beyond them only the extended kinds exist.
constexpr int64_t kMinStandardYear = -262143;
constexpr int64_t kMaxStandardYear = 262142;
// Bound of the extended kinds.
constexpr int64_t kMaxExtendedYear = 999'999'999;

struct Civil {
  int64_t year = 0;
  uint32_t month = 1;  // 1..12
  uint32_t day = 1;    // 1..31
  bool operator==(const Civil&) const = default;
};

inline bool in_standard_range(int64_t year) {
  return year >= kMinStandardYear && year <= kMaxStandardYear;
}

bool is_leap_year(int64_t year);
uint32_t days_in_month(int64_t year, uint32_t month);
// True when month and day form a date of that year (any year).
bool is_valid_civil(int64_t year, int64_t month, int64_t day);

// Days since 1970-01-01 (the year bounded to the extended range, so no overflow).
int64_t days_from_civil(const Civil& c);
Civil civil_from_days(int64_t days);

// ISO weekday, 1 = Monday .. 7 = Sunday.
uint32_t iso_weekday(int64_t days);

struct IsoWeek {
  int64_t year;
  uint32_t week;
  uint32_t weekday;
};
IsoWeek iso_week_of(int64_t days);
// The date of ISO week-year/week/weekday, absent when the week does not exist in that year.
std::optional<int64_t> days_from_iso_week(int64_t year, int64_t week, int64_t weekday);
// The date of the given day of the year, absent when the year has no such day.
std::optional<int64_t> days_from_ordinal(int64_t year, int64_t ordinal);

}  // namespace zub::temporal
