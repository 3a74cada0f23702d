// Clause handlers: each takes the rows reaching the clause and returns the rows it yields,
// changing the store only through `context.graph` (the undo journal) and describing its changes
// in `effects`.
#pragma once

#include <vector>

#include "ast/clause.h"
#include "executor/runner/mutation_effects.h"
#include "executor/runner/query_context.h"

namespace zub {

std::vector<Row> execute_match(const ast::MatchClause& clause, bool optional, std::vector<Row> rows,
                               QueryContext& context);
std::vector<Row> execute_create(const ast::CreateClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects);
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
// CALL ... YIELD inside a query (per input row); the runner handles a standalone CALL.
std::vector<Row> execute_call_clause(const ast::CallClause& clause, std::vector<Row> rows,
                                     QueryContext& context);

}  // namespace zub
