// GraphWriter: the write side of the store interface; GraphBackend (graph_backend.h) joins it
// with the read side.
//
// Failures are thrown as zub::Error: NodeNotFound / RelationshipNotFound with the id passed,
// ConstraintViolation with a sentence, GraphOperation when an id or slot space is used up or an id
// is already taken. A change that throws leaves the store exactly as it was.
//
// Records are never handed out open for change: every write goes through one of the operations
// below, so the property indexes, the unique constraints and the query's undo journal see it.
// SET n = map and SET n += map use replace_node_properties / set_node_property.
//
// Undo: every change hands back what is needed to invert it (the old value, the removed records),
// and the restore_* operations put that back exactly (same ids, same label and property order,
// same place in each relationship list, indexes updated, no constraint check). Undoing changes
// newest first returns the store to its earlier state; id counters are not rewound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/storage/function_ref.h"
#include "graph/storage/graph_records.h"
#include "result/property_value.h"

namespace zub {

// A relationship taken out of a store, with what is needed to put it back where it was.
struct RemovedRelationship {
  GraphEdge record;
  NodeId start = 0;
  NodeId end = 0;
  // The relationships just before it in its start node's outgoing list and its end node's
  // incoming list (none when it was first). Stores that keep no order may ignore them.
  std::optional<RelationshipId> out_after;
  std::optional<RelationshipId> in_after;
};

// A node taken out of a store, with the relationships removed with it (by DETACH DELETE), in the
// order in which they were removed.
struct RemovedNode {
  GraphNode record;
  std::vector<RemovedRelationship> relationships;
  // Where a store that keeps nodes at numbered places had it; such a store puts it back there.
  std::optional<uint64_t> place;
};

// One relationship of a bulk creation: its endpoints, and (asked for when it is created) its type
// and properties.
struct RelationshipEnds {
  NodeId start = 0;
  NodeId end = 0;
};
struct RelationshipPayload {
  std::string type;
  PropertyMap properties;
};
// One node of a bulk creation: its labels as given (a repeated label counts once) and its
// properties. Items of a batch mostly carry the same labels: a shared list names them without a
// list of strings of their own.
struct NodePayload {
  storage::LabelList labels;
  PropertyMap properties;
};

class GraphWriter {
 public:
  virtual ~GraphWriter() = default;

  // ---- changes ----

  // A repeated label counts once; the map is taken over as it is, order and Null values included.
  virtual NodeId create_node(std::vector<std::string> labels, PropertyMap properties) = 0;
  // As create_node, for nodes read from a dump (a new id from the counter).
  virtual NodeId restore_node(std::vector<std::string> labels, PropertyMap properties) = 0;
  // check_unique_constraints, then create_node: the engine creates through this so that no
  // caller can forget the check.
  virtual NodeId create_node_checked(std::vector<std::string> labels, PropertyMap properties);
  // One create_node_checked per node, `count` of them in order, each with what `payload(i)` gives
  // (asked for just before node i is created); `created` hears each new id. The first failure, of
  // `payload` or of a creation, is thrown, and the nodes created before it stay.
  virtual void create_nodes(size_t count, FunctionRef<NodePayload(size_t)> payload,
                            FunctionRef<void(NodeId)> created);
  // NodeNotFound(start) when the start node is absent, else NodeNotFound(end).
  virtual RelationshipId create_relationship(NodeId start, NodeId end, std::string type,
                                             PropertyMap properties) = 0;
  // One create_relationship per entry of `ends`, in order, with the type and properties
  // `payload(i)` gives for entry i (asked for just before entry i is created); `created` hears each
  // new id. The first failure, of `payload` or of a creation, is thrown, and the relationships
  // created before it stay. A store may read ahead in `ends` to fetch records early.
  virtual void create_relationships(std::span<const RelationshipEnds> ends,
                                    FunctionRef<RelationshipPayload(size_t)> payload,
                                    FunctionRef<void(RelationshipId)> created);
  // NodeNotFound; ConstraintViolation when the node still has a relationship.
  virtual RemovedNode delete_node(NodeId id) = 0;
  // Deletes every relationship of the node, then the node. NodeNotFound.
  virtual RemovedNode detach_delete_node(NodeId id) = 0;
  // RelationshipNotFound.
  virtual RemovedRelationship delete_relationship(RelationshipId id) = 0;

