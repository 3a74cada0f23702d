// Named time zones: the three questions the temporal functions ask of the zone database.
//
// Everything here works on plain second counts (seconds since 1970-01-01T00:00:00, either on the
// UTC line or on a zone's local line), so callers never see the zone library's types. Zones are
// looked up by exact name in the system tzdata.
#pragma once

#include <cstdint>
#include <string_view>

namespace date {
class time_zone;
}

namespace zub::temporal {

// A zone of the database; valid for the life of the process.
using TimeZone = date::time_zone;

// The zone of that exact name, or null when the database has none.
const TimeZone* find_time_zone(std::string_view name);

// Seconds east of UTC in force in `zone` at the instant `utc_seconds`.
int32_t zone_offset_at(const TimeZone& zone, int64_t utc_seconds);

// How a local wall-clock time maps onto instants in a zone.
struct LocalResolution {
  enum class Kind : uint8_t { Unique, Ambiguous, Gap };
  Kind kind = Kind::Unique;
  // Unique: the offset. Ambiguous: the offset of the earlier instant (first) and of the later one
  // (second). Gap: the offsets before and after the skipped interval.
  int32_t first_offset = 0;
  int32_t second_offset = 0;
};

// Resolves `local_seconds` (a wall-clock time counted on the local line) in `zone`.
LocalResolution resolve_local_time(const TimeZone& zone, int64_t local_seconds);

}  // namespace zub::temporal
