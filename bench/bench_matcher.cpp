// Pattern matching on a generated graph of 100,000 :P nodes and 1,000,000 relationships whose
// start nodes follow a power law (a few hubs, many small nodes): one and two hops from a start
// found by {id: $x}, with and without an index on :P(id), and a *1..3 search.
//
// Counters, per call: `rels` the relationships the search visits, `matches`, `allocs` the heap
// allocations; `allocs_per_rel` is the slope of a least-squares line through each call's
// (rels, allocs), the allocations one more visited relationship costs, apart from the fixed cost
// of a call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "allocation_count.h"
#include "ast/builder/builder.h"
#include "executor/binder/binder.h"
#include "executor/pattern_matcher/matcher.h"
#include "grammar/parser.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "procedures/procedure_registry.h"

namespace zub {
namespace {

constexpr int kNodes = 100000;
constexpr int kRelationships = 1000000;
constexpr int kStarts = 1000;

struct BenchGraph {
  PropertyGraph graph;
  std::vector<int64_t> starts;  // ids (the `id` property) of the sampled start nodes
};

// Start nodes follow a power law in their index (node 1 is the largest hub), end nodes are
// uniform; one relationship in five has type U, the rest T.
std::unique_ptr<BenchGraph> build_graph(bool indexed) {
  auto g = std::make_unique<BenchGraph>();
  for (int i = 0; i < kNodes; ++i) {
    PropertyMap m;
    m.append_unique("id", PropertyValue::integer(i));
    g->graph.create_node({"P"}, std::move(m));
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < kRelationships; ++i) {
    const auto a = static_cast<NodeId>(std::floor(kNodes * std::pow(unit(rng), 2.5))) + 1;
    const NodeId b = rng() % kNodes + 1;
    g->graph.create_relationship(a, b, rng() % 5 == 0 ? "U" : "T", {});
  }
  if (indexed) g->graph.create_index("P", "id");
  for (int i = 0; i < kStarts; ++i) g->starts.push_back(static_cast<int64_t>(rng() % kNodes));
  return g;
}

BenchGraph& graph(bool indexed) {
  static std::unique_ptr<BenchGraph> plain = build_graph(false);
  static std::unique_ptr<BenchGraph> with_index = build_graph(true);
  return indexed ? *with_index : *plain;
}

// A MATCH statement bound as the engine binds it.
struct BoundMatch {
  explicit BoundMatch(const std::string& text) {
    statement = std::move(ast::build_script(grammar::parse(text)).at(0));
    bind_statement(statement, FunctionRegistry::builtin());
    const auto& query = std::get<ast::Query>(statement.node);
    width = query.parts.at(0).frame_width;
    pattern = &std::get<ast::MatchClause>(query.parts.at(0).clauses.at(0).node).pattern;
  }
  ast::Statement statement;
  const ast::Pattern* pattern = nullptr;
  ast::Slot width = 0;
};

// What the calls of one benchmark visited, matched and allocated.
class Tally {
 public:
  void add(double rels, double matches, double allocations) {
    ++n_;
    rels_ += rels;
    matches_ += matches;
    allocs_ += allocations;
    rels_sq_ += rels * rels;
    rels_allocs_ += rels * allocations;
  }

  void report(benchmark::State& state) const {
    if (n_ == 0) return;
    state.counters["rels"] = rels_ / n_;
    state.counters["matches"] = matches_ / n_;
    state.counters["allocs"] = allocs_ / n_;
    const double spread = rels_sq_ - rels_ * rels_ / n_;
    state.counters["allocs_per_rel"] =
        spread > 0 ? (rels_allocs_ - rels_ * allocs_ / n_) / spread : 0.0;
  }

