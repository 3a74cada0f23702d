// The longest stretch of work between two interrupt checks, per algorithm, on a random digraph of
// 2,000,000 nodes and 8,000,000 edges: the time Ctrl-C can wait for an algorithm call to end.
// Each call is ended by the check after a few seconds (an algorithm cubic in the graph would run
// for days); what counts is the worst gap seen until then, from the call's start to its end.
//
// Counters: worst_gap_ms (the figure), checks (how often the check ran), ended (1 when the check
// ended the call, 0 when it finished first). Wall times: run it alone on a quiet machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

#include "graph/backends/adjacency/algorithms/centrality.h"
#include "graph/backends/adjacency/algorithms/coloring.h"
#include "graph/backends/adjacency/algorithms/community.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/flow.h"
#include "graph/backends/adjacency/algorithms/matching.h"
#include "graph/backends/adjacency/algorithms/path.h"
#include "graph/backends/adjacency/algorithms/spanning_tree.h"
#include "graph/backends/adjacency/graph.h"
#include "random_digraph.h"
#include "result/interrupt.h"

namespace zub::adjacency {
namespace {

using Clock = std::chrono::steady_clock;

const AdjacencyGraph& big() {
  static const AdjacencyGraph g = bench::random_digraph(2000000, 8000000, 1);
  return g;
}

// What the installed check sees; one call at a time.
struct Watch {
  Clock::time_point start, last, deadline;
  Clock::duration worst{};
  uint64_t checks = 0;
};
Watch watch;

bool check_and_time() {
  const Clock::time_point now = Clock::now();
  watch.worst = std::max(watch.worst, now - watch.last);
  watch.last = now;
  ++watch.checks;
  return now >= watch.deadline;
}

void run_watched(benchmark::State& state, const std::function<void(const AdjacencyGraph&)>& call) {
  const AdjacencyGraph& g = big();
  install_interrupt_check(&check_and_time);
  for (auto _ : state) {
    watch = Watch{};
    watch.start = watch.last = Clock::now();
    watch.deadline = watch.start + std::chrono::seconds(3);
    // The first poll of the call checks.
    interrupt_detail::steps_left.store(0, std::memory_order_relaxed);
    bool ended = false;
    try {
      call(g);
    } catch (const Interrupted&) {
      ended = true;
    }
    const Clock::time_point now = Clock::now();
    watch.worst = std::max(watch.worst, now - watch.last);
    state.counters["worst_gap_ms"] = std::chrono::duration<double, std::milli>(watch.worst).count();
    state.counters["checks"] = static_cast<double>(watch.checks);
    state.counters["ended"] = ended ? 1.0 : 0.0;
  }
  install_interrupt_check(nullptr);
}

#define ZUB_GAP_BENCH(name, ...)                     \
  void BM_Gap_##name(benchmark::State& state) {      \
    run_watched(state, [](const AdjacencyGraph& g) { \
      auto r = __VA_ARGS__;                          \
      benchmark::DoNotOptimize(r);                   \
    });                                              \
  }                                                  \
  BENCHMARK(BM_Gap_##name)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()

ZUB_GAP_BENCH(Louvain, louvain(g, std::nullopt, 100));
ZUB_GAP_BENCH(LabelPropagation, label_propagation(g, 100));
ZUB_GAP_BENCH(GirvanNewman, girvan_newman(g, 2));
ZUB_GAP_BENCH(Betweenness, betweenness_centrality(g, true));
ZUB_GAP_BENCH(Closeness, closeness_centrality(g, ClosenessOptions{}));
ZUB_GAP_BENCH(PageRank, pagerank(g, PageRankParams{}));
ZUB_GAP_BENCH(ConnectedComponents, connected_components(g));
ZUB_GAP_BENCH(StronglyConnectedComponents, strongly_connected_components(g));
ZUB_GAP_BENCH(NodeColoring, node_coloring(g));
ZUB_GAP_BENCH(SpanningTree, spanning_tree(g, false));
ZUB_GAP_BENCH(MaxCardinalityMatching, max_cardinality_matching(g));
ZUB_GAP_BENCH(MaxWeightMatching, max_weight_matching(g, false));
ZUB_GAP_BENCH(MaxFlow, max_flow(g, 0, 1));
ZUB_GAP_BENCH(Dijkstra, dijkstra_distances(g, 0));
ZUB_GAP_BENCH(BellmanFord, bellman_ford(g, 0));

}  // namespace
}  // namespace zub::adjacency
