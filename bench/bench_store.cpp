// PropertyGraph: creation cost and resident memory per node and per relationship, the memory of a
// unique constraint, the cost of the reads the matcher makes most (label lookup, neighbour walk),
// which lend records and never copy property maps, and of shortest paths between random pairs;
// AdjacencyGraph: removing a hub.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graph/backends/adjacency/graph.h"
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

// Bytes the allocator has handed out and not taken back: unlike the resident size, not hidden by
// memory an earlier benchmark freed and the allocator kept.
double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// What a store holds: the heap bytes above, and its slot and list blocks, which from a megabyte
// up are mapped apart from the heap (a graph of millions keeps nearly all of them there). Blocks
// below a megabyte come from the heap and count twice: a few megabytes at most.
double OwnedBytes(const PropertyGraph& g) {
  return HeapBytes() + static_cast<double>(g.container().slot_bytes());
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
    const double heap0 = HeapBytes(), owned0 = OwnedBytes(*g);
    const double c0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    BuildNodes(*g);
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuSeconds();
    const double rss1 = ResidentBytes();
    const double heap1 = HeapBytes(), owned1 = OwnedBytes(*g);
    BuildRelationships(*g);
    auto t2 = std::chrono::steady_clock::now();
    const double c2 = CpuSeconds();
    const double rss2 = ResidentBytes();
    const double heap2 = HeapBytes(), owned2 = OwnedBytes(*g);
    // CPU time as well as wall time: on a shared machine the wall clock also counts waiting.
    state.counters["cpu_ns_per_node"] = (c1 - c0) * 1e9 / kNodes;
    state.counters["cpu_ns_per_relationship"] = (c2 - c1) * 1e9 / kRelationships;
    state.counters["ns_per_node"] =
        std::chrono::duration<double, std::nano>(t1 - t0).count() / kNodes;
    state.counters["ns_per_relationship"] =
        std::chrono::duration<double, std::nano>(t2 - t1).count() / kRelationships;
    state.counters["rss_bytes_per_node"] = (rss1 - rss0) / kNodes;
    state.counters["rss_bytes_per_relationship"] = (rss2 - rss1) / kRelationships;
    state.counters["heap_bytes_per_node"] = (heap1 - heap0) / kNodes;
    state.counters["heap_bytes_per_relationship"] = (heap2 - heap1) / kRelationships;
    state.counters["owned_bytes_per_node"] = (owned1 - owned0) / kNodes;
    state.counters["owned_bytes_per_relationship"] = (owned2 - owned1) / kRelationships;
    benchmark::DoNotOptimize(g->node_count());
  }
}
BENCHMARK(BM_BuildGraph)->Iterations(1)->Unit(benchmark::kMillisecond);

// The relationships of BM_BuildGraph made by one bulk call, which reads ahead in the endpoints.
void BM_BuildGraphBulk(benchmark::State& state) {
  for (auto _ : state) {
    auto g = std::make_unique<PropertyGraph>();
    BuildNodes(*g);
    std::mt19937_64 rng(42);
    std::vector<RelationshipEnds> ends(kRelationships);
    for (RelationshipEnds& e : ends) {
      e.start = rng() % kNodes + 1;
      e.end = rng() % kNodes + 1;
    }
    const double c0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    uint64_t made = 0;
    g->create_relationships(
        ends, [](size_t) { return RelationshipPayload{"KNOWS", {}}; },
        [&](RelationshipId) { ++made; });
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuSeconds();
    state.counters["cpu_ns_per_relationship"] = (c1 - c0) * 1e9 / kRelationships;
    state.counters["ns_per_relationship"] =
        std::chrono::duration<double, std::nano>(t1 - t0).count() / kRelationships;
    benchmark::DoNotOptimize(made);
  }
}
BENCHMARK(BM_BuildGraphBulk)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident bytes per node for three node shapes, and per node for a unique constraint over
// distinct integers.
void BM_NodeMemory(benchmark::State& state) {
  constexpr int kCount = 1000000;
  for (auto _ : state) {
    auto g = std::make_unique<PropertyGraph>();
    double rss = ResidentBytes(), heap = HeapBytes();
    auto per_node = [&](const char* name) {
      const double now = ResidentBytes(), heap_now = HeapBytes();
      state.counters[std::string("rss_") + name] = (now - rss) / kCount;
      state.counters[std::string("heap_") + name] = (heap_now - heap) / kCount;
      rss = now;
      heap = heap_now;
    };
    for (int i = 0; i < kCount; ++i) g->create_node({"Person"}, {});
    per_node("label_only");
    for (int i = 0; i < kCount; ++i) {
      PropertyMap m;
      m.append_unique("age", PropertyValue::integer(i));
      char name[16];
      std::snprintf(name, sizeof name, "p-%08d", i);  // ten characters
      m.append_unique("name", PropertyValue::string(name));
      g->create_node({"Person"}, std::move(m));
    }
    per_node("label_int_string10");
    g->create_unique_constraint("Person", "age");
    per_node("unique_constraint");
    benchmark::DoNotOptimize(g->node_count());
  }
}
BENCHMARK(BM_NodeMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// The same hop through the visiting read, which builds no list.
void BM_OutgoingVisit(benchmark::State& state) {
  PropertyGraph& g = SharedGraph();
  std::mt19937_64 rng(7);
  uint64_t seen = 0;
  for (auto _ : state) {
    g.for_each_outgoing(rng() % kNodes + 1, [&](const RelationshipView& r) {
      seen += r.end;
      return true;
    });
  }
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_OutgoingVisit);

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

// Median over random pairs of one search each, in milliseconds.
template <class Search>
double MedianMs(int pairs, Search search) {
  std::mt19937_64 rng(11);
  std::vector<double> ms;
  for (int i = 0; i < pairs; ++i) {
    const NodeId a = rng() % kNodes + 1, b = rng() % kNodes + 1;
    auto t0 = std::chrono::steady_clock::now();
    search(a, b);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + pairs / 2, ms.end());
  return ms[static_cast<size_t>(pairs / 2)];
}

void BM_ShortestPathMedian(benchmark::State& state) {
  PropertyGraph& g = SharedGraph();
  for (auto _ : state) {
    state.counters["shortest_path_median_ms"] =
        MedianMs(101, [&](NodeId a, NodeId b) { benchmark::DoNotOptimize(g.shortest_path(a, b)); });
    state.counters["shortest_paths_median_ms"] = MedianMs(1001, [&](NodeId a, NodeId b) {
      benchmark::DoNotOptimize(g.shortest_paths(a, b, PathFilter{}, false));
    });
  }
}
BENCHMARK(BM_ShortestPathMedian)->Iterations(1)->Unit(benchmark::kMillisecond);

// Removing a node with 200,000 relationships, half outgoing and half incoming: to 200,000
// distinct neighbours (argument 0), or all to one neighbour, whose lists are then as long (1).
void BM_AdjacencyHubRemoval(benchmark::State& state) {
  constexpr uint64_t kEdges = 200000;
  const bool one_neighbour = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    adjacency::AdjacencyGraph g;
    const adjacency::NodeIndex hub = g.add_node();
    adjacency::NodeIndex n = g.add_node();
    for (uint64_t i = 0; i < kEdges; ++i) {
      if (!one_neighbour && i > 0) n = g.add_node();
      if (i % 2)
        g.add_edge(hub, n);
      else
        g.add_edge(n, hub);
    }
    state.ResumeTiming();
    g.remove_node(hub);
    benchmark::DoNotOptimize(g.edge_count());
  }
}
BENCHMARK(BM_AdjacencyHubRemoval)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zub
