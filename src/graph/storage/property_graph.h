// PropertyGraph: the store behind the Python class Graph.
//
// Records live in a StableGraph (slots that never move, reused most recently vacated first,
// relationship lists newest first); ids map to slots through SlotIdIndexes. A label index and a
// relationship-type index hold slot sets walked in slot order, and PropertyIndexes keeps the
// property indexes and unique constraints current on every write. Ids come from two counters that
// start at 1 and never hand an id out twice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/graph_backend.h"
#include "graph/storage/name_index.h"
#include "graph/storage/property_indexes.h"
#include "graph/storage/slot_id_index.h"
#include "graph/storage/slot_set.h"
#include "graph/storage/stable_graph.h"

namespace zub {

class PropertyGraph : public GraphBackend {
 public:
  PropertyGraph();
  ~PropertyGraph() override;
  PropertyGraph(const PropertyGraph&) = delete;
  PropertyGraph& operator=(const PropertyGraph&) = delete;

  // ---- reads ----
  const GraphNode* get_node(NodeId id) const override;
  std::optional<RelationshipView> get_relationship(RelationshipId id) const override;
  std::unique_ptr<NodeCursor> all_nodes() const override;
  std::unique_ptr<RelationshipCursor> all_relationships() const override;
  bool walk_relationships(NodeId id, PathDirection direction,
                          RelationshipBatchVisitor visit) const override;
  uint64_t relationship_count(NodeId id) const override;
  std::unique_ptr<NodeCursor> label_cursor(std::string_view label) const override;
  uint64_t label_count(std::string_view label) const override;
  void order_as_scanned(std::string_view label,
                        std::vector<const GraphNode*>& nodes) const override;
  void lookup_nodes_with_property(std::string_view label, std::string_view key, const Value& value,
                                  std::vector<const GraphNode*>& out,
                                  PropertyLookupMemo& memo) const override;
  std::optional<GraphPath> shortest_path(NodeId start, NodeId end) const override;
  std::vector<GraphPath> all_shortest_paths(NodeId start, NodeId end) const override;
  std::vector<IdPath> shortest_paths(NodeId start, NodeId end, const PathFilter& filter,
                                     bool all) const override;

  // ---- changes ----
  NodeId create_node(std::vector<std::string> labels, PropertyMap properties) override;
  NodeId restore_node(std::vector<std::string> labels, PropertyMap properties) override;
  void create_nodes(size_t count, FunctionRef<NodePayload(size_t)> payload,
                    FunctionRef<void(NodeId)> created) override;
  RelationshipId create_relationship(NodeId start, NodeId end, std::string type,
                                     PropertyMap properties) override;
  void create_relationships(std::span<const RelationshipEnds> ends,
                            FunctionRef<RelationshipPayload(size_t)> payload,
                            FunctionRef<void(RelationshipId)> created) override;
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

  // ---- undo ----
  void restore_removed_node(RemovedNode removed) override;
  void restore_removed_relationship(RemovedRelationship removed) override;
  void restore_node_property(NodeId id, std::string key, PropertyValue value,
                             size_t position) override;
  void restore_relationship_property(RelationshipId id, std::string key, PropertyValue value,
                                     size_t position) override;
  void restore_node_properties(NodeId id, PropertyMap properties) override;
  void restore_relationship_properties(RelationshipId id, PropertyMap properties) override;
  void restore_label(NodeId id, std::string label, size_t position) override;

  // ---- schema ----
  bool create_index(std::string_view label, std::string_view key) override;
  bool drop_index(std::string_view label, std::string_view key) override;
  bool create_unique_constraint(std::string_view label, std::string_view key) override;
  bool drop_unique_constraint(std::string_view label, std::string_view key) override;
  void check_unique_constraints(const std::vector<std::string>& labels,
                                const PropertyMap& properties) const override;
  bool has_index(std::string_view label, std::string_view key) const override;
  bool has_unique_constraint(std::string_view label, std::string_view key) const override;

  // ---- snapshots: records that keep their own ids ----

  // Adds the node under its own id and raises the node counter past it. GraphOperation when the
  // id is in use (or is the largest id, which the counter cannot pass).
  const GraphNode& restore_node_with_id(GraphNode record);
  // As create_relationship, under the given id; GraphOperation when the id is in use.
  RelationshipId restore_relationship_with_id(RelationshipId id, NodeId start, NodeId end,
                                              std::string type, PropertyMap properties);

  // Relationships of the type, in slot order.
  std::vector<RelationshipView> relationships_with_type(std::string_view type) const;

  // Raises the id counters to at least the given values (never lowers them): a graph restored
  // from a snapshot goes on from where the saved one stood, even past ids deleted before.
  void raise_id_counters(NodeId next_node, RelationshipId next_relationship) {
    if (next_node > next_node_id_) next_node_id_ = next_node;
    if (next_relationship > next_edge_id_) next_edge_id_ = next_relationship;
  }

