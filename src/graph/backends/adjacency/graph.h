// AdjacencyGraph: the graph every native algorithm runs on.
//
// Nodes are dense indexes (NodeIndex) handed out from 0; a removed index is reused (lowest first)
// by the next add_node. Each node has an out-list and, in a directed graph, an in-list of
// AdjacencyEntry; both entries of one edge carry the same weight and edge id.
//
// Usage:
//   AdjacencyGraph g;                       // directed, edges indexed (the system's configuration)
//   NodeIndex a = g.add_node(), b = g.add_node();
//   g.add_edge(a, b, 2.5);                  // edge id 0; weight may be std::nullopt (reads as 1.0)
//   for (NodeIndex u : g.node_indices()) {  // live indexes, ascending
//     for (const AdjacencyEntry& e : g.out_entries(u)) use(e.target, e.weight_or_one());
//   }
//   auto walk = g.edges();                  // every edge once, by ascending source
//   while (auto e = walk.next()) use(e->source, e->target, e->weight, e->edge_id);
//
// Algorithms size per-node arrays by upper_node_bound() and skip free indexes with has_node().
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "graph/backends/adjacency/bucket_scatter.h"
#include "graph/memory/page_block.h"
#include "graph/storage/function_ref.h"
#include "result/interrupt.h"

namespace zub::adjacency {

using NodeIndex = uint64_t;

struct GraphConfig {
  std::optional<uint64_t> initial_nodes;       // size hint: lists to reserve room for
  std::optional<uint64_t> adjacency_capacity;  // size hint: entries per list
  bool weighted = false;                       // stored only
  bool directed = true;                        // false: one list per node for every touching edge
  bool edges_indexed = true;                   // true: each edge gets an id from next_edge_id
};

// An optional edge weight in 8 bytes, read like std::optional<double>: "none" is one NaN bit
// pattern, and a stored weight with that pattern is kept as the ordinary quiet NaN instead.
class EntryWeight {
 public:
  constexpr EntryWeight() = default;
  constexpr EntryWeight(std::nullopt_t) {}
  constexpr EntryWeight(double w) : bits_(of(w)) {}
  constexpr EntryWeight(const std::optional<double>& w) : bits_(w ? of(*w) : kNone) {}

  constexpr bool has_value() const { return bits_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr double operator*() const { return std::bit_cast<double>(bits_); }
  constexpr double value_or(double absent) const { return has_value() ? **this : absent; }
  // -inf is below 0; NaN, -0.0 and an absent weight (read as 1.0) are not.
  constexpr bool below_zero() const { return value_or(1.0) < 0.0; }
  constexpr operator std::optional<double>() const {
    return has_value() ? std::optional<double>(**this) : std::nullopt;
  }

  // As std::optional<double> compares: none equals none, values as doubles (NaN equals nothing).
  friend constexpr bool operator==(EntryWeight a, EntryWeight b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend constexpr bool operator==(EntryWeight a, std::nullopt_t) { return !a.has_value(); }
  friend constexpr bool operator==(EntryWeight a, double b) { return a.has_value() && *a == b; }
  friend constexpr bool operator==(EntryWeight a, const std::optional<double>& b) {
    return a == EntryWeight(b);
  }

 private:
  static constexpr uint64_t kNone = 0x7ff4'0000'7a75'6201;  // a signalling NaN's pattern
  static constexpr uint64_t of(double w) {
    const auto bits = std::bit_cast<uint64_t>(w);
    return bits == kNone ? std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN()) : bits;
  }
  uint64_t bits_ = kNone;
};

// An optional edge id in 8 bytes, read like std::optional<uint64_t>; ids run below UINT64_MAX.
class EntryId {
 public:
  constexpr EntryId() = default;
  constexpr EntryId(std::nullopt_t) {}
  constexpr EntryId(uint64_t id) : id_(id) {}
  constexpr EntryId(const std::optional<uint64_t>& id) : id_(id ? *id : kNone) {}

