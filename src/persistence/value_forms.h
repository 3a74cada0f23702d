// The JSON forms of stored property values and of the temporal records inside them.
//
// A value is written externally tagged: the bare string "Null", or an object with one member named
// after the kind: {"Integer":5}, {"List":[...]}, {"Time":{"time":"12:00:00","offset":3600}}.
// Non-finite floats are written {"Float":"NaN"}, {"Float":"inf"}, {"Float":"-inf"} so that they
// read back; the readers also take {"Float":null} as NaN. A date-time is written as RFC 3339 text
// at its offset, with the offset's seconds when it has any ("+01:00:30"), and years outside
// 0..9999 signed ("+10000-01-01T00:00:00+00:00").
//
// Two readers share one implementation: the text road (JsonReader, the dump) and the tree road
// (JsonTreeReader, a parsed log line). Nested lists and maps are written and read with explicit
// stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "persistence/json_reader.h"
#include "persistence/json_writer.h"
#include "result/property_value.h"
#include "result/storable_nesting.h"
#include "result/temporal_text.h"

namespace zub::persistence {

// Writes the value in the writer's layout at its current position.
void write_property_value(JsonWriter& w, const PropertyValue& value);
// Writes a properties object: members in the map's order.
void write_property_map(JsonWriter& w, const PropertyMap& map);

// Reads one value, or a properties object (a key given twice keeps its first place and its last
// value). Failures throw JsonError; from the text road they carry the position.
PropertyValue read_property_value(JsonReader& r);
PropertyValue read_property_value(JsonTreeReader& r);
PropertyMap read_property_map(JsonReader& r);
PropertyMap read_property_map(JsonTreeReader& r);

// Reads RFC 3339 text ("T", "t" or a space between date and time; "Z", "z", +HH:MM or +HH:MM:SS;
// a signed year beyond four digits): the instant in UTC and the offset.
PatternResult<std::pair<LocalDateTime, int32_t>> parse_rfc3339(std::string_view text);

// The RFC 3339 text of a date-time at its offset: "2024-03-01T10:15:00.250+01:00".
std::string rfc3339_text(const DateTimeValue& dt);

}  // namespace zub::persistence
