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

// The system's zone files list transitions only up to 2037; later instants would all read as
// standard time. Zone rules in force at the end of the data repeat by calendar shape (leap year
// and weekday of 1 January), so a later year is read through the most recent listed year of the
// same shape. Instants before 1800 precede every transition, so shifting them by whole 400-year
// cycles keeps the answer and keeps the zone library inside its year range.
int64_t comparable_seconds(int64_t s) {
  static const int64_t kFuture = days_of(2038, 1, 1) * kDay;
  static const int64_t kPast = days_of(1800, 1, 1) * kDay;
  if (s < kPast) {
    int64_t cycles = (kPast - s + kCycle - 1) / kCycle;
    return s + cycles * kCycle - kCycle;  // lands in [1400, 1800)
  }
  if (s < kFuture) return s;
  s = kFuture + (s - kFuture) % kCycle;  // lands in [2038, 2438)
  int64_t days = s >= 0 ? s / kDay : (s - kDay + 1) / kDay;
  date::year_month_day ymd{date::sys_days{date::days{days}}};
  int y = static_cast<int>(ymd.year());
  auto shape = [](int year) {
    date::weekday wd{date::sys_days{date::year{year} / 1 / 1}};
    return std::pair{date::year{year}.is_leap(), wd.c_encoding()};
  };
  auto target = shape(y);
  for (int p = 2036; p > 2000; --p) {
    if (shape(p) == target) {
      int64_t shift = (days_of(y, 1, 1) - days_of(p, 1, 1)) * kDay;
      return s - shift;
    }
  }
  return s;  // unreachable: every shape occurs within 28 consecutive years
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