  constexpr bool has_value() const { return id_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr uint64_t operator*() const { return id_; }
  constexpr uint64_t value_or(uint64_t absent) const { return has_value() ? id_ : absent; }
  constexpr operator std::optional<uint64_t>() const {
    return has_value() ? std::optional<uint64_t>(id_) : std::nullopt;
  }

  friend constexpr bool operator==(EntryId a, EntryId b) { return a.id_ == b.id_; }
  friend constexpr bool operator==(EntryId a, std::nullopt_t) { return !a.has_value(); }
  friend constexpr bool operator==(EntryId a, uint64_t b) { return a.has_value() && a.id_ == b; }
  friend constexpr bool operator==(EntryId a, const std::optional<uint64_t>& b) {
    return a == EntryId(b);
  }

 private:
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t id_ = kNone;
};

// 24 bytes: an algorithm copy holds two per relationship, and its lists are read in every round.
struct AdjacencyEntry {
  EntryWeight weight;
  EntryId edge_id;
  uint32_t target = 0;  // a NodeIndex (indexes stay below kMaxNodes)
  // Set only on in-list copies that carry an edge id; walks over all edges skip flagged entries.
  bool flag : 1 = false;
  // Where the edge's other entry stands in the list at its other end (kept in graphs with edge
  // ids), so removing a node costs its own edges, not its neighbours' list lengths. A graph laid
  // out in one block (PackedLists) holds 0 here until its first change finds the twins: only
  // changes read them.
  uint32_t twin : 31 = 0;

  // Every algorithm reads an absent weight as 1.0.
  double weight_or_one() const { return weight.value_or(1.0); }
};
static_assert(sizeof(AdjacencyEntry) == 24);

// Node indexes fit an entry's target; list positions fit its twin.
inline constexpr uint64_t kMaxNodes = UINT32_MAX;
inline constexpr uint64_t kMaxListLength = (uint64_t{1} << 31) - 1;

// One step of the all-edges walk.
struct EdgeView {
  NodeIndex source;
  NodeIndex target;
  std::optional<double> weight;
  std::optional<uint64_t> edge_id;
};

class AdjacencyGraph;

// Walk over all edges: ascending source, out-list order within a source, flagged entries skipped.
// After the end, next() keeps returning the end.
class EdgeWalk {
 public:
  explicit EdgeWalk(const AdjacencyGraph& graph);
  std::optional<EdgeView> next();

 private:
  const AdjacencyGraph* graph_;
  NodeIndex source_ = 0;
  size_t position_ = 0;
  StridedPoll poll_;  // per source, weighed by its list: walks over millions of edges take long
};

class AdjacencyGraph {
 public:
  AdjacencyGraph() : AdjacencyGraph(GraphConfig{}) {}
  explicit AdjacencyGraph(GraphConfig config);

  const GraphConfig& config() const { return config_; }
  bool directed() const { return config_.directed; }

  NodeIndex add_node();
  // Room for `out` and `in` more entries in u's lists (a copy that knows its degrees adds its
  // edges without regrowing them). Nothing for an index that is not live.
  void reserve_entries(NodeIndex u, uint64_t out, uint64_t in);
  // False (nothing changed, no edge id used) when either end is not a live index.
  bool add_edge(NodeIndex u, NodeIndex v, std::optional<double> weight = std::nullopt);
  // Removes the entry u->v with the given edge id (first u->v in a graph without edge ids); the
  // list's last entry takes its place. False when either end is not live or no entry matches.
  // Finding it searches u's out-list; its copy at v is found by position.
  bool remove_edge(NodeIndex u, NodeIndex v, std::optional<uint64_t> edge_id);
  // Removes u and every edge touching it, in time proportional to u's own edges. False when u is
  // not a live index.
  bool remove_node(NodeIndex u);

  // Changes for a store that must undo its own changes exactly (directed graphs with edge ids
  // only; false elsewhere, or when an argument does not fit, with nothing changed).
  // Takes the free index u for a new node, as add_node would take the lowest one.
  bool add_node_at(NodeIndex u);
  // Removes u's out-entry at `position` and its copy at the other end, exactly as remove_edge
  // removes the entry it finds there.
  bool remove_edge_at(NodeIndex u, size_t position);
  // The inverse of that removal: an edge u->v with the given id whose entries stand at
  // `out_position` of u's out-list and `in_position` of v's in-list; the entries there move to
  // the ends of their lists. Does not advance next_edge_id.
  bool insert_edge_at(NodeIndex u, NodeIndex v, std::optional<double> weight, uint64_t edge_id,
                      size_t out_position, size_t in_position);

