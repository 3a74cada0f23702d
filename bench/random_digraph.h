// The random weighted digraphs of the algorithm benchmarks. bench/random_digraph.py builds the
// same graphs from the same stream in python-igraph, so both sides time the same input (all but
// reduced_cost_digraph, which only the native benchmarks use).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency::bench {

// splitmix64: tiny, and trivially reproduced by the Python side.
struct SplitMix64 {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// Calls add(u, v, w) for `edges` edges between uniformly drawn endpoints, weights uniform in
// [1, 100): the stream random_digraph lays out.
template <typename Add>
void for_each_random_edge(uint64_t nodes, uint64_t edges, uint64_t seed, Add add) {
  SplitMix64 rng{seed};
  for (uint64_t i = 0; i < edges; ++i) {
    const uint64_t u = rng.next() % nodes;
    const uint64_t v = rng.next() % nodes;
    const double w = 1.0 + static_cast<double>(rng.next() >> 11) * 0x1.0p-53 * 99.0;
    add(u, v, w);
  }
}

// `edges` edges between uniformly drawn endpoints, weights uniform in [1, 100).
inline AdjacencyGraph random_digraph(uint64_t nodes, uint64_t edges, uint64_t seed) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < nodes; ++i) g.add_node();
  for_each_random_edge(nodes, edges, seed,
                       [&](uint64_t u, uint64_t v, double w) { g.add_edge(u, v, w); });
  return g;
}

// random_digraph(nodes, edges, seed) with each weight w(u, v) turned into the reduced cost
// w(u, v) + p(u) - p(v), where p gives every node a potential uniform in [0, 150), drawn from a
// stream of its own (`potential_seed`). Around a cycle the potentials cancel, so every cycle
// keeps its positive total and there is no negative cycle, while many edges cost less than 0. A
// path's cost moves by p(source) - p(target) whatever its route, so the shortest paths are those
// of the plain graph. The Python side has no counterpart.
inline AdjacencyGraph reduced_cost_digraph(uint64_t nodes, uint64_t edges, uint64_t seed,
                                           uint64_t potential_seed) {
  SplitMix64 rng{potential_seed};
  std::vector<double> potential(nodes);
  for (double& p : potential) p = static_cast<double>(rng.next() >> 11) * 0x1.0p-53 * 150.0;
  AdjacencyGraph g;
  for (uint64_t i = 0; i < nodes; ++i) g.add_node();
  for_each_random_edge(nodes, edges, seed, [&](uint64_t u, uint64_t v, double w) {
    g.add_edge(u, v, w + potential[u] - potential[v]);
  });
  return g;
}

// `edges` edges whose ends follow a power law, as bench/large_graph.py draws them: a node's
// chance grows steeply with its place in a shuffled order (a few nodes know very many, many know
// nobody); no self-loops, no weights. Laid out in one go, as the algorithm copies are.
inline AdjacencyGraph heavy_tailed_digraph(uint64_t nodes, uint64_t edges, uint64_t seed) {
  SplitMix64 rng{seed};
  std::vector<uint32_t> order(nodes);
  for (uint64_t i = 0; i < nodes; ++i) order[i] = static_cast<uint32_t>(i);
  for (uint64_t i = nodes; i > 1; --i) std::swap(order[i - 1], order[rng.next() % i]);
  auto pick = [&] {
    const double r = static_cast<double>(rng.next() >> 11) * 0x1.0p-53;
    return order[static_cast<uint64_t>(static_cast<double>(nodes) * r * r * r)];
  };
  PackedGraphBuilder builder(nodes, edges, false, true);
  for (uint64_t i = 0; i < edges; ++i) {
    const uint32_t u = pick();
    uint32_t v = pick();
    if (u == v) v = static_cast<uint32_t>((v + 1) % nodes);
    builder.add_edge(u, v);
  }
  return std::move(builder).finish();
}

}  // namespace zub::adjacency::bench
