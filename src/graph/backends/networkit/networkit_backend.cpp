/*
 * Keeps a property graph on top of an adjacency graph that holds only node indexes and edge ids.
 * GraphNode records sit in nodes_ at their graph node index, and Relationship records sit in
 * relationships_ at slots looked up through relationship_slot_. The id sets node_ids_,
 * relationship_ids_ and label_index_ hold the live ids that the cursors walk. Deletions return
 * RemovedNode and RemovedRelationship records that note where each entry sat in its lists, and the
 * restore methods use them to put things back in the same order. Relationship ids and graph edge
 * ids come from two counters that must stay equal.
 */
#include "graph/backends/networkit/networkit_backend.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/storage/record_edits.h"
#include "result/error.h"

namespace zub {

namespace {

using adjacency::AdjacencyEntry;
using adjacency::NodeIndex;
using storage::distinct_labels;

// Sentinel that node_slot and relationship_slot_.find return for an unknown id; every lookup below
// checks for it before indexing a vector.
constexpr uint32_t kAbsent = storage::IdIndex::kAbsent;
// Live ids are kept in slot sets of 32-bit members.
constexpr uint64_t kIdLimit = UINT32_MAX;

// The graph is directed and unweighted, and it indexes its edges, so each AdjacencyEntry carries
// the edge id that take_relationship and delete_relationship read back.
adjacency::GraphConfig store_config() {
  adjacency::GraphConfig config;
  config.weighted = false;
  config.directed = true;
  config.edges_indexed = true;
  return config;
}

// The position just after the entry with the given edge id (0 when there is none to follow).
size_t position_after(std::span<const AdjacencyEntry> list, const std::optional<uint64_t>& id) {
  // When the id is given but no longer found, the result is list.size(), so the entry goes at the
  // end. For example, the list [e5, e8] with id 5 gives 1.
  if (!id) return 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].edge_id == id) return i + 1;
  }
  return list.size();
}

// Yields the nodes whose ids are in a slot set, resolving each id through get_node as it goes.
class IdNodeCursor final : public NodeCursor {
 public:
  IdNodeCursor(const storage::SlotSet* ids, const NetworKitBackend& store) : store_(store) {
    // A label with no member set gives a null pointer, and both iterators are then left
    // default-constructed.
    if (ids) {
      at_ = ids->begin();
      end_ = ids->end();
    }
  }
  const GraphNode* next() override {
    if (at_ == end_) return nullptr;
    return store_.get_node(*at_++);
  }

 private:
  const NetworKitBackend& store_;
  storage::SlotSet::Iterator at_, end_;
};

// Same walk as IdNodeCursor, but over relationship ids, resolving each through get_relationship.
class IdRelationshipCursor final : public RelationshipCursor {
 public:
  IdRelationshipCursor(const storage::SlotSet& ids, const NetworKitBackend& store)
      : store_(store), at_(ids.begin()), end_(ids.end()) {}
  std::optional<RelationshipView> next() override {
    if (at_ == end_) return std::nullopt;
    return store_.get_relationship(*at_++);
  }

 private:
  const NetworKitBackend& store_;
  storage::SlotSet::Iterator at_, end_;
};

}  // namespace

// The graph is built from store_config, so every edge it stores has an id.
NetworKitBackend::NetworKitBackend() : graph_(store_config()) {}

// ---- lookups -----------------------------------------------------------------------------------

std::optional<adjacency::NodeIndex> NetworKitBackend::index_of(NodeId id) const {
  const uint32_t i = node_slot(id);
  if (i == kAbsent) return std::nullopt;
  return i;
}

// Throwing counterpart of index_of, used by every mutator before it touches nodes_.
uint32_t NetworKitBackend::require_node(NodeId id) const {
  const uint32_t i = node_slot(id);
  if (i == kAbsent) throw Error::NodeNotFound(id);
  return i;
}

// Throwing lookup of the relationships_ slot for an id.
uint32_t NetworKitBackend::require_relationship(RelationshipId id) const {
  const uint32_t s = relationship_slot_.find(id);
  if (s == kAbsent) throw Error::RelationshipNotFound(id);
  return s;
}

// The returned pointer refers into nodes_ and is valid only until nodes_ is resized by enter_node.
const GraphNode* NetworKitBackend::get_node(NodeId id) const {
  const uint32_t i = node_slot(id);
  return i == kAbsent ? nullptr : &nodes_[i];
}