  // Empty for an index at or above upper_node_bound (in_entries also for an undirected graph).
  std::span<const AdjacencyEntry> out_entries(NodeIndex u) const {
    poll_interrupt();  // a traversal's step
    if (u >= upper_node_bound_) return {};
    if (packed_) return {packed_->out + packed_->out_at[u], packed_->out + packed_->out_at[u + 1]};
    return out_edges_[u];
  }
  std::span<const AdjacencyEntry> in_entries(NodeIndex u) const {
    poll_interrupt();
    if (u >= upper_node_bound_ || !config_.directed) return {};
    if (packed_) {
      if (packed_->in == nullptr) [[unlikely]]
        missing_in_lists();
      return {packed_->in + packed_->in_at[u], packed_->in + packed_->in_at[u + 1]};
    }
    return in_edges_[u];
  }

  // The length of u's out-list (0 for an index at or above upper_node_bound), read without the
  // poll for interrupts that a walk of the list takes.
  uint64_t out_degree(NodeIndex u) const {
    if (u >= upper_node_bound_) return 0;
    if (packed_) return packed_->out_at[u + 1] - packed_->out_at[u];
    return out_edges_[u].size();
  }
  // The length of u's in-list, also in a graph laid out without in-lists (0 for an index at or
  // above upper_node_bound, and in an undirected graph).
  uint64_t in_degree(NodeIndex u) const {
    if (u >= upper_node_bound_ || !config_.directed) return 0;
    if (packed_) return packed_->in_at[u + 1] - packed_->in_at[u];
    return in_edges_[u].size();
  }

  // A directed graph laid out without in-lists: in_entries throws, in_degree still answers.
  bool laid_out_without_in_lists() const {
    return config_.directed && packed_ && packed_->in == nullptr;
  }

  bool has_node(NodeIndex u) const { return u < upper_node_bound_ && !is_free_[u]; }
  std::vector<NodeIndex> node_indices() const;
  EdgeWalk edges() const { return EdgeWalk(*this); }

  uint64_t node_count() const { return node_count_; }
  uint64_t upper_node_bound() const { return upper_node_bound_; }
  uint64_t adjacency_count() const { return adjacency_count_; }
  // The out-list entries (adjacencies, as adjacency_count counts them) whose weight is below 0.
  // Kept by every change, so a search whose shortcuts hold only for weights of 0 and up learns
  // that they hold without a walk over the graph.
  uint64_t adjacencies_below_zero() const { return adjacencies_below_zero_; }
  uint64_t edge_count() const { return directed() ? adjacency_count_ : adjacency_count_ / 2; }
  uint64_t next_edge_id() const { return next_edge_id_; }
  const std::set<NodeIndex>& free_node_ids() const { return free_node_ids_; }

 private:
  friend class PackedLists;

  // The lists of a graph laid out by PackedLists: every out-list, then every in-list, each
  // node's range given by offsets, all in one block. Never changed, so copies of the graph share
  // it; the first change moves the lists into per-node vectors and finds the twins (unpack). A
  // graph built without in-lists has none here; unpack makes them. Edge ids run 0 .. edges - 1.
  struct Packed {
    memory::PageBlock block;
    const AdjacencyEntry* out = nullptr;
    const AdjacencyEntry* in = nullptr;  // null: built without in-lists
    const uint64_t* out_at = nullptr;    // upper_node_bound + 1 offsets
    // Where each in-list starts, also in a graph laid out without them (where it would start).
    const uint64_t* in_at = nullptr;
  };
  void unpack();
  // An algorithm read in-lists of a graph built without them: a fault in the caller.
  [[noreturn]] static void missing_in_lists();

  // Swap-removes the first entry of `list` with the given target and edge id and gives its
  // weight (none when there is no such entry).
  static EntryWeight swap_remove(std::vector<AdjacencyEntry>& list, NodeIndex target,
                                 const std::optional<uint64_t>& edge_id, bool match_id);
  // The list holding the other entry of `e`, an entry of an out-list or (`in_list`) an in-list.
  std::vector<AdjacencyEntry>& twin_list(bool in_list, const AdjacencyEntry& e);
  // Swap-removes position `i` of an out- or in-list and tells the moved entry's twin where it went.
  void remove_at(std::vector<AdjacencyEntry>& list, bool in_list, size_t i);
  // Swaps positions i and j of an out- or in-list, telling both entries' twins.
  void swap_at(std::vector<AdjacencyEntry>& list, bool in_list, size_t i, size_t j);
  bool remove_node_by_search(NodeIndex u);

