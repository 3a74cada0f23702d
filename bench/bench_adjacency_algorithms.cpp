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
// compares only the figures it names; these have no igraph counterpart there. The path search
// runs to a far and to a nearby target, each beside A* without a heuristic to the same target.
//
// Bellman-Ford and the path search also run on graphs built for the label-correcting search's
// hard cases: a region at -inf with no cycle (minus_inf_dag) and a cycle that rounding makes
// look negative beside a long relabelled chain (rounding_chain).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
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

// The nearby target from node 0 on large: the first node the search settles whose shortest path
// takes five relationships, so the search stops after a few dozen nodes and the figure is what a
// path query pays beyond its search (the setup per call, and any walk after it stops).
NodeIndex near_target() {
  static const NodeIndex target = [] {
    const ShortestPathTree tree = dijkstra_shortest_paths({std::nullopt, &large(), 0, true});
    std::vector<std::pair<double, NodeIndex>> five_away;
    for (NodeIndex u = 0; u < tree.distances.size(); ++u) {
      int steps = 0;
      for (NodeIndex at = u; tree.predecessors[at]; at = *tree.predecessors[at]) ++steps;
      if (steps == 5) five_away.emplace_back(*tree.distances[u], u);
    }
    return std::min_element(five_away.begin(), five_away.end())->second;
  }();
  return target;
}

