// JournaledStore: the store a query writes through. It wraps the real store, forwards every read,
// and for every change records what is needed to invert it, so that a failed query can put the
// store back exactly as it was (same ids and slots, label, property and relationship-chain order,
// index and constraint contents). Id counters are not rewound: ids are never handed out twice.
//
// Usage:
//   JournaledStore store(graph);
//   const size_t start = store.mark();
//   try { run(store); store.clear(); }
//   catch (...) { store.undo_to(start); throw; }
//
// Each change makes room for its journal entry before it touches the store, so once the store has
// changed, recording cannot fail. A change the store refuses leaves no entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "executor/context/undo_log.h"
#include "graph/storage/read_forwarding_store.h"

namespace zub {

class JournaledStore : public ReadForwardingStore {
 public:
  explicit JournaledStore(GraphBackend& store) : ReadForwardingStore(store) {}

  // ---- the journal ----

  // A position to undo back to.
  size_t mark() {
    log_.seal();
    return log_.size();
  }
  size_t size() const { return log_.size(); }
  // Inverts every change recorded since `mark`, newest first, and forgets them. When an inverse
  // fails the walk still goes on (to put back as much as it can) and then throws Error::Internal
  // naming the first failure and the change it was undoing.
  void undo_to(size_t mark);
  void undo_all() { undo_to(0); }
  // Forgets the recorded changes (after success); the store keeps them.
  void clear();
  // Off: changes go straight to the store, unrecorded and beyond undo (to measure the journal).
  void set_recording(bool on) { recording_ = on; }
  bool recording() const { return recording_; }

  // ---- reads are forwarded by ReadForwardingStore; so is the check before a creation ----

  void check_unique_constraints(const std::vector<std::string>& labels,
                                const PropertyMap& properties) const override {
    store_.check_unique_constraints(labels, properties);
  }

  // ---- changes, each recorded ----

  NodeId create_node(std::vector<std::string> labels, PropertyMap properties) override;
  NodeId create_node_checked(std::vector<std::string> labels, PropertyMap properties) override;
  NodeId restore_node(std::vector<std::string> labels, PropertyMap properties) override;
  RelationshipId create_relationship(NodeId start, NodeId end, std::string type,
                                     PropertyMap properties) override;
  RemovedNode delete_node(NodeId id) override;
  RemovedNode detach_delete_node(NodeId id) override;
  RemovedRelationship delete_relationship(RelationshipId id) override;
  std::optional<PropertyValue> set_node_property(NodeId id, std::string key,
                                                 PropertyValue value) override;
  std::optional<PropertyValue> set_relationship_property(RelationshipId id, std::string key,
                                                         PropertyValue value) override;
  PropertyMap replace_node_properties(NodeId id, PropertyMap properties) override;
  PropertyMap replace_relationship_properties(RelationshipId id, PropertyMap properties) override;
  bool add_label(NodeId id, std::string label) override;
  std::optional<RemovedProperty> take_node_property(NodeId id, std::string_view key) override;
  std::optional<RemovedProperty> take_relationship_property(RelationshipId id,
                                                            std::string_view key) override;
  std::optional<size_t> take_label(NodeId id, std::string_view label) override;

  void restore_removed_node(RemovedNode removed) override;
  void restore_removed_relationship(RemovedRelationship removed) override;
  void restore_node_property(NodeId id, std::string key, PropertyValue value,
                             size_t position) override;
  void restore_relationship_property(RelationshipId id, std::string key, PropertyValue value,
                                     size_t position) override;
  void restore_node_properties(NodeId id, PropertyMap properties) override;
  void restore_relationship_properties(RelationshipId id, PropertyMap properties) override;
  void restore_label(NodeId id, std::string label, size_t position) override;

  bool create_index(std::string_view label, std::string_view key) override;
  bool drop_index(std::string_view label, std::string_view key) override;
  bool create_unique_constraint(std::string_view label, std::string_view key) override;
  bool drop_unique_constraint(std::string_view label, std::string_view key) override;

 private:
  // Room for one more entry, made before the store changes; record() then cannot fail.
  void make_room() { log_.reserve_one(); }
  // Builds the entry in place; its fields are moved in, so this cannot fail.
  template <class Kind, class... Fields>
  Kind& record(Fields&&... fields) noexcept {
    return log_.emplace<Kind>(std::forward<Fields>(fields)...);
  }
  template <class Kind>
  void record_creation(uint64_t id) noexcept {
    if (!log_.extend<Kind>(id)) log_.emplace<Kind>(id);
  }
  const PropertyMap* node_properties(NodeId id) const;
  const PropertyMap* relationship_properties(RelationshipId id) const;
  template <class Entry, class Set>
  std::optional<PropertyValue> record_set(uint64_t id, std::string key, Set set);
  template <class Entry, class Take>
  const Entry* record_take(uint64_t id, std::string_view key, Take take);
  template <class Entry, class Replace>
  PropertyMap record_replace(uint64_t id, Replace replace);
  template <class Entry, class Restore>
  void record_key_restore(uint64_t id, const std::string& key, const PropertyMap* map,
                          Restore restore);
  template <class Entry, class Restore>
  void record_map_restore(uint64_t id, const PropertyMap* map, Restore restore);
  template <class Op>
  bool record_schema(UndoEntry::SchemaKind kind, std::string_view label, std::string_view key,
                     Op op);
  void invert(UndoEntry& entry);

  UndoLog log_;
  bool recording_ = true;
};

}  // namespace zub
