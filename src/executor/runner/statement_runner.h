// Runs one bound statement: schema commands, a single query, or the parts of a UNION.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ast/query.h"
#include "executor/context/query_context.h"
#include "executor/pattern_matcher/matcher.h"
#include "executor/plan/pipeline.h"
#include "executor/plan/plan.h"

namespace zub {

// The statement's columns and rows (one value per column); its changes are recorded in
// `effects`. `plan` is the statement's plan (made once with the bound statement).
SingleQueryOutput execute_statement(const ast::Statement& statement,
                                    const plan::StatementPlan& plan, QueryContext& context,
                                    MutationEffects& effects);

// Answers EXISTS { ... } by running the subquery's plan, read-only, until its first row, and
// pattern predicates and comprehensions through the matcher.
class ExistsRunner final : public SubqueryRunner {
 public:
  bool exists(const ast::Query& query, Row& row, QueryContext& context) override;
  bool match(const ast::Pattern& pattern, const Row& row, QueryContext& context,
             const MatchCallback& on_match, bool lasting) override;
  // The plan of the statement being run, which keeps the plans of its subqueries.
  const plan::StatementPlan* plan = nullptr;

 private:
  // The searches laid out for the lasting patterns met so far (the runner lives no longer than
  // the statements it runs).
  std::unordered_map<const ast::Pattern*, KeptSearch> searches_;
};

}  // namespace zub
