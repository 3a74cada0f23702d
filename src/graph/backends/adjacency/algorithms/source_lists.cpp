#include "graph/backends/adjacency/algorithms/source_lists.h"

#include <vector>

namespace zub::adjacency {

namespace {

// The in-lists' lengths of an undirected graph, counted along its lists (each edge stands in both
// ends' lists); a directed graph knows its own.
std::vector<uint64_t> counted_in_degrees(const AdjacencyGraph& graph) {
  const uint64_t n = graph.upper_node_bound();
  std::vector<uint64_t> in(n, 0);
  StridedPoll poll;
  polled_for(0, n, poll, [&](NodeIndex u) {
    if (!graph.has_node(u)) return;
    poll(graph.out_degree(u));
    for (const AdjacencyEntry& e : graph.out_entries(u)) ++in[e.target];
  });
  return in;
}

}  // namespace

SourceLists::SourceLists(const AdjacencyGraph& graph, uint64_t range_entries)
    : SourceLists(
          graph.upper_node_bound(), graph.adjacency_count(),
          [&, in = graph.directed() ? std::vector<uint64_t>()
                                    : counted_in_degrees(graph)](NodeIndex u) {
            return Degrees{graph.directed() ? graph.in_degree(u) : in[u],
                           graph.has_node(u) ? graph.out_degree(u) : 0};
          },
          [&](NodeIndex u, const auto& visit) {
            for (const AdjacencyEntry& e : graph.out_entries(u)) visit(e.target);
          },
          range_entries) {}

}  // namespace zub::adjacency
