#include "executor/projection/projection_items.h"

#include <vector>

#include "executor/projection/aggregates.h"
#include "executor/projection/expression_text.h"

namespace zub::projection {

std::string column_name(const ast::ProjectionItem& item) {
  if (item.alias) return *item.alias;
  if (item.original_text) return *item.original_text;
  return expression_text(item.expression);
}

bool contains_aggregate(const ast::Expression& expression) {
  using ast::Expression;
  std::vector<const Expression*> pending{&expression};
  bool found = false;
  auto push = [&](const Expression& e) { pending.push_back(&e); };
  while (!pending.empty() && !found) {
    const Expression& e = *pending.back();
    pending.pop_back();
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, ast::CountAll>) {
            found = true;
          } else if constexpr (std::is_same_v<T, ast::FunctionCall>) {
            // A namespaced name ("my.count") is never an aggregate.
            if (n.namespace_.empty() && is_aggregate(n.name)) {
              found = true;
            } else {
              for (const Expression& a : n.arguments) push(a);
            }
          } else if constexpr (std::is_same_v<T, ast::PropertyAccess> ||
                               std::is_same_v<T, ast::LabelCheck>) {
            push(*n.target);
          } else if constexpr (std::is_same_v<T, ast::IndexAccess>) {
            push(*n.target);
            push(*n.index);
          } else if constexpr (std::is_same_v<T, ast::ListSlice>) {
            push(*n.target);
            if (n.from) push(**n.from);
            if (n.to) push(**n.to);
          } else if constexpr (std::is_same_v<T, ast::BinaryOp> ||
                               std::is_same_v<T, ast::StringPredicate>) {
            push(*n.left);
            push(*n.right);
          } else if constexpr (std::is_same_v<T, ast::InPredicate>) {
            push(*n.element);
            push(*n.list);
          } else if constexpr (std::is_same_v<T, ast::UnaryOp> ||
                               std::is_same_v<T, ast::NullPredicate>) {
            push(*n.operand);
          } else if constexpr (std::is_same_v<T, ast::Parenthesized>) {
            push(*n.inner);
          } else if constexpr (std::is_same_v<T, ast::ListExpression>) {
            for (const Expression& item : n.items) push(item);
          } else if constexpr (std::is_same_v<T, ast::MapExpression>) {
            for (const auto& entry : n.entries) push(entry.second);
          } else if constexpr (std::is_same_v<T, ast::CaseExpression>) {
            if (n.operand) push(**n.operand);
            for (const auto& [when, then] : n.alternatives) {
              push(when);
              push(then);
            }
            if (n.default_) push(**n.default_);
          } else if constexpr (std::is_same_v<T, ast::ListComprehension>) {
            push(*n.list);
            if (n.filter) push(**n.filter);
            if (n.projection) push(**n.projection);
          } else if constexpr (std::is_same_v<T, ast::ReduceExpression>) {
            push(*n.init);
            push(*n.list);
            push(*n.expression);
          } else if constexpr (std::is_same_v<T, ast::QuantifierExpression>) {
            push(*n.list);
            push(*n.condition);
          }
          // Literals, parameters and variables hold none; pattern comprehensions, pattern
          // predicates and EXISTS are queries of their own.
        },
        e.node);
  }
  return found;
}

}  // namespace zub::projection