std::optional<RelationshipView> NetworKitBackend::get_relationship(RelationshipId id) const {
  const uint32_t s = relationship_slot_.find(id);
  if (s == kAbsent) return std::nullopt;
  return view(relationships_[s]);
}

std::unique_ptr<NodeCursor> NetworKitBackend::label_cursor(std::string_view label) const {
  return std::make_unique<IdNodeCursor>(label_index_.members(label), *this);
}

uint64_t NetworKitBackend::label_count(std::string_view label) const {
  return label_index_.count(label);
}

std::unique_ptr<NodeCursor> NetworKitBackend::all_nodes() const {
  return std::make_unique<IdNodeCursor>(&node_ids_, *this);
}

std::unique_ptr<RelationshipCursor> NetworKitBackend::all_relationships() const {
  return std::make_unique<IdRelationshipCursor>(relationship_ids_, *this);
}

// An unknown node returns true, meaning nothing was visited and nothing stopped the walk. For
// Both, a self-loop shows up twice: once in the out list and once in the in list.
bool NetworKitBackend::walk_relationships(NodeId id, PathDirection direction,
                                          RelationshipBatchVisitor visit) const {
  const uint32_t i = node_slot(id);
  if (i == kAbsent) return true;
  return visit.run([&](auto& sink) {
    if (direction != PathDirection::Incoming) {
      // expect gives the sink a size hint per list. A push that returns false ends the walk at
      // once and makes the result false.
      sink.expect(graph_.out_entries(i).size());
      for (const AdjacencyEntry& e : graph_.out_entries(i))
        if (!sink.push(view(relationship_of(e)))) return false;
    }
    if (direction != PathDirection::Outgoing) {
      sink.expect(graph_.in_entries(i).size());
      for (const AdjacencyEntry& e : graph_.in_entries(i))
        if (!sink.push(view(relationship_of(e)))) return false;
    }
    return true;
  });
}

// A self-loop counts twice here, once in each list.
uint64_t NetworKitBackend::relationship_count(NodeId id) const {
  const uint32_t i = node_slot(id);
  if (i == kAbsent) return 0;
  return graph_.out_entries(i).size() + graph_.in_entries(i).size();
}

// Breadth-first along outgoing relationships; between two nodes of the path it takes the first
// relationship of the earlier node's list that leads to the later one.
std::optional<GraphPath> NetworKitBackend::shortest_path(NodeId start, NodeId end) const {
  const uint32_t s = node_slot(start);
  const uint32_t t = node_slot(end);
  if (s == kAbsent || t == kAbsent) return std::nullopt;
  // The search stops at the target and keeps predecessors so reconstruct_path can walk back from
  // t.
  adjacency::ShortestPathSearch search;
  search.target = t;
  search.graph = &graph_;
  search.source = s;
  search.track_predecessors = true;
  const adjacency::ShortestPathTree tree = adjacency::bfs_shortest_paths(search);
  std::optional<std::vector<NodeIndex>> indexes = adjacency::reconstruct_path(tree, t);
  // No route, or an empty reconstruction, gives no path. When start equals end, the path is the
  // single start node.
  if (!indexes || indexes->empty()) return std::nullopt;
  GraphPath path(nodes_[(*indexes)[0]]);
  // For indexes [3, 7, 9], the path starts at node 3, then takes the first edge from 3 to 7 and
  // the first edge from 7 to 9.
  for (size_t k = 1; k < indexes->size(); ++k) {
    const NodeIndex u = (*indexes)[k - 1];
    const NodeIndex v = (*indexes)[k];
    const Relationship* step = nullptr;
    for (const AdjacencyEntry& e : graph_.out_entries(u)) {
      if (e.target == v) {
        step = &relationship_of(e);
        break;
      }
    }
    if (!step) return std::nullopt;
    path.push(step->edge, nodes_[v]);
  }
  return path;
}

// ---- creation ----------------------------------------------------------------------------------

void NetworKitBackend::enter_node(uint32_t index, GraphNode record) {
  // nodes_ grows to cover the index. Slots left by deleted nodes stay as blank records.
  if (index >= nodes_.size()) nodes_.resize(index + 1);
  const NodeId id = record.id;
  // Labels are indexed before the record is moved into place, while record.labels is still
  // readable.
  for (const std::string& label : record.labels) label_index_.add(label, uint32_t(id));
  nodes_[index] = std::move(record);
  node_index_.insert(id, index);
  node_ids_.insert(uint32_t(id));
}

