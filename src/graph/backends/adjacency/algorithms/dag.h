// DAG functions over an AdjacencyGraph: topological order, longest paths, transitive closure and
// the elementary cycles. All of them read the graph only and answer in internal indexes; results
// are deterministic (ascending index wherever the order is not fixed by the algorithm itself).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

// Kahn's order. On success `order` holds every live index once and `left_over` is empty; on a
// cyclic graph `left_over` holds, ascending, the members of cycles and everything they reach.
struct TopologicalSortResult {
  std::vector<NodeIndex> order;
  std::vector<NodeIndex> left_over;

  bool succeeded() const { return left_over.empty(); }
};

struct LongestPath {
  uint64_t length = 0;          // edges
  std::vector<NodeIndex> path;  // length + 1 indexes, first to last
};

struct WeightedLongestPath {
  double cost = 0.0;
  std::vector<NodeIndex> path;
};

// Initial ready indexes leave in ascending order; later ones in the order they became ready, the
// successors of one index becoming ready in ascending order.
TopologicalSortResult topological_sort(const AdjacencyGraph& graph);

// Longest path counted in edges; absent for a cyclic or empty graph. Among equal ends the lowest
// index is chosen.
std::optional<LongestPath> dag_longest_path(const AdjacencyGraph& graph);

// Longest path counted in weights (absent weight = 1.0); values start at 0.0, so negative edges
// never lower a path; a NaN candidate never wins. Absent for a cyclic or empty graph.
std::optional<WeightedLongestPath> dag_longest_path_weighted(const AdjacencyGraph& graph);

// Every (source, target) with target reachable from source by at least one edge and
// target != source, ascending.
std::vector<std::pair<NodeIndex, NodeIndex>> transitive_closure(const AdjacencyGraph& graph);

// Each elementary directed cycle once, as [s, ..., s] where s is its lowest index. Parallel edges
// do not multiply a cycle. Cycles come grouped by s ascending, within one s in depth-first order
// (out-lists in list order).
std::vector<std::vector<NodeIndex>> find_cycles(const AdjacencyGraph& graph);

}  // namespace zub::adjacency
