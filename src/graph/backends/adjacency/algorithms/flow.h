// Maximum flow (Edmonds–Karp: shortest augmenting paths by breadth-first search) and the minimum
// cut it leaves, over an AdjacencyGraph whose edge weights are the capacities (absent = 1.0).
//
// An edge of weight 0, negative or NaN carries no flow and adds nothing to its pair's capacity nor
// to the cut value (the cut still lists it, with its weight). Parallel edges add up; opposite
// edges keep separate capacities. For any graph the cut value equals the flow value. Neighbours
// are examined in ascending index order, so results are reproducible bit for bit.
#pragma once

#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

struct EdgeFlow {
  NodeIndex source;
  NodeIndex target;
  double flow;  // net flow from source to target, above 0
};

struct MaxFlowResult {
  std::vector<EdgeFlow> edge_flows;  // pairs with positive net flow, ascending (source, target)
  double max_flow = 0.0;
};

struct CutEdge {
  NodeIndex source;
  NodeIndex target;
  double weight;
};

struct MinCutResult {
  std::vector<CutEdge> cut_edges;      // edges from the source side to the sink side, walk order
  std::vector<NodeIndex> source_side;  // ascending
  std::vector<NodeIndex> sink_side;    // ascending
  double cut_value = 0.0;
};

MaxFlowResult max_flow(const AdjacencyGraph& graph, NodeIndex source, NodeIndex sink);
MinCutResult min_cut_capacity(const AdjacencyGraph& graph, NodeIndex source, NodeIndex sink);

}  // namespace zub::adjacency
