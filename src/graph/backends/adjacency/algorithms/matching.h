// Matchings of an AdjacencyGraph taken as undirected: directions are ignored, parallel and
// opposite edges between two nodes count as one, self-loops are ignored (a node cannot be matched
// with itself). Pairs come as (smaller index, larger index), ascending.
#pragma once

#include <utility>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

using Matching = std::vector<std::pair<NodeIndex, NodeIndex>>;

// A maximum-cardinality matching (Edmonds' blossom algorithm): no node in two pairs, and no
// matching has more pairs.
Matching max_cardinality_matching(const AdjacencyGraph& graph);

// A maximum-weight matching (the O(V^3) primal-dual blossom algorithm). Between two nodes the
// heaviest edge counts (absent weight = 1.0); edges whose weight is not a positive finite number
// can never add weight and are left out. With `max_cardinality` set, the result is that of
// max_cardinality_matching.
Matching max_weight_matching(const AdjacencyGraph& graph, bool max_cardinality);

}  // namespace zub::adjacency