  NodeId next_node_id() const { return next_node_id_; }
  RelationshipId next_relationship_id() const { return next_edge_id_; }
  uint64_t node_count() const { return graph_.node_count(); }
  uint64_t relationship_total() const { return graph_.edge_count(); }
  // The record container, read by the algorithm bridge's copy.
  const storage::StableGraph<GraphNode, GraphEdge>& container() const { return graph_; }

 private:
  using Graph = storage::StableGraph<GraphNode, GraphEdge>;
  class NodeWalk;
  class EdgeWalk;
  class LabelWalk;

  // The slot of an id, or kAbsent. Finding a node reads its list heads (whether the slot is
  // live), not its record. Always in line: it is the read behind every lookup by id, and left to
  // the inliner it is called out of line as soon as this file grows.
  [[gnu::always_inline]] uint32_t node_slot(NodeId id) const {
    return node_index_.find(id, graph_.node_bound(),
                            [this](uint32_t s) { return graph_.has_node(s); });
  }
  uint32_t edge_slot(RelationshipId id) const {
    return edge_index_.find(id, graph_.edge_bound(),
                            [this](uint32_t s) { return graph_.has_edge(s); });
  }
  // The id of the node in a live slot, mostly known without reading its record: walking a list
  // names the far ends without a cache miss per relationship.
  NodeId node_id(uint32_t s) const {
    return node_index_.id_at(s, [this](uint32_t n) { return graph_.node(n).id; });
  }
  // Starts fetching what node_slot(id) will read first.
  void prefetch_node_slot(NodeId id) const;
  // The slot of a live node, in line (a creation looks up both its ends); NodeNotFound else.
  uint32_t require_node(NodeId id) const {
    const uint32_t s = node_slot(id);
    if (s == storage::SlotIdIndex::kAbsent) [[unlikely]] node_not_found(id);
    return s;
  }
  [[noreturn, gnu::cold]] static void node_not_found(NodeId id);
  uint32_t require_edge(RelationshipId id) const;
  RelationshipView view(uint32_t edge_slot) const;
  // The nodes holding a value equal to `value` under the index `index` (null: the pair has none).
  void lookup_in_index(const storage::PropertyIndexes::Index* index, std::string_view label,
                       std::string_view key, const Value& value,
                       std::vector<const GraphNode*>& out) const;
  // lookup_in_index for an integral float at or beyond 2^53 in magnitude, up to 2^63, which
  // many integers equal: the index is probed for the float and for each of them, or the label is
  // walked when it has fewer nodes than that. Cold, out of the way of the commonest lookups.
  [[gnu::cold]] void lookup_float_of_integers(const storage::PropertyIndexes::Index& index,
                                              std::string_view label, const Value& value,
                                              std::vector<const GraphNode*>& out) const;
  storage::PropertyIndexes::NodeSource node_source() const;

  NodeId take_node_id();
  RelationshipId take_edge_id();
  // Files a node record in a slot and in every index; returns the slot.
  uint32_t insert_node(GraphNode record);
  // Files a relationship between two live node slots; `out_after` / `in_after` place it in the
  // lists (kNoSlot: at the front).
  uint32_t insert_edge(uint32_t start, uint32_t end, GraphEdge&& record, uint32_t out_after,
                       uint32_t in_after);
  RemovedRelationship take_edge(uint32_t slot);
  RemovedNode take_node(uint32_t slot);
  void check_free_node_id(NodeId id) const;
  // The path shortest_paths picks between two distinct node slots, searched from both ends.
  std::optional<IdPath> two_sided_path(uint32_t s, uint32_t t, const PathFilter& filter) const;

  void reserve_lists(std::span<const RelationshipEnds> ends);
  const storage::LabelList& shared_labels(const std::vector<std::string>& labels);
  const storage::Name& shared_type(std::string_view type);
  // The label-index sets of a node's labels, in label order, and the type-index set of a type.
  const std::vector<storage::SlotSet*>& label_sets(const storage::LabelList& labels);
  storage::SlotSet& type_set(const storage::Name& type);

  Graph graph_;
  storage::SlotIdIndex node_index_;
  storage::SlotIdIndex edge_index_;
  storage::NameIndex label_index_;  // label -> node slots
  storage::NameIndex type_index_;   // type -> relationship slots
  storage::PropertyIndexes property_indexes_;
  NodeId next_node_id_ = 1;
  RelationshipId next_edge_id_ = 1;
  storage::LabelList last_labels_;
  storage::Name last_type_;
  storage::LabelList label_sets_key_;
  std::vector<storage::SlotSet*> label_sets_;
  bool label_sets_valid_ = false;
  storage::Name type_set_key_;
  storage::SlotSet* type_set_ = nullptr;
};

}  // namespace zub
