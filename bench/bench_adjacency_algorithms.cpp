// Native algorithms on generated random digraphs. bench/adjacency_vs_igraph.py builds the
// same graphs (same generator) in python-igraph and reports each figure as a ratio.
//
// Large graph: 100,000 nodes, 1,000,000 edges; betweenness uses a 5,000-node, 50,000-edge graph.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "graph/backends/adjacency/algorithms/centrality.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/distance.h"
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

const AdjacencyGraph& sample() {
  static const AdjacencyGraph g = generate(5000, 50000, 2);
  return g;
}

void BM_PageRank(benchmark::State& state) {
  const AdjacencyGraph& g = large();
  for (auto _ : state) benchmark::DoNotOptimize(pagerank(g, PageRankParams{}));
}
BENCHMARK(BM_PageRank)->Unit(benchmark::kMillisecond);

void BM_BetweennessSample(benchmark::State& state) {
  const AdjacencyGraph& g = sample();
  for (auto _ : state) benchmark::DoNotOptimize(betweenness_centrality(g, false));
}
BENCHMARK(BM_BetweennessSample)->Unit(benchmark::kMillisecond);

void BM_WeakComponents(benchmark::State& state) {
  const AdjacencyGraph& g = large();
  for (auto _ : state) benchmark::DoNotOptimize(connected_components(g));
}
BENCHMARK(BM_WeakComponents)->Unit(benchmark::kMillisecond);

void BM_StrongComponents(benchmark::State& state) {
  const AdjacencyGraph& g = large();
  for (auto _ : state) benchmark::DoNotOptimize(strongly_connected_components(g));
}
BENCHMARK(BM_StrongComponents)->Unit(benchmark::kMillisecond);

void BM_DijkstraSingleSource(benchmark::State& state) {
  const AdjacencyGraph& g = large();
  for (auto _ : state) {
    benchmark::DoNotOptimize(dijkstra_shortest_paths({std::nullopt, &g, 0, false}));
  }
}
BENCHMARK(BM_DijkstraSingleSource)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zub::adjacency
