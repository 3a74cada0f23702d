// NetworKitBackend: the store behind NetworKitGraph. The structure lives in an AdjacencyGraph on
// which the native algorithms run as they are, with no copy; ids, labels, types and properties
// live beside it.
//
// Usage:
//   NetworKitBackend store;
//   NodeId a = store.create_node({"P"}, {}), b = store.create_node({}, {});   // ids 1, 2
//   RelationshipId r = store.create_relationship(a, b, "R", {});            // id 0
//   const adjacency::AdjacencyGraph& g = store.graph();  // run an algorithm on it, then
//   NodeId back = store.id_of(*store.index_of(a));     // map its indexes back to ids
//
// Node ids count from 1, relationship ids from 0; neither is ever handed out twice. Every
// relationship is one edge of the graph whose edge id is the relationship id. Each live node
// has one index of the graph (a deleted node's index goes to a later node). Nodes, label
// members and relationships are walked by ascending id. Relationship lists follow the graph's
// adjacency order: creation order, except that a deletion moves the list's last entry into the
// deleted entry's place. The store keeps no schema: index and constraint commands do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/backends/adjacency/graph.h"
#include "graph/storage/graph_backend.h"
#include "graph/storage/id_index.h"
#include "graph/storage/name_index.h"
#include "graph/storage/slot_set.h"

namespace zub {

class NetworKitBackend final : public GraphBackend {
 public:
  NetworKitBackend();

  // ---- the structure the algorithms run on, and its ids ----

  const adjacency::AdjacencyGraph& graph() const { return graph_; }
  // The graph index of a live node, or nothing.
  std::optional<adjacency::NodeIndex> index_of(NodeId id) const;
  // The node id at a live index (0, never an id, for an index without a node).
  NodeId id_of(adjacency::NodeIndex index) const {
    return index < nodes_.size() ? nodes_[index].id : 0;
  }
  uint64_t node_count() const { return graph_.node_count(); }
  uint64_t relationship_total() const { return graph_.edge_count(); }

  // ---- GraphBackend reads ----

  const GraphNode* get_node(NodeId id) const override;
  std::optional<RelationshipView> get_relationship(RelationshipId id) const override;
  std::unique_ptr<NodeCursor> all_nodes() const override;
  std::unique_ptr<RelationshipCursor> all_relationships() const override;
  bool walk_relationships(NodeId id, PathDirection direction,
                          RelationshipBatchVisitor visit) const override;
  uint64_t relationship_count(NodeId id) const override;
  std::unique_ptr<NodeCursor> label_cursor(std::string_view label) const override;
  uint64_t label_count(std::string_view label) const override;
  std::optional<GraphPath> shortest_path(NodeId start, NodeId end) const override;

  // ---- GraphBackend changes ----

  NodeId create_node(std::vector<std::string> labels, PropertyMap properties) override;
  NodeId restore_node(std::vector<std::string> labels, PropertyMap properties) override;
  RelationshipId create_relationship(NodeId start, NodeId end, std::string type,
                                     PropertyMap properties) override;
  // DeleteError when the node still has a relationship.
  RemovedNode delete_node(NodeId id) override;
  RemovedNode detach_delete_node(NodeId id) override;
  RemovedRelationship delete_relationship(RelationshipId id) override;
  std::optional<PropertyValue> set_node_property(NodeId id, std::string key,
                                                 PropertyValue value) override;
  std::optional<PropertyValue> set_relationship_property(RelationshipId id, std::string key,
                                                         PropertyValue value) override;
  std::optional<RemovedProperty> take_node_property(NodeId id, std::string_view key) override;
  std::optional<RemovedProperty> take_relationship_property(RelationshipId id,
                                                            std::string_view key) override;
  PropertyMap replace_node_properties(NodeId id, PropertyMap properties) override;
  PropertyMap replace_relationship_properties(RelationshipId id, PropertyMap properties) override;
  bool add_label(NodeId id, std::string label) override;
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

 private:
  struct Relationship {
    GraphEdge edge;
    NodeId start = 0;
    NodeId end = 0;
  };

  // The index of a live node; NodeNotFound otherwise.
  uint32_t require_node(NodeId id) const;
  uint32_t require_relationship(RelationshipId id) const;
  uint32_t node_slot(NodeId id) const { return node_index_.find(id); }
  const Relationship& relationship_of(const adjacency::AdjacencyEntry& e) const {
    return relationships_[relationship_slot_.find(*e.edge_id)];
  }
  static RelationshipView view(const Relationship& r) { return {&r.edge, r.start, r.end}; }
  void enter_node(uint32_t index, GraphNode record);
  uint32_t enter_relationship(Relationship record);
  // Removes the relationship whose entry stands at `position` of its start's out-list.
  RemovedRelationship take_relationship(uint32_t start_index, size_t position);

  adjacency::AdjacencyGraph graph_;
  // Per graph index: the node there (id 0 at a free index).
  std::vector<GraphNode> nodes_;
  storage::IdIndex node_index_;                       // node id -> graph index
  storage::SlotSet node_ids_;                         // the live node ids
  storage::NameIndex label_index_;                    // label -> ids of the nodes that carry it
  std::vector<Relationship> relationships_;  // by slot; free slots are listed in free_slots_
  std::vector<uint32_t> free_slots_;
  storage::IdIndex relationship_slot_;  // relationship id -> slot
  storage::SlotSet relationship_ids_;   // the live relationship ids
  NodeId next_node_id_ = 1;
  RelationshipId next_relationship_id_ = 0;
};

}  // namespace zub