NodeId NetworKitBackend::create_node(std::vector<std::string> labels, PropertyMap properties) {
  // Ids must fit in the 32-bit slot sets. The node count check also keeps graph indexes below that
  // range.
  if (next_node_id_ >= kIdLimit) throw Error::GraphOperation("node ids exhausted");
  if (graph_.node_count() >= kIdLimit - 1) throw Error::GraphOperation("no free node slot left");
  GraphNode record;
  // The id is taken before the counter advances, so the first node gets the counter's starting
  // value.
  record.id = next_node_id_++;
  record.labels = distinct_labels(std::move(labels));
  record.properties = std::move(properties);
  const NodeId id = record.id;
  enter_node(uint32_t(graph_.add_node()), std::move(record));
  return id;
}

// Restoring by labels and properties alone makes a new node with a fresh id.
NodeId NetworKitBackend::restore_node(std::vector<std::string> labels, PropertyMap properties) {
  return create_node(std::move(labels), std::move(properties));
}

// Freed slots are reused last-in first-out before relationships_ grows. Relationships therefore
// stay at stable slots until deleted.
uint32_t NetworKitBackend::enter_relationship(Relationship record) {
  const RelationshipId id = record.edge.id;
  uint32_t slot;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
    relationships_[slot] = std::move(record);
  } else {
    slot = uint32_t(relationships_.size());
    relationships_.push_back(std::move(record));
  }
  relationship_slot_.insert(id, slot);
  relationship_ids_.insert(uint32_t(id));
  return slot;
}

RelationshipId NetworKitBackend::create_relationship(NodeId start, NodeId end, std::string type,
                                                     PropertyMap properties) {
  // Both endpoints are checked before any counter or graph change, so a missing node leaves
  // everything untouched.
  const uint32_t a = require_node(start);
  const uint32_t b = require_node(end);
  const RelationshipId id = next_relationship_id_;
  if (id >= kIdLimit) throw Error::GraphOperation("relationship ids exhausted");
  // The graph numbers its edges with the same counter, so the edge id is the relationship id.
  if (graph_.next_edge_id() != id)
    throw Error::Internal("relationship and edge counters have drifted apart");
  // If the graph refuses the edge, the counter is not advanced, so it still matches the graph's
  // next edge id.
  if (!graph_.add_edge(a, b)) throw Error::GraphOperation("no room for another relationship");
  ++next_relationship_id_;
  enter_relationship(
      Relationship{GraphEdge{id, std::move(type), std::move(properties)}, start, end});
  return id;
}

// ---- deletion ----------------------------------------------------------------------------------

RemovedRelationship NetworKitBackend::take_relationship(uint32_t start_index, size_t position) {
  // Everything needed from the entry and its neighbours is copied before remove_edge_at, which
  // changes the lists that out, in and entry refer to.
  const std::span<const AdjacencyEntry> out = graph_.out_entries(start_index);
  const AdjacencyEntry& entry = out[position];
  const RelationshipId id = *entry.edge_id;
  const std::span<const AdjacencyEntry> in = graph_.in_entries(entry.target);
  // twin is this edge's position in the target's incoming list.
  const size_t in_position = entry.twin;
  RemovedRelationship removed;
  // out_after and in_after name the edge just before this one in each list. Say the out list is
  // [e5, e8, e9] and position is 1: out_after becomes 5, and position_after later finds e5 at 0
  // and reinserts at 1.
  if (position > 0) removed.out_after = out[position - 1].edge_id;
  if (in_position > 0) removed.in_after = in[in_position - 1].edge_id;
  graph_.remove_edge_at(start_index, position);
  const uint32_t slot = relationship_slot_.find(id);
  Relationship& r = relationships_[slot];
  removed.record = std::move(r.edge);
  removed.start = r.start;
  removed.end = r.end;
  // The slot is blanked and handed to free_slots_ for the next enter_relationship.
  r = Relationship{};
  relationship_slot_.erase(id);
  relationship_ids_.erase(uint32_t(id));
  free_slots_.push_back(slot);
  return removed;
}

RemovedRelationship NetworKitBackend::delete_relationship(RelationshipId id) {
  // The entry is found by a linear scan of the start node's outgoing list.
  const Relationship& r = relationships_[require_relationship(id)];
  const uint32_t a = node_slot(r.start);
  const std::span<const AdjacencyEntry> out = graph_.out_entries(a);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].edge_id == id) return take_relationship(a, i);
  }
  throw Error::Internal(fmt::format("relationship {} has no entry in the graph", id));
}

