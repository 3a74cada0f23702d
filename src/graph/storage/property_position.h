// Putting a property back where it stood: undo and restore keep a record's key order.
#pragma once

#include <cstddef>
#include <string>

#include "result/property_value.h"

namespace zub::storage {

// Puts an entry at `position` of an ordered map (at the end when beyond it); a present key only
// takes the value.
void insert_property_at(PropertyMap& map, size_t position, std::string key, PropertyValue value);

}  // namespace zub::storage
