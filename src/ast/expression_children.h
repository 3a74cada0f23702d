// The direct sub-expressions of an expression that are evaluated in its own query scope.
#pragma once

#include <type_traits>
#include <variant>

#include "ast/expression.h"

namespace zub::ast {

// Calls `f` on each direct sub-expression of `e`, left to right as they stand in the text. The
// parts of a pattern comprehension, an EXISTS subquery and a pattern predicate are not visited:
// they belong to a pattern scope of their own, and each walker decides how to enter it.
// `E` is `Expression` or `const Expression`.
template <class E, class F>
void for_each_child(E& e, F&& f) {
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, FunctionCall>) {
          for (auto& a : n.arguments) f(a);
        } else if constexpr (std::is_same_v<T, PropertyAccess> || std::is_same_v<T, LabelCheck>) {
          f(*n.target);
        } else if constexpr (std::is_same_v<T, IndexAccess>) {
          f(*n.target);
          f(*n.index);
        } else if constexpr (std::is_same_v<T, ListSlice>) {
          f(*n.target);
          if (n.from) f(**n.from);
          if (n.to) f(**n.to);
        } else if constexpr (std::is_same_v<T, BinaryOp> || std::is_same_v<T, StringPredicate>) {
          f(*n.left);
          f(*n.right);
        } else if constexpr (std::is_same_v<T, InPredicate>) {
          f(*n.element);
          f(*n.list);
        } else if constexpr (std::is_same_v<T, UnaryOp> || std::is_same_v<T, NullPredicate>) {
          f(*n.operand);
        } else if constexpr (std::is_same_v<T, Parenthesized>) {
          f(*n.inner);
        } else if constexpr (std::is_same_v<T, ListExpression>) {
          for (auto& item : n.items) f(item);
        } else if constexpr (std::is_same_v<T, MapExpression>) {
          for (auto& entry : n.entries.entries()) f(entry.second);
        } else if constexpr (std::is_same_v<T, CaseExpression>) {
          if (n.operand) f(**n.operand);
          for (auto& [when, then] : n.alternatives) {
            f(when);
            f(then);
          }
          if (n.default_) f(**n.default_);
        } else if constexpr (std::is_same_v<T, ListComprehension>) {
          f(*n.list);
          if (n.filter) f(**n.filter);
          if (n.projection) f(**n.projection);
        } else if constexpr (std::is_same_v<T, ReduceExpression>) {
          f(*n.init);
          f(*n.list);
          f(*n.expression);
        } else if constexpr (std::is_same_v<T, QuantifierExpression>) {
          f(*n.list);
          f(*n.condition);
        } else {
          // Leaves, and the pattern scopes named above. A new kind of expression must be sorted
          // into one of the branches.
          static_assert(std::is_same_v<T, Literal> || std::is_same_v<T, Parameter> ||
                            std::is_same_v<T, Variable> || std::is_same_v<T, CountAll> ||
                            std::is_same_v<T, PatternComprehension> ||
                            std::is_same_v<T, ExistsSubquery> ||
                            std::is_same_v<T, PatternPredicate>,
                        "every kind of expression is sorted");
        }
      },
      e.node);
}

}  // namespace zub::ast
