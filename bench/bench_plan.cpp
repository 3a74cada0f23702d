// Queries whose answer needs only a few of the rows their clauses could make: a LIMIT, or an
// EXISTS. On 100,000 :P nodes and 1,000,000 :K relationships (ten out of each node) they should
// cost about what those few rows cost, not what the whole match costs.
#include <benchmark/benchmark.h>

#include <memory>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

PropertyGraph& big_graph() {
  static std::unique_ptr<PropertyGraph> g = [] {
    auto graph = std::make_unique<PropertyGraph>();
    graph->create_index("P", "id");
    constexpr int64_t kNodes = 100000;
    std::vector<NodeId> ids;
    ids.reserve(kNodes);
    for (int64_t i = 0; i < kNodes; ++i) {
      PropertyMap props;
      props.insert_or_assign("id", PropertyValue::integer(i));
      ids.push_back(graph->create_node({"P"}, std::move(props)));
    }
    uint64_t state = 7;
    for (int64_t i = 0; i < kNodes; ++i) {
      for (int k = 0; k < 10; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        graph->create_relationship(ids[size_t(i)], ids[(state >> 33) % kNodes], "K", {});
      }
    }
    return graph;
  }();
  return *g;
}

void run(benchmark::State& state, const char* query) {
  PropertyGraph& g = big_graph();
  for (auto _ : state) {
    QueryOutcome out = execute_with_params(g, query, {});
    if (!out.ok()) {
      state.SkipWithError(out.error()->message().c_str());
      return;
    }
    benchmark::DoNotOptimize(out.result().rows.data());
  }
}

BENCHMARK_CAPTURE(run, expand_limit_10, "MATCH (a:P)-[r:K]->(b) RETURN a.id, b.id LIMIT 10")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, scan_limit_1, "MATCH (a:P) RETURN a.id LIMIT 1")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, with_limit_10,
                  "MATCH (a:P)-[r:K]->(b) WITH a, b LIMIT 10 RETURN a.id, b.id")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, exists_limit_10, "MATCH (n:P) WHERE EXISTS { (n)-->() } RETURN n LIMIT 10")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, exists_deep,
                  "MATCH (a:P {id: 0}) RETURN EXISTS { MATCH (a)-[:K*1..5]->(b) } AS e")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, enumerate_deep, "MATCH (a:P {id: 0})-[:K*1..5]->(b) RETURN count(b)")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zub
