/*
 * Keeps a property graph in the slots of `graph_` and keeps several indexes in step with it: ids
 * to slots (`node_index_`, `edge_index_`), labels and relationship types to slot sets
 * (`label_index_`, `type_index_`), and `property_indexes_` for label/key lookups and unique
 * constraints. Every creation, deletion and edit updates the slots and these indexes together.
 * Deletions and edits hand back what they removed (RemovedNode, RemovedRelationship, old values,
 * positions), and the restore_* methods put it back, keeping the same ids and list positions.
 * Reads walk slots in slot order. Property lookups probe an index by value identity where they
 * can, and otherwise fall back to the scan in GraphReader.
 */
#include "graph/storage/property_graph.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "graph/storage/property_equality.h"
#include "graph/storage/record_edits.h"
#include "result/error.h"

namespace zub {

using storage::distinct_labels;
using storage::kNoSlot;

namespace {

// The value node_slot and edge_slot return for an id that names nothing; callers test for it
// before indexing `graph_`.
constexpr uint32_t kAbsent = storage::SlotIdIndex::kAbsent;
// The counters cannot move past the largest id, so it is never handed out.
constexpr uint64_t kIdLimit = UINT64_MAX;

}  // namespace

PropertyGraph::PropertyGraph() : property_indexes_(graph_) {}
PropertyGraph::~PropertyGraph() = default;

// ---- lookups -----------------------------------------------------------------------------------

void PropertyGraph::node_not_found(NodeId id) {
  throw Error::NodeNotFound(id);
}

// Resolves an id to its slot or throws, so a caller never reaches `graph_.edge` with kAbsent.
uint32_t PropertyGraph::require_edge(RelationshipId id) const {
  const uint32_t s = edge_slot(id);
  if (s == kAbsent) throw Error::RelationshipNotFound(id);
  return s;
}

// The view points at the stored edge record and names both ends by node id, translated from the
// slots the edge holds.
RelationshipView PropertyGraph::view(uint32_t e) const {
  return RelationshipView{&graph_.edge(e), node_id(graph_.edge_start(e)),
                          node_id(graph_.edge_end(e))};
}

// Gives the index builder two callbacks, one over the slots of a label and one reading a node by
// slot, so create_index and create_unique_constraint can fill a new index from the nodes already
// stored. Both capture `this`.
storage::PropertyIndexes::NodeSource PropertyGraph::node_source() const {
  storage::PropertyIndexes::NodeSource src;
  src.label_slots = [this](std::string_view label, const std::function<void(uint32_t)>& fn) {
    // An unknown label has no member set and produces no calls, not an error.
    if (const storage::SlotSet* slots = label_index_.members(label))
      for (uint32_t s : *slots) fn(s);
  };
  src.node = [this](uint32_t s) -> const GraphNode& { return graph_.node(s); };
  return src;
}

// ---- reads -------------------------------------------------------------------------------------

void PropertyGraph::prefetch_node_slot(NodeId id) const {
  // The id index is prefetched only when some node sits away from the slot of its id. Otherwise
  // slot id-1 is the answer and only its list heads are fetched. For id 0, id-1 wraps to 2^64-1
  // and fails the bound test.
  if (!node_index_.all_at_home()) node_index_.prefetch(id);
  if (id - 1 < graph_.node_bound()) graph_.prefetch_heads(static_cast<uint32_t>(id - 1));
}

const GraphNode* PropertyGraph::get_node(NodeId id) const {
  const uint32_t s = node_slot(id);
  return s == kAbsent ? nullptr : &graph_.node(s);
}

std::optional<RelationshipView> PropertyGraph::get_relationship(RelationshipId id) const {
  const uint32_t s = edge_slot(id);
  if (s == kAbsent) return std::nullopt;
  return view(s);
}

std::vector<RelationshipView> PropertyGraph::relationships_with_type(std::string_view type) const {
  std::vector<RelationshipView> out;
  const storage::SlotSet* slots = type_index_.members(type);
  if (!slots) return out;
  out.reserve(slots->size());
  for (uint32_t e : *slots) out.push_back(view(e));
  return out;
}

// Visits slots 0 to node_bound in order and skips vacant ones. `slot_` moves past the slot it
// returns, so the next call resumes after it.
class PropertyGraph::NodeWalk final : public NodeCursor {
 public:
  explicit NodeWalk(const Graph& g) : g_(g) {}
  const GraphNode* next() override {
    while (slot_ < g_.node_bound()) {
      const uint32_t s = slot_++;
      if (g_.has_node(s)) return &g_.node(s);
    }
    return nullptr;
  }

