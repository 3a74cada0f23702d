// Small builders shared by the adjacency-graph algorithm tests.
#pragma once

#include <initializer_list>
#include <optional>
#include <tuple>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency::testing {

struct TestEdge {
  NodeIndex u;
  NodeIndex v;
  std::optional<double> weight = std::nullopt;
};

// Nodes 0..n-1, then the edges in order (edge ids 0, 1, ...).
inline AdjacencyGraph make_graph(uint64_t n, std::initializer_list<TestEdge> edges) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < n; ++i) g.add_node();
  for (const TestEdge& e : edges) g.add_edge(e.u, e.v, e.weight);
  return g;
}

// 0 -> 1 -> ... -> n-1, every edge weight 1.
inline AdjacencyGraph make_path(uint64_t n) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < n; ++i) g.add_node();
  for (uint64_t i = 0; i + 1 < n; ++i) g.add_edge(i, i + 1, 1.0);
  return g;
}

}  // namespace zub::adjacency::testing
