// PropertyGraph: creation cost and resident memory per node and per relationship, and the cost of
// the reads the matcher makes most (label lookup, neighbour walk), which lend records and never
// copy property maps.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>

#include "graph/storage/property_graph.h"

namespace zub {
namespace {

constexpr int kNodes = 1000000;
constexpr int kRelationships = 5000000;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

PropertyMap NodeProps(int i) {
  PropertyMap m;
  m.append_unique("name", PropertyValue::string("person-" + std::to_string(i)));
  m.append_unique("age", PropertyValue::integer(i % 90));
  return m;
}

void BuildNodes(PropertyGraph& g) {
  for (int i = 0; i < kNodes; ++i) g.create_node({"Person"}, NodeProps(i));
}

void BuildRelationships(PropertyGraph& g) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < kRelationships; ++i) {
    const NodeId a = rng() % kNodes + 1, b = rng() % kNodes + 1;
    g.create_relationship(a, b, "KNOWS", {});
  }
}

// One pass that builds the whole graph: time per creation and resident growth per record.
void BM_BuildGraph(benchmark::State& state) {
  for (auto _ : state) {
    auto g = std::make_unique<PropertyGraph>();
    const double rss0 = ResidentBytes();
    const double c0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    BuildNodes(*g);
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuSeconds();
    const double rss1 = ResidentBytes();
    BuildRelationships(*g);
    auto t2 = std::chrono::steady_clock::now();
    const double c2 = CpuSeconds();
    const double rss2 = ResidentBytes();
    // CPU time as well as wall time: on a shared machine the wall clock also counts waiting.
    state.counters["cpu_ns_per_node"] = (c1 - c0) * 1e9 / kNodes;
    state.counters["cpu_ns_per_relationship"] = (c2 - c1) * 1e9 / kRelationships;
    state.counters["ns_per_node"] =
        std::chrono::duration<double, std::nano>(t1 - t0).count() / kNodes;
    state.counters["ns_per_relationship"] =
        std::chrono::duration<double, std::nano>(t2 - t1).count() / kRelationships;
    state.counters["rss_bytes_per_node"] = (rss1 - rss0) / kNodes;
    state.counters["rss_bytes_per_relationship"] = (rss2 - rss1) / kRelationships;
    benchmark::DoNotOptimize(g->node_count());
  }
}
BENCHMARK(BM_BuildGraph)->Iterations(1)->Unit(benchmark::kMillisecond);

PropertyGraph& SharedGraph() {
  static PropertyGraph* g = [] {
    auto* graph = new PropertyGraph();
    BuildNodes(*graph);
    BuildRelationships(*graph);
    return graph;
  }();
  return *g;
}

// MATCH (n:Person): every node carries the label, so this walks the whole index.
void BM_NodesWithLabel(benchmark::State& state) {
  PropertyGraph& g = SharedGraph();
  for (auto _ : state) {
    auto nodes = g.nodes_with_label("Person");
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_NodesWithLabel)->Unit(benchmark::kMillisecond);

// Expanding one hop from a node: its outgoing relationships with their far ends.
void BM_OutgoingWalk(benchmark::State& state) {
  PropertyGraph& g = SharedGraph();
  std::mt19937_64 rng(7);
  uint64_t seen = 0;
  for (auto _ : state) {
    for (const RelationshipView& r : g.outgoing_relationships(rng() % kNodes + 1)) seen += r.end;
  }
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_OutgoingWalk);

void BM_SetProperty(benchmark::State& state) {
  PropertyGraph& g = SharedGraph();
  std::mt19937_64 rng(9);
  int64_t i = 0;
  for (auto _ : state) g.set_node_property(rng() % kNodes + 1, "age", PropertyValue::integer(++i));
}
BENCHMARK(BM_SetProperty);

void BM_ShortestPath(benchmark::State& state) {
  PropertyGraph& g = SharedGraph();
  std::mt19937_64 rng(11);
  for (auto _ : state) {
    auto p = g.shortest_path(rng() % kNodes + 1, rng() % kNodes + 1);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ShortestPath)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zub
