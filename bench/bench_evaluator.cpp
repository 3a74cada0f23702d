// Expression evaluation per row: a filter over node properties, a variable read and integer
// arithmetic, over 1,000,000 rows. Allocations are counted (this binary replaces operator new)
// and reported per row.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ast/builder/builder.h"
#include "executor/evaluator/evaluator.h"
#include "graph/storage/property_graph.h"
#include "grammar/parser.h"
#include "procedures/procedure_registry.h"

namespace {
// Times expression evaluation per row over a million one-node rows, counting heap allocations
// through the replaced global operator new below. bound_expression parses `RETURN <text>`, takes
// its single projected expression and binds its variables to slot 0. run evaluates that expression
// against every row through a QueryContext over the same graph, counting truthy results so the
// work is kept. The rows are built once by rows() and shared by every benchmark here.
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Every allocation in the process bumps the counter, the benchmark library's included; relaxed
// order suffices because only differences of the total are read. A zero size becomes 1 so a
// zero-byte request still gets a real block instead of a possible null from malloc, which would
// throw.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both deletes release with free, matching the malloc in operator new; the sized form ignores its
// size.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using namespace zub;

constexpr size_t kRows = 1000000;

// The expression of `RETURN <text>` with its variable n in slot 0.
ast::Expression bound_expression(const std::string& text) {
  std::vector<ast::Statement> statements = ast::build_script(grammar::parse("RETURN " + text));
  ast::Expression e = std::move(std::get<ast::ReturnClause>(
                                    std::get<ast::Query>(statements.at(0).node)
                                        .parts.at(0)
                                        .clauses.at(0)
                                        .node)
                                    .projection.items.items.at(0)
                                    .expression);
  // Depth-first walk with an explicit stack; only the children of BinaryOp, StringPredicate and
  // PropertyAccess are followed, so a variable under any other kind of node is not reached.
  std::vector<ast::Expression*> work{&e};
  while (!work.empty()) {
    ast::Expression* cur = work.back();
    work.pop_back();
    std::visit(
        [&](auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, ast::Variable>) {
            // Slot 0 is where Rows stores each node, and every benchmark text names only n.
            n.slot = 0;
          } else if constexpr (std::is_same_v<T, ast::BinaryOp> ||
                               std::is_same_v<T, ast::StringPredicate>) {
            work.push_back(n.left.get());
            work.push_back(n.right.get());
          } else if constexpr (std::is_same_v<T, ast::PropertyAccess>) {
            work.push_back(n.target.get());
          }
        },
        cur->node);
  }
  return e;
}

struct Rows {
  PropertyGraph graph;
  std::vector<Row> rows;

  Rows() {
    // Names repeat every five rows and ages every sixty: row 31 gets "Bob", age 31.
    const char* names[] = {"Alice", "Bob", "Anna", "Carl", "Arthur"};
    rows.reserve(kRows);
    for (size_t i = 0; i < kRows; ++i) {
      const NodeId id = graph.create_node(
          {"Person"}, PropertyMap{{"name", PropertyValue::string(names[i % 5])},
                                  {"age", PropertyValue::integer(int64_t(i % 60))}});
      rows.push_back(Row{Value::node(to_node_value(*graph.get_node(id)))});
    }
  }
};

Rows& rows() {
  // Built on first use, before any timed loop, so the million creations are never timed.
  static Rows r;
  return r;
}

void run(benchmark::State& state, const std::string& text) {
  Rows& data = rows();
  ast::Expression e = bound_expression(text);
  QueryContext context(data.graph, FunctionRegistry::builtin(), ProcedureRegistry::builtin());
  uint64_t allocations = 0;
  for (auto _ : state) {
    size_t truthy = 0;
    // Read around the evaluation loop only, so setup allocations in run do not count.
    const uint64_t before = g_allocations.load(std::memory_order_relaxed);
    for (Row& row : data.rows) {
      Value scratch;
      if (is_truthy(evaluate_ref(e, row, context, scratch))) ++truthy;
    }
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(truthy);
  }
  const double rows_done = double(state.iterations()) * double(kRows);
  // An inverted rate turns rows per second into time per row.
  state.counters["ns_per_row"] =
      benchmark::Counter(rows_done, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // For example, 2,000,000 allocations over two passes of 1,000,000 rows gives 1.0.
  state.counters["allocs_per_row"] = double(allocations) / rows_done;
}

// For scale: the same walk over the rows reading slot 0 directly, without the evaluator.
void BM_SlotReadBaseline(benchmark::State& state) {
  Rows& data = rows();
  for (auto _ : state) {
    size_t truthy = 0;
    for (Row& row : data.rows) {
      if (is_truthy(row[0])) ++truthy;
    }
    benchmark::DoNotOptimize(truthy);
  }
  state.counters["ns_per_row"] = benchmark::Counter(double(state.iterations()) * double(kRows),
                                                    benchmark::Counter::kIsRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_SlotReadBaseline)->Unit(benchmark::kMillisecond);

void BM_FilterAgeAndNamePrefix(benchmark::State& state) {
  // Ages 31 to 59 pass the first test; three of the five names start with A.
  run(state, "n.age > 30 AND n.name STARTS WITH 'A'");
}
BENCHMARK(BM_FilterAgeAndNamePrefix)->Unit(benchmark::kMillisecond);

void BM_VariableRead(benchmark::State& state) {
  run(state, "n");
}
BENCHMARK(BM_VariableRead)->Unit(benchmark::kMillisecond);

void BM_IntegerArithmetic(benchmark::State& state) {
  run(state, "n.age * 2 + 1 > 60");
}
BENCHMARK(BM_IntegerArithmetic)->Unit(benchmark::kMillisecond);

}  // namespace
