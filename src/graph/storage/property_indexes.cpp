/*
 * Keeps, for each label and property key, an index from property value to node slots, flagged as
 * an explicit index, a unique constraint, or both, and erased only once neither flag is left.
 * ensure builds an index from the label's current nodes. The check_* methods throw
 * ConstraintViolation before a write would give a unique-constrained value to a second node.
 * add_node, remove_node, add_label, remove_label and change_property then bring the entries in
 * line with the write. Building an index and erasing one each draw a new stamp from a counter
 * shared by the whole process.
 */
#include "graph/storage/property_indexes.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "graph/storage/stable_graph.h"
#include "result/error.h"

namespace zub::storage {

// Null when no index of any key exists under the label.
const PropertyIndexes::LabelIndexes* PropertyIndexes::find_label(std::string_view label) const {
  auto it = by_label_.find(label);
  return it == by_label_.end() ? nullptr : &it->second;
}

const PropertyIndexes::Index* PropertyIndexes::find(std::string_view label,
                                                    std::string_view key) const {
  const LabelIndexes* l = find_label(label);
  if (!l) return nullptr;
  auto it = l->find(key);
  return it == l->end() ? nullptr : &it->second;
}

PropertyIndexes::Index* PropertyIndexes::find(std::string_view label, std::string_view key) {
  // Shares the const lookup; the cast only removes the const that std::as_const added.
  return const_cast<Index*>(std::as_const(*this).find(label, key));
}

bool PropertyIndexes::has_index(std::string_view label, std::string_view key) const {
  const Index* i = find(label, key);
  // A constrained index whose explicit index was dropped still exists and still has entries, yet
  // reports false here.
  return i && i->explicit_index;
}

bool PropertyIndexes::has_unique_constraint(std::string_view label, std::string_view key) const {
  const Index* i = find(label, key);
  return i && i->unique;
}

uint64_t PropertyIndexes::next_stamp() {
  // fetch_add returns the value before the increment, so the first stamp handed out is 1.
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

PropertyIndexes::Index& PropertyIndexes::ensure(std::string_view label, std::string_view key,
                                                const NodeSource& nodes, bool* created) {
  // Creates an empty map for a label seen for the first time.
  LabelIndexes& l = by_label_[std::string(label)];
  auto it = l.find(key);
  if (it != l.end()) {
    *created = false;
    return it->second;
  }
  *created = true;
  // The stamp moves only when a new index is built, not when an existing one is returned.
  stamp_ = next_stamp();
  Index& index = l[std::string(key)];
  index.key = std::string(key);
  // Two passes over the label's slots: the first counts holders so entries reserve once, the
  // second files them. For example, 1000 labelled nodes of which 10 hold the key reserve 10
  // entries.
  uint64_t holders = 0;
  nodes.label_slots(label, [&](uint32_t slot) {
    if (nodes.node(slot).properties.contains(key)) ++holders;
  });
  index.entries.reserve(holders);
  nodes.label_slots(label, [&](uint32_t slot) {
    const GraphNode& node = nodes.node(slot);
    if (const PropertyValue* v = node.properties.find(key)) insert_entry(index, *v, slot);
  });
  return index;
}

void PropertyIndexes::erase(std::string_view label, std::string_view key) {
  auto l = by_label_.find(label);
  if (l == by_label_.end()) return;
  auto it = l->second.find(key);
  if (it != l->second.end()) l->second.erase(it);
  // Dropping an emptied label map lets the by_label_.empty() checks return early once no index is
  // left.
  if (l->second.empty()) by_label_.erase(l);
  // The stamp advances whenever the label had a map, even if the key had no index under it.
  stamp_ = next_stamp();
}

bool PropertyIndexes::create_index(std::string_view label, std::string_view key,
                                   const NodeSource& nodes) {
  bool created = false;
  Index& index = ensure(label, key, nodes, &created);
  // An index already explicit, including one left by a unique constraint, is not created twice.
  if (index.explicit_index) return false;
  index.explicit_index = true;
  return true;
}

bool PropertyIndexes::drop_index(std::string_view label, std::string_view key) {
  Index* index = find(label, key);
  if (!index || !index->explicit_index) return false;
  index->explicit_index = false;
  // The entries stay while a unique constraint still reads them.
  if (!index->unique) erase(label, key);
  return true;
}

bool PropertyIndexes::create_unique_constraint(std::string_view label, std::string_view key,
                                               const NodeSource& nodes) {
  bool created = false;
  Index& index = ensure(label, key, nodes, &created);
  if (index.unique) return false;
  // Refuse when two nodes already share a value: report the first such node in slot order, so
  // the message does not depend on hash order.
  if (index.entries.has_shared_value()) {
    const HeldValue of = value_of(index);
    const PropertyValue* shared = nullptr;
    // Stops at the first slot, in slot order, whose value another slot also holds.
    nodes.label_slots(label, [&](uint32_t slot) {
      if (shared) return;
      const PropertyValue* v = nodes.node(slot).properties.find(key);
      if (v && index.entries.held_by_other(*v, slot, of)) shared = v;
    });
    const PropertyValue value = *shared;
    // A failed constraint removes an index it built itself; an index that already existed is kept.
    if (created) erase(label, key);
    refuse(label, key, value);
  }
  // As an explicit CREATE INDEX would, the constraint leaves an index behind when dropped.
  index.explicit_index = true;
  index.unique = true;
  return true;
}

bool PropertyIndexes::drop_unique_constraint(std::string_view label, std::string_view key) {
  Index* index = find(label, key);
  if (!index || !index->unique) return false;
  index->unique = false;
  if (!index->explicit_index) erase(label, key);
  return true;
}

// ---- checks ------------------------------------------------------------------------------------

void PropertyIndexes::refuse(std::string_view label, std::string_view key,
                             const PropertyValue& value) {
  // Never returns, so each check_* caller stops at the first clash.
  throw Error::ConstraintViolation(
      fmt::format("Unique constraint on (:{} {{{}}}) violated: value {} already exists", label, key,
                  value.debug_text()));
}

bool PropertyIndexes::held_by_other(const Index& index, const PropertyValue& value,
                                    uint32_t self) const {
  // With self equal to kNoSlot, as for a node not yet filed, any holder of the value counts as
  // another.
  return index.entries.held_by_other(value, self, value_of(index));
}

void PropertyIndexes::check_new_node(const std::vector<std::string>& labels,
                                     const PropertyMap& props) const {
  // Nothing can clash when there are no indexes, no labels or no properties.
  if (by_label_.empty() || labels.empty() || props.empty()) return;
  for (const std::string& label : labels) {
    const LabelIndexes* l = find_label(label);
    if (!l) continue;
    for (const auto& [key, value] : props) {
      auto it = l->find(key);
      if (it == l->end() || !it->second.unique) continue;
      if (held_by_other(it->second, value, kNoSlot)) refuse(label, key, value);
    }
  }
}

void PropertyIndexes::check_set(uint32_t self, const GraphNode& node, std::string_view key,
                                const PropertyValue& value) const {
  if (by_label_.empty()) return;
  // Only the index for this key under each of the node's labels matters.
  for (const std::string& label : node.labels) {
    const Index* index = find(label, key);
    if (index && index->unique && held_by_other(*index, value, self)) refuse(label, key, value);
  }
}

void PropertyIndexes::check_replace(uint32_t self, const GraphNode& node,
                                    const PropertyMap& props) const {
  if (by_label_.empty()) return;
  // Only the incoming map is checked, since the properties it replaces are leaving.
  for (const std::string& label : node.labels) {
    const LabelIndexes* l = find_label(label);
    if (!l) continue;
    for (const auto& [key, value] : props) {
      auto it = l->find(key);
      if (it == l->end() || !it->second.unique) continue;
      if (held_by_other(it->second, value, self)) refuse(label, key, value);
    }
  }
}

void PropertyIndexes::check_add_label(uint32_t self, const GraphNode& node,
                                      std::string_view label) const {
  // Each property the node already has is checked against the new label's unique indexes.
  const LabelIndexes* l = find_label(label);
  if (!l) return;
  for (const auto& [key, value] : node.properties) {
    auto it = l->find(key);
    if (it == l->end() || !it->second.unique) continue;
    if (held_by_other(it->second, value, self)) refuse(label, key, value);
  }
}

// ---- upkeep ------------------------------------------------------------------------------------

void PropertyIndexes::insert_entry(Index& index, const PropertyValue& value, uint32_t slot) {
  index.entries.insert(value, slot, value_of(index));
}

void PropertyIndexes::erase_entry(Index& index, const PropertyValue& value, uint32_t slot) {
  index.entries.erase(value, slot, value_of(index));
}

void PropertyIndexes::add_node(uint32_t slot, const GraphNode& node) {
  // Reads the node's labels and properties as they stand, so it is called with the record in its
  // final state.
  if (by_label_.empty()) return;
  for (const std::string& label : node.labels) add_label(slot, node, label);
}

void PropertyIndexes::remove_node(uint32_t slot, const GraphNode& node) {
  if (by_label_.empty()) return;
  for (const std::string& label : node.labels) remove_label(slot, node, label);
}

// Nodes lacking an indexed key get no entry in that key's index.
void PropertyIndexes::add_label(uint32_t slot, const GraphNode& node, std::string_view label) {
  auto l = by_label_.find(label);
  if (l == by_label_.end()) return;
  for (auto& [key, index] : l->second) {
    if (const PropertyValue* v = node.properties.find(key)) insert_entry(index, *v, slot);
  }
}

void PropertyIndexes::remove_label(uint32_t slot, const GraphNode& node, std::string_view label) {
  auto l = by_label_.find(label);
  if (l == by_label_.end()) return;
  for (auto& [key, index] : l->second) {
    if (const PropertyValue* v = node.properties.find(key)) erase_entry(index, *v, slot);
  }
}

// A null old_value means the key is new, and a null new_value means it was removed. A change from
// 3 to 4 erases (3, slot) and then inserts (4, slot) in each index on this key under the node's
// labels.
void PropertyIndexes::change_property(uint32_t slot, const GraphNode& node, std::string_view key,
                                      const PropertyValue* old_value,
                                      const PropertyValue* new_value) {
  if (by_label_.empty()) return;
  for (const std::string& label : node.labels) {
    Index* index = find(label, key);
    if (!index) continue;
    if (old_value) erase_entry(*index, *old_value, slot);
    if (new_value) insert_entry(*index, *new_value, slot);
  }
}

}  // namespace zub::storage
