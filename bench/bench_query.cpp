// The query entry and the engine core: binding, result rows, a repeated point query with its
// split (cache lookup, binding, running), the whole road of a one-hop count and of 100,000 rows
// (what a call costs besides the matching), and what the undo journal costs a bulk creation.
//
// Counter `allocs` is the heap allocations per call (per query run).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ast/builder/builder.h"
#include "executor/binder/binder.h"
#include "grammar/parser.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "lib/statement_cache.h"

#include "allocation_count.h"

namespace {

using namespace zub;

void count_allocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(g_allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}

const std::string kTypical =
    "MATCH (p:Person {country: 'NL'})-[r:KNOWS*1..2]->(f:Person)\n"
    "WHERE p.age > 30 AND f.name STARTS WITH 'A' AND NOT (f)-[:BLOCKED]->(p)\n"
    "RETURN p.name AS name, count(DISTINCT f) AS friends\n"
    "ORDER BY friends DESC LIMIT 10";

void BM_BindTypicalStatement(benchmark::State& state) {
  const std::vector<ast::Statement> built = ast::build_script(grammar::parse(kTypical));
  for (auto _ : state) {
    std::vector<ast::Statement> copy = built;
    for (auto& s : copy) bind_statement(s, FunctionRegistry::builtin());
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_BindTypicalStatement);

void BM_CopyTypicalStatement(benchmark::State& state) {  // the copy inside the bind figure
  const std::vector<ast::Statement> built = ast::build_script(grammar::parse(kTypical));
  for (auto _ : state) {
    std::vector<ast::Statement> copy = built;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyTypicalStatement);

void BM_ParseBuildBindTypicalStatement(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<ast::Statement> s = ast::build_script(grammar::parse(kTypical));
    for (auto& st : s) bind_statement(st, FunctionRegistry::builtin());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ParseBuildBindTypicalStatement);

// 1,000,000 rows of three columns handed out as records over one shared column list.
void BM_ResultRowsThreeColumns(benchmark::State& state) {
  PropertyGraph g;
  for (auto _ : state) {
    QueryOutcome out =
        execute_with_params(g, "UNWIND range(1, 1000000) AS i RETURN i AS a, i + 1 AS b, 'x' AS c", {});
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ResultRowsThreeColumns)->Unit(benchmark::kMillisecond);

std::unique_ptr<PropertyGraph> people(int n, bool indexed) {
  auto g = std::make_unique<PropertyGraph>();
  if (indexed) g->create_index("P", "id");
  for (int i = 0; i < n; ++i) {
    PropertyMap props;
    props.insert_or_assign("id", PropertyValue::integer(i));
    props.insert_or_assign("name", PropertyValue::string("person " + std::to_string(i)));
    g->create_node({"P"}, std::move(props));
  }
  return g;
}

void BM_PointQueryIndexed(benchmark::State& state) {
  auto g = people(100000, true);
  int64_t id = 0;
  for (auto _ : state) {
    ValueMap params;
    params.insert_or_assign("id", Value::integer(id));
    id = (id + 7919) % 100000;
    QueryOutcome out = execute_with_params(*g, "MATCH (n:P {id: $id}) RETURN n.name", std::move(params));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PointQueryIndexed)->Unit(benchmark::kMicrosecond);

// The split of one call: the cache lookup alone (the text's hash and compare), and a run without
// the cache (parse, build and bind every time).
void BM_PointQueryCacheLookup(benchmark::State& state) {
  StatementCache& cache = StatementCache::for_this_thread();
  PropertyGraph g;
  execute_with_params(g, "MATCH (n:P {id: $id}) RETURN n.name", {});
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.find("MATCH (n:P {id: $id}) RETURN n.name"));
  }
}
BENCHMARK(BM_PointQueryCacheLookup);

void BM_PointQueryUncached(benchmark::State& state) {
  auto g = people(100000, true);
  int64_t id = 0;
  for (auto _ : state) {
    StatementCache::for_this_thread().clear();
    ValueMap params;
    params.insert_or_assign("id", Value::integer(id));
    id = (id + 7919) % 100000;
    QueryOutcome out = execute_with_params(*g, "MATCH (n:P {id: $id}) RETURN n.name", std::move(params));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PointQueryUncached)->Unit(benchmark::kMicrosecond);

// 100,000 :P (id, name) and 1,000,000 :T relationships whose start nodes follow a power law,
// indexed on :P(id): the per-call road of a one-hop count as a caller runs it (parameter map in,
// records out), and 100,000 rows of three columns.
PropertyGraph& social_graph() {
  static std::unique_ptr<PropertyGraph> g = [] {
    auto graph = people(100000, true);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 1000000; ++i) {
      const auto a = static_cast<NodeId>(std::floor(100000 * std::pow(unit(rng), 2.5))) + 1;
      const NodeId b = rng() % 100000 + 1;
      graph->create_relationship(a, b, "T", {});
    }
    return graph;
  }();
  return *g;
}

// One call as a caller makes it: a fresh parameter map in, the outcome out.
void BM_CallWithId(benchmark::State& state, const char* text) {
  PropertyGraph& g = social_graph();
  int64_t id = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    ValueMap params;
    params.insert_or_assign("id", Value::integer(id));
    id = (id + 7919) % 100000;
    QueryOutcome out = execute_with_params(g, text, std::move(params));
    benchmark::DoNotOptimize(out);
  }
  count_allocations(state, before);
}
BENCHMARK_CAPTURE(BM_CallWithId, one_hop_count, "MATCH (n:P {id: $id})-[:T]->(m) RETURN count(m) AS v")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CallWithId, point, "MATCH (n:P {id: $id}) RETURN n.name AS v")
    ->Unit(benchmark::kMicrosecond);

void BM_RowsOfPeople(benchmark::State& state) {
  PropertyGraph& g = social_graph();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    QueryOutcome out =
        execute_with_params(g, "MATCH (n:P) RETURN n.id AS id, n.name AS name, n.id + 1 AS next", {});
    benchmark::DoNotOptimize(out);
  }
  count_allocations(state, before);
}
BENCHMARK(BM_RowsOfPeople)->Unit(benchmark::kMillisecond);

void BM_UnwindCreate(benchmark::State& state) {
  const bool journal = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    PropertyGraph g;
    state.ResumeTiming();
    QueryOutcome out = execute_with_params(g, "UNWIND range(1, 100000) AS i CREATE (:N {i: i})", {},
                                           {}, QueryOptions{journal});
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(journal ? "journal on" : "journal off");
}
BENCHMARK(BM_UnwindCreate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
