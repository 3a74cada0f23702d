/*
 * Implements the helpers the temporal functions share: dates from year-month-day fields, local
 * date-times placed at a fixed offset or in a named zone, the statement clock read as UTC, and
 * times and dates built from option maps. Local date-times count seconds since 1970 on a local
 * line, and an offset moves them to or from UTC. The map readers report bad fields through
 * fail_invalid, which throws, so each returns only a checked value.
 */
#include "executor/functions/temporal/temporal_support.h"

#include <fmt/format.h>

#include "executor/functions/temporal/statement_clock.h"

namespace zub::temporal {

Value date_or_extended(const YearMonthDay& ymd) {
  // Years outside the standard range keep their raw fields in an ExtendedDateValue; nothing here
  // checks the fields, so the caller must pass a valid date.
  if (in_standard_range(ymd.year)) return Value::date(DateValue{to_date(ymd)});
  return Value::extended_date(
      ExtendedDateValue{ymd.year, static_cast<uint8_t>(ymd.month), static_cast<uint8_t>(ymd.day)});
}

CalendarDate to_date(const YearMonthDay& ymd) {
  return CalendarDate::from_days_unchecked(calendar::days_from_civil(ymd));
}

std::optional<DateTimeValue> datetime_at_offset(const LocalDateTime& local, int32_t offset,
                                                std::optional<std::string> zone_name) {
  // Subtracting the offset gives UTC: local 10:00 at +02:00 (7200 seconds) becomes 08:00, and the
  // range check is on that UTC date, so a local date at the range edge can still fail.
  LocalDateTime utc = shift_local(local, -int64_t{offset});
  if (utc.date.days() < calendar::kMinDay || utc.date.days() > calendar::kMaxDay)
    return std::nullopt;
  return DateTimeValue::make(utc, offset, std::move(zone_name));
}

ZonedPlacement place_in_zone(const TimeZone& zone, const LocalDateTime& local,
                             std::optional<int32_t> keep) {
  LocalResolution r = resolve_local_time(zone, local_line_seconds(local));
  switch (r.kind) {
    case LocalResolution::Kind::Unique:
      return {ZonedPlacement::Outcome::Unique, r.first_offset};
    case LocalResolution::Kind::Ambiguous:
      // Of a repeated time the earlier instant (first_offset) wins unless keep equals the later
      // one's offset.
      return {ZonedPlacement::Outcome::Ambiguous,
              keep == r.second_offset ? r.second_offset : r.first_offset};
    case LocalResolution::Kind::Gap:
      break;
  }
  // A skipped time yields offset 0, so callers must look at the outcome before using the offset.
  return {ZonedPlacement::Outcome::Gap, 0};
}

std::optional<int32_t> later_side_offset(const TimeZone& zone, const LocalDateTime& local,
                                         int32_t offset) {
  LocalResolution r = resolve_local_time(zone, local_line_seconds(local));
  if (r.kind == LocalResolution::Kind::Ambiguous && offset == r.second_offset) return offset;
  return std::nullopt;
}

int32_t zone_offset_for_local(const TimeZone& zone, const LocalDateTime& local) {
  // Takes first_offset whatever the resolution kind, so repeated and skipped times need no special
  // case.
  return resolve_local_time(zone, local_line_seconds(local)).first_offset;
}

LocalDateTime local_in_zone(const TimeZone& zone, const DateTimeValue& instant) {
  // Adds the offset in force at the instant's UTC seconds to get the wall-clock time.
  return shift_local(instant.datetime, zone_offset_at(zone, instant_seconds(instant)));
}

std::string int128_text(__int128 v) {
  // Negating in unsigned arithmetic keeps the most negative 128-bit value from overflowing.
  unsigned __int128 magnitude =
      v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  return fmt::format("{}{}", v < 0 ? "-" : "", magnitude);
}

LocalDateTime clock_utc(const StatementClock& clock) {
  ClockReading now = clock.now();
  // Floor division keeps instants before 1970 right: unix_seconds -1 gives day -1 and second
  // 86399, 23:59:59 on 1969-12-31.
  int64_t days = calendar::floor_div(now.unix_seconds, calendar::kSecondsPerDay);
  int64_t second = calendar::floor_mod(now.unix_seconds, calendar::kSecondsPerDay);
  return LocalDateTime{CalendarDate::from_days_unchecked(days),
                       TimeOfDay{static_cast<uint32_t>(second), now.nanos}};
}

TimeOfDay wrap_time(const TimeOfDay& t, int64_t delta) {
  // Wraps both ways: 23:00 (82800) plus 7200 gives 90000, which becomes 3600, 01:00; a negative
  // delta wraps back past midnight.
  int64_t s = calendar::floor_mod(int64_t{t.seconds} + delta, calendar::kSecondsPerDay);
  return TimeOfDay{static_cast<uint32_t>(s), t.nanos};
}

TimeOfDay time_fields_from_map(const ValueMap& map, const TimeOfDay& base) {
  // A missing key, or one holding a non-integer, keeps the base's field.
  int64_t hour = int_entry(map, "hour").value_or(base.seconds / 3600);
  int64_t minute = int_entry(map, "minute").value_or(base.seconds / 60 % 60);
  int64_t second = int_entry(map, "second").value_or(base.seconds % 60);
  __int128 nanos = base.nanos;
  // Any sub-second key replaces the base's nanoseconds wholly, missing ones counting 0:
  // {millisecond: 5} over base nanos 123 gives 5,000,000.
  if (map_entry(map, "millisecond") || map_entry(map, "microsecond") ||
      map_entry(map, "nanosecond")) {
    // 128-bit sums so that large 64-bit entries scaled by a million cannot overflow before the
    // range check.
    nanos = static_cast<__int128>(int_entry(map, "millisecond").value_or(0)) * 1'000'000 +
            static_cast<__int128>(int_entry(map, "microsecond").value_or(0)) * 1'000 +
            int_entry(map, "nanosecond").value_or(0);
  }
  bool fits = nanos >= INT64_MIN && nanos <= INT64_MAX;
  // The 64-bit fit is tested first so the narrowing cast is exact; is_valid_time_fields then
  // allows up to two seconds of nanoseconds at second 59.
  if (!fits || !is_valid_time_fields(hour, minute, second, static_cast<int64_t>(nanos)))
    fail_invalid(fmt::format("Invalid time: hour={}, minute={}, second={}, nanosecond={}", hour,
                             minute, second, int128_text(nanos)));
  return TimeOfDay{static_cast<uint32_t>(hour * 3600 + minute * 60 + second),
                   static_cast<uint32_t>(nanos)};
}

CalendarDate week_date_from_map(const ValueMap& map) {
  auto year = int_entry(map, "year");
  if (!year) fail_invalid("week date requires 'year'");
  auto week = int_entry(map, "week");
  if (!week) fail_invalid("week date requires 'week'");
  int64_t weekday = int_entry(map, "dayOfWeek").value_or(1);
  if (*week < 1 || *week > 53) fail_invalid(fmt::format("week must be 1-53, got {}", *week));
  if (weekday < 1 || weekday > 7)
    fail_invalid(fmt::format("dayOfWeek must be 1-7, got {}", weekday));
  auto days = days_from_iso_week(*year, *week, weekday);
  // days_from_iso_week accepts extended years; from_days then rejects days CalendarDate cannot
  // hold.
  if (!days || !CalendarDate::from_days(*days))
    fail_invalid(fmt::format("Invalid ISO week date: year={}, week={}, dayOfWeek={}", *year, *week,
                             weekday));
  return CalendarDate::from_days_unchecked(*days);
}

CalendarDate ordinal_date_from_map(const ValueMap& map) {
  auto year = int_entry(map, "year");
  if (!year) fail_invalid("ordinal date requires 'year'");
  auto ordinal = int_entry(map, "ordinalDay");
  if (!ordinal) fail_invalid("ordinal date requires 'ordinalDay'");
  auto days = days_from_ordinal(*year, *ordinal);
  if (!days || !CalendarDate::from_days(*days))
    fail_invalid(fmt::format("Invalid ordinal date: year={}, ordinalDay={}", *year, *ordinal));
  return CalendarDate::from_days_unchecked(*days);
}

CalendarDate quarter_date_from_map(const ValueMap& map) {
  auto year = int_entry(map, "year");
  if (!year) fail_invalid("quarter date requires 'year'");
  auto quarter = int_entry(map, "quarter");
  if (!quarter) fail_invalid("quarter date requires 'quarter'");
  if (*quarter < 1 || *quarter > 4)
    fail_invalid(fmt::format("quarter must be 1-4, got {}", *quarter));
  int64_t day_of_quarter = int_entry(map, "dayOfQuarter").value_or(1);
  // The quarter's first month is 3q-2: 1, 4, 7 or 10.
  auto start = CalendarDate::from_ymd(*year, static_cast<unsigned>(3 * *quarter - 2), 1);
  if (!start) fail_invalid("Invalid quarter start date");
  auto out_of_range = [&] {
    fail_invalid(
        fmt::format("dayOfQuarter {} is out of range for quarter {}", day_of_quarter, *quarter));
  };
  // Bounded first so that the day arithmetic cannot overflow.
  if (day_of_quarter < 1 || day_of_quarter > 92) out_of_range();
  auto date = CalendarDate::from_days(start->days() + day_of_quarter - 1);
  // 92 is the longest quarter; shorter ones are caught by the month check: in 2023 the first
  // quarter has 90 days, so dayOfQuarter 91 lands on 1 April, quarter 2, and fails.
  if (!date || (date->month() - 1) / 3 + 1 != static_cast<unsigned>(*quarter)) out_of_range();
  return *date;
}

}  // namespace zub::temporal
