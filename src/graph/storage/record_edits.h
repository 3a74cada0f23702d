// The edits every store makes to its records' labels and property maps, written once: setting and
// taking a property, putting one back where it stood, and keeping a node's labels distinct and in
// order. A store adds what is its own (indexes, constraints, ids) around these.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/graph_records.h"
#include "result/property_value.h"

namespace zub::storage {

// Labels keep their first occurrence, in order.
std::vector<std::string> distinct_labels(std::vector<std::string> labels);

// A present key keeps its place and takes the value; a new key goes to the end. Returns the value
// it replaced.
std::optional<PropertyValue> put_property(PropertyMap& map, std::string key, PropertyValue value);

// Removes the key, giving its value and the position it had; nothing when absent.
std::optional<RemovedProperty> take_property(PropertyMap& map, std::string_view key);

// Puts an entry at `position` of an ordered map (at the end when beyond it); a present key only
// takes the value. Undo and restore keep a record's key order this way.
void insert_property_at(PropertyMap& map, size_t position, std::string key, PropertyValue value);

// Puts a label at `position` among the node's labels (at the end when beyond them).
void insert_label_at(GraphNode& node, std::string label, size_t position);

// Takes the label at `position` off the node.
void erase_label_at(GraphNode& node, size_t position);

}  // namespace zub::storage
