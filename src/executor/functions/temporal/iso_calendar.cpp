/*
 * Converts between day numbers and ISO week dates or ordinal dates on the shared civil calendar.
 * Both week conversions anchor on week_year_start_days, the Monday of week 1, and the reverse
 * lookups return absent for fields or years out of range.
 */
#include "executor/functions/temporal/iso_calendar.h"

namespace zub::temporal {

int64_t week_year_start_days(int64_t year) {
  // Week 1 is the week holding 4 January.
  int64_t jan4 = calendar::days_from_civil(year, 1, 4);
  return jan4 - (calendar::iso_weekday(jan4) - 1);
}

IsoWeek iso_week_of(int64_t days) {
  int64_t year = calendar::civil_from_days(days).year;
  // The week year can differ from the civil year: 2021-01-01, a Friday, falls before 2021's week 1
  // (Monday 2021-01-04), so it is week 53, day 5 of 2020.
  int64_t start = week_year_start_days(year + 1);
  if (days >= start) {
    ++year;
  } else {
    start = week_year_start_days(year);
    if (days < start) start = week_year_start_days(--year);
  }
  return IsoWeek{year, static_cast<uint32_t>((days - start) / 7 + 1), calendar::iso_weekday(days)};
}

std::optional<int64_t> days_from_iso_week(int64_t year, int64_t week, int64_t weekday) {
  if (week < 1 || week > 53 || weekday < 1 || weekday > 7) return std::nullopt;
  if (year < calendar::kMinExtendedYear || year > calendar::kMaxExtendedYear) return std::nullopt;
  int64_t start = week_year_start_days(year);
  int64_t weeks = (week_year_start_days(year + 1) - start) / 7;
  if (week > weeks) return std::nullopt;
  return start + (week - 1) * 7 + (weekday - 1);
}

std::optional<int64_t> days_from_ordinal(int64_t year, int64_t ordinal) {
  if (year < calendar::kMinExtendedYear || year > calendar::kMaxExtendedYear) return std::nullopt;
  if (ordinal < 1 || ordinal > (calendar::is_leap_year(year) ? 366 : 365)) return std::nullopt;
  return calendar::days_from_civil(year, 1, 1) + ordinal - 1;
}

}  // namespace zub::temporal
