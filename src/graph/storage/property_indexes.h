// PropertyIndexes: the property indexes and unique constraints of a PropertyGraph.
//
// An index on (label, key) maps a value (by identity: its debug text) to the slots of the nodes
// that carry the label and hold that value under the key; a value held by one node is stored as
// that node's slot alone (ValueTable). The store tells it of every write (creation, deletion,
// property set, removal and replacement, label added or removed), so an index always describes the
// nodes as they are, and a unique constraint is checked before every write that could break it.
//
// A pair can have an explicit index (CREATE INDEX), a unique constraint, or both; the entries are
// kept while either needs them, so dropping the index of a constrained pair never switches the
// constraint off.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/storage/graph_records.h"
#include "graph/storage/slot_set.h"
#include "graph/storage/stable_graph.h"
#include "graph/storage/value_table.h"
#include "result/property_value.h"

namespace zub::storage {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

class PropertyIndexes {
 public:
  // How the indexes reach the stored nodes: the nodes of a label in slot order, and a node by slot.
  struct NodeSource {
    std::function<void(std::string_view label, const std::function<void(uint32_t)>&)> label_slots;
    std::function<const GraphNode&(uint32_t)> node;
  };

  using Graph = StableGraph<GraphNode, GraphEdge>;
  struct Index;

  // Values in the indexes are read back from the nodes stored in `graph`.
  explicit PropertyIndexes(const Graph& graph) : graph_(graph) {}

  // Changes whenever an index or constraint is made or dropped, to a value no set of indexes (of
  // any store) had before: while it stays, find() gives what it gave.
  uint64_t stamp() const { return stamp_; }
  // The entries of a pair (null when no index or constraint covers it); valid while stamp()
  // stays.
  const Index* find(std::string_view label, std::string_view key) const;

  bool empty() const { return by_label_.empty(); }
  bool has_index(std::string_view label, std::string_view key) const;
  bool has_unique_constraint(std::string_view label, std::string_view key) const;

  // Calls `fn` with the slot of each node holding `value` (compared by identity) under the
  // index's pair, in ascending slot order; returns how many there are. `Key` is a FlatKey or a
  // PropertyValue.
  template <class Key, class Fn>
  uint64_t holders(const Index& index, const Key& value, Fn&& fn) const {
    return index.entries.holders(value, value_of(index), fn);
  }

  bool create_index(std::string_view label, std::string_view key, const NodeSource& nodes);
  bool drop_index(std::string_view label, std::string_view key);
  // ConstraintViolation, with nothing changed, when two nodes already share a value.
  bool create_unique_constraint(std::string_view label, std::string_view key,
                                const NodeSource& nodes);
  bool drop_unique_constraint(std::string_view label, std::string_view key);

  // ---- checks (ConstraintViolation for the first refused pair; `self` is the node's own slot,
  // or kNoSlot for a node not yet created) ----

  // A new node with these labels (in the order given) and properties.
  void check_new_node(const std::vector<std::string>& labels, const PropertyMap& props) const;
  // Setting one property of a stored node.
  void check_set(uint32_t self, const GraphNode& node, std::string_view key,
                 const PropertyValue& value) const;
  // Replacing the whole property map of a stored node.
  void check_replace(uint32_t self, const GraphNode& node, const PropertyMap& props) const;
  // Adding a label to a stored node.
  void check_add_label(uint32_t self, const GraphNode& node, std::string_view label) const;

  // ---- upkeep ----

  void add_node(uint32_t slot, const GraphNode& node);
  void remove_node(uint32_t slot, const GraphNode& node);
  // The node's value under `key` changes from `old_value` (null pointer: absent) to `new_value`
  // (null pointer: removed).
  void change_property(uint32_t slot, const GraphNode& node, std::string_view key,
                       const PropertyValue* old_value, const PropertyValue* new_value);
  void add_label(uint32_t slot, const GraphNode& node, std::string_view label);
  void remove_label(uint32_t slot, const GraphNode& node, std::string_view label);

  struct Index {
    bool explicit_index = false;
    bool unique = false;
    std::string key;
    ValueTable entries;
  };

 private:
  using LabelIndexes = StringMap<Index>;  // property key -> index

  static uint64_t next_stamp();
  Index* find(std::string_view label, std::string_view key);
  const LabelIndexes* find_label(std::string_view label) const;
  Index& ensure(std::string_view label, std::string_view key, const NodeSource& nodes,
                bool* created);
  void erase(std::string_view label, std::string_view key);
  // What a slot holds under the index's key.
  struct HeldValue {
    const Graph* graph;
    const std::string* key;
    const PropertyValue* operator()(uint32_t slot) const {
      return graph->node(slot).properties.find(*key);
    }
  };
  HeldValue value_of(const Index& index) const { return HeldValue{&graph_, &index.key}; }
  // True when the value is held by some slot other than `self`.
  bool held_by_other(const Index& index, const PropertyValue& value, uint32_t self) const;
  [[noreturn]] static void refuse(std::string_view label, std::string_view key,
                                  const PropertyValue& value);
  void insert_entry(Index& index, const PropertyValue& value, uint32_t slot);
  void erase_entry(Index& index, const PropertyValue& value, uint32_t slot);

  const Graph& graph_;
  StringMap<LabelIndexes> by_label_;
  uint64_t stamp_ = next_stamp();
};

}  // namespace zub::storage
