#include "graph/storage/property_position.h"

#include <utility>

namespace zub::storage {

// Puts an entry at `position` of an ordered map (at the end when beyond it); a present key only
// takes the value.
void insert_property_at(PropertyMap& map, size_t position, std::string key, PropertyValue value) {
  if (PropertyValue* present = map.find(key)) {
    *present = std::move(value);
    return;
  }
  if (position >= map.size()) {
    map.append_unique(std::move(key), std::move(value));
    return;
  }
  PropertyMap rebuilt;
  rebuilt.reserve(map.size() + 1);
  for (size_t i = 0; i < map.size(); ++i) {
    if (i == position) rebuilt.append_unique(std::move(key), std::move(value));
    rebuilt.append_unique(map.key_at(i), std::move(map.value_at(i)));
  }
  map = std::move(rebuilt);
}

}  // namespace zub::storage
