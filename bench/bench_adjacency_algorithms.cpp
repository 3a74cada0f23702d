// Native algorithms on generated random digraphs. bench/adjacency_vs_igraph.py builds the
// same graphs (same generator) in python-igraph and reports each figure as a ratio.
//
// Large graph: 100,000 nodes, 1,000,000 edges; betweenness, max flow and cardinality matching use
// a 5,000-node, 50,000-edge graph, weighted matching and all-pairs distances a 1,000-node,
// 5,000-edge one (matching's stages are cubic; all-pairs runs a search from every node).
//
// The shortest-path searches (a path, Bellman-Ford, all pairs) also run on the large and the
// 1,000-node graph with their weights turned into reduced costs: many weights below 0 but no
// negative cycle, where Dijkstra's search gives way to the label-correcting one. The script
// compares only the figures it names; these have no igraph counterpart there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/algorithms/centrality.h"
#include "graph/backends/adjacency/algorithms/coloring.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/backends/adjacency/algorithms/flow.h"
#include "graph/backends/adjacency/algorithms/matching.h"
#include "graph/backends/adjacency/algorithms/path.h"
#include "graph/backends/adjacency/algorithms/spanning_tree.h"
#include "graph/backends/adjacency/graph.h"
#include "random_digraph.h"

namespace zub::adjacency {
namespace {

using bench::random_digraph;
using bench::reduced_cost_digraph;

const AdjacencyGraph& large() {
  static const AdjacencyGraph g = random_digraph(100000, 1000000, 1);
  return g;
}

const AdjacencyGraph& sample() {
  static const AdjacencyGraph g = random_digraph(5000, 50000, 2);
  return g;
}

const AdjacencyGraph& tiny() {
  static const AdjacencyGraph g = random_digraph(1000, 5000, 3);
  return g;
}

// large and tiny with their weights turned into reduced costs: the same edges and shortest paths,
// many weights below 0, no negative cycle.
const AdjacencyGraph& large_negative() {
  static const AdjacencyGraph g = reduced_cost_digraph(100000, 1000000, 1, 11);
  return g;
}

const AdjacencyGraph& tiny_negative() {
  static const AdjacencyGraph g = reduced_cost_digraph(1000, 5000, 3, 13);
  return g;
}

// One benchmark of an algorithm on one of the graphs above: `call` runs it on `g`, the graph.
#define ALGORITHM_BENCHMARK(name, graph, call)           \
  void name(benchmark::State& state) {                   \
    const AdjacencyGraph& g = graph();                   \
    for (auto _ : state) benchmark::DoNotOptimize(call); \
  }                                                      \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)

// ALGORITHM_BENCHMARK for a `call` that answers with an optional, checked once (untimed) to hold
// a value: a search that gives up (a negative cycle reported, the target not reached) would time
// other work than it names.
#define ANSWERING_BENCHMARK(name, graph, call)                                    \
  void name(benchmark::State& state) {                                            \
    const AdjacencyGraph& g = graph();                                            \
    static const bool answers = (call).has_value();                               \
    if (!answers) return state.SkipWithError(#call " gave no answer on " #graph); \
    for (auto _ : state) benchmark::DoNotOptimize(call);                          \
  }                                                                               \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)

// What dijkstra_path does: a search that stops at the target, then the path read back.
std::optional<std::vector<NodeIndex>> dijkstra_path(const AdjacencyGraph& g, NodeIndex source,
                                                    NodeIndex target) {
  return reconstruct_path(dijkstra_shortest_paths({target, &g, source, true}), target);
}

// The path benchmarks' target from node 0 on large: of the nodes 0 reaches, the one 90% of the
// way along when ordered by distance (ties by index), so the search settles most of the graph
// before it stops but the target is no outlier. The negative weights keep it (same paths).
NodeIndex far_target() {
  static const NodeIndex target = [] {
    const ShortestPathTree tree = dijkstra_shortest_paths({std::nullopt, &large(), 0, false});
    std::vector<std::pair<double, NodeIndex>> reached;
    for (NodeIndex u = 0; u < tree.distances.size(); ++u) {
      if (tree.distances[u]) reached.emplace_back(*tree.distances[u], u);
    }
    const auto at = reached.begin() + static_cast<std::ptrdiff_t>(reached.size() * 9 / 10);
    std::nth_element(reached.begin(), at, reached.end());
    return at->second;
  }();
  return target;
}

ALGORITHM_BENCHMARK(BM_PageRank, large, pagerank(g, PageRankParams{}));

// PageRank on the heavy-tailed graphs of bench/large_graph.py (100,000 nodes and 1,000,000
// edges, or ten times that), for a fixed number of rounds (no early stop): the difference between
// 0 and 20 rounds, over 20 and the edges, is the cost of a round per relationship; 0 rounds is
// the packing of the lists the rounds read.
const AdjacencyGraph& heavy_tailed(int64_t nodes) {
  static const AdjacencyGraph small = bench::heavy_tailed_digraph(100000, 1000000, 7);
  if (nodes == 100000) return small;
  static const AdjacencyGraph big = bench::heavy_tailed_digraph(1000000, 10000000, 7);
  return big;
}

void BM_PageRankHeavyTailRounds(benchmark::State& state) {
  const AdjacencyGraph& g = heavy_tailed(state.range(0));
  const auto rounds = static_cast<uint64_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(pagerank(g, PageRankParams{0.85, 0.0, rounds}));
  state.counters["edges"] = static_cast<double>(g.edge_count());
}
BENCHMARK(BM_PageRankHeavyTailRounds)
    ->ArgsProduct({{100000, 1000000}, {0, 20}})
    ->Unit(benchmark::kMillisecond);

ALGORITHM_BENCHMARK(BM_BetweennessSample, sample, betweenness_centrality(g, false));

ALGORITHM_BENCHMARK(BM_WeakComponents, large, connected_components(g));

ALGORITHM_BENCHMARK(BM_StrongComponents, large, strongly_connected_components(g));

ALGORITHM_BENCHMARK(BM_DijkstraSingleSource, large,
                    dijkstra_shortest_paths({std::nullopt, &g, 0, false}));

ANSWERING_BENCHMARK(BM_DijkstraPath, large, dijkstra_path(g, 0, far_target()));

ANSWERING_BENCHMARK(BM_BellmanFord, large, bellman_ford(g, 0));

ANSWERING_BENCHMARK(BM_AllPairsDistances, tiny, all_pairs_driver(g, 0, g.upper_node_bound()));

ANSWERING_BENCHMARK(BM_DijkstraPathNegative, large_negative, dijkstra_path(g, 0, far_target()));

ANSWERING_BENCHMARK(BM_BellmanFordNegative, large_negative, bellman_ford(g, 0));

ANSWERING_BENCHMARK(BM_AllPairsDistancesNegative, tiny_negative,
                    all_pairs_driver(g, 0, g.upper_node_bound()));

ALGORITHM_BENCHMARK(BM_NodeColoring, large, node_coloring(g));

ALGORITHM_BENCHMARK(BM_SpanningTree, large, spanning_tree(g, false));

ALGORITHM_BENCHMARK(BM_MaxFlowSample, sample, max_flow(g, 0, 1));

ALGORITHM_BENCHMARK(BM_MaxCardinalityMatchingSample, sample, max_cardinality_matching(g));

ALGORITHM_BENCHMARK(BM_MaxWeightMatchingTiny, tiny, max_weight_matching(g, false));

}  // namespace
}  // namespace zub::adjacency
