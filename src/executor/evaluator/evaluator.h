// Expression evaluation over bound expressions.
//
// Usage:
//   Value v = evaluate(expr, row, context);   // throws zub::Error
//   if (is_truthy(v)) ...
//   Value scratch;                             // read without copying:
//   const Value& w = evaluate_ref(expr, row, context, scratch);
//
// `row` is the row of the single query the expression belongs to (see context/query_context.h). It
// is taken by non-const reference because comprehensions, quantifiers, reduce and pattern
// predicates bind their own variables in slots of their own; those slots are private to the
// expression, so a caller may keep using the row afterwards.
//
// Borrowing: the evaluator lends variables, parameters, literals, list elements and properties
// instead of copying them, so stages that call back into it (EXISTS subqueries, the matcher) must
// neither resize the row nor move values out of it.
#pragma once

#include <vector>

#include "ast/expression.h"
#include "executor/context/query_context.h"
#include "executor/functions/integer_range.h"
#include "result/value.h"

namespace zub {

Value evaluate(const ast::Expression& expression, Row& row, QueryContext& context);

// The value of the expression, either lent (a row slot, a parameter, a literal, an element or a
// property inside one of those) or computed into `scratch`. The reference stays valid until the
// row, the parameters or `scratch` change.
const Value& evaluate_ref(const ast::Expression& expression, Row& row, QueryContext& context,
                          Value& scratch);

// Whether `expression` is a call of the built-in range(): then its arguments are evaluated and
// checked as the call would be, and `range` receives the integers it holds (nullopt where the
// call gives Null), so a caller that walks them once builds no list. Otherwise nothing is
// evaluated.
bool evaluate_integer_range(const ast::Expression& expression, Row& row, QueryContext& context,
                            std::optional<functions::IntegerRange>& range);

// Evaluates each expression in order; the first error ends the walk.
ValueList evaluate_list(const std::vector<ast::Expression>& expressions, Row& row,
                        QueryContext& context);

// WHERE and CASE truthiness: false, null, 0, 0.0, -0.0, '', [], {} are false; everything else true.
bool is_truthy(const Value& value);

// The equality of `=`, `<>` and IN: Null when an operand is Null or when a Null is reached inside
// lists and maps that are otherwise equal; Boolean otherwise.
Value values_equal(const Value& left, const Value& right);

}  // namespace zub
