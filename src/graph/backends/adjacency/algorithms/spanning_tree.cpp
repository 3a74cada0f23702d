/*
 * Builds a spanning forest by Kruskal's method: every edge is copied as a weighted triple, sorted
 * by weight, and kept only when it joins two separate union-find trees. Nodes are mapped to dense
 * positions so that the parent and rank arrays cover only live nodes. The long loops run as polled
 * steps.
 */
#include "graph/backends/adjacency/algorithms/spanning_tree.h"

#include <algorithm>
#include <cmath>

#include "result/interrupt.h"
#include "result/interruptible_fill.h"
#include "result/interruptible_sort.h"

namespace zub::adjacency {

std::vector<WeightedEdge> collect_weighted_edges(const AdjacencyGraph& graph) {
  std::vector<WeightedEdge> edges;
  edges.reserve(graph.edge_count());
  auto walk = graph.edges();
  while (auto e = walk.next()) {
    edges.push_back({e->source, e->target, e->weight ? *e->weight : 1.0});
  }
  return edges;
}

uint64_t union_find_find(std::vector<uint64_t>& parent, uint64_t x) {
  uint64_t root = x;
  while (parent[root] != root) root = parent[root];
  // The first loop finds the root. This loop then points every node on the path straight at it.
  // For example, the chain 3→2→1→1 ends with both 3 and 2 pointing at 1.
  while (parent[x] != root) {
    const uint64_t up = parent[x];
    parent[x] = root;
    x = up;
  }
  return root;
}

std::vector<WeightedEdge> spanning_tree(const AdjacencyGraph& graph, bool maximum) {
  std::vector<WeightedEdge> edges = collect_weighted_edges(graph);
  // A strict weak order even with NaN: NaN weights sort after every number.
  interruptible_stable_sort(edges.begin(), edges.end(),
                            [maximum](const WeightedEdge& a, const WeightedEdge& b) {
                              const bool a_nan = std::isnan(a.weight), b_nan = std::isnan(b.weight);
                              // If either weight is NaN, a comes first only when b alone is NaN.
                              // Two NaNs compare equal, so the stable sort keeps their edge-list
                              // order.
                              if (a_nan || b_nan) return !a_nan && b_nan;
                              return maximum ? a.weight > b.weight : a.weight < b.weight;
                            });

  // Per-node arrays of millions are made and filled in polled blocks.
  const std::vector<NodeIndex> live = graph.node_indices();
  StridedPoll poll;
  std::vector<uint64_t> position = interruptible_vector<uint64_t>(graph.upper_node_bound(), 0);
  polled_for(0, live.size(), poll, [&](uint64_t p) { position[live[p]] = p; });
  std::vector<uint64_t> parent = interruptible_vector<uint64_t>(live.size(), 0);
  polled_for(0, live.size(), poll, [&](uint64_t p) { parent[p] = p; });
  std::vector<uint64_t> rank = interruptible_vector<uint64_t>(live.size(), 0);

  std::vector<WeightedEdge> tree;
  tree.reserve(live.size());  // no growth copying tens of megabytes between two polls
  // Two finds per edge, each a few reads of memory far apart.
  polled_for(
      0, edges.size(), poll,
      [&](size_t k) {
        const WeightedEdge& e = edges[k];
        const uint64_t ru = union_find_find(parent, position[e.source]);
        const uint64_t rv = union_find_find(parent, position[e.target]);
        // Both ends are already in one tree, so this edge would close a cycle.
        if (ru == rv) return;
        // Union by rank hangs the lower-rank root under the higher one. Equal ranks raise the kept
        // root's rank by one.
        if (rank[ru] < rank[rv]) {
          parent[ru] = rv;
        } else if (rank[ru] > rank[rv]) {
          parent[rv] = ru;
        } else {
          parent[rv] = ru;
          ++rank[ru];
        }
        tree.push_back(e);
      },
      8);
  return tree;
}

}  // namespace zub::adjacency
