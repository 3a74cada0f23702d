// Expressions that match patterns: pattern predicates and pattern comprehensions.
// They run on the pattern matcher, which is not part of the engine yet.
#include "executor/evaluator/evaluator_internal.h"
#include "result/error.h"

namespace zub::eval {

Value evaluate_pattern_comprehension(const ast::PatternComprehension&, Row&, QueryContext&) {
  throw Error::Internal("pattern comprehensions need the pattern matcher");
}

bool evaluate_pattern_predicate(const ast::PatternPredicate&, const Row&, QueryContext&) {
  throw Error::Internal("pattern predicates need the pattern matcher");
}

}  // namespace zub::eval