 private:
  const Graph& g_;
  uint32_t slot_ = 0;
};

// Holds the PropertyGraph rather than the Graph because view() is needed to turn end slots into
// node ids.
class PropertyGraph::EdgeWalk final : public RelationshipCursor {
 public:
  explicit EdgeWalk(const PropertyGraph& pg) : pg_(pg) {}
  std::optional<RelationshipView> next() override {
    while (slot_ < pg_.graph_.edge_bound()) {
      const uint32_t s = slot_++;
      if (pg_.graph_.has_edge(s)) return pg_.view(s);
    }
    return std::nullopt;
  }

 private:
  const PropertyGraph& pg_;
  uint32_t slot_ = 0;
};

std::unique_ptr<NodeCursor> PropertyGraph::all_nodes() const {
  return std::make_unique<NodeWalk>(graph_);
}

std::unique_ptr<RelationshipCursor> PropertyGraph::all_relationships() const {
  return std::make_unique<EdgeWalk>(*this);
}

// A node's lists name their far ends by slot: while every node sits in the slot of its id
// (SlotIdIndex), the walk names them without asking the index, and it reads no relationship
// record: a caller that reads none pays one sequential entry per relationship.
bool PropertyGraph::walk_relationships(NodeId id, PathDirection direction,
                                       RelationshipBatchVisitor visit) const {
  const uint32_t n = node_slot(id);
  // An unknown node answers like a node without relationships: nothing is visited and the walk
  // counts as finished.
  if (n == kAbsent) return true;
  const bool at_home = node_index_.all_at_home();
  // Copies, not references: the sink's writes could alias what a reference reaches.
  return visit.run([this, id, n, direction, at_home](auto& sink) {
    if (direction != PathDirection::Incoming) {
      const auto& out = graph_.out_list(n);
      // expect tells the sink how many entries follow. A push that returns false stops the walk,
      // and run then reports false.
      sink.expect(out.size());
      for (const storage::ListEntry& x : out)
        if (!sink.push(RelationshipView{&graph_.edge(x.edge), id,
                                        at_home ? NodeId{x.node} + 1 : node_id(x.node)}))
          return false;
    }
    if (direction != PathDirection::Outgoing) {
      const auto& in = graph_.in_list(n);
      sink.expect(in.size());
      for (const storage::ListEntry& x : in)
        if (!sink.push(RelationshipView{&graph_.edge(x.edge),
                                        at_home ? NodeId{x.node} + 1 : node_id(x.node), id}))
          return false;
    }
    return true;
  });
}

class PropertyGraph::LabelWalk final : public NodeCursor {
 public:
  // A label with no member set gets two default iterators, so next() returns null at once.
  LabelWalk(const Graph& g, const storage::SlotSet* slots)
      : g_(g),
        at_(slots ? slots->begin() : storage::SlotSet::Iterator()),
        end_(slots ? slots->end() : storage::SlotSet::Iterator()) {}
  const GraphNode* next() override {
    if (at_ == end_) return nullptr;
    return &g_.node(*at_++);
  }