RemovedNode NetworKitBackend::delete_node(NodeId id) {
  const uint32_t i = require_node(id);
  // Only an isolated node can be deleted here. detach_delete_node empties both lists first.
  if (!graph_.out_entries(i).empty() || !graph_.in_entries(i).empty()) {
    throw Error::DeleteError(fmt::format(
        "Cannot delete node {} because it still has relationships. Use DETACH DELETE.", id));
  }
  GraphNode& node = nodes_[i];
  for (const std::string& label : node.labels) label_index_.remove(label, uint32_t(id));
  RemovedNode removed;
  // The nodes_ entry stays as a blank record. place keeps the graph index so restore_removed_node
  // can try to reuse it.
  removed.record = std::exchange(node, GraphNode{});
  removed.place = i;
  graph_.remove_node(i);
  node_index_.erase(id);
  node_ids_.erase(uint32_t(id));
  return removed;
}

RemovedNode NetworKitBackend::detach_delete_node(NodeId id) {
  const uint32_t i = require_node(id);
  // Each relationship is taken from the end of a list, where removing it moves nothing: the
  // outgoing list last first, then the incoming one (a self-loop went with the outgoing list).
  std::vector<RemovedRelationship> rels;
  rels.reserve(relationship_count(id));
  while (!graph_.out_entries(i).empty()) {
    rels.push_back(take_relationship(i, graph_.out_entries(i).size() - 1));
  }
  while (!graph_.in_entries(i).empty()) {
    // For an incoming entry, target is the node at the other end and twin is the position in that
    // node's outgoing list, which is where take_relationship removes it.
    const AdjacencyEntry& e = graph_.in_entries(i).back();
    rels.push_back(take_relationship(uint32_t(e.target), e.twin));
  }
  // rels keeps removal order. restore_removed_node replays it in reverse, so each relationship
  // returns to lists shaped as they were when it was taken.
  RemovedNode removed = delete_node(id);
  removed.relationships = std::move(rels);
  return removed;
}

// ---- properties and labels ---------------------------------------------------------------------

std::optional<PropertyValue> NetworKitBackend::set_node_property(NodeId id, std::string key,
                                                                 PropertyValue value) {
  // Returns whatever storage::put_property reports for the key's earlier value.
  return storage::put_property(nodes_[require_node(id)].properties, std::move(key),
                               std::move(value));
}

std::optional<PropertyValue> NetworKitBackend::set_relationship_property(RelationshipId id,
                                                                         std::string key,
                                                                         PropertyValue value) {
  return storage::put_property(relationships_[require_relationship(id)].edge.properties,
                               std::move(key), std::move(value));
}

std::optional<RemovedProperty> NetworKitBackend::take_node_property(NodeId id,
                                                                    std::string_view key) {
  return storage::take_property(nodes_[require_node(id)].properties, key);
}

std::optional<RemovedProperty> NetworKitBackend::take_relationship_property(RelationshipId id,
                                                                            std::string_view key) {
  return storage::take_property(relationships_[require_relationship(id)].edge.properties, key);
}

PropertyMap NetworKitBackend::replace_node_properties(NodeId id, PropertyMap properties) {
  // The whole earlier map is handed back for undo.
  return std::exchange(nodes_[require_node(id)].properties, std::move(properties));
}

PropertyMap NetworKitBackend::replace_relationship_properties(RelationshipId id,
                                                              PropertyMap properties) {
  return std::exchange(relationships_[require_relationship(id)].edge.properties,
                       std::move(properties));
}

bool NetworKitBackend::add_label(NodeId id, std::string label) {
  GraphNode& node = nodes_[require_node(id)];
  // A label already present is not added again, and false is returned.
  if (node.has_label(label)) return false;
  // The index is updated before the label is moved into the node's list.
  label_index_.add(label, uint32_t(id));
  node.labels.push_back(std::move(label));
  return true;
}

std::optional<size_t> NetworKitBackend::take_label(NodeId id, std::string_view label) {
  GraphNode& node = nodes_[require_node(id)];
  // label_position gives labels.size() when the label is absent. The returned position lets
  // restore_label put the label back in the same place.
  const size_t at = node.label_position(label);
  if (at == node.labels.size()) return std::nullopt;
  label_index_.remove(label, uint32_t(id));
  storage::erase_label_at(node, at);
  return at;
}

// ---- undo --------------------------------------------------------------------------------------

