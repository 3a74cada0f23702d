// Louvain on a generated random digraph. bench/louvain_vs_igraph.py builds the same graph (same
// generator) in python-igraph and reports our time as a ratio of igraph's multilevel method.
//
// Graphs: 100,000 nodes with 1,000,000 edges, and 10,000 nodes with 100,000 edges (igraph's
// multilevel time grows faster than linearly with size, so the smaller graph gives a fairer
// second figure).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "graph/backends/adjacency/algorithms/community.h"
#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {
namespace {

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

AdjacencyGraph generate(uint64_t nodes, uint64_t edges, uint64_t seed) {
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

const AdjacencyGraph& large() {
  static const AdjacencyGraph g = generate(100000, 1000000, 1);
  return g;
}

const AdjacencyGraph& small() {
  static const AdjacencyGraph g = generate(10000, 100000, 1);
  return g;
}

void run_louvain(benchmark::State& state, const AdjacencyGraph& g) {
  double modularity = 0.0, communities = 0.0;
  for (auto _ : state) {
    CommunityResult r = louvain(g, std::nullopt, 100);
    modularity = r.modularity;
    communities = static_cast<double>(r.communities.size());
    benchmark::DoNotOptimize(r);
  }
  state.counters["modularity"] = modularity;
  state.counters["communities"] = communities;
}

void BM_Louvain(benchmark::State& state) {
  run_louvain(state, large());
}
BENCHMARK(BM_Louvain)->Unit(benchmark::kMillisecond);

void BM_LouvainSmall(benchmark::State& state) {
  run_louvain(state, small());
}
BENCHMARK(BM_LouvainSmall)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zub::adjacency
