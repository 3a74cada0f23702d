// The spine of an expression: the child through which flat operator chains nest.
// Internal to the syntax-tree services.
#pragma once

#include <type_traits>
#include <variant>

#include "ast/expression.h"

namespace zub::ast::detail {

// The child through which operator chains nest without nesting in the text: the left operand of
// a binary operator, the operand of a prefix operator or predicate, the target of a postfix
// operator. Null for the other variants, and for a child already taken.
template <class N>
inline auto* spine_child(N& node) {
  using BoxPtr = std::conditional_t<std::is_const_v<N>, const Box<Expression>*, Box<Expression>*>;
  BoxPtr child = nullptr;
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, BinaryOp> || std::is_same_v<T, StringPredicate>) {
          child = &n.left;
        } else if constexpr (std::is_same_v<T, UnaryOp> || std::is_same_v<T, NullPredicate>) {
          child = &n.operand;
        } else if constexpr (std::is_same_v<T, PropertyAccess> || std::is_same_v<T, IndexAccess> ||
                             std::is_same_v<T, ListSlice> || std::is_same_v<T, LabelCheck>) {
          child = &n.target;
        } else if constexpr (std::is_same_v<T, InPredicate>) {
          child = &n.element;
        } else if constexpr (std::is_same_v<T, Parenthesized>) {
          child = &n.inner;
        }
      },
      node);
  if (child != nullptr && child->get() == nullptr) child = nullptr;
  return child;
}

}  // namespace zub::ast::detail
