// WITH and RETURN over a million rows: the projection alone over rows made beforehand, and whole
// queries through the query entry (grouping with aggregates, ORDER BY with and without LIMIT,
// DISTINCT). Each query ends in a small result, so that the figures are not the result's
// conversion.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ast/builder/builder.h"
#include "executor/binder/binder.h"
#include "executor/projection/projection.h"
#include "grammar/parser.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "procedures/procedure_registry.h"

namespace {

void run_query(benchmark::State& state, const std::string& query) {
  zub::PropertyGraph graph;
  for (auto _ : state) {
    zub::QueryOutcome out = zub::execute_with_params(graph, query, {});
    if (!out.ok()) {
      state.SkipWithError(out.error()->message().c_str());
      return;
    }
    benchmark::DoNotOptimize(out.result().rows.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}

void BM_GroupCountSum(benchmark::State& state) {
  run_query(state, "UNWIND range(1, 1000000) AS x RETURN x % 100 AS k, count(*), sum(x)");
}
BENCHMARK(BM_GroupCountSum)->Unit(benchmark::kMillisecond);

// A column of integers and floats in scrambled order.
const std::string kScrambled =
    "UNWIND range(1, 1000000) AS x "
    "WITH CASE WHEN x % 2 = 0 THEN (x * 7919) % 1000003 ELSE toFloat((x * 104729) % 1000003) END "
    "AS v ";

// The column alone, for scale: what the clauses before the ORDER BY cost.
void BM_ScrambledColumn(benchmark::State& state) {
  run_query(state, kScrambled + "RETURN count(*)");
}
BENCHMARK(BM_ScrambledColumn)->Unit(benchmark::kMillisecond);

void BM_OrderBy(benchmark::State& state) {
  run_query(state, kScrambled + "WITH v ORDER BY v RETURN count(*)");
}
BENCHMARK(BM_OrderBy)->Unit(benchmark::kMillisecond);

void BM_OrderByLimit10(benchmark::State& state) {
  run_query(state, kScrambled + "WITH v ORDER BY v LIMIT 10 RETURN count(*)");
}
BENCHMARK(BM_OrderByLimit10)->Unit(benchmark::kMillisecond);

void BM_Distinct(benchmark::State& state) {
  run_query(state, "UNWIND range(1, 1000000) AS x WITH DISTINCT x % 1000 AS k RETURN count(*)");
}
BENCHMARK(BM_Distinct)->Unit(benchmark::kMillisecond);

// The RETURN of `UNWIND ... AS x RETURN ...` applied to a million prepared rows holding x, 1..n:
// the projection's own cost, without the clauses that make the rows.
void projection_alone(benchmark::State& state, const std::string& items) {
  std::vector<zub::ast::Statement> statements =
      zub::ast::build_script(zub::grammar::parse("UNWIND [] AS x RETURN " + items));
  zub::bind_statement(statements.front(), zub::FunctionRegistry::builtin());
  const auto& part = std::get<zub::ast::Query>(statements.front().node).parts.front();
  const auto slot = std::get<zub::ast::UnwindClause>(part.clauses[0].node).slot;
  const auto& projection = std::get<zub::ast::ReturnClause>(part.clauses[1].node).projection;
  std::vector<zub::Row> input;
  for (int64_t x = 1; x <= 1000000; ++x) {
    zub::Row row(part.frame_width);
    row[slot] = zub::Value::integer((x * 7919) % 1000003);
    input.push_back(std::move(row));
  }
  zub::PropertyGraph graph;
  zub::QueryContext context(graph, zub::FunctionRegistry::builtin(),
                            zub::ProcedureRegistry::builtin());
  context.row_width = part.frame_width;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<zub::Row> rows = input;
    state.ResumeTiming();
    rows = zub::execute_projection(projection, std::move(rows), context);
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    rows.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}

void BM_ProjectGroupCountSum(benchmark::State& state) {
  projection_alone(state, "x % 100 AS k, count(*), sum(x)");
}
BENCHMARK(BM_ProjectGroupCountSum)->Unit(benchmark::kMillisecond);

void BM_ProjectOrderBy(benchmark::State& state) {
  projection_alone(state, "x ORDER BY x");
}
BENCHMARK(BM_ProjectOrderBy)->Unit(benchmark::kMillisecond);

void BM_ProjectOrderByLimit10(benchmark::State& state) {
  projection_alone(state, "x ORDER BY x LIMIT 10");
}
BENCHMARK(BM_ProjectOrderByLimit10)->Unit(benchmark::kMillisecond);

}  // namespace
