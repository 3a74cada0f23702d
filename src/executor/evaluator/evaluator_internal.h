// What the evaluator's files share: the handlers of the expression kinds that involve patterns.
#pragma once

#include "ast/expression.h"
#include "executor/context/query_context.h"
#include "result/value.h"

namespace zub::eval {

// [p = (a)-->(b) WHERE ... | ...]: one projected value per match, in match order.
Value evaluate_pattern_comprehension(const ast::PatternComprehension& comprehension, Row& row,
                                     QueryContext& context);

// (a)-->(b) as a condition: whether the pattern matches at least once.
bool evaluate_pattern_predicate(const ast::PatternPredicate& predicate, const Row& row,
                                QueryContext& context);

}  // namespace zub::eval