// The peer of the path rows: A* without a heuristic, a plain search that stops at its target.
std::optional<WeightedPath> astar_path(const AdjacencyGraph& g, NodeIndex source,
                                       NodeIndex target) {
  return astar_search(g, source, target, {});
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

ANSWERING_BENCHMARK(BM_AstarPath, large, astar_path(g, 0, far_target()));

ANSWERING_BENCHMARK(BM_DijkstraPathNear, large, dijkstra_path(g, 0, near_target()));

ANSWERING_BENCHMARK(BM_AstarPathNear, large, astar_path(g, 0, near_target()));

ANSWERING_BENCHMARK(BM_BellmanFord, large, bellman_ford(g, 0));

ANSWERING_BENCHMARK(BM_AllPairsDistances, tiny, all_pairs_driver(g, 0, g.upper_node_bound()));

ANSWERING_BENCHMARK(BM_DijkstraPathNegative, large_negative, dijkstra_path(g, 0, far_target()));

ANSWERING_BENCHMARK(BM_BellmanFordNegative, large_negative, bellman_ford(g, 0));

ANSWERING_BENCHMARK(BM_AllPairsDistancesNegative, tiny_negative,
                    all_pairs_driver(g, 0, g.upper_node_bound()));

// A graph for the searches from `source`; the path search stops at `target`.
struct SearchGraph {
  AdjacencyGraph graph;
  NodeIndex source = 0;
  NodeIndex target = 0;
};

constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// An acyclic graph made bottom up, sinks first: each node but the first gets 10 relationships to
// nodes made before it, every other one to one of the 10 made just before it (walks nearly as
// long as the graph, which the negative weights make the cheapest) and the rest to any of them
// (short ways down); weights drawn from {1, -1, 2, -2, -3, 2.5}. With `minus_inf_tenth` the same
// graph, but each weight is -inf instead with chance 1/10 (a stream of its own). The source, made
// last, has a single relationship of weight -inf into the top (the node made just before it), so
// every node it reaches stands at -inf and there is no cycle at all: the search must answer, and
// tell a region at -inf from a negative cycle without going over it again and again. The path
// search's target is the lowest index the top reaches.
SearchGraph minus_inf_dag(uint64_t nodes, bool minus_inf_tenth) {
  constexpr double kWeights[] = {1.0, -1.0, 2.0, -2.0, -3.0, 2.5};
  bench::SplitMix64 rng{21};
  bench::SplitMix64 minus_inf{22};
  SearchGraph s;
  AdjacencyGraph& g = s.graph;
  for (uint64_t i = 0; i + 1 < nodes; ++i) {
    const NodeIndex u = g.add_node();
    for (int k = 0; u > 0 && k < 10; ++k) {
      const uint64_t among = k % 2 == 0 ? std::min<uint64_t>(u, 10) : u;
      const NodeIndex v = u - 1 - rng.next() % among;
      const double w = kWeights[rng.next() % 6];
      g.add_edge(u, v, minus_inf_tenth && minus_inf.next() % 10 == 0 ? kMinusInf : w);
    }
  }
  const NodeIndex top = g.upper_node_bound() - 1;
  s.source = g.add_node();
  g.add_edge(s.source, top, kMinusInf);
  const ShortestPathTree reached = bfs_shortest_paths({std::nullopt, &g, s.source, false});
  while (!reached.distances[s.target]) ++s.target;
  return s;
}

SearchGraph minus_inf_dag_plain(uint64_t nodes) {
  return minus_inf_dag(nodes, false);
}

SearchGraph minus_inf_dag_tenth(uint64_t nodes) {
  return minus_inf_dag(nodes, true);
}

// A chain relabelled once by a cheaper detour, beside the cycle 5, 1e20, -1e20 (total 0, which
// rounding lowers: 5 + 1e20 - 1e20 is 0, below 5). The source s has s -> a -> b -> a; the chain
// s -> c1 -> ... -> cL, whose first relationship costs more than the detour; the detour
// s -> d1 -> ... -> dK -> c1 with K >= L. All but the cycle's weights are positive. In queue order
// the chain is labelled to its end before the detour's cheaper label reaches c1, which then runs
// down the whole chain again, while the cycle's rounding has the search refuse a label: a search
// that then checked each new label for a loop by walking up its predecessors would pay the
// chain's depth per label. The path search's target is cL.
SearchGraph rounding_chain(uint64_t nodes) {
  SearchGraph s;
  AdjacencyGraph& g = s.graph;
  const uint64_t chain = (nodes - 3) / 2;
  const uint64_t detour = nodes - 3 - chain;
  s.source = g.add_node();
  const NodeIndex a = g.add_node();
  const NodeIndex b = g.add_node();
  g.add_edge(s.source, a, 5.0);
  g.add_edge(a, b, 1e20);
  g.add_edge(b, a, -1e20);
  const NodeIndex head = g.add_node();
  g.add_edge(s.source, head, static_cast<double>(2 * detour + 2));
  NodeIndex last = head;
  for (uint64_t i = 1; i < chain; ++i) {
    const NodeIndex next = g.add_node();
    g.add_edge(last, next, 1.0);
    last = next;
  }
  s.target = last;
  last = s.source;
  for (uint64_t i = 0; i < detour; ++i) {
    const NodeIndex next = g.add_node();
    g.add_edge(last, next, 1.0);
    last = next;
  }
  g.add_edge(last, head, 1.0);
  return s;
}

// `build(size)` for the sizes a benchmark runs at, each built once (untimed).
template <SearchGraph (*build)(uint64_t)>
const SearchGraph& built(int64_t size) {
  static std::map<int64_t, SearchGraph> graphs;
  auto it = graphs.find(size);
  if (it == graphs.end()) it = graphs.emplace(size, build(static_cast<uint64_t>(size))).first;
  return it->second;
}

// ANSWERING_BENCHMARK on `input(size)`, the sizes given as arguments after it: `call` runs with
// `g` the graph and `in` the SearchGraph. Each timed answer is checked (a look at the optional),
// not one more untimed call: on the slow searches that would double the run.
#define SIZED_ANSWERING_BENCHMARK(name, input, call)             \
  void name(benchmark::State& state) {                           \
    const SearchGraph& in = input(state.range(0));               \
    const AdjacencyGraph& g = in.graph;                          \
    for (auto _ : state) {                                       \
      auto answer = call;                                        \
      if (!answer.has_value()) {                                 \
        state.SkipWithError(#call " gave no answer on " #input); \
        break;                                                   \
      }                                                          \
      benchmark::DoNotOptimize(answer);                          \
    }                                                            \
  }                                                              \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)

SIZED_ANSWERING_BENCHMARK(BM_BellmanFordMinusInfDag, built<minus_inf_dag_plain>,
                          bellman_ford(g, in.source))
    ->Arg(20000)
    ->Arg(100000);

SIZED_ANSWERING_BENCHMARK(BM_DijkstraPathMinusInfDag, built<minus_inf_dag_plain>,
                          dijkstra_path(g, in.source, in.target))
    ->Arg(20000);

SIZED_ANSWERING_BENCHMARK(BM_BellmanFordMinusInfDagTenth, built<minus_inf_dag_tenth>,
                          bellman_ford(g, in.source))
    ->Arg(20000);

SIZED_ANSWERING_BENCHMARK(BM_DijkstraPathMinusInfDagTenth, built<minus_inf_dag_tenth>,
                          dijkstra_path(g, in.source, in.target))
    ->Arg(20000);

SIZED_ANSWERING_BENCHMARK(BM_BellmanFordRoundingChain, built<rounding_chain>,
                          bellman_ford(g, in.source))
    ->Arg(30000)
    ->Arg(100000);

SIZED_ANSWERING_BENCHMARK(BM_DijkstraPathRoundingChain, built<rounding_chain>,
                          dijkstra_path(g, in.source, in.target))
    ->Arg(30000)
    ->Arg(100000);

ALGORITHM_BENCHMARK(BM_NodeColoring, large, node_coloring(g));

ALGORITHM_BENCHMARK(BM_SpanningTree, large, spanning_tree(g, false));

ALGORITHM_BENCHMARK(BM_MaxFlowSample, sample, max_flow(g, 0, 1));

ALGORITHM_BENCHMARK(BM_MaxCardinalityMatchingSample, sample, max_cardinality_matching(g));

ALGORITHM_BENCHMARK(BM_MaxWeightMatchingTiny, tiny, max_weight_matching(g, false));

}  // namespace
}  // namespace zub::adjacency
