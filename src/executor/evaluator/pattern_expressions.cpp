// Expressions that match patterns: pattern predicates and pattern comprehensions.
#include <vector>

#include "executor/evaluator/evaluator.h"
#include "executor/evaluator/evaluator_internal.h"
#include "result/error.h"
#include "result/interrupt.h"

namespace zub::eval {

namespace {

// The matcher sits above the evaluator; the statement runner lends it through the context.
SubqueryRunner& matcher_of(QueryContext& context) {
  if (context.subqueries == nullptr) {
    throw Error::Internal("pattern expression evaluated without a statement runner");
  }
  return *context.subqueries;
}

}  // namespace

Value evaluate_pattern_comprehension(const ast::PatternComprehension& comprehension, Row& row,
                                     QueryContext& context) {
  // The path variable belongs to the pattern's first part; a tree bound without it there gets a
  // copy that carries it.
  const ast::Pattern* pattern = &comprehension.pattern;
  ast::Pattern named;
  if (comprehension.variable && !pattern->parts.empty() &&
      (pattern->parts[0].slot != comprehension.slot || !pattern->parts[0].variable)) {
    named = comprehension.pattern;
    named.parts[0].variable = comprehension.variable;
    named.parts[0].slot = comprehension.slot;
    pattern = &named;
  }
  // Every match is found before any condition or projection runs, so an error of the matcher
  // wins over one of a condition, and the rows are evaluated in the order they were found.
  std::vector<Row> matches;
  matcher_of(context).match(
      *pattern, row, context,
      [&](Row& matched) {
        matches.push_back(matched);
        return true;
      },
      /*lasting=*/pattern != &named);
  ValueList out;
  out.reserve(matches.size());
  for (Row& matched : matches) {
    if (comprehension.filter) {
      Value scratch;
      if (!is_truthy(evaluate_ref(**comprehension.filter, matched, context, scratch))) continue;
    }
    poll_interrupt();
    out.push_back(evaluate(*comprehension.projection, matched, context));
  }
  return Value::list(std::move(out));
}

bool evaluate_pattern_predicate(const ast::PatternPredicate& predicate, const Row& row,
                                QueryContext& context) {
  bool found = false;
  matcher_of(context).match(
      predicate.pattern, row, context,
      [&](Row&) {
        found = true;
        return false;  // one match decides
      },
      /*lasting=*/true);
  return found;
}

}  // namespace zub::eval
