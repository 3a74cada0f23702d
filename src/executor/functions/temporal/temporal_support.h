// Helpers shared by the temporal functions: reading option maps, viewing temporal values in one
// another's terms, and forming instants at offsets and in named zones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "executor/functions/registry.h"
#include "executor/functions/temporal/text_parsers.h"
#include "result/value.h"

namespace zub::temporal {

// The entry under `key` (exact spelling), or null.
inline const Value* map_entry(const ValueMap& map, std::string_view key) {
  return map.find(key);
}

// The entry's integer when it is an Integer; absent for a missing key or any other kind.
inline std::optional<int64_t> int_entry(const ValueMap& map, std::string_view key) {
  const Value* v = map.find(key);
  if (v == nullptr || !v->is_int()) return std::nullopt;
  return v->as_int();
}

// A Date for a year in the standard range, else an ExtendedDate.
Value date_or_extended(const YearMonthDay& ymd);

// A standard-range date known to be valid.
CalendarDate to_date(const YearMonthDay& ymd);

// Seconds of a local date-time counted on its own local line (days since 1970 * 86400 + second).
inline int64_t local_line_seconds(const LocalDateTime& dt) {
  return dt.date.days() * calendar::kSecondsPerDay + dt.time.seconds;
}

// Nanoseconds since 1970-01-01T00:00 on a local line (exact, also for leap seconds).
inline __int128 local_line_nanos(int64_t days, const TimeOfDay& t) {
  return (static_cast<__int128>(days) * calendar::kSecondsPerDay + t.seconds) *
             calendar::kNanosPerSecond +
         t.nanos;
}

// The instant of `local` at a fixed offset, absent when its UTC date leaves the standard range.
std::optional<DateTimeValue> datetime_at_offset(const LocalDateTime& local, int32_t offset,
                                                std::optional<std::string> zone_name = {});

// How a local date-time was placed in a named zone.
struct ZonedPlacement {
  enum class Outcome : uint8_t { Unique, Ambiguous, Gap } outcome = Outcome::Unique;
  int32_t offset = 0;  // for Ambiguous, the offset of the chosen instant
};
// A time that occurs twice takes the earlier instant, unless `keep` is the offset of the later
// one: a value that already lies on the later side of the repeated hour stays there, so an
// unchanged wall-clock time keeps its instant.
ZonedPlacement place_in_zone(const TimeZone& zone, const LocalDateTime& local,
                             std::optional<int32_t> keep = std::nullopt);

// `offset` when `local` is a wall-clock time that `zone` repeats and `offset` places it on the
// later side: the value to hand to place_in_zone so that a value moved within the repeated hour
// stays on its side. Absent otherwise (a time placed afresh takes the earlier instant).
std::optional<int32_t> later_side_offset(const TimeZone& zone, const LocalDateTime& local,
                                         int32_t offset);

// The offset `zone` gives a wall-clock date-time: the earlier one where the time occurs twice,
// the one in force before a skipped interval for a time inside it.
int32_t zone_offset_for_local(const TimeZone& zone, const LocalDateTime& local);

// The local date-time of an instant seen in `zone`.
LocalDateTime local_in_zone(const TimeZone& zone, const DateTimeValue& instant);

// Seconds since the epoch of a DateTime's instant.
inline int64_t instant_seconds(const DateTimeValue& v) {
  return local_line_seconds(v.datetime);
}

// The decimal text of a 128-bit integer: sums of 64-bit map entries can exceed 64 bits.
std::string int128_text(__int128 v);

// The statement clock's instant as UTC date and time of day.
LocalDateTime clock_utc(const StatementClock& clock);

// Moves a time of day by `delta` seconds around the clock (the nanoseconds stay).
TimeOfDay wrap_time(const TimeOfDay& t, int64_t delta);

// Reads the "hour", "minute", "second" and sub-second keys over a base time of day and checks the
// result ("Invalid time: hour=.., minute=.., second=.., nanosecond=..").
TimeOfDay time_fields_from_map(const ValueMap& map, const TimeOfDay& base);

// The date of a map without a base date: the week, ordinal and quarter forms.
CalendarDate week_date_from_map(const ValueMap& map);
CalendarDate ordinal_date_from_map(const ValueMap& map);
CalendarDate quarter_date_from_map(const ValueMap& map);

// Argument count check of the temporal functions, which use their own texts.
inline void require_count(FunctionArgs args, size_t min, size_t max, const char* message) {
  if (args.size() < min || args.size() > max) fail_invalid(message);
}

}  // namespace zub::temporal
