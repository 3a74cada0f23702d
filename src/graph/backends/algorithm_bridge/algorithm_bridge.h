// The algorithm bridge: each algorithm call on a stable-graph store copies the store's topology
// into a fresh AdjacencyGraph (dense view indexes in node slot order, one edge per relationship in
// slot order, the relationship property "weight" as edge weight when it is a number). The copy is
// a view for the operations of operations.h, which map results back to node ids. No copy
// outlives its call; only the memory of large copies is kept, up to a tenth of the store's, for
// the next one, which then writes into pages already in place (memory/page_block.h). The copy
// reads the store's per-node lists, each in one sweep, and writes each node's lists in place;
// a copy of many relationships is made on a few threads, each placing the lists of a run of
// nodes. The copy is the same whatever the number of threads.
#pragma once

#include <cstdint>
#include <optional>

#include "graph/backends/adjacency/algorithms/source_lists.h"
#include "graph/backends/adjacency/graph.h"
#include "graph/backends/algorithm_bridge/copy_needs.h"
#include "graph/memory/page_block.h"
#include "graph/storage/graph_records.h"
#include "graph/storage/prefetch.h"
#include "graph/storage/stable_graph.h"
#include "result/interrupt.h"

namespace zub::bridge {

using adjacency::NodeIndex;
using Container = storage::StableGraph<GraphNode, GraphEdge>;

// Edge weight of a relationship: its "weight" property when Integer or Float, else none.
std::optional<double> edge_weight(const GraphEdge& edge);

// The threads a copy of `relationships` relationships is made on: one for small stores (starting
// a thread costs more than it saves there), at most four.
unsigned copy_threads(uint64_t relationships);

class AlgorithmBridge {
 public:
  // `threads` 0: as many as copy_threads gives for the store. Without out-lists no list is
  // copied: graph() then throws std::logic_error, and for_each_link reads the store. With
  // in-lists by source, only those are made (source_lists()), whatever `out_lists` says.
  explicit AlgorithmBridge(const Container& store, EdgeWeights weights = EdgeWeights::Read,
                           InLists in_lists = InLists::Build, unsigned threads = 0,
                           OutLists out_lists = OutLists::Build);

  const adjacency::AdjacencyGraph& graph() const {
    if (store_ != nullptr) [[unlikely]]
      missing_lists();
    return graph_;
  }
  // Whether the lists were copied (graph() may be read).
  bool has_lists() const { return store_ == nullptr; }
  // The in-lists by source of a bridge made for them; std::logic_error on any other.
  const adjacency::SourceLists& source_lists() const {
    if (!source_lists_) [[unlikely]]
      missing_lists();
    return *source_lists_;
  }
  bool has_source_lists() const { return source_lists_.has_value(); }
  // Calls visit(u, v) with the indexes of the start and end of every relationship, by ascending
  // start (in no particular order among a node's relationships), read from the store's lists. Only
  // on a bridge made without lists, whose store is unchanged since.
  template <class Visit>
  void for_each_link(const Visit& visit) const;
  uint64_t node_count() const { return node_count_; }
  // A scan of the nodes: the operations look up at most two ids per call.
  std::optional<NodeIndex> index_of(NodeId id) const;
  NodeId id_of(NodeIndex index) const;

 private:
  [[noreturn]] static void missing_lists();

  adjacency::AdjacencyGraph graph_;
  std::optional<adjacency::SourceLists> source_lists_;
  // Made without lists: the store, and where slots are vacant, each node slot's index.
  const Container* store_ = nullptr;
  memory::PageBlock slot_map_;
  const uint32_t* slot_to_index_ = nullptr;
  memory::PageBlock ids_;
  const NodeId* index_to_id_ = nullptr;
  uint64_t node_count_ = 0;
};

template <class Visit>
void AlgorithmBridge::for_each_link(const Visit& visit) const {
  // Each list lies in a block of its own: the lists of the node a few slots ahead are fetched
  // while this one's are read.
  constexpr uint32_t kAhead = 8;
  const Container& store = *store_;
  const uint32_t bound = store.node_bound();
  const uint32_t* map = slot_to_index_;
  StridedPoll poll;
  for (uint32_t s = 0; s < bound; ++s) {
    if (s + kAhead < bound) {  // a vacant slot's list is empty
      const storage::RelationshipList& ahead = store.out_list(s + kAhead);
      if (!ahead.empty()) storage::prefetch_line(ahead.end() - 1);
    }
    if (map != nullptr && !store.has_node(s)) continue;
    const storage::RelationshipList& out = store.out_list(s);
    poll(1 + out.size());
    if (map == nullptr) {
      for (const storage::ListEntry& x : out) visit(s, x.node);
    } else {
      for (const storage::ListEntry& x : out) visit(map[s], map[x.node]);
    }
  }
}

}  // namespace zub::bridge
