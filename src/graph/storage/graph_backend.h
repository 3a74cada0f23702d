// GraphBackend: the store interface the query engine is written against, implemented by every
// store (PropertyGraph and the adjacency-list and stable-graph stores).
//
// Usage:
//   const GraphNode* n = store.get_node(id);            // nullptr when absent
//   for (const GraphNode* m : store.nodes_with_label("Person")) ...
//   for (const RelationshipView& r : store.outgoing_relationships(id))
//     use(r->rel_type, r->properties, r.start, r.end);
//   auto cursor = store.all_nodes(); while (const GraphNode* m = cursor->next()) ...
//   store.for_each_outgoing(id, [&](const RelationshipView& r) { use(r); return true; });
//   auto people = store.label_cursor("Person"); uint64_t n = store.label_count("Person");
//   for (const GraphNode* m : store.nodes_with_property("Person", "age", Value::integer(30))) ...
//   NodeId a = store.create_node({"Person"}, PropertyMap{{"name", PropertyValue::string("x")}});
//   store.set_node_property(a, "age", PropertyValue::integer(3));   // returns the old value
//
// Reads never copy: they lend pointers and views into the stored records, valid until the next
// change to the store (any change may move records). Build a NodeValue / RelationshipValue with
// to_node_value / to_relationship_value only when a value must outlive that.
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
// same place in each relationship chain, indexes updated, no constraint check). Undoing changes
// newest first returns the store to its earlier state; id counters are not rewound.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

enum class PathDirection : uint8_t { Outgoing, Incoming, Both };

// What a path search may walk: relationships of one of `types` (any type when empty) whose
// properties equal every entry of `properties` (query equality; a null entry matches nothing),
// followed along `direction` (Both: the outgoing chain, then the incoming one), in paths of
// `min_length` (0 or 1) to `max_length` relationships.
struct PathFilter {
  std::vector<std::string> types;
  PathDirection direction = PathDirection::Outgoing;
  uint64_t min_length = 1;
  std::optional<uint64_t> max_length;
  ValueMap properties;

  bool accepts(const GraphEdge& edge) const;
};

// A path found by shortest_paths, as ids: nodes[0] is the start, relationships[i] joins nodes[i]
// and nodes[i + 1].
struct IdPath {
  std::vector<NodeId> nodes;
  std::vector<RelationshipId> relationships;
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

// Called for each relationship of a walk; returning false stops the walk.
using RelationshipVisitor = FunctionRef<bool(const RelationshipView&)>;

// One-pass walk over the stored nodes; borrows the store, which must not change meanwhile.
class NodeCursor {
 public:
  virtual ~NodeCursor() = default;
  // The next node, or nullptr at the end.
  virtual const GraphNode* next() = 0;
};

// One-pass walk over the stored relationships; borrows the store like NodeCursor.
class RelationshipCursor {
 public:
  virtual ~RelationshipCursor() = default;
  virtual std::optional<RelationshipView> next() = 0;
};

class GraphBackend {
 public:
  virtual ~GraphBackend() = default;

  // ---- reads (never fail; an unknown id gives nothing or an empty list) ----

  virtual const GraphNode* get_node(NodeId id) const = 0;
  virtual std::optional<RelationshipView> get_relationship(RelationshipId id) const = 0;
  // Nodes that carry the label now, in the store's order.
  virtual std::vector<const GraphNode*> nodes_with_label(std::string_view label) const = 0;
  virtual std::unique_ptr<NodeCursor> all_nodes() const = 0;
  virtual std::unique_ptr<RelationshipCursor> all_relationships() const = 0;
  // Relationships leaving / entering the node; a self-loop appears in both.
  virtual std::vector<RelationshipView> outgoing_relationships(NodeId id) const = 0;
  virtual std::vector<RelationshipView> incoming_relationships(NodeId id) const = 0;
  // Outgoing, then incoming: a self-loop is listed twice.
  virtual std::vector<RelationshipView> node_relationships(NodeId id) const = 0;
  // Outgoing plus incoming (a self-loop counts twice).
  virtual uint64_t relationship_count(NodeId id) const = 0;

  // ---- reads for the query engine: no allocation per element ----

