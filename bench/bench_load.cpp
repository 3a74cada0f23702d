// Loading through queries, as a Python caller does it: batches of 10,000 parameter rows, nodes by
// `UNWIND $rows ... CREATE ... RETURN`, then relationships by matching both ends on an indexed id
// and creating the relationship between them. Parameters are built beforehand (the Python module's
// conversion is not timed here); each batch's parameter map is handed over as the module does.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

constexpr int64_t kBatch = 10000;

const char* const kNodeQuery =
    "UNWIND $rows AS row CREATE (n:Person {id: row.id, name: row.name}) "
    "RETURN row.id AS p, id(n) AS n";
const char* const kRelationshipQuery =
    "UNWIND $rows AS row MATCH (a:Person {id: row.s}), (b:Person {id: row.t}) "
    "CREATE (a)-[:KNOWS]->(b)";

void Run(benchmark::State& state, GraphBackend& store, const char* query, ValueMap parameters) {
  QueryOutcome outcome = execute_with_params(store, query, std::move(parameters));
  if (const QueryError* e = outcome.error()) state.SkipWithError(e->message().c_str());
}

ValueMap PersonBatch(int64_t from, int64_t to) {
  ValueList rows;
  rows.reserve(size_t(to - from));
  for (int64_t i = from; i < to; ++i) {
    ValueMap row;
    row.append_unique("id", Value::integer(i));
    row.append_unique("name", Value::string("person" + std::to_string(i)));
    rows.push_back(Value::map(std::move(row)));
  }
  ValueMap parameters;
  parameters.append_unique("rows", Value::list(std::move(rows)));
  return parameters;
}

// Pairs of ids with a skewed choice of ends (a few people know very many), no self-loops.
ValueMap KnowsBatch(std::mt19937_64& rng, int64_t people, int64_t count) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto pick = [&] {
    const double u = unit(rng);
    return int64_t(double(people) * u * u * u) % people;
  };
  ValueList rows;
  rows.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t s = pick();
    int64_t t = pick();
    if (t == s) t = (t + 1) % people;
    ValueMap row;
    row.append_unique("s", Value::integer(s));
    row.append_unique("t", Value::integer(t));
    rows.push_back(Value::map(std::move(row)));
  }
  ValueMap parameters;
  parameters.append_unique("rows", Value::list(std::move(rows)));
  return parameters;
}

std::unique_ptr<PropertyGraph> IndexedStore() {
  auto store = std::make_unique<PropertyGraph>();
  store->create_index("Person", "id");
  return store;
}

// Argument: the number of people, loaded in batches into a fresh store per iteration.
void BM_LoadNodes(benchmark::State& state) {
  const int64_t people = state.range(0);
  std::vector<ValueMap> batches;
  for (auto _ : state) {
    state.PauseTiming();
    batches.clear();
    for (int64_t i = 0; i < people; i += kBatch) {
      batches.push_back(PersonBatch(i, std::min(people, i + kBatch)));
    }
    auto store = IndexedStore();
    state.ResumeTiming();
    for (ValueMap& parameters : batches) Run(state, *store, kNodeQuery, std::move(parameters));
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * people);
}
BENCHMARK(BM_LoadNodes)->Arg(100000)->Unit(benchmark::kMillisecond);

// Arguments: people, relationships. The people are loaded untimed; the relationships are timed.
void BM_LoadRelationships(benchmark::State& state) {
  const int64_t people = state.range(0);
  const int64_t knows = state.range(1);
  std::vector<ValueMap> batches;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = IndexedStore();
    for (int64_t i = 0; i < people; i += kBatch) {
      Run(state, *store, kNodeQuery, PersonBatch(i, std::min(people, i + kBatch)));
    }
    std::mt19937_64 rng(7);
    batches.clear();
    for (int64_t i = 0; i < knows; i += kBatch) {
      batches.push_back(KnowsBatch(rng, people, std::min(kBatch, knows - i)));
    }
    state.ResumeTiming();
    for (ValueMap& parameters : batches) {
      Run(state, *store, kRelationshipQuery, std::move(parameters));
    }
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * knows);
}
BENCHMARK(BM_LoadRelationships)->Args({100000, 200000})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zub