 private:
  const Graph& g_;
  storage::SlotSet::Iterator at_, end_;
};

std::unique_ptr<NodeCursor> PropertyGraph::label_cursor(std::string_view label) const {
  return std::make_unique<LabelWalk>(graph_, label_index_.members(label));
}

uint64_t PropertyGraph::label_count(std::string_view label) const {
  return label_index_.count(label);
}

void PropertyGraph::lookup_nodes_with_property(std::string_view label, std::string_view key,
                                               const Value& value,
                                               std::vector<const GraphNode*>& out,
                                               PropertyLookupMemo& memo) const {
  // The memo reuses the answer of find only for the same graph and the same index stamp. Otherwise
  // it asks again and stores the answer, which is null when no index covers the label and key.
  if (memo.store != this || memo.stamp != property_indexes_.stamp()) {
    memo.store = this;
    memo.stamp = property_indexes_.stamp();
    memo.index = property_indexes_.find(label, key);
  }
  lookup_in_index(static_cast<const storage::PropertyIndexes::Index*>(memo.index), label, key,
                  value, out);
}

void PropertyGraph::lookup_in_index(const storage::PropertyIndexes::Index* index,
                                    std::string_view label, std::string_view key,
                                    const Value& value, std::vector<const GraphNode*>& out) const {
  std::optional<storage::IdentityProbes> probes;
  // Probes are worked out only when there is an index. A null or NaN value yields an empty probe
  // list, so the result is an empty vector without a scan. Lists and maps yield no probes and fall
  // back to the scan.
  if (index == nullptr || !(probes = storage::identity_probes(value))) {
    // (Of the flat kinds, only a float that many integers equal has no identity probes.)
    if (index != nullptr && value.is_float())
      return lookup_float_of_integers(*index, label, value, out);
    PropertyLookupMemo scan;
    return GraphReader::lookup_nodes_with_property(label, key, value, out, scan);
  }
  out.clear();
  size_t found = 0;
  // found counts the probes that hit at least one node. For a probe of 30 holding both an integer
  // 30 and a float 30.0, found is 2, and the merged holders are re-sorted.
  for (const storage::FlatKey& v : probes->span())
    found += property_indexes_.holders(*index, v,
                                       [&](uint32_t s) { out.push_back(&graph_.node(s)); }) != 0;
  // A node holds one value under the key, so the holders of the probes are disjoint; only their
  // order mixes, and the nodes go back to slot order.
  if (found > 1)
    std::sort(out.begin(), out.end(), [&](const GraphNode* a, const GraphNode* b) {
      return node_slot(a->id) < node_slot(b->id);
    });
}

void PropertyGraph::lookup_float_of_integers(const storage::PropertyIndexes::Index& index,
                                             std::string_view label, const Value& value,
                                             std::vector<const GraphNode*>& out) const {
  // Only a float that identity_probes refused reaches here, and identity_probes refuses a float
  // only when integers_equal_to has an answer, so the dereference holds.
  const auto [first, last] = *storage::integers_equal_to(value);
  const bool any_integer = index.entries.holds_kind(PropertyKind::Integer);
  // A probe costs about what passing a node does: a label with fewer nodes than there are
  // integers to probe is walked instead.
  if (any_integer && uint64_t(last) - uint64_t(first) >= label_count(label)) {
    PropertyLookupMemo scan;
    return GraphReader::lookup_nodes_with_property(label, index.key, value, out, scan);
  }
  out.clear();
  // Keyed by stored values, not by the flat keys of lookup_in_index, whose read of the table
  // stays inlined at its one call.
  auto add = [&](uint32_t s) { out.push_back(&graph_.node(s)); };
  property_indexes_.holders(index, PropertyValue::floating(value.as_float()), add);
  // The loop stops by comparing with last before incrementing, so a last of INT64_MAX never
  // overflows `i`. With no integers in the index, the loop body never runs.
  for (int64_t i = first; any_integer; ++i) {
    property_indexes_.holders(index, PropertyValue::integer(i), add);
    if (i == last) break;
  }
  // Holders arrive grouped by probe value, so they are put back in slot order to match what a scan
  // would return.
  std::sort(out.begin(), out.end(), [&](const GraphNode* a, const GraphNode* b) {
    return node_slot(a->id) < node_slot(b->id);
  });
}

// Both kinds of scan run in slot order, so the label is not needed. Each comparison resolves the
// slot from the node's id.
void PropertyGraph::order_as_scanned(std::string_view, std::vector<const GraphNode*>& nodes) const {
  // Label walks and the walk of all nodes go in slot order.
  std::sort(nodes.begin(), nodes.end(), [&](const GraphNode* a, const GraphNode* b) {
    return node_slot(a->id) < node_slot(b->id);
  });
}

uint64_t PropertyGraph::relationship_count(NodeId id) const {
  const uint32_t n = node_slot(id);
  if (n == kAbsent) return 0;
  // A self-loop sits in both lists, so it counts twice here.
  return uint64_t{graph_.out_list(n).size()} + graph_.in_list(n).size();
}

// ---- creation ----------------------------------------------------------------------------------

NodeId PropertyGraph::take_node_id() {
  // The test comes before the increment, so the counter stops at kIdLimit and that id is never
  // returned.
  if (next_node_id_ == kIdLimit) throw Error::GraphOperation("node ids exhausted");
  return next_node_id_++;
}

RelationshipId PropertyGraph::take_edge_id() {
  if (next_edge_id_ == kIdLimit) throw Error::GraphOperation("relationship ids exhausted");
  return next_edge_id_++;
}

// The record is moved into `graph_` and read back from there. The id index, the label sets and the
// property indexes are then filed under the new slot. No constraint is checked here; create_nodes
// checks before it calls this.
uint32_t PropertyGraph::insert_node(GraphNode record) {
  const NodeId id = record.id;
  const uint32_t s = graph_.add_node(std::move(record));
  node_index_.insert(id, s);
  const GraphNode& node = graph_.node(s);
  for (storage::SlotSet* set : label_sets(node.labels)) set->insert(s);
  property_indexes_.add_node(s, node);
  return s;
}

NodeId PropertyGraph::create_node(std::vector<std::string> labels, PropertyMap properties) {
  // The store is full only when the slot bound has reached kMaxSlots and no slot below it is
  // vacant. A vacant slot can still take the node.
  if (graph_.node_bound() >= storage::kMaxSlots && graph_.node_count() == graph_.node_bound())
    throw Error::GraphOperation("no free node slot left");
  GraphNode record;
  record.id = take_node_id();
  record.labels = shared_labels(distinct_labels(std::move(labels)));
  record.properties = std::move(properties);
  const NodeId id = record.id;
  insert_node(std::move(record));
  return id;
}

// The labels of a batch mostly come as the same shared list again and again: its distinct form
// is worked out once per run of equal lists, not once per node.
void PropertyGraph::create_nodes(size_t count, FunctionRef<NodePayload(size_t)> payload,
                                 FunctionRef<void(NodeId)> created) {
  storage::LabelList given;
  storage::LabelList kept;
  bool first = true;
  for (size_t i = 0; i < count; ++i) {
    NodePayload p = payload(i);
    // Runs of equal label lists skip distinct_labels. `kept` is the deduplicated, shared form of
    // the last list seen.
    if (first || !(p.labels == given)) {
      kept = shared_labels(distinct_labels(p.labels.vector()));
      given = std::move(p.labels);
      first = false;
    }
    // This check runs before an id is taken, so a refused node uses up no id. Nodes created
    // earlier in the batch stay.
    check_unique_constraints(kept, p.properties);
    if (graph_.node_bound() >= storage::kMaxSlots && graph_.node_count() == graph_.node_bound())
      throw Error::GraphOperation("no free node slot left");
    GraphNode record;
    record.id = take_node_id();
    // Equal lists are one shared list: the given one is taken over, without counting a holder
    // more and one fewer.
    record.labels = p.labels == kept ? std::move(p.labels) : kept;
    record.properties = std::move(p.properties);
    const NodeId id = record.id;
    insert_node(std::move(record));
    created(id);
  }
}

NodeId PropertyGraph::restore_node(std::vector<std::string> labels, PropertyMap properties) {
  return create_node(std::move(labels), std::move(properties));
}

void PropertyGraph::check_free_node_id(NodeId id) const {
  // Refusing kIdLimit keeps `id + 1` below from wrapping the counter to 0.
  if (id == kIdLimit)
    throw Error::GraphOperation(fmt::format("node id {} is beyond the id range", id));
  if (node_slot(id) != kAbsent)
    throw Error::GraphOperation(fmt::format("node id {} is already in use", id));
}

const GraphNode& PropertyGraph::restore_node_with_id(GraphNode record) {
  check_free_node_id(record.id);
  record.labels = distinct_labels(std::move(record.labels));
  const NodeId id = record.id;
  const uint32_t s = insert_node(std::move(record));
  // The counter moves past a restored id, so later creations never hand it out again.
  if (id >= next_node_id_) next_node_id_ = id + 1;
  return graph_.node(s);
}

uint32_t PropertyGraph::insert_edge(uint32_t start, uint32_t end, GraphEdge&& record,
                                    uint32_t out_after, uint32_t in_after) {
  const RelationshipId id = record.id;
  // The type set is looked up while `record` still holds the type; `record` is moved away on the
  // next line.
  storage::SlotSet& members = type_set(record.rel_type);
  const uint32_t e = graph_.insert_edge(start, end, std::move(record), out_after, in_after);
  edge_index_.insert(id, e);
  members.insert(e);
  return e;
}

RelationshipId PropertyGraph::create_relationship(NodeId start, NodeId end, std::string type,
                                                  PropertyMap properties) {
  // Both ends are resolved before an id is taken, so a missing end consumes no id.
  const uint32_t a = require_node(start);
  const uint32_t b = require_node(end);
  if (graph_.edge_bound() >= storage::kMaxSlots && graph_.edge_count() == graph_.edge_bound())
    throw Error::GraphOperation("no free relationship slot left");
  GraphEdge record{take_edge_id(), shared_type(type), std::move(properties)};
  const RelationshipId id = record.id;
  insert_edge(a, b, std::move(record), kNoSlot, kNoSlot);
  return id;
}

// Bulk creation fetches ahead in two steps, each a few entries closer: what the slot lookups
// read first (the list heads of the slots the ids would sit in, and the index cells of records
// sitting elsewhere), then the fronts of the lists the relationship goes into, so the misses of
// many entries overlap.
void PropertyGraph::create_relationships(std::span<const RelationshipEnds> ends,
                                         FunctionRef<RelationshipPayload(size_t)> payload,
                                         FunctionRef<void(RelationshipId)> created) {
  constexpr size_t kStep = 4;
  const size_t n = ends.size();
  reserve_lists(ends);
  for (size_t i = 0; i < n; ++i) {
    // Two stages of lookahead. Eight entries ahead, only the id index and list heads are fetched.
    // Four entries ahead, the slots are resolved and the list fronts fetched. With n=10, step 0
    // fetches for entries 8 and 4.
    if (i + 2 * kStep < n) {
      prefetch_node_slot(ends[i + 2 * kStep].start);
      prefetch_node_slot(ends[i + 2 * kStep].end);
    }
    if (i + kStep < n) {
      const uint32_t a = node_slot(ends[i + kStep].start);
      const uint32_t b = node_slot(ends[i + kStep].end);
      if (a != kAbsent && b != kAbsent) graph_.prefetch_list_fronts(a, b);
    }
    RelationshipPayload p = payload(i);
    // A failure part way throws, and the relationships already created and reported stay.
    created(create_relationship(ends[i].start, ends[i].end, std::move(p.type),
                                std::move(p.properties)));
  }
}

// A run of creations that touches many nodes sizes each list once for all it adds: no block is
// outgrown on the way (nor left behind on the pool's free lists), and no long list keeps the slack
// of growing by halves. A run that fails part way leaves room unused, and nothing else.
void PropertyGraph::reserve_lists(std::span<const RelationshipEnds> ends) {
  const uint32_t bound = graph_.node_bound();
  // Two counters per node slot cost no more than the run's own ends below this.
  if (ends.size() * 4 < bound) return;
  std::vector<uint32_t> out(bound), in(bound);
  // While every node sits in the slot of its id, an end is counted in that slot unread: whether
  // the slot is live is asked once per slot below, not once per end.
  const bool at_home = node_index_.all_at_home();
  for (const RelationshipEnds& e : ends) {
    // At home, the slot is id-1. Id 0 wraps to 2^64-1 and the bound test skips it. An in-range but
    // vacant slot is caught by has_node below.
    const uint64_t a = at_home ? e.start - 1 : node_slot(e.start);
    const uint64_t b = at_home ? e.end - 1 : node_slot(e.end);
    if (a >= bound || b >= bound) continue;
    // The counters stop at UINT32_MAX instead of wrapping.
    if (out[a] != UINT32_MAX) ++out[a];
    if (in[b] != UINT32_MAX) ++in[b];
  }
  for (uint32_t s = 0; s < bound; ++s)
    if ((out[s] | in[s]) != 0 && graph_.has_node(s)) graph_.reserve_lists(s, out[s], in[s]);
}

// Creation mostly repeats the labels and type it saw last: those are reused without a look-up in
// the process-wide tables.
const storage::LabelList& PropertyGraph::shared_labels(const std::vector<std::string>& labels) {
  // Returns a reference to the member, which the next call may overwrite. create_nodes therefore
  // copies it into `kept`.
  if (!(last_labels_ == labels)) last_labels_ = labels;
  return last_labels_;
}

const storage::Name& PropertyGraph::shared_type(std::string_view type) {
  if (!(last_type_ == type)) last_type_ = type;
  return last_type_;
}

// The index sets of the labels and type last filed are kept at hand; dropping an index entry
// forgets them.
const std::vector<storage::SlotSet*>& PropertyGraph::label_sets(const storage::LabelList& labels) {
  // The cached pointers point into `label_index_`. take_node and take_label clear
  // `label_sets_valid_` when a remove reports true, and take_edge clears `type_set_` the same way.
  if (!label_sets_valid_ || !(label_sets_key_ == labels)) {
    label_sets_.clear();
    for (const std::string& label : labels) label_sets_.push_back(&label_index_.members_of(label));
    label_sets_key_ = labels;
    label_sets_valid_ = true;
  }
  return label_sets_;
}

storage::SlotSet& PropertyGraph::type_set(const storage::Name& type) {
  if (type_set_ == nullptr || !(type_set_key_ == type)) {
    type_set_ = &type_index_.members_of(type.str());
    type_set_key_ = type;
  }
  return *type_set_;
}

RelationshipId PropertyGraph::restore_relationship_with_id(RelationshipId id, NodeId start,
                                                           NodeId end, std::string type,
                                                           PropertyMap properties) {
  const uint32_t a = require_node(start);
  const uint32_t b = require_node(end);
  // Both ends are checked before the id, and an id of kIdLimit is refused so the counter update
  // below cannot wrap.
  if (id == kIdLimit)
    throw Error::GraphOperation(fmt::format("relationship id {} is beyond the id range", id));
  if (edge_slot(id) != kAbsent)
    throw Error::GraphOperation(fmt::format("relationship id {} is already in use", id));
  insert_edge(a, b, GraphEdge{id, std::move(type), std::move(properties)}, kNoSlot, kNoSlot);
  if (id >= next_edge_id_) next_edge_id_ = id + 1;
  return id;
}

// ---- deletion ----------------------------------------------------------------------------------

RemovedRelationship PropertyGraph::take_edge(uint32_t e) {
  RemovedRelationship removed;
  // The ends are read before remove_edge vacates the slot.
  removed.start = node_id(graph_.edge_start(e));
  removed.end = node_id(graph_.edge_end(e));
  const GraphEdge& edge = graph_.edge(e);
  edge_index_.erase(edge.id, e);
  if (type_index_.remove(edge.rel_type.str(), e)) type_set_ = nullptr;
  uint32_t out_prev, in_prev;
  // The list predecessors are kept by id, not by slot. restore_removed_relationship turns them
  // back into slots, and drops any that no longer exist.
  removed.record = graph_.remove_edge(e, &out_prev, &in_prev);
  if (out_prev != kNoSlot) removed.out_after = graph_.edge(out_prev).id;
  if (in_prev != kNoSlot) removed.in_after = graph_.edge(in_prev).id;
  return removed;
}

RemovedNode PropertyGraph::take_node(uint32_t s) {
  const GraphNode& node = graph_.node(s);
  // Index entries go first, while the node still holds its labels and properties.
  property_indexes_.remove_node(s, node);
  for (const std::string& label : node.labels) {
    if (label_index_.remove(label, s)) label_sets_valid_ = false;
  }
  node_index_.erase(node.id, s);
  RemovedNode removed;
  removed.record = graph_.remove_node(s);
  return removed;
}

RemovedNode PropertyGraph::delete_node(NodeId id) {
  const uint32_t s = require_node(id);
  if (graph_.has_edges(s)) {
    throw Error::ConstraintViolation(fmt::format(
        "Cannot delete node {} because it still has relationships. Use DETACH DELETE to remove "
        "relationships.",
        id));
  }
  return take_node(s);
}

RemovedNode PropertyGraph::detach_delete_node(NodeId id) {
  const uint32_t s = require_node(id);
  // The outgoing list newest first, then the incoming list; a self-loop is listed in both and
  // goes with the first, its second entry finding the slot vacant. Each one taken is at the
  // front of this node's list, which costs nothing to close up.
  std::vector<RemovedRelationship> rels;
  // The edges are collected before any is taken, since taking them rewrites the lists being
  // walked.
  for (uint32_t e : storage::collect_incident_edges(graph_, s)) {
    if (graph_.has_edge(e)) rels.push_back(take_edge(e));
  }
  // The node goes only after its relationships, so no edge is left naming a vacant slot.
  RemovedNode removed = take_node(s);
  removed.relationships = std::move(rels);
  return removed;
}

RemovedRelationship PropertyGraph::delete_relationship(RelationshipId id) {
  return take_edge(require_edge(id));
}

// ---- properties and labels ---------------------------------------------------------------------

std::optional<PropertyValue> PropertyGraph::set_node_property(NodeId id, std::string key,
                                                              PropertyValue value) {
  const uint32_t s = require_node(id);
  GraphNode& node = graph_.node(s);
  if (!property_indexes_.empty()) {
    // check_set runs before change_property, so a constraint violation throws before the index or
    // the node changes.
    property_indexes_.check_set(s, node, key, value);
    property_indexes_.change_property(s, node, key, node.properties.find(key), &value);
  }
  // Returns the value the key held before, if any.
  return storage::put_property(node.properties, std::move(key), std::move(value));
}

std::optional<PropertyValue> PropertyGraph::set_relationship_property(RelationshipId id,
                                                                      std::string key,
                                                                      PropertyValue value) {
  return storage::put_property(graph_.edge(require_edge(id)).properties, std::move(key),
                               std::move(value));
}

std::optional<RemovedProperty> PropertyGraph::take_node_property(NodeId id, std::string_view key) {
  const uint32_t s = require_node(id);
  GraphNode& node = graph_.node(s);
  if (!property_indexes_.empty()) {
    // A null new value tells the index that the key is being removed.
    property_indexes_.change_property(s, node, key, node.properties.find(key), nullptr);
  }
  return storage::take_property(node.properties, key);
}

std::optional<RemovedProperty> PropertyGraph::take_relationship_property(RelationshipId id,
                                                                         std::string_view key) {
  return storage::take_property(graph_.edge(require_edge(id)).properties, key);
}

PropertyMap PropertyGraph::replace_node_properties(NodeId id, PropertyMap properties) {
  const uint32_t s = require_node(id);
  GraphNode& node = graph_.node(s);
  // The check comes before any index change, so a refusal leaves indexes and node as they were.
  // After the swap, `properties` holds the old map, which is returned.
  property_indexes_.check_replace(s, node, properties);
  property_indexes_.remove_node(s, node);
  std::swap(node.properties, properties);
  property_indexes_.add_node(s, node);
  return properties;
}

PropertyMap PropertyGraph::replace_relationship_properties(RelationshipId id,
                                                           PropertyMap properties) {
  GraphEdge& edge = graph_.edge(require_edge(id));
  std::swap(edge.properties, properties);
  return properties;
}

bool PropertyGraph::add_label(NodeId id, std::string label) {
  const uint32_t s = require_node(id);
  GraphNode& node = graph_.node(s);
  // A label the node already has changes nothing and reports false.
  if (node.has_label(label)) return false;
  property_indexes_.check_add_label(s, node, label);
  label_index_.add(label, s);
  property_indexes_.add_label(s, node, label);
  node.labels.push_back(std::move(label));
  return true;
}

std::optional<size_t> PropertyGraph::take_label(NodeId id, std::string_view label) {
  const uint32_t s = require_node(id);
  GraphNode& node = graph_.node(s);
  // label_position returns the list size when the label is absent. The position found is returned,
  // for restore_label.
  const size_t pos = node.label_position(label);
  if (pos == node.labels.size()) return std::nullopt;
  // The property indexes are updated while the node still carries the label.
  property_indexes_.remove_label(s, node, label);
  if (label_index_.remove(label, s)) label_sets_valid_ = false;
  storage::erase_label_at(node, pos);
  return pos;
}

// ---- undo --------------------------------------------------------------------------------------

void PropertyGraph::restore_removed_relationship(RemovedRelationship removed) {
  const uint32_t a = require_node(removed.start);
  const uint32_t b = require_node(removed.end);
  const RelationshipId id = removed.record.id;
  // kIdLimit is refused so that `id + 1` below cannot wrap.
  if (id == kIdLimit || edge_slot(id) != kAbsent)
    throw Error::GraphOperation(fmt::format("relationship id {} is already in use", id));
  auto slot_of = [&](const std::optional<RelationshipId>& rel) {
    return rel ? edge_slot(*rel) : kNoSlot;
  };
  // A predecessor that no longer exists maps to kAbsent and falls back to kNoSlot.
  const uint32_t out_after = slot_of(removed.out_after);
  const uint32_t in_after = slot_of(removed.in_after);
  insert_edge(a, b, std::move(removed.record), out_after == kAbsent ? kNoSlot : out_after,
              in_after == kAbsent ? kNoSlot : in_after);
  if (id >= next_edge_id_) next_edge_id_ = id + 1;
}

void PropertyGraph::restore_removed_node(RemovedNode removed) {
  check_free_node_id(removed.record.id);
  // Check every relationship before changing anything, so a refusal leaves the store as it was.
  std::unordered_set<RelationshipId> ids;
  for (const RemovedRelationship& r : removed.relationships) {
    const RelationshipId rid = r.record.id;
    // The set also catches an id repeated within `removed.relationships` itself.
    if (rid == kIdLimit || edge_slot(rid) != kAbsent || !ids.insert(rid).second)
      throw Error::GraphOperation(fmt::format("relationship id {} is already in use", rid));
    for (NodeId end : {r.start, r.end}) {
      // An end naming the node being restored passes, since that node is inserted before its
      // relationships.
      if (end != removed.record.id && node_slot(end) == kAbsent) throw Error::NodeNotFound(end);
    }
  }
  const NodeId id = removed.record.id;
  insert_node(std::move(removed.record));
  if (id >= next_node_id_) next_node_id_ = id + 1;
  // Relationships go back in the reverse of their removal, so the lists are rebuilt as they stood
  // when each one was taken.
  for (auto it = removed.relationships.rbegin(); it != removed.relationships.rend(); ++it)
    restore_removed_relationship(std::move(*it));
}

void PropertyGraph::restore_node_property(NodeId id, std::string key, PropertyValue value,
                                          size_t position) {
  const uint32_t s = require_node(id);
  GraphNode& node = graph_.node(s);
  // The position puts the key back where it was in the map's order, and the index is told of the
  // value first.
  property_indexes_.change_property(s, node, key, node.properties.find(key), &value);
  storage::insert_property_at(node.properties, position, std::move(key), std::move(value));
}

void PropertyGraph::restore_relationship_property(RelationshipId id, std::string key,
                                                  PropertyValue value, size_t position) {
  GraphEdge& edge = graph_.edge(require_edge(id));
  storage::insert_property_at(edge.properties, position, std::move(key), std::move(value));
}

void PropertyGraph::restore_node_properties(NodeId id, PropertyMap properties) {
  const uint32_t s = require_node(id);
  GraphNode& node = graph_.node(s);
  // No constraint check here: the properties restored are ones the node held before.
  property_indexes_.remove_node(s, node);
  node.properties = std::move(properties);
  property_indexes_.add_node(s, node);
}

void PropertyGraph::restore_relationship_properties(RelationshipId id, PropertyMap properties) {
  graph_.edge(require_edge(id)).properties = std::move(properties);
}

void PropertyGraph::restore_label(NodeId id, std::string label, size_t position) {
  const uint32_t s = require_node(id);
  GraphNode& node = graph_.node(s);
  // Restoring a label the node already has is a no-op.
  if (node.has_label(label)) return;
  label_index_.add(label, s);
  property_indexes_.add_label(s, node, label);
  storage::insert_label_at(node, std::move(label), position);
}

// ---- schema ------------------------------------------------------------------------------------

bool PropertyGraph::create_index(std::string_view label, std::string_view key) {
  // The new index is filled from the existing nodes through node_source. The bool comes from
  // property_indexes_.
  return property_indexes_.create_index(label, key, node_source());
}

bool PropertyGraph::drop_index(std::string_view label, std::string_view key) {
  return property_indexes_.drop_index(label, key);
}

bool PropertyGraph::create_unique_constraint(std::string_view label, std::string_view key) {
  return property_indexes_.create_unique_constraint(label, key, node_source());
}

bool PropertyGraph::drop_unique_constraint(std::string_view label, std::string_view key) {
  return property_indexes_.drop_unique_constraint(label, key);
}

void PropertyGraph::check_unique_constraints(const std::vector<std::string>& labels,
                                             const PropertyMap& properties) const {
  property_indexes_.check_new_node(labels, properties);
}

bool PropertyGraph::has_index(std::string_view label, std::string_view key) const {
  return property_indexes_.has_index(label, key);
}

bool PropertyGraph::has_unique_constraint(std::string_view label, std::string_view key) const {
  return property_indexes_.has_unique_constraint(label, key);
}

}  // namespace zub