  // A present key keeps its place and takes the value; a new key goes to the end. Returns the
  // value it replaced. Stores with unique constraints refuse a duplicate (ConstraintViolation).
  virtual std::optional<PropertyValue> set_node_property(NodeId id, std::string key,
                                                         PropertyValue value) = 0;
  virtual std::optional<PropertyValue> set_relationship_property(RelationshipId id, std::string key,
                                                                 PropertyValue value) = 0;
  // Replaces the whole map (SET n = map) and returns the old one.
  virtual PropertyMap replace_node_properties(NodeId id, PropertyMap properties) = 0;
  virtual PropertyMap replace_relationship_properties(RelationshipId id,
                                                      PropertyMap properties) = 0;
  // True when the node did not have the label (it goes to the end of its labels).
  virtual bool add_label(NodeId id, std::string label) = 0;
  // Removes the key, giving its value and the position it had (what restore_node_property
  // takes); nothing when it was absent. The other keys keep their order.
  virtual std::optional<RemovedProperty> take_node_property(NodeId id, std::string_view key) = 0;
  virtual std::optional<RemovedProperty> take_relationship_property(RelationshipId id,
                                                                    std::string_view key) = 0;
  // Removes the label, giving the position it had (what restore_label takes); nothing when the
  // node did not carry it.
  virtual std::optional<size_t> take_label(NodeId id, std::string_view label) = 0;
  // The same, giving the removed value alone / whether the node had the label and lost it.
  std::optional<PropertyValue> remove_node_property(NodeId id, std::string_view key) {
    return value_of(take_node_property(id, key));
  }
  std::optional<PropertyValue> remove_relationship_property(RelationshipId id,
                                                            std::string_view key) {
    return value_of(take_relationship_property(id, key));
  }
  bool remove_label(NodeId id, std::string_view label) { return take_label(id, label).has_value(); }

  // ---- undo: put back what a change took away (no constraint check) ----

  // The node under its own id, then its relationships in reverse order of removal.
  // GraphOperation when an id is in use; NodeNotFound when an endpoint is missing.
  virtual void restore_removed_node(RemovedNode removed) = 0;
  virtual void restore_removed_relationship(RemovedRelationship removed) = 0;
  // Puts a removed key back at `position` (a present key only takes the value).
  virtual void restore_node_property(NodeId id, std::string key, PropertyValue value,
                                     size_t position) = 0;
  virtual void restore_relationship_property(RelationshipId id, std::string key,
                                             PropertyValue value, size_t position) = 0;
  virtual void restore_node_properties(NodeId id, PropertyMap properties) = 0;
  virtual void restore_relationship_properties(RelationshipId id, PropertyMap properties) = 0;
  // Puts a removed label back at `position` among the node's labels.
  virtual void restore_label(NodeId id, std::string label, size_t position) = 0;

  // ---- schema: only PropertyGraph acts on these; elsewhere they do nothing ----

  // True when an index was created (false when the pair had one already).
  virtual bool create_index(std::string_view label, std::string_view key);
  // True when an index was dropped.
  virtual bool drop_index(std::string_view label, std::string_view key);
  // True when the constraint is new. ConstraintViolation when nodes already share a value.
  virtual bool create_unique_constraint(std::string_view label, std::string_view key);
  virtual bool drop_unique_constraint(std::string_view label, std::string_view key);
  // The test for a node about to be created: ConstraintViolation for the first (label, key) pair,
  // labels in the order given and keys in map order, whose value another node already holds.
  virtual void check_unique_constraints(const std::vector<std::string>& labels,
                                        const PropertyMap& properties) const;

 private:
  static std::optional<PropertyValue> value_of(std::optional<RemovedProperty> removed) {
    if (!removed) return std::nullopt;
    return std::move(removed->value);
  }
};

}  // namespace zub
