// Parser throughput: a typical MATCH ... WHERE ... RETURN query of about 200 bytes, and a
// generated query of about 10 KB.
#include <benchmark/benchmark.h>

#include <string>

#include "grammar/parser.h"

namespace {

// About 200 bytes that mix a variable-length relationship, a pattern predicate under NOT, DISTINCT
// inside an aggregate, and ORDER BY with LIMIT.
const std::string kTypical =
    "MATCH (p:Person {country: 'NL'})-[r:KNOWS*1..2]->(f:Person)\n"
    "WHERE p.age > 30 AND f.name STARTS WITH 'A' AND NOT (f)-[:BLOCKED]->(p)\n"
    "RETURN p.name AS name, count(DISTINCT f) AS friends\n"
    "ORDER BY friends DESC LIMIT 10";

// About 10 KB: a long CREATE pattern, a WITH over computed values and a RETURN of list
// comprehensions and CASE expressions.
std::string generated_query() {
  // Built in three loops: 80 node patterns with four properties each, 50 OR'd comparisons, and 40
  // pairs of return items. For example, i = 3 adds "(n3:Node {id: 3, name: 'node 3', w: 3.5})".
  std::string q = "CREATE ";
  for (int i = 0; i < 80; ++i) {
    if (i > 0) q += ", ";
    // Appending ".5" to the integer makes w a float literal, so the parser also sees floats.
    q += "(n" + std::to_string(i) + ":Node {id: " + std::to_string(i) + ", name: 'node " +
         std::to_string(i) + "', w: " + std::to_string(i) + ".5})";
  }
  q += "\nWITH n0, n1\nMATCH (a:Node)-[:LINK]->(b:Node)\nWHERE ";
  for (int i = 0; i < 50; ++i) {
    if (i > 0) q += " OR ";
    q += "(a.id = " + std::to_string(i) + " AND b.w >= " + std::to_string(i) + " * 2 + 1)";
  }
  q += "\nRETURN ";
  for (int i = 0; i < 40; ++i) {
    if (i > 0) q += ",\n  ";
    q += "[x IN range(0, " + std::to_string(i) + ") WHERE x % 2 = 0 | x * a.w] AS l" +
         std::to_string(i) + ", CASE WHEN b.id > " + std::to_string(i) +
         " THEN 'big' ELSE 'small' END AS c" + std::to_string(i);
  }
  return q;
}

// DoNotOptimize keeps each parse result alive, so the call cannot be dropped as unused.
void parse_bench(benchmark::State& state, const std::string& query) {
  for (auto _ : state) {
    auto tokens = zub::grammar::parse(query);
    benchmark::DoNotOptimize(tokens);
  }
  // Reported throughput is iterations times the query size, so the two queries compare per byte.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * query.size()));
  state.counters["bytes"] = static_cast<double>(query.size());
}

void BM_ParseTypical(benchmark::State& state) {
  parse_bench(state, kTypical);
}
void BM_ParseGenerated10K(benchmark::State& state) {
  // Being static, the query is built on the first call only and never inside the timed loop.
  static const std::string q = generated_query();
  parse_bench(state, q);
}

}  // namespace

BENCHMARK(BM_ParseTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseGenerated10K)->Unit(benchmark::kMicrosecond);
namespace {
void BM_ParseTypicalNoMemo(benchmark::State& state) {
  for (auto _ : state) {
    // The same parse started at the script rule with memoise turned off; the timing with it
    // disabled sits next to BM_ParseTypical for comparison.
    auto tokens = zub::grammar::parse(kTypical, zub::grammar::Rule::script, {.memoise = false});
    benchmark::DoNotOptimize(tokens);
  }
}
void BM_ParseGeneratedNoMemo(benchmark::State& state) {
  static const std::string q = generated_query();
  for (auto _ : state) {
    auto tokens = zub::grammar::parse(q, zub::grammar::Rule::script, {.memoise = false});
    benchmark::DoNotOptimize(tokens);
  }
}
}  // namespace
BENCHMARK(BM_ParseTypicalNoMemo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseGeneratedNoMemo)->Unit(benchmark::kMicrosecond);
