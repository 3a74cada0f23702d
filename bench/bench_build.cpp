// Parsing and building the syntax tree of a typical query: both costs, side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "ast/builder/builder.h"
#include "grammar/parser.h"

namespace {

// About 200 bytes: a pattern with properties and a range, a WHERE, WITH aggregation, ORDER BY,
// LIMIT and a projection with a function call.
const std::string kQuery =
    "MATCH (p:Person {name: $name})-[r:KNOWS*1..3]->(f:Person) "
    "WHERE f.age > 30 AND f.city IN ['Oslo', 'Bergen'] "
    "WITH f, count(r) AS c ORDER BY c DESC LIMIT 10 "
    "RETURN f.name AS name, c, toUpper(f.city) AS city";

void BM_ParseThenBuild(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Clock::duration parse_time{};
  Clock::duration build_time{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    zub::grammar::RuleTokens tokens = zub::grammar::parse(kQuery);
    Clock::time_point t1 = Clock::now();
    std::vector<zub::ast::Statement> statements = zub::ast::build_script(tokens);
    Clock::time_point t2 = Clock::now();
    benchmark::DoNotOptimize(statements);
    parse_time += t1 - t0;
    build_time += t2 - t1;
  }
  auto per_iteration_us = [&](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["parse_us"] = per_iteration_us(parse_time);
  state.counters["build_us"] = per_iteration_us(build_time);
  state.counters["query_bytes"] = static_cast<double>(kQuery.size());
}
BENCHMARK(BM_ParseThenBuild);

}  // namespace