 private:
  double n_ = 0, rels_ = 0, matches_ = 0, allocs_ = 0, rels_sq_ = 0, rels_allocs_ = 0;
};

uint64_t out_degree(const GraphBackend& g, NodeId id, int hops) {
  uint64_t n = 0;
  g.for_each_outgoing(id, [&](const RelationshipView& r) {
    n += 1 + (hops > 1 ? out_degree(g, r.end, hops - 1) : 0);
    return true;
  });
  return n;
}

// The relationships a search of `hops` outgoing steps visits from each start.
std::vector<uint64_t> visited_from(const BenchGraph& g, int hops) {
  std::vector<uint64_t> out;
  for (int64_t id : g.starts) out.push_back(out_degree(g.graph, static_cast<NodeId>(id + 1), hops));
  return out;
}

// `per_clause`: one PatternMatcher serves every iteration, as the rows of one clause share it;
// otherwise each iteration makes its matcher, as each run of a query with one input row does.
void run_counts(benchmark::State& state, const char* text, int hops, bool per_clause = false) {
  BenchGraph& g = graph(state.range(0) != 0);
  BoundMatch match(text);
  QueryContext context(g.graph, FunctionRegistry::builtin(), ProcedureRegistry::builtin());
  // As a statement that changes nothing runs: matched nodes are handed on by id.
  context.stored_entities = &context.store_reader;
  Value x;
  context.parameters.push_back(&x);
  Row row(match.width);
  const std::vector<uint64_t> visited = visited_from(g, hops);
  uint64_t matches = 0;
  Tally tally;
  size_t next = 0;
  PatternMatcher matcher(*match.pattern, context);
  KeptSearch kept;  // as a query's plan keeps its search from run to run
  const auto count = [&](Row&) {
    ++matches;
    return true;
  };
  for (auto _ : state) {
    x = Value::integer(g.starts[next]);
    const uint64_t before = g_allocations.load(), matches_before = matches;
    if (per_clause) {
      matcher.match(row, count);
    } else {
      match_pattern(*match.pattern, row, context, count, false, &kept);
    }
    tally.add(visited[next], matches - matches_before, g_allocations.load() - before);
    next = (next + 1) % g.starts.size();
  }
  tally.report(state);
}

void BM_OneHopCount(benchmark::State& state) {
  run_counts(state, "MATCH (a:P {id: $x})-[:T]->(b) RETURN count(b)", 1);
}
BENCHMARK(BM_OneHopCount)->ArgName("indexed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_TwoHopCount(benchmark::State& state) {
  run_counts(state, "MATCH (a:P {id: $x})-[:T]->()-[:T]->(c) RETURN count(c)", 2);
}
BENCHMARK(BM_TwoHopCount)->ArgName("indexed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Anonymous elements bind nothing: the search cost alone.
void BM_OneHopAnonymous(benchmark::State& state) {
  run_counts(state, "MATCH (:P {id: $x})-[:T]->() RETURN count(*)", 1);
}
BENCHMARK(BM_OneHopAnonymous)->ArgName("indexed")->Arg(1)->Unit(benchmark::kMicrosecond);

// The same searches as the rows of one clause (UNWIND $ids AS x MATCH ...).
void BM_OneHopCountPerClause(benchmark::State& state) {
  run_counts(state, "MATCH (a:P {id: $x})-[:T]->(b) RETURN count(b)", 1, true);
}
BENCHMARK(BM_OneHopCountPerClause)->ArgName("indexed")->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OneHopAnonymousPerClause(benchmark::State& state) {
  run_counts(state, "MATCH (:P {id: $x})-[:T]->() RETURN count(*)", 1, true);
}
BENCHMARK(BM_OneHopAnonymousPerClause)->ArgName("indexed")->Arg(1)->Unit(benchmark::kMicrosecond);

// *1..3 from each of 1,000 start nodes (bound by the input row), one iteration per start.
void BM_VariableLength1to3(benchmark::State& state) {
  BenchGraph& g = graph(false);
  BoundMatch match("MATCH (a)-[*1..3]->(b) RETURN count(b)");
  QueryContext context(g.graph, FunctionRegistry::builtin(), ProcedureRegistry::builtin());
  // As a statement that changes nothing runs: matched nodes are handed on by id.
  context.stored_entities = &context.store_reader;
  Row row(match.width);
  const ast::Slot a = match.pattern->parts.at(0).element.chain().start.slot;
  std::vector<Value> starts;
  for (int64_t id : g.starts)
    starts.push_back(Value::node(to_node_value(*g.graph.get_node(static_cast<NodeId>(id + 1)))));
  const std::vector<uint64_t> visited = visited_from(g, 3);
  // The bound start must read as bound, as it would after an earlier MATCH.
  auto& chain = const_cast<ast::PatternChain&>(match.pattern->parts.at(0).element.chain());
  chain.start.bound = true;
  size_t next = 0;
  uint64_t matches = 0;
  Tally tally;
  for (auto _ : state) {
    row[a] = starts[next];
    const uint64_t before = g_allocations.load(), matches_before = matches;
    match_pattern(*match.pattern, row, context, [&](Row&) {
      ++matches;
      return true;
    });
    tally.add(visited[next], matches - matches_before, g_allocations.load() - before);
    next = (next + 1) % starts.size();
  }
  tally.report(state);
}
BENCHMARK(BM_VariableLength1to3)->Unit(benchmark::kMicrosecond);

// The whole query through the query entry: MATCH feeding count() (the rows between them included),
// from an indexed start. `allocs` counts every allocation of the call.
void run_query_counts(benchmark::State& state, const char* text, int hops) {
  BenchGraph& g = graph(true);
  const std::vector<uint64_t> visited = visited_from(g, hops);
  Tally tally;
  size_t next = 0;
  for (auto _ : state) {
    const uint64_t before = g_allocations.load();
    ValueMap params;
    params.insert_or_assign("x", Value::integer(g.starts[next]));
    QueryOutcome out = execute_with_params(g.graph, text, std::move(params));
    if (!out.ok()) {
      state.SkipWithError(out.error()->message().c_str());
      return;
    }
    const auto& rows = out.result().rows;
    const bool counted = rows.size() == 1 && out.result().columns.at(0) != "id";
    const int64_t matches = counted ? rows[0].values().at(0).as_int() : int64_t(rows.size());
    out = QueryOutcome();  // the result's release belongs to the call
    tally.add(visited[next], matches, g_allocations.load() - before);
    next = (next + 1) % g.starts.size();
  }
  tally.report(state);
}

void BM_OneHopCountQuery(benchmark::State& state) {
  run_query_counts(state, "MATCH (a:P {id: $x})-[:T]->(b) RETURN count(b)", 1);
}
BENCHMARK(BM_OneHopCountQuery)->Unit(benchmark::kMicrosecond);

void BM_TwoHopCountQuery(benchmark::State& state) {
  run_query_counts(state, "MATCH (a:P {id: $x})-[:T]->()-[:T]->(c) RETURN count(c)", 2);
}
BENCHMARK(BM_TwoHopCountQuery)->Unit(benchmark::kMicrosecond);

// The middle node counted: it is handed on by id as the end node is.
void BM_TwoHopCountMiddleQuery(benchmark::State& state) {
  run_query_counts(state, "MATCH (a:P {id: $x})-[:T]->(b)-[:T]->() RETURN count(b)", 2);
}
BENCHMARK(BM_TwoHopCountMiddleQuery)->Unit(benchmark::kMicrosecond);

void BM_VariableLength1to3Query(benchmark::State& state) {
  run_query_counts(state, "MATCH (a:P {id: $x})-[*1..3]->(b) RETURN count(b)", 3);
}
BENCHMARK(BM_VariableLength1to3Query)->Unit(benchmark::kMicrosecond);

// A pattern predicate matched once per row.
void BM_OneHopPredicateQuery(benchmark::State& state) {
  run_query_counts(state, "MATCH (a:P {id: $x})-[:T]->(b) WHERE (b)-[:T]->() RETURN count(*)", 1);
}
BENCHMARK(BM_OneHopPredicateQuery)->Unit(benchmark::kMicrosecond);

// Rows handed out, not counted: one row (and one node value) per match is the result itself.
void BM_OneHopRowsQuery(benchmark::State& state) {
  run_query_counts(state, "MATCH (a:P {id: $x})-[:T]->(b) RETURN b.id AS id", 1);
}
BENCHMARK(BM_OneHopRowsQuery)->Unit(benchmark::kMicrosecond);

// A grouping key read from each match: the group's first row is kept, the rest only fed.
void BM_TwoHopGroupedQuery(benchmark::State& state) {
  run_query_counts(state,
                   "MATCH (a:P {id: $x})-[:T]->(b)-[:T]->(c) WITH a.id AS k, count(c) AS n "
                   "RETURN n",
                   2);
}
BENCHMARK(BM_TwoHopGroupedQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zub
