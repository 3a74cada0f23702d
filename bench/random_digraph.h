// The random weighted digraphs of the algorithm benchmarks. bench/random_digraph.py builds the
// same graphs from the same stream in python-igraph, so both sides time the same input.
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

// `edges` edges between uniformly drawn endpoints, weights uniform in [1, 100).
inline AdjacencyGraph random_digraph(uint64_t nodes, uint64_t edges, uint64_t seed) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < nodes; ++i) g.add_node();
  SplitMix64 rng{seed};
  for (uint64_t i = 0; i < edges; ++i) {
    const uint64_t u = rng.next() % nodes;
    const uint64_t v = rng.next() % nodes;
    const double w = 1.0 + static_cast<double>(rng.next() >> 11) * 0x1.0p-53 * 99.0;
    g.add_edge(u, v, w);
  }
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
