// Clause handlers: each takes the rows reaching the clause and returns the rows it yields,
// changing the store only through `context.graph` (the undo journal) and describing its changes
// in `effects`.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ast/clause.h"
#include "executor/clauses/clause_support.h"
#include "executor/clauses/gathered_values.h"
#include "executor/context/query_context.h"
#include "executor/pattern_matcher/matcher.h"
#include "graph/changes/mutation_effects.h"
#include "result/error.h"
#include "result/record.h"

namespace zub {

std::vector<Row> execute_create(const ast::CreateClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects);
// CREATE taking its rows one at a time, with what every row reuses worked out once. Made where
// the clause starts to run: it refuses a pattern that cannot be created whether or not rows come.
class Creation {
 public:
  explicit Creation(const ast::CreateClause& clause);

  // Creates what the pattern needs in `row` and binds the new variables there.
  void create(Row& row, QueryContext& context, MutationEffects& effects);

 private:
  const ast::CreateClause& clause_;
  std::vector<clauses::PartMemo> memos_;
};

// A MATCH directly followed by the CREATE that ends a query whose rows nobody reads (no RETURN)
// may run as one: the CREATE takes each input row's matches as soon as the MATCH has found them,
// with the same changes, counters and errors, and no row gathered in between. Possible when the
// MATCH finds lone nodes by plain property values (no WHERE) and the CREATE links bound nodes
// only; then the slots the CREATE reads, else nothing.
std::optional<std::vector<ast::Slot>> match_create_reads(const ast::MatchClause& match,
                                                         const ast::CreateClause& create);
// The fused MATCH ... CREATE (match_create_reads), taking its input rows one at a time: each is
// matched in place, and once its search is over (the matcher may hold records that a change to
// the store would move) the CREATE runs on each of its matches. After a failed creation the rows
// are only matched: an error of the MATCH in a later row comes first, as when the MATCH runs to
// its end before the CREATE starts; the caller raises the failure once every row was added.
// The search laid out is taken from `search` and kept there for the next run.
class MatchCreate {
 public:
  MatchCreate(const ast::MatchClause& match, const ast::CreateClause& create,
              const std::vector<ast::Slot>& reads, QueryContext& context, KeptSearch* search);

  // The slots of the MATCH's variables in `input` are left as the search left them.
  void add(Row& input, MutationEffects& effects);
  // The first failed creation, if any.
  std::optional<Error>& failed() { return failed_; }

 private:
  Creation creation_;
  const std::vector<ast::Slot>& reads_;
  QueryContext& context_;
  PatternMatcher matcher_;
  clauses::GatheredValues found_;
  size_t matches_ = 0;
  Row row_;  // a match's row: the slots the CREATE reads, the others null
  std::optional<Error> failed_;
};

std::vector<Row> execute_merge(const ast::MergeClause& clause, std::vector<Row> rows,
                               QueryContext& context, MutationEffects& effects);
std::vector<Row> execute_set(const ast::SetClause& clause, std::vector<Row> rows,
                             QueryContext& context, MutationEffects& effects);
std::vector<Row> execute_remove(const ast::RemoveClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects);
std::vector<Row> execute_delete(const ast::DeleteClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects);
std::vector<Row> execute_foreach(const ast::ForeachClause& clause, std::vector<Row> rows,
                                 QueryContext& context, MutationEffects& effects);
// The handler of each updating clause by its syntax type, for a visit over a variant of clauses:
//   std::visit([&](const auto& c) { return update_handler(c)(c, std::move(rows), ...); }, node)
inline auto update_handler(const ast::CreateClause&) {
  return &execute_create;
}
inline auto update_handler(const ast::MergeClause&) {
  return &execute_merge;
}
inline auto update_handler(const ast::SetClause&) {
  return &execute_set;
}
inline auto update_handler(const ast::RemoveClause&) {
  return &execute_remove;
}
inline auto update_handler(const ast::DeleteClause&) {
  return &execute_delete;
}
inline auto update_handler(const ast::ForeachClause&) {
  return &execute_foreach;
}

// CALL ... YIELD inside a query (per input row); the runner handles a standalone CALL.
// An input row for which the call yields nothing is dropped; no input rows, no call.
std::vector<Row> execute_call_clause(const ast::CallClause& clause, std::vector<Row> rows,
                                     QueryContext& context);

// ---- the pieces of a CALL, shared with the runner's standalone CALL ----

// The call's arguments evaluated against `row`. With none written and
// `implicit_from_parameters` set, each declared input is taken from the query parameter of its
// name ("Missing parameter for implicit argument resolution" when one is absent).
std::vector<Value> evaluate_call_arguments(const ast::ProcedureCall& call, Row& row,
                                           QueryContext& context, bool implicit_from_parameters);

// Runs the procedure (the query's registry, then the test procedures); "Procedure not found: {}"
// with the qualified name when neither has it.
std::vector<Record> run_procedure(const ast::ProcedureCall& call, std::vector<Value> arguments,
                                  QueryContext& context);

// Applies a YIELD to the procedure's records: for each record in order, writes the yielded
// values into their slots of `row` and, when the YIELD's WHERE is absent or exactly true, hands
// `row` to `on_row` (which may copy it; the slots are overwritten by the next record). A yielded
// name the record lacks is "Variable not found: {}".
void project_yield(const ast::YieldClause& yield, const std::vector<Record>& records, Row& row,
                   QueryContext& context, const std::function<void(Row&)>& on_row);

}  // namespace zub