  GraphConfig config_;
  std::shared_ptr<const Packed> packed_;  // set: the lists are there, not in out_edges_/in_edges_
  std::vector<std::vector<AdjacencyEntry>> out_edges_;
  std::vector<std::vector<AdjacencyEntry>> in_edges_;  // empty when undirected
  // Ordered so add_node reuses the lowest free index: node order then never depends on hashing.
  std::set<NodeIndex> free_node_ids_;
  std::vector<uint8_t> is_free_;  // per index, for a constant-time has_node
  uint64_t upper_node_bound_ = 0;
  uint64_t node_count_ = 0;
  uint64_t adjacency_count_ = 0;
  uint64_t adjacencies_below_zero_ = 0;
  uint64_t next_edge_id_ = 0;
};

// Lays out a directed graph with edge ids in one block, for a caller that knows every list's
// length before it places any entry (a copy of another graph's lists): it writes the offsets,
// then each node's entries in place, from as many threads as it likes (each a range of nodes),
// with nothing staged. Every edge id 0 .. edges - 1 stands in one out-entry and, with in-lists,
// in one in-entry; each list is in ascending edge-id order, as add_edge makes them. Usage:
//   PackedLists lists(nodes, edges, in_lists);
//   lists.out_at()[u] = where u's out-list starts, for u in 0 .. nodes (out_at()[nodes] = edges);
//   PackedLists::place(lists.out_entries() + k, weight, edge_id, target, false);
//   the same for in_at() and in_entries() (entries placed with `in_entry` true), then
//   AdjacencyGraph g = std::move(lists).finish();
// Without in-lists the caller still writes in_at(): the in-lists' lengths are the in-degrees,
// which algorithms that gather along in-edges read before they lay out lists of their own.
class PackedLists {
 public:
  // Throws std::length_error for graphs whose ends or positions do not fit an entry.
  PackedLists(uint64_t nodes, uint64_t edges, bool in_lists);

  uint64_t* out_at() { return out_at_; }
  uint64_t* in_at() { return in_at_; }
  AdjacencyEntry* out_entries() { return out_; }
  AdjacencyEntry* in_entries() { return in_; }  // null without in-lists

  // Writes an entry at `at`, raw memory of the block. An in-entry carries its edge's source.
  static void place(AdjacencyEntry* at, EntryWeight weight, uint64_t edge_id, uint32_t target,
                    bool in_entry) {
    new (at) AdjacencyEntry{weight, edge_id, target, in_entry, 0};
  }
  // How many of the edges placed weigh below 0 (AdjacencyGraph::adjacencies_below_zero): the
  // caller counts them as it reads the weights, which spares the graph a pass over its entries.
  void set_edges_below_zero(uint64_t count) { edges_below_zero_ = count; }

  AdjacencyGraph finish() &&;

