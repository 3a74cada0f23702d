/*
 * Shifts dates by months or days and checks the result against a caller-given year range. The
 * intermediates are 128-bit, so no shift amount can overflow.
 */
#include "result/calendar.h"

namespace zub::calendar {

std::optional<YearMonthDay> add_months(const YearMonthDay& date, int64_t months, int64_t min_year,
                                       int64_t max_year) {
  // 128-bit so that no month count can overflow.
  const __int128 total = __int128(date.year) * 12 + (date.month - 1) + __int128(months);
  // C++ division truncates toward zero, so a negative total needs the correction below. For
  // example, total -1 gives year 0 and rest -1, which becomes year -1, month 12.
  __int128 year = total / 12;
  __int128 rest = total % 12;
  if (rest < 0) {
    rest += 12;
    year -= 1;
  }
  if (year < min_year || year > max_year) return std::nullopt;
  const auto new_year = int64_t(year);
  const auto new_month = unsigned(rest) + 1;
  const unsigned length = days_in_month(new_year, new_month);
  // For example, 2024-01-31 plus 1 month gives total 24289, year 2024, month 2; February 2024 has
  // 29 days, so the day clamps to 29.
  return YearMonthDay{new_year, new_month, date.day < length ? date.day : length};
}

std::optional<YearMonthDay> add_days(const YearMonthDay& date, int64_t days, int64_t min_year,
                                     int64_t max_year) {
  const __int128 target = __int128(days_from_civil(date)) + days;
  // The bounds are compared as day numbers, so a date inside the end years passes and one past Dec
  // 31 of max_year fails.
  if (target < days_from_civil(min_year, 1, 1) || target > days_from_civil(max_year, 12, 31)) {
    return std::nullopt;
  }
  return civil_from_days(int64_t(target));
}

}  // namespace zub::calendar
