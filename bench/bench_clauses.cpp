// The updating clauses end to end, through execute_with_params on a PropertyGraph: bulk CREATE,
// MERGE by an indexed (or uniquely constrained) key, SET over every node of a label, a CREATE
// linking every node a MATCH finds, and a one-node CREATE returning its id, call after call. Each
// MERGE figure is taken at 10,000 and 100,000 rows: a linear clause takes ten times as long.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

void Run(benchmark::State& state, GraphBackend& store, const std::string& query,
         ValueMap parameters = {}) {
  QueryOutcome outcome = execute_with_params(store, query, std::move(parameters));
  if (const QueryError* e = outcome.error()) state.SkipWithError(e->message().c_str());
}

void BM_CreateNodes(benchmark::State& state) {
  const std::string query =
      "UNWIND range(1, " + std::to_string(state.range(0)) + ") AS i CREATE (:N {i: i})";
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<PropertyGraph>();
    state.ResumeTiming();
    Run(state, *store, query);
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateNodes)->Arg(100000)->Unit(benchmark::kMillisecond);

// Half the rows find their node (made beforehand), half create it; argument 1 selects a unique
// constraint instead of an index.
void BM_MergeByKey(benchmark::State& state) {
  const int64_t n = state.range(0);
  const bool unique = state.range(1) != 0;
  ValueList rows;
  rows.reserve(n);
  for (int64_t i = 0; i < n; ++i) {
    ValueMap row;
    row.append_unique("id", Value::integer(i));
    row.append_unique("v", Value::integer(i * 7));
    rows.push_back(Value::map(std::move(row)));
  }
  const Value row_list = Value::list(std::move(rows));
  const std::string query = "UNWIND $rows AS r MERGE (n:P {id: r.id}) SET n.v = r.v";
  auto prepare = [&](ValueMap& parameters) {
    auto store = std::make_unique<PropertyGraph>();
    if (unique) {
      store->create_unique_constraint("P", "id");
    } else {
      store->create_index("P", "id");
    }
    for (int64_t i = 0; i < n; i += 2) {
      store->create_node({"P"}, PropertyMap{{"id", PropertyValue::integer(i)}});
    }
    parameters.append_unique("rows", row_list);
    return store;
  };
  {
    // One untimed run first: a large run that happens to come first would otherwise pay for
    // the process heap's first growth (page faults), which is no cost of the clause.
    ValueMap parameters;
    auto store = prepare(parameters);
    Run(state, *store, query, std::move(parameters));
  }
  for (auto _ : state) {
    state.PauseTiming();
    ValueMap parameters;
    auto store = prepare(parameters);
    state.ResumeTiming();
    Run(state, *store, query, std::move(parameters));
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(unique ? "unique constraint" : "index");
}
BENCHMARK(BM_MergeByKey)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_SetEveryNode(benchmark::State& state) {
  auto store = std::make_unique<PropertyGraph>();
  for (int64_t i = 0; i < state.range(0); ++i) {
    store->create_node({"N"}, PropertyMap{{"i", PropertyValue::integer(i)}});
  }
  for (auto _ : state) Run(state, *store, "MATCH (n:N) SET n.i = n.i + 1");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetEveryNode)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each node found linked to a node made for it: what the MATCH binds is read by the CREATE alone.
void BM_MatchCreateLinks(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<PropertyGraph>();
    for (int64_t i = 0; i < state.range(0); ++i) {
      store->create_node({"P"}, PropertyMap{{"i", PropertyValue::integer(i)}});
    }
    state.ResumeTiming();
    Run(state, *store, "MATCH (a:P) CREATE (a)-[:R]->(:Q)");
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MatchCreateLinks)->Arg(100000)->Unit(benchmark::kMillisecond);

// One small writing statement per call, as a caller adding nodes one at a time makes it.
void BM_CreateReturningId(benchmark::State& state) {
  PropertyGraph store;
  for (auto _ : state) Run(state, store, "CREATE (n:L) RETURN id(n)");
}
BENCHMARK(BM_CreateReturningId)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zub
