// Louvain on a generated random digraph. bench/louvain_vs_igraph.py builds the same graph (same
// generator) in python-igraph and reports our time as a ratio of igraph's multilevel method.
//
// Graphs: 100,000 nodes with 1,000,000 edges, and 10,000 nodes with 100,000 edges (igraph's
// multilevel time grows faster than linearly with size, so the smaller graph gives a fairer
// second figure). Girvan-Newman runs on 300 nodes with 600 edges.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "graph/backends/adjacency/algorithms/community.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/graph.h"
#include "random_digraph.h"

namespace zub::adjacency {
namespace {

using bench::random_digraph;

const AdjacencyGraph& large() {
  static const AdjacencyGraph g = random_digraph(100000, 1000000, 1);
  return g;
}

const AdjacencyGraph& small() {
  static const AdjacencyGraph g = random_digraph(10000, 100000, 1);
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

// Girvan-Newman searches from every node once per removed pair: a small sparse graph, split
// into two more components than it has.
void BM_GirvanNewmanTiny(benchmark::State& state) {
  static const AdjacencyGraph g = random_digraph(300, 600, 3);
  const uint64_t k = connected_components(g).component_count + 2;
  for (auto _ : state) benchmark::DoNotOptimize(girvan_newman(g, k));
  state.counters["k"] = static_cast<double>(k);
}
BENCHMARK(BM_GirvanNewmanTiny)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zub::adjacency
