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
#include "graph/storage/graph_backend.h"

namespace zub {

class JournaledStore final : public GraphBackend {
 public:
  explicit JournaledStore(GraphBackend& store) : store_(store) {}
  JournaledStore(const JournaledStore&) = delete;
  JournaledStore& operator=(const JournaledStore&) = delete;

  GraphBackend& inner() { return store_; }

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

  // ---- reads ----

  const GraphNode* get_node(NodeId id) const override { return store_.get_node(id); }
  std::optional<RelationshipView> get_relationship(RelationshipId id) const override {
    return store_.get_relationship(id);
  }
  std::vector<const GraphNode*> nodes_with_label(std::string_view label) const override {
    return store_.nodes_with_label(label);
  }
  std::unique_ptr<NodeCursor> all_nodes() const override { return store_.all_nodes(); }
  std::unique_ptr<RelationshipCursor> all_relationships() const override {
    return store_.all_relationships();
  }
  std::vector<RelationshipView> outgoing_relationships(NodeId id) const override {
    return store_.outgoing_relationships(id);
  }
  std::vector<RelationshipView> incoming_relationships(NodeId id) const override {
    return store_.incoming_relationships(id);
  }
  std::vector<RelationshipView> node_relationships(NodeId id) const override {
    return store_.node_relationships(id);
  }
  uint64_t relationship_count(NodeId id) const override { return store_.relationship_count(id); }
  bool for_each_outgoing(NodeId id, RelationshipVisitor visit) const override {
    return store_.for_each_outgoing(id, visit);
  }
  bool for_each_incoming(NodeId id, RelationshipVisitor visit) const override {
    return store_.for_each_incoming(id, visit);
  }
  bool for_each_relationship(NodeId id, RelationshipVisitor visit) const override {
    return store_.for_each_relationship(id, visit);
  }
  void append_outgoing(NodeId id, std::vector<RelationshipView>& out) const override {
    store_.append_outgoing(id, out);
  }
  void append_incoming(NodeId id, std::vector<RelationshipView>& out) const override {
    store_.append_incoming(id, out);
  }
  std::unique_ptr<NodeCursor> label_cursor(std::string_view label) const override {
    return store_.label_cursor(label);
  }
  uint64_t label_count(std::string_view label) const override { return store_.label_count(label); }
  void nodes_with_property_into(std::string_view label, std::string_view key, const Value& value,
                                std::vector<const GraphNode*>& out) const override {
    store_.nodes_with_property_into(label, key, value, out);
  }
  void nodes_with_property_into(std::string_view label, std::string_view key, const Value& value,
                                std::vector<const GraphNode*>& out,
                                PropertyLookupMemo& memo) const override {
    store_.nodes_with_property_into(label, key, value, out, memo);
  }
  std::optional<GraphPath> shortest_path(NodeId start, NodeId end) const override {
    return store_.shortest_path(start, end);
  }
  std::vector<GraphPath> all_shortest_paths(NodeId start, NodeId end) const override {
    return store_.all_shortest_paths(start, end);
  }
  std::vector<IdPath> shortest_paths(NodeId start, NodeId end, const PathFilter& filter,
                                     bool all) const override {
    return store_.shortest_paths(start, end, filter, all);
  }
  bool has_index(std::string_view label, std::string_view key) const override {
    return store_.has_index(label, key);
  }
  bool has_unique_constraint(std::string_view label, std::string_view key) const override {
    return store_.has_unique_constraint(label, key);
  }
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
  std::optional<PropertyValue> remove_node_property(NodeId id, std::string_view key) override;
  std::optional<PropertyValue> remove_relationship_property(RelationshipId id,
                                                            std::string_view key) override;
  PropertyMap replace_node_properties(NodeId id, PropertyMap properties) override;
  PropertyMap replace_relationship_properties(RelationshipId id, PropertyMap properties) override;
  bool add_label(NodeId id, std::string label) override;
  bool remove_label(NodeId id, std::string_view label) override;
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

  GraphBackend& store_;
  UndoLog log_;
  bool recording_ = true;
};

}  // namespace zub
