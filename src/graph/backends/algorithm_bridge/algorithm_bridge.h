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

#include "graph/backends/adjacency/graph.h"
#include "graph/backends/algorithm_bridge/copy_needs.h"
#include "graph/memory/page_block.h"
#include "graph/storage/graph_records.h"
#include "graph/storage/stable_graph.h"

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
  // `threads` 0: as many as copy_threads gives for the store.
  explicit AlgorithmBridge(const Container& store, EdgeWeights weights = EdgeWeights::Read,
                           InLists in_lists = InLists::Build, unsigned threads = 0);

  const adjacency::AdjacencyGraph& graph() const { return graph_; }
  uint64_t node_count() const { return node_count_; }
  // A scan of the nodes: the operations look up at most two ids per call.
  std::optional<NodeIndex> index_of(NodeId id) const;
  NodeId id_of(NodeIndex index) const;

 private:
  adjacency::AdjacencyGraph graph_;
  memory::PageBlock ids_;
  const NodeId* index_to_id_ = nullptr;
  uint64_t node_count_ = 0;
};

}  // namespace zub::bridge
