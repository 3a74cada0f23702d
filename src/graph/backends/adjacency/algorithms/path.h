// Path and distance-table searches: A*, Bellman-Ford, Floyd-Warshall, single-source Dijkstra
// distances and the all-pairs driver. All follow out-lists only (an absent weight costs 1.0),
// never change the graph, and list their results by ascending index so no output depends on
// hashing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

// (index, distance) pairs in ascending index order.
using DistanceMap = std::vector<std::pair<NodeIndex, double>>;

struct WeightedPath {
  double cost = 0.0;
  std::vector<NodeIndex> path;  // source first, target last
};

// Estimate of the remaining cost from an index. It may throw: the exception leaves the search
// unchanged and reaches the caller (a failing estimate is never taken as 0).
using AstarHeuristic = std::function<double(NodeIndex)>;

// None when source or target is not live, or when there is no path. An empty heuristic reads as
// 0.0 everywhere. Each node is expanded at most once, so the search always ends.
std::optional<WeightedPath> astar_search(const AdjacencyGraph& graph, NodeIndex source,
                                         NodeIndex target, const AstarHeuristic& heuristic);

// Every live index with its distance from source (+inf when unreachable); none when a cycle of
// negative total weight (-inf included) is reachable from source, or when source is not live.
// The distances are those of relaxation passes run until one changes nothing.
std::optional<DistanceMap> bellman_ford(const AdjacencyGraph& graph, NodeIndex source);

// All-pairs distances over the live indexes; (nodes[i], nodes[j]) -> at(i, j), +inf when
// unreachable. A negative cycle shows as negative values, the diagonal among them.
struct DistanceMatrix {
  std::vector<NodeIndex> nodes;  // live indexes, ascending
  std::vector<double> values;    // row-major, nodes.size() squared
  double at(size_t i, size_t j) const { return values[i * nodes.size() + j]; }
};
DistanceMatrix floyd_warshall(const AdjacencyGraph& graph);

// The reached indexes with their distances, source included with 0.0: an index is reached once
// a path to it costs less than +inf, so an edge of weight NaN or +inf leads nowhere. Negative
// weights are handled exactly; none when a negative cycle is reachable (there are no shortest
// distances).
std::optional<DistanceMap> dijkstra_distances(const AdjacencyGraph& graph, NodeIndex source);

// dijkstra_distances from every live index in [first, end), ascending. None when any of them
// reaches a negative cycle.
using AllPairsDistances = std::vector<std::pair<NodeIndex, DistanceMap>>;
std::optional<AllPairsDistances> all_pairs_driver(const AdjacencyGraph& graph, NodeIndex first,
                                                  NodeIndex end);

}  // namespace zub::adjacency
