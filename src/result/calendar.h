// Proleptic Gregorian calendar arithmetic on 64-bit day numbers.
//
// Our own arithmetic because the date library's year type stops at +-32,767, while ordinary dates
// reach +-262,143 and extended dates +-999,999,999. Day 0 is 1970-01-01. Every function here is
// total over the years it documents and never overflows.
#pragma once

#include <cstdint>
#include <optional>

namespace zub::calendar {

// Ordinary calendar dates: the range of the date and time library.
inline constexpr int64_t kMinYear = -262143;
inline constexpr int64_t kMaxYear = 262142;
// Extended dates.
inline constexpr int64_t kMinExtendedYear = -999999999;
inline constexpr int64_t kMaxExtendedYear = 999999999;

inline constexpr int64_t kSecondsPerDay = 86400;
inline constexpr int64_t kNanosPerSecond = 1000000000;

struct YearMonthDay {
  int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  friend constexpr bool operator==(const YearMonthDay&, const YearMonthDay&) = default;
  friend constexpr auto operator<=>(const YearMonthDay&, const YearMonthDay&) = default;
};

constexpr bool is_leap_year(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Length of a month (1..12) in days; 0 for a month outside 1..12.
constexpr unsigned days_in_month(int64_t year, unsigned month) {
  constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap_year(year)) return 29;
  return kLengths[month - 1];
}

constexpr bool is_valid_ymd(int64_t year, unsigned month, unsigned day) {
  return day >= 1 && day <= days_in_month(year, month);
}

// Day number of a date; valid for any |year| up to 10^15 (the caller checks the date is valid).
constexpr int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;                                       // [0, 399]
  const int64_t mp = month > 2 ? int64_t(month) - 3 : int64_t(month) + 9;  // [0, 11]
  const int64_t doy = (153 * mp + 2) / 5 + int64_t(day) - 1;               // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;               // [0, 146096]
  return era * 146097 + doe - 719468;
}

constexpr int64_t days_from_civil(const YearMonthDay& d) {
  return days_from_civil(d.year, d.month, d.day);
}

// Date of a day number; valid for any |days| up to 10^17.
constexpr YearMonthDay civil_from_days(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;                                       // [0, 146096]
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
  const unsigned day = unsigned(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = unsigned(mp < 10 ? mp + 3 : mp - 9);
  return YearMonthDay{yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// First and last day numbers of the ordinary and the extended range.
inline constexpr int64_t kMinDay = days_from_civil(kMinYear, 1, 1);
inline constexpr int64_t kMaxDay = days_from_civil(kMaxYear, 12, 31);
inline constexpr int64_t kMinExtendedDay = days_from_civil(kMinExtendedYear, 1, 1);
inline constexpr int64_t kMaxExtendedDay = days_from_civil(kMaxExtendedYear, 12, 31);

// ISO weekday of a day number: 1 = Monday .. 7 = Sunday.
constexpr unsigned iso_weekday(int64_t days) {
  const int64_t w = (days % 7 + 7 + 3) % 7;  // 1970-01-01 was a Thursday
  return unsigned(w) + 1;
}

// Day of the year, 1..366.
constexpr unsigned day_of_year(const YearMonthDay& d) {
  return unsigned(days_from_civil(d) - days_from_civil(d.year, 1, 1)) + 1;
}

// The date `months` months after (before, when negative) the given one, the day clamped to the
// new month's length; absent when the new year leaves [min_year, max_year].
std::optional<YearMonthDay> add_months(const YearMonthDay& date, int64_t months, int64_t min_year,
                                       int64_t max_year);

// The date `days` days after the given one; absent when it leaves [min_year, max_year].
std::optional<YearMonthDay> add_days(const YearMonthDay& date, int64_t days, int64_t min_year,
                                     int64_t max_year);

// Floor division and the matching non-negative remainder.
constexpr int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr int64_t floor_mod(int64_t a, int64_t b) {
  return a - floor_div(a, b) * b;
}

}  // namespace zub::calendar
