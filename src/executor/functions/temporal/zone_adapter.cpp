#include "executor/functions/temporal/zone_adapter.h"

#include <date/date.h>
#include <date/tz.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace zub::temporal {
namespace {

using Seconds = std::chrono::duration<int64_t>;

constexpr int64_t kDay = 86400;
// The Gregorian calendar repeats exactly every 400 years (146097 days, a whole number of weeks).
constexpr int64_t kCycle = 146097 * kDay;

int64_t days_of(int y, unsigned m, unsigned d) {
  return date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch().count();
}

unsigned weekday_of(int y, unsigned m, unsigned d) {
  return date::weekday{date::sys_days{date::year{y} / date::month{m} / date::day{d}}}.c_encoding();
}

// The last year whose transitions the system's zone files list.
constexpr int kLastListedYear = 2037;

// The zone files list transitions only up to 2037; later instants would all read as the last
// offset listed. Rules in force at the end of the data repeat with the calendar: a date from
// March on falls where it does in the latest listed year whose 1 March has the same weekday
// (March to December have fixed lengths), a date in January or February where it does in the
// latest listed year whose 1 January has the same weekday (a leap year for 29 February). The
// years matched all lie within a decade of the end of the data, so they follow the latest rules.
// Instants before 1800 precede every transition, so shifting them by whole 400-year cycles keeps
// the answer and keeps the zone library inside its year range.
int64_t comparable_seconds(int64_t s) {
  static const int64_t kFuture = days_of(kLastListedYear + 1, 1, 1) * kDay;
  static const int64_t kPast = days_of(1800, 1, 1) * kDay;
  if (s < kPast) {
    int64_t cycles = (kPast - s + kCycle - 1) / kCycle;
    return s + cycles * kCycle - kCycle;  // lands in [1400, 1800)
  }
  if (s < kFuture) return s;
  s = kFuture + (s - kFuture) % kCycle;  // lands in [2038, 2438), same calendar
  int64_t days = s / kDay;
  int64_t second_of_day = s % kDay;
  date::year_month_day ymd{date::sys_days{date::days{days}}};
  int y = static_cast<int>(ymd.year());
  unsigned m = static_cast<unsigned>(ymd.month());
  unsigned d = static_cast<unsigned>(ymd.day());
  bool leap_day = m == 2 && d == 29;
  unsigned key_month = m >= 3 ? 3 : 1;
  unsigned target = weekday_of(y, key_month, 1);
  for (int p = kLastListedYear; p > kLastListedYear - 40; --p) {
    if (leap_day && !date::year{p}.is_leap()) continue;
    if (weekday_of(p, key_month, 1) == target) return days_of(p, m, d) * kDay + second_of_day;
  }
  return s;  // unreachable: every weekday recurs within a few years, leap years within 28
}

}  // namespace

const TimeZone* find_time_zone(std::string_view name) {
  if (name.empty()) return nullptr;
  try {
    return date::locate_zone(std::string(name));
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

int32_t zone_offset_at(const TimeZone& zone, int64_t utc_seconds) {
  date::sys_seconds at{Seconds{comparable_seconds(utc_seconds)}};
  return static_cast<int32_t>(zone.get_info(at).offset.count());
}

LocalResolution resolve_local_time(const TimeZone& zone, int64_t local_seconds) {
  date::local_seconds at{Seconds{comparable_seconds(local_seconds)}};
  date::local_info info = zone.get_info(at);
  LocalResolution r;
  r.first_offset = static_cast<int32_t>(info.first.offset.count());
  r.second_offset = static_cast<int32_t>(info.second.offset.count());
  switch (info.result) {
    case date::local_info::unique:
      r.kind = LocalResolution::Kind::Unique;
      r.second_offset = r.first_offset;
      break;
    case date::local_info::ambiguous:
      r.kind = LocalResolution::Kind::Ambiguous;
      break;
    default:
      r.kind = LocalResolution::Kind::Gap;
      break;
  }
  return r;
}

}  // namespace zub::temporal
