// The operator routines of the evaluator: equality, ordering, arithmetic, regular expressions,
// string predicates, index access, slicing and IN. They work on values already evaluated (never
// Null where the caller has already given Null for a Null operand) and keep no state.
#pragma once

#include <memory>
#include <string>

#include "ast/expression.h"
#include "executor/context/query_context.h"
#include "result/value.h"

namespace re2 {
class RE2;
}

namespace zub::eval {

// Comparisons and XOR after the Null and NaN rules: Boolean or Null.
Value compare_operator(ast::BinaryOperator op, const Value& left, const Value& right);

// + - * / % ^ on two non-Null values. `add_values` gives Null for a pair it does not support;
// the others raise Error::Type.
Value add_values(const Value& left, const Value& right);
Value subtract_values(const Value& left, const Value& right);
Value multiply_values(const Value& left, const Value& right);
Value divide_values(const Value& left, const Value& right);
Value modulo_values(const Value& left, const Value& right);
Value power_values(const Value& left, const Value& right);

// `left + right` built in `left`'s own storage, `right` taken over: what came before is not copied
// again. For a List `left` and a non-Null `right`, or two Strings (see `adds_in_place`).
bool adds_in_place(const Value& left, const Value& right);
void add_in_place(Value& left, Value&& right);

// Unary minus and plus on a non-Null value.
Value negate_value(const Value& operand);
Value positive_value(const Value& operand);

// `left =~ right` on non-Null values. `compiled` is the pattern compiled once when it was a
// constant; otherwise patterns are compiled once per query through the context's cache.
bool regex_match(const Value& left, const Value& right, const re2::RE2* compiled,
                 QueryContext& context);

// STARTS WITH / ENDS WITH / CONTAINS: Null unless both are Strings.
Value string_predicate(ast::StringOperator op, const Value& left, const Value& right);

// `x[i]`: lends the element, entry or property (or the shared Null).
const Value& index_value(const Value& target, const Value& index);

// `x.key` on an evaluated target: lends a map entry or property (after checking that the node or
// relationship is still stored), or computes a temporal component into `scratch` (which may hold
// the target itself).
const Value& property_of(const Value& target, const std::string& key, QueryContext& context,
                         Value& scratch);

// `x IN list` on evaluated operands.
Value in_list(const Value& element, const Value& list);

// The shared Null that lookups lend when nothing is found.
const Value& null_value();

}  // namespace zub::eval
