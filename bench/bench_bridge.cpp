// The algorithm bridge on 100,000 nodes and 1,000,000 weighted relationships (the graph of
// bench/algorithms_vs_igraph.py): the copy alone, and copy + algorithm for the operations the
// Python benchmark times against igraph.
#include <benchmark/benchmark.h>

#include "graph/backends/algorithm_bridge/algorithm_bridge.h"
#include "graph/backends/algorithm_bridge/operations.h"
#include "graph/storage/property_graph.h"
#include "random_digraph.h"

namespace zub {
namespace {

constexpr uint64_t kNodes = 100000;
constexpr uint64_t kEdges = 1000000;

const PropertyGraph& store() {
  static const PropertyGraph* g = [] {
    auto* out = new PropertyGraph();
    std::vector<NodeId> ids;
    for (uint64_t i = 0; i < kNodes; ++i) ids.push_back(out->create_node({"N"}, {}));
    adjacency::bench::SplitMix64 rng{1};
    for (uint64_t i = 0; i < kEdges; ++i) {
      const uint64_t u = rng.next() % kNodes;
      const uint64_t v = rng.next() % kNodes;
      const double w = 1.0 + static_cast<double>(rng.next() >> 11) * 0x1.0p-53 * 99.0;
      PropertyMap props;
      props.insert_or_assign("weight", PropertyValue::floating(w));
      out->create_relationship(ids[u], ids[v], "E", std::move(props));
    }
    return out;
  }();
  return *g;
}

// The copy alone: with weights and out-lists only (as Dijkstra's), without weights and with
// in-lists (as the colourings' and communities'), and without either (as PageRank's and the
// components'); on one thread (third argument 1) and on as many as the copy takes by itself (0).
// Compare real times: the CPU time counted is the calling thread's only.
void BM_BridgeCopy(benchmark::State& state) {
  const auto& g = store();
  const auto weights = state.range(0) ? bridge::EdgeWeights::Read : bridge::EdgeWeights::Skip;
  const auto in_lists = state.range(1) ? bridge::InLists::Build : bridge::InLists::Skip;
  const auto threads = static_cast<unsigned>(state.range(2));
  for (auto _ : state) {
    bridge::AlgorithmBridge b(g.container(), weights, in_lists, threads);
    benchmark::DoNotOptimize(b.graph().edge_count());
  }
}
BENCHMARK(BM_BridgeCopy)
    ->ArgsProduct({{1, 0}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The copy PageRank reads: in-lists by source alone, filled from the store's lists.
void BM_BridgeSourceLists(benchmark::State& state) {
  const auto& g = store();
  for (auto _ : state) {
    bridge::AlgorithmBridge b(g.container(), bridge::EdgeWeights::Skip, bridge::InLists::BySource,
                              0, bridge::OutLists::Skip);
    benchmark::DoNotOptimize(b.source_lists().offsets());
  }
}
BENCHMARK(BM_BridgeSourceLists)->Unit(benchmark::kMillisecond)->UseRealTime();

// PageRank alone on a copy made beforehand, for a fixed number of rounds (no early stop): the
// difference between two round counts gives the cost of one round, the measure of the copy's.
void BM_PagerankRounds(benchmark::State& state) {
  const bridge::AlgorithmBridge copy(store().container(), bridge::EdgeWeights::Skip,
                                     bridge::InLists::BySource, 0, bridge::OutLists::Skip);
  const auto rounds = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    auto r = adjacency::pagerank(copy.source_lists(), {0.85, 0.0, rounds});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PagerankRounds)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

// Copy + operation, the copy holding what the operation declares it reads.
template <class Op, class... Args>
void run(benchmark::State& state, const Op& op, const Args&... args) {
  const auto& g = store();
  for (auto _ : state) {
    auto r = op(bridge::AlgorithmBridge(g.container(), Op::weights, Op::in_lists, 0, Op::out_lists),
                args...);
    benchmark::DoNotOptimize(r);
  }
}

void BM_BridgePagerank(benchmark::State& state) {
  run(state, bridge::pagerank, 0.85, uint64_t{100});
}
BENCHMARK(BM_BridgePagerank)->Unit(benchmark::kMillisecond);

void BM_BridgeConnectedComponents(benchmark::State& state) {
  run(state, bridge::connected_components);
}
BENCHMARK(BM_BridgeConnectedComponents)->Unit(benchmark::kMillisecond);

void BM_BridgeStronglyConnectedComponents(benchmark::State& state) {
  run(state, bridge::strongly_connected_components);
}
BENCHMARK(BM_BridgeStronglyConnectedComponents)->Unit(benchmark::kMillisecond);

void BM_BridgeDijkstra(benchmark::State& state) {
  run(state, bridge::dijkstra_path, NodeId{1}, NodeId{kNodes});
}
BENCHMARK(BM_BridgeDijkstra)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zub
