/*
 * Does proleptic Gregorian calendar arithmetic on 64-bit years with a year 0, counting days from
 * 1970-01-01. days_from_civil and civil_from_days convert in both directions on a March-based
 * year. The ISO week and ordinal conversions are built from them and from iso_weekday.
 */
#include "executor/functions/temporal/civil.h"

namespace zub::temporal {

bool is_leap_year(int64_t y) {
  // The remainder is 0 for negative multiples too, so year 0 and year -4 are leap years.
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

uint32_t days_in_month(int64_t year, uint32_t month) {
  static constexpr uint32_t kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  // month must already be 1..12, because it indexes the table directly.
  return kLengths[month - 1];
}

bool is_valid_civil(int64_t year, int64_t month, int64_t day) {
  // The month is checked first, so days_in_month never indexes outside its table.
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= days_in_month(year, static_cast<uint32_t>(month));
}

// The era-based conversions of the public-domain civil calendar algorithms, in 64 bits.
int64_t days_from_civil(const Civil& c) {
  // Counting the year from March puts the leap day last. Example for 1970-01-01: y is 1969, era 4,
  // yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  int64_t y = c.year - (c.month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t m = c.month;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + c.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Civil civil_from_days(int64_t z) {
  z += 719468;
  // Subtracting 146096 first makes the division floor for negative day counts.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{y + (m <= 2 ? 1 : 0), static_cast<uint32_t>(m), static_cast<uint32_t>(d)};
}

uint32_t iso_weekday(int64_t days) {
  // 1970-01-01 was a Thursday (4).
  int64_t w = (days + 3) % 7;
  if (w < 0) w += 7;
  return static_cast<uint32_t>(w + 1);
}

namespace {
// Monday of ISO week 1 of a week-year: the Monday on or before 4 January.
int64_t week_one_monday(int64_t year) {
  int64_t jan4 = days_from_civil(Civil{year, 1, 4});
  return jan4 - (iso_weekday(jan4) - 1);
}
}  // namespace

IsoWeek iso_week_of(int64_t days) {
  int64_t year = civil_from_days(days).year;
  // The ISO week-year can be the calendar year, the next year (for late December) or the previous
  // year (for early January).
  int64_t start = week_one_monday(year + 1);
  if (days >= start) {
    ++year;
  } else {
    start = week_one_monday(year);
    if (days < start) start = week_one_monday(--year);
  }
  return IsoWeek{year, static_cast<uint32_t>((days - start) / 7 + 1), iso_weekday(days)};
}

std::optional<int64_t> days_from_iso_week(int64_t year, int64_t week, int64_t weekday) {
  if (week < 1 || week > 53 || weekday < 1 || weekday > 7) return std::nullopt;
  if (year < -kMaxExtendedYear || year > kMaxExtendedYear) return std::nullopt;
  // A year has 52 or 53 ISO weeks: the gap between consecutive week-one Mondays, divided by 7.
  int64_t weeks = (week_one_monday(year + 1) - week_one_monday(year)) / 7;
  if (week > weeks) return std::nullopt;
  return week_one_monday(year) + (week - 1) * 7 + (weekday - 1);
}

std::optional<int64_t> days_from_ordinal(int64_t year, int64_t ordinal) {
  if (year < -kMaxExtendedYear || year > kMaxExtendedYear) return std::nullopt;
  if (ordinal < 1 || ordinal > (is_leap_year(year) ? 366 : 365)) return std::nullopt;
  return days_from_civil(Civil{year, 1, 1}) + ordinal - 1;
}

}  // namespace zub::temporal
