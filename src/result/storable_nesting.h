// The deepest nesting of lists and maps a stored property value may have: every stored value must
// fit, in a dump file and in a log line, within the JSON readers' nesting limit, or a graph could
// be saved but never read back. The stores' write paths refuse deeper values up front.
#pragma once

#include <cstddef>

#include "result/property_value.h"

namespace zub {

// A node or relationship property nested this deep still reads back from a dump (five levels of
// document around it, two JSON levels per list or map, two for the innermost value: 127 at most).
inline constexpr size_t kMaxStoredNesting = 60;

// Throws Error::InvalidArgument for a value whose lists and maps nest deeper than
// kMaxStoredNesting.
void check_storable_nesting(const PropertyValue& value);
void check_storable_nesting(const PropertyMap& properties);

}  // namespace zub