  // The relationships of outgoing_relationships / incoming_relationships / node_relationships,
  // in the same order, handed one by one to `visit`. False when `visit` stopped the walk.
  virtual bool for_each_outgoing(NodeId id, RelationshipVisitor visit) const;
  virtual bool for_each_incoming(NodeId id, RelationshipVisitor visit) const;
  virtual bool for_each_relationship(NodeId id, RelationshipVisitor visit) const;
  // The relationships for_each_outgoing / for_each_incoming visit, in the same order, appended to
  // `out`: a caller that reads every one makes one call per node, not one per relationship.
  virtual void append_outgoing(NodeId id, std::vector<RelationshipView>& out) const;
  virtual void append_incoming(NodeId id, std::vector<RelationshipView>& out) const;
  // The nodes of nodes_with_label, in the same order, one at a time.
  virtual std::unique_ptr<NodeCursor> label_cursor(std::string_view label) const;
  virtual uint64_t label_count(std::string_view label) const;
  // The nodes of label_cursor whose property `key` equals `value` as the query language's `=`
  // says (30 finds 30.0; null and NaN find nothing), in label_cursor's order. Stores answer from
  // a property index or unique constraint when one covers the pair.
  std::vector<const GraphNode*> nodes_with_property(std::string_view label, std::string_view key,
                                                    const Value& value) const {
    std::vector<const GraphNode*> out;
    nodes_with_property_into(label, key, value, out);
    return out;
  }
  // The same into `out` (emptied first): a caller that looks up value after value reuses it.
  virtual void nodes_with_property_into(std::string_view label, std::string_view key,
                                        const Value& value,
                                        std::vector<const GraphNode*>& out) const;
  // The same for a caller that looks up value after value under one (label, key) pair and keeps
  // `memo` for it: the store notes there where the pair's index is, and finds it again from the
  // note while its indexes stay as they were. A memo serves one pair, of any store.
  struct PropertyLookupMemo {
    const GraphBackend* store = nullptr;
    uint64_t stamp = 0;
    const void* index = nullptr;
  };
  virtual void nodes_with_property_into(std::string_view label, std::string_view key,
                                        const Value& value, std::vector<const GraphNode*>& out,
                                        PropertyLookupMemo& memo) const {
    (void)memo;
    nodes_with_property_into(label, key, value, out);
  }

  // Directed searches with unit costs; copies of the records.
  virtual std::optional<GraphPath> shortest_path(NodeId start, NodeId end) const = 0;
  // Default: the result of shortest_path as a list of zero or one path.
  virtual std::vector<GraphPath> all_shortest_paths(NodeId start, NodeId end) const;
  // The shortest paths from start to end under the filter: with `all`, every one, in the order of
  // all_shortest_paths; else the one shortest_path's tie rule picks (the first found by a
  // breadth-first search that takes each node's relationships in walk order). From a node to
  // itself: the zero-length path when min_length is 0, else the shortest cycles back to it.
  // Empty when an id has no node or no path fits. InvalidArgument when min_length is above 1.
  virtual std::vector<IdPath> shortest_paths(NodeId start, NodeId end, const PathFilter& filter,
                                             bool all) const;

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
  // The removed value, or nothing when the key was absent; the other keys keep their order.
  virtual std::optional<PropertyValue> remove_node_property(NodeId id, std::string_view key) = 0;
  virtual std::optional<PropertyValue> remove_relationship_property(RelationshipId id,
                                                                    std::string_view key) = 0;
  // Replaces the whole map (SET n = map) and returns the old one.
  virtual PropertyMap replace_node_properties(NodeId id, PropertyMap properties) = 0;
  virtual PropertyMap replace_relationship_properties(RelationshipId id,
                                                      PropertyMap properties) = 0;
  // True when the node did not have the label (it goes to the end of its labels).
  virtual bool add_label(NodeId id, std::string label) = 0;
  // True when the node had the label and lost it.
  virtual bool remove_label(NodeId id, std::string_view label) = 0;
  // As the property and label removals, also giving the position the key or label had (what
  // restore_node_property / restore_label take); nothing when it was absent.
  virtual std::optional<RemovedProperty> take_node_property(NodeId id, std::string_view key);
  virtual std::optional<RemovedProperty> take_relationship_property(RelationshipId id,
                                                                    std::string_view key);
  virtual std::optional<size_t> take_label(NodeId id, std::string_view label);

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
  // Whether the pair has an explicit index / a unique constraint (false where nothing is kept).
  virtual bool has_index(std::string_view label, std::string_view key) const;
  virtual bool has_unique_constraint(std::string_view label, std::string_view key) const;
  // The test for a node about to be created: ConstraintViolation for the first (label, key) pair,
  // labels in the order given and keys in map order, whose value another node already holds.
  virtual void check_unique_constraints(const std::vector<std::string>& labels,
                                        const PropertyMap& properties) const;
};

}  // namespace zub
