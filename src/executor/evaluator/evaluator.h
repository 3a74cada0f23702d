// Expression evaluation over bound expressions.
//
// Usage:
//   Value v = evaluate(expr, row, context);   // throws zub::Error
//   if (is_truthy(v)) ...
//
// `row` is the row of the single query the expression belongs to (see runner/query_context.h). It
// is taken by non-const reference because comprehensions, quantifiers, reduce and pattern
// predicates bind their own variables in slots of their own; those slots are private to the
// expression, so a caller may keep using the row afterwards.
#pragma once

#include "ast/expression.h"
#include "executor/runner/query_context.h"
#include "result/value.h"

namespace zub {

Value evaluate(const ast::Expression& expression, Row& row, QueryContext& context);

// WHERE and CASE truthiness: false, null, 0, 0.0, -0.0, '', [], {} are false; everything else true.
bool is_truthy(const Value& value);

}  // namespace zub
