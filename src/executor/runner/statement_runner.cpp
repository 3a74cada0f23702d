/*
 * Runs one bound statement. Index and constraint statements go straight to the graph backend and
 * return no rows. A query runs each UNION part through execute_single_query, requires equal column
 * names, concatenates rows with their column orders renumbered, and removes duplicate rows unless
 * UNION ALL. ExistsRunner answers EXISTS by running each subquery part read-only, and passes
 * pattern predicates to the matcher.
 */
#include "executor/runner/statement_runner.h"

#include <memory>
#include <utility>

#include "executor/pattern_matcher/matcher.h"
#include "executor/projection/projection.h"
#include "graph/storage/graph_backend.h"
#include "result/error.h"

namespace zub {
namespace {

SingleQueryOutput run_query(const ast::Query& query, const plan::StatementPlan& plan,
                            QueryContext& context, MutationEffects& effects) {
  // The clock is reset once before any part runs, not between the parts of a UNION.
  context.function_context.clock.reset();
  if (query.parts.size() == 1) return execute_single_query(plan.part(0), context, effects);
  SingleQueryOutput result;
  for (size_t i = 0; i < query.parts.size(); ++i) {
    // Each part records into its own effects, which are merged into `effects` once its rows are
    // taken.
    MutationEffects part_effects;
    SingleQueryOutput part = execute_single_query(plan.part(i), context, part_effects);
    if (i == 0) {
      result.columns = part.column_names();
    } else if (part.column_names() != result.columns) {
      throw Error::InvalidArgument(
          "All sub queries in an UNION must have the same return column names");
    }
    // Example: with 3 earlier rows and 2 earlier orders, a part with row_orders {0,1,0} and one
    // order pads result.row_orders to three zeros, appends 0, 3, 0 (base 2 plus 1), and moves its
    // order to orders[2], which value 3 names through orders[k - 1].
    if (!part.row_orders.empty() || !result.row_orders.empty()) {
      // Rows in other column orders keep them, numbered anew among all parts' orders.
      result.row_orders.resize(result.rows.size(), 0);
      const auto base = uint32_t(result.orders.size());
      for (uint32_t k : part.row_orders) result.row_orders.push_back(k == 0 ? 0 : base + k);
      // Pads with 0 when this part has no row_orders of its own, keeping one entry per row.
      result.row_orders.resize(result.rows.size() + part.rows.size(), 0);
      for (auto& order : part.orders) result.orders.push_back(std::move(order));
    }
    for (auto& row : part.rows) result.rows.push_back(std::move(row));
    effects.merge(std::move(part_effects));
  }
  // Rows are the same when every value is the same key (1 and 1.0 differ, NaN equals NaN); the
  // columns' order does not count.
  if (!query.union_all) distinct_whole_rows(result.rows, &result.row_orders);
  return result;
}

}  // namespace

SingleQueryOutput execute_statement(const ast::Statement& statement,
                                    const plan::StatementPlan& plan, QueryContext& context,
                                    MutationEffects& effects) {
  GraphBackend& graph = context.graph;
  switch (statement.kind()) {
    case ast::Statement::Kind::CreateIndex: {
      const auto& c = std::get<ast::CreateIndex>(statement.node);
      graph.create_index(c.label, c.property);
      return {};
    }
    case ast::Statement::Kind::DropIndex: {
      const auto& c = std::get<ast::DropIndex>(statement.node);
      graph.drop_index(c.label, c.property);
      return {};
    }
    case ast::Statement::Kind::CreateConstraint: {
      const auto& c = std::get<ast::CreateConstraint>(statement.node);
      // The backend is called only when `flag` is false; otherwise the statement still returns no
      // rows.
      if (!c.flag) graph.create_unique_constraint(c.label, c.property);
      return {};
    }
    case ast::Statement::Kind::DropConstraint: {
      const auto& c = std::get<ast::DropConstraint>(statement.node);
      if (!c.flag) graph.drop_unique_constraint(c.label, c.property);
      return {};
    }
    case ast::Statement::Kind::Query: {
      // The reference mode hands on full copies, the plainest road.
      const bool by_id = !plan.writes() && !context.reference_plan;
      context.stored_entities = by_id ? &context.store_reader : nullptr;
      SingleQueryOutput out =
          run_query(std::get<ast::Query>(statement.node), plan, context, effects);
      // The rows leave the statement, and the store may change before anyone reads them.
      if (context.stored_entities != nullptr || (plan.binds_by_id() && !context.reference_plan))
        for (const std::vector<Value>& row : out.rows)
          for (const Value& v : row) v.read_stored();
      return out;
    }
  }
  return {};
}

bool ExistsRunner::exists(const ast::Query& query, Row& row, QueryContext& context) {
  // The caller's read_only flag is restored on normal exit and on any exception, so an EXISTS
  // nested in a writing query leaves the flag as it found it.
  bool saved = context.read_only;
  context.read_only = true;
  bool any = false;
  try {
    for (const ast::SingleQuery& part : query.parts) {
      // The first row answers; the reference mode runs every part to its end.
      if (any && !context.reference_plan) break;
      std::unique_ptr<plan::QueryPlan> own;
      const plan::QueryPlan* body = nullptr;
      // Without a statement plan, each part is planned anew on every call, and `own` keeps that
      // plan only for this loop pass.
      if (plan != nullptr) {
        body = &plan->subquery(part);
      } else {
        own = std::make_unique<plan::QueryPlan>(plan::plan_query(part, true));
        body = own.get();
      }
      // The call comes before `|| any` so that, in reference mode, later parts still run once a
      // row was found.
      any = single_query_yields(*body, row, context) || any;
    }
  } catch (...) {
    context.read_only = saved;
    throw;
  }
  context.read_only = saved;
  return any;
}

bool ExistsRunner::match(const ast::Pattern& pattern, const Row& row, QueryContext& context,
                         const MatchCallback& on_match, bool lasting) {
  // A lasting pattern reuses the search kept under its address; operator[] makes an empty entry
  // the first time. Other patterns get no kept search.
  return match_pattern(pattern, row, context, on_match, false,
                       lasting ? &searches_[&pattern] : nullptr);
}

}  // namespace zub
