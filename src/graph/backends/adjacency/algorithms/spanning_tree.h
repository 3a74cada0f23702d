// Minimum and maximum spanning forests (Kruskal), edge directions ignored.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

struct WeightedEdge {
  NodeIndex source;
  NodeIndex target;
  double weight;  // 1.0 for an edge without weight

  bool operator==(const WeightedEdge&) const = default;
};

// One triple per edge in the order of the all-edges walk.
std::vector<WeightedEdge> collect_weighted_edges(const AdjacencyGraph& graph);

// Root of x's set, compressing the whole path to it (iteratively: no depth limit).
uint64_t union_find_find(std::vector<uint64_t>& parent, uint64_t x);

// Edges are taken by weight (ascending, or descending for `maximum`), equal weights in
// edge-list order, NaN weights last; an edge joining two separate trees is kept. The result is
// in acceptance order, each edge with its own direction and weight.
std::vector<WeightedEdge> spanning_tree(const AdjacencyGraph& graph, bool maximum);

}  // namespace zub::adjacency