 private:
  uint64_t nodes_;
  uint64_t edges_;
  uint64_t edges_below_zero_ = 0;
  std::shared_ptr<AdjacencyGraph::Packed> packed_;
  AdjacencyEntry* out_ = nullptr;
  AdjacencyEntry* in_ = nullptr;
  uint64_t* out_at_ = nullptr;
  uint64_t* in_at_ = nullptr;
};

// Makes a directed graph with edge ids in one go, its lists laid out in one block instead of a
// vector per node: `nodes` nodes (indexes 0..nodes-1), then the edges added in order, edge k
// getting id k. The graph equals the one made by add_node `nodes` times and add_edge per edge;
// it reads as fast and costs a few allocations instead of two per node. A builder that is not
// `weighted` takes no weights (every edge has none). Without `in_lists` the graph is laid out
// without in-lists, for algorithms that only follow out-lists: in_entries() then throws
// std::logic_error, and the graph's first change makes them. Usage:
//   PackedGraphBuilder b(nodes, most_edges, weighted, in_lists);
//   for (...) b.add_edge(u, v, weight);     // at most most_edges times
//   AdjacencyGraph g = std::move(b).finish();
// Edges may also come in lanes, each filled by a thread of its own at the same time: lane i's
// edges come after those of every lane below it, as if added one lane after the other.
//   const uint64_t most[] = {a, b};
//   PackedGraphBuilder b(nodes, most, weighted, in_lists);
//   b.lane(0).add_edge(u, v, w) on one thread, b.lane(1).add_edge(...) on another, then
//   AdjacencyGraph g = std::move(b).finish(threads);   // placed on `threads` threads
// or, filling each lane on a thread of its own and placing on the same threads:
//   AdjacencyGraph g = std::move(b).fill_and_finish([&](unsigned i, Lane& lane) { ... });
// Each added edge goes to the bucket of its source's node range (and of its target's, for the
// in-lists), so finish counts the lists' lengths and places the entries one node range at a time
// (bucket_scatter.h). The twins are left for the graph's first change to find (see Packed).
class PackedGraphBuilder {
 public:
  // Lanes sit on cache lines of their own: each counts its edges as they come.
  class alignas(64) Lane {
   public:
    // False (nothing added) when an end is not below `nodes` or the lane is full.
    bool add_edge(NodeIndex u, NodeIndex v, EntryWeight weight = std::nullopt) {
      if (u >= nodes_ || v >= nodes_ || edges_ == most_edges_) return false;
      const auto k = static_cast<uint32_t>(edges_++);  // within the lane
      const auto source = static_cast<uint32_t>(u), target = static_cast<uint32_t>(v);
      const EntryWeight w = weighted_ ? weight : EntryWeight();
      below_zero_ += w.below_zero();
      out_.push(source >> shift_, StagedEntry{source, target, k}, w);
      if (in_lists_) in_.push(target >> shift_, StagedEntry{target, source, k}, w);
      return true;
    }

   private:
    friend class PackedGraphBuilder;
    uint64_t nodes_ = 0;
    uint64_t most_edges_ = 0;
    uint64_t edges_ = 0;
    uint64_t below_zero_ = 0;  // edges weighing below 0
    unsigned shift_ = 0;       // a node's bucket is its index >> shift_
    bool weighted_ = false;
    bool in_lists_ = false;
    BucketScatter<EntryWeight> out_;
    BucketScatter<EntryWeight> in_;
  };

  PackedGraphBuilder(uint64_t nodes, uint64_t most_edges, bool weighted = true,
                     bool in_lists = true)
      : PackedGraphBuilder(nodes, std::span<const uint64_t>(&most_edges, 1), weighted, in_lists) {}
  // One lane per element of `lane_edges`, taking at most that many edges.
  PackedGraphBuilder(uint64_t nodes, std::span<const uint64_t> lane_edges, bool weighted,
                     bool in_lists);

  // Adds to the first lane.
  bool add_edge(NodeIndex u, NodeIndex v, EntryWeight weight = std::nullopt) {
    return lanes_[0].add_edge(u, v, weight);
  }
  Lane& lane(size_t i) { return lanes_[i]; }
  AdjacencyGraph finish(unsigned threads = 1) &&;
  // Calls fill(i, lane(i)) for every lane at once, each on a thread of its own (lane 0 on the
  // caller's), then places the entries on the same threads.
  AdjacencyGraph fill_and_finish(FunctionRef<void(unsigned, Lane&)> fill) &&;

 private:
  // Lays out the graph's block and shares the node ranges out among `threads` threads.
  void prepare(unsigned threads);
  // Places the entries of thread t's share of the node ranges.
  void place_share(unsigned t);
  AdjacencyGraph result();

  uint64_t nodes_;
  bool in_lists_;
  unsigned shift_ = 0;
  uint32_t buckets_ = 1;
  // The entries waiting to be placed, for every lane.
  memory::PageBlock staged_;
  std::vector<Lane> lanes_;
  // Laid out by prepare: the graph's lists and offsets, each lane's first edge id, where each
  // bucket's entries start (buckets_ + 1 per list kind), the most entries of a bucket, and each
  // thread's first bucket (threads + 1).
  std::optional<PackedLists> lists_;
  uint64_t edges_ = 0;
  std::vector<uint32_t> lane_base_;
  std::vector<uint64_t> starts_;
  uint64_t widest_ = 0;
  std::vector<uint32_t> first_bucket_;
};

}  // namespace zub::adjacency
