// Component numberings of the live indexes: weakly connected components (edge direction
// ignored) and strongly connected components (Tarjan).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

struct ComponentResult {
  std::vector<std::optional<uint64_t>> component;  // per index; none for free indexes
  std::vector<uint64_t> component_sizes;           // members per component number
  uint64_t component_count = 0;
};

// Weakly connected components, numbered in order of their lowest index: edges join their ends
// whichever way they point. Reads out-lists only (in an undirected graph they hold every edge).
ComponentResult connected_components(const AdjacencyGraph& graph);

// Tarjan's algorithm with an explicit stack (no recursion, whatever the path length); components
// are numbered in the order they complete, roots tried in ascending index order.
ComponentResult strongly_connected_components(const AdjacencyGraph& graph);

}  // namespace zub::adjacency
