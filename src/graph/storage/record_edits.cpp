/*
 * Edits that keep a record's order: labels are cut to their first occurrences, properties are set
 * in place, taken out with their position and put back at that position, and labels are inserted
 * or erased by position. The position take_property reports is the one insert_property_at takes to
 * restore the key.
 */
#include "graph/storage/record_edits.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace zub::storage {

std::vector<std::string> distinct_labels(std::vector<std::string> labels) {
  if (labels.size() < 2) return labels;
  std::vector<std::string> out;
  out.reserve(labels.size());
  // A few labels are compared pairwise: cheaper than hashing them.
  if (labels.size() <= 8) {
    for (std::string& l : labels) {
      bool seen = false;
      for (const std::string& o : out) seen = seen || o == l;
      if (!seen) out.push_back(std::move(l));
    }
    return out;
  }
  // The set holds views into `labels`, so nothing is moved out until every label has been hashed;
  // a move in this loop would leave earlier views reading moved-from strings.
  std::unordered_set<std::string_view> seen;
  std::vector<bool> keep(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) keep[i] = seen.insert(labels[i]).second;
  for (size_t i = 0; i < labels.size(); ++i)
    if (keep[i]) out.push_back(std::move(labels[i]));
  return out;
}

std::optional<PropertyValue> put_property(PropertyMap& map, std::string key, PropertyValue value) {
  std::optional<PropertyValue> old;
  if (PropertyValue* present = map.find(key)) {
    old = std::move(*present);
    *present = std::move(value);
  } else {
    map.append_unique(std::move(key), std::move(value));
  }
  return old;
}

std::optional<RemovedProperty> take_property(PropertyMap& map, std::string_view key) {
  const size_t pos = map.position(key);
  if (pos == PropertyMap::npos) return std::nullopt;
  // The value is moved out before the erase, and its position is kept so insert_property_at can
  // put it back where it stood.
  RemovedProperty removed{std::move(map.value_at(pos)), pos};
  map.erase(key);
  return removed;
}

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
    // The new entry goes in just before the old entry at `position`, so it ends at that index:
    // {a,b,c} with position 1 gives {a,key,b,c}. Position at or past the size was handled above,
    // so the loop always places it.
    if (i == position) rebuilt.append_unique(std::move(key), std::move(value));
    rebuilt.append_unique(map.key_at(i), std::move(map.value_at(i)));
  }
  map = std::move(rebuilt);
}

// The label list is shared between records, so an edit builds the new list and swaps it in.
void insert_label_at(GraphNode& node, std::string label, size_t position) {
  std::vector<std::string> labels(node.labels.begin(), node.labels.end());
  position = std::min(position, labels.size());
  labels.insert(labels.begin() + static_cast<std::ptrdiff_t>(position), std::move(label));
  node.labels = labels;
}

void erase_label_at(GraphNode& node, size_t position) {
  std::vector<std::string> labels(node.labels.begin(), node.labels.end());
  // `position` must be below the label count.
  labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(position));
  node.labels = labels;
}

}  // namespace zub::storage