void NetworKitBackend::restore_removed_relationship(RemovedRelationship removed) {
  const RelationshipId id = removed.record.id;
  // Only ids this store handed out come back, so the edge counter stays the relationship counter.
  if (id >= next_relationship_id_)
    throw Error::GraphOperation(fmt::format("relationship id {} was never handed out", id));
  if (relationship_slot_.contains(id))
    throw Error::GraphOperation(fmt::format("relationship id {} is already in use", id));
  const uint32_t a = require_node(removed.start);
  const uint32_t b = require_node(removed.end);
  const size_t out_position = position_after(graph_.out_entries(a), removed.out_after);
  const size_t in_position = position_after(graph_.in_entries(b), removed.in_after);
  // The edge goes back under its old id at the recorded positions. The weight is empty because the
  // graph is unweighted.
  if (!graph_.insert_edge_at(a, b, std::nullopt, id, out_position, in_position))
    throw Error::GraphOperation("no room for another relationship");
  enter_relationship(Relationship{std::move(removed.record), removed.start, removed.end});
}

void NetworKitBackend::restore_removed_node(RemovedNode removed) {
  const NodeId id = removed.record.id;
  // Id 0 and ids beyond the 32-bit slot range are refused.
  if (id == 0 || id >= kIdLimit)
    throw Error::GraphOperation(fmt::format("node id {} is beyond the id range", id));
  if (node_index_.contains(id))
    throw Error::GraphOperation(fmt::format("node id {} is already in use", id));
  // Check every relationship before changing anything, so a refusal leaves the store as it was.
  std::unordered_set<RelationshipId> ids;
  for (const RemovedRelationship& r : removed.relationships) {
    const RelationshipId rid = r.record.id;
    // Each relationship id must have been handed out, must not be live, and must not appear twice
    // in this batch.
    if (rid >= next_relationship_id_ || relationship_slot_.contains(rid) || !ids.insert(rid).second)
      throw Error::GraphOperation(fmt::format("relationship id {} is already in use", rid));
    for (NodeId end : {r.start, r.end}) {
      // An endpoint may be the node being restored; any other endpoint must already exist.
      if (end != id && !node_index_.contains(end)) throw Error::NodeNotFound(end);
    }
  }
  // Back at its own index when that is free, so the algorithms see the nodes in the same order.
  uint32_t index;
  // If the old index is missing or taken, the node gets a new index from add_node.
  if (removed.place && graph_.add_node_at(*removed.place)) {
    index = uint32_t(*removed.place);
  } else {
    index = uint32_t(graph_.add_node());
  }
  removed.record.labels = distinct_labels(std::move(removed.record.labels));
  enter_node(index, std::move(removed.record));
  // For a restored id of 12 with the counter at 10, the counter becomes 13, so create_node cannot
  // hand out 12 again.
  if (id >= next_node_id_) next_node_id_ = id + 1;
  // Reverse order undoes the removal order of detach_delete_node, so each out_after and in_after
  // edge is back before it is needed.
  for (auto it = removed.relationships.rbegin(); it != removed.relationships.rend(); ++it)
    restore_removed_relationship(std::move(*it));
}

void NetworKitBackend::restore_node_property(NodeId id, std::string key, PropertyValue value,
                                             size_t position) {
  // Puts the property back at its old position in the map.
  storage::insert_property_at(nodes_[require_node(id)].properties, position, std::move(key),
                     std::move(value));
}

void NetworKitBackend::restore_relationship_property(RelationshipId id, std::string key,
                                                     PropertyValue value, size_t position) {
  storage::insert_property_at(relationships_[require_relationship(id)].edge.properties, position,
                     std::move(key), std::move(value));
}

void NetworKitBackend::restore_node_properties(NodeId id, PropertyMap properties) {
  // Replaces the whole map, undoing replace_node_properties.
  nodes_[require_node(id)].properties = std::move(properties);
}

void NetworKitBackend::restore_relationship_properties(RelationshipId id, PropertyMap properties) {
  relationships_[require_relationship(id)].edge.properties = std::move(properties);
}

void NetworKitBackend::restore_label(NodeId id, std::string label, size_t position) {
  GraphNode& node = nodes_[require_node(id)];
  // A label that is already present is skipped, so restoring twice leaves one copy.
  if (node.has_label(label)) return;
  label_index_.add(label, uint32_t(id));
  storage::insert_label_at(node, std::move(label), position);
}

}  // namespace zub
