// Runs one bound statement: schema commands, a single query, or the parts of a UNION.
#pragma once

#include <string>
#include <vector>

#include "ast/query.h"
#include "executor/context/query_context.h"
#include "executor/runner/clause_loop.h"

namespace zub {

// The statement's columns and rows (one value per column); its changes are recorded in
// `effects`.
SingleQueryOutput execute_statement(const ast::Statement& statement, QueryContext& context,
                                    MutationEffects& effects);

// Answers EXISTS { ... } by running the subquery through the clause loop, read-only, and pattern
// predicates and comprehensions through the matcher.
class ExistsRunner final : public SubqueryRunner {
 public:
  bool exists(const ast::Query& query, Row& row, QueryContext& context) override;
  bool match(const ast::Pattern& pattern, const Row& row, QueryContext& context,
             const MatchCallback& on_match) override;
};

}  // namespace zub
