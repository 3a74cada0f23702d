// The body shared by WITH and RETURN: DISTINCT, items, ORDER BY, SKIP, LIMIT.
#include "ast/builder/builder_internal.h"

namespace zub::ast::builder {
namespace {

// The item keeps both the built expression and its source text, and the alias comes from a symbol
// child when one is present.
ProjectionItem build_projection_item(const RuleToken& token) {
  std::optional<Expression> expression;
  std::optional<std::string> alias;
  std::optional<std::string> original_text;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::expression) {
      // The token runs on over blanks and comments after the expression; the trim keeps a
      // trailing comment but not the blanks.
      original_text = std::string(trim_whitespace(child.text()));
      expression = build_expression(child);
    } else if (child.rule() == Rule::symbol) {
      alias = symbol_name(child);
    }
  }
  if (!expression) throw_missing("expression");
  return ProjectionItem{std::move(*expression), std::move(alias), std::move(original_text)};
}

// With no direction keyword the sort is ascending; the short and long spellings of each keyword
// act alike.
OrderItem build_order_item(const RuleToken& token) {
  std::optional<Expression> expression;
  SortDirection direction = SortDirection::Ascending;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::ASC:
      case Rule::ASCENDING:
        direction = SortDirection::Ascending;
        break;
      case Rule::DESC:
      case Rule::DESCENDING:
        direction = SortDirection::Descending;
        break;
      case Rule::expression:
        expression = build_expression(child);
        break;
      default:
        break;
    }
  }
  if (!expression) throw_missing("expression");
  return OrderItem{std::move(*expression), direction};
}

}  // namespace

// Every part is optional, and a part that is left out keeps its default: not distinct, no ORDER
// BY, no SKIP and no LIMIT.
Projection build_projection(const RuleToken& token) {
  Projection projection;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::DISTINCT:
        projection.distinct = true;
        break;
      case Rule::projection_items: {
        std::vector<ProjectionItem> items;
        for (RuleToken item : child.children()) {
          if (item.rule() == Rule::projection_item) items.push_back(build_projection_item(item));
        }
        // "*" has no token of its own; it can only stand first.
        projection.star = !child.text().empty() && child.text().front() == '*';
        // all is set only for a bare "*". For "*, x", star is true but all is false, and x stays
        // in items.
        projection.items.all = projection.star && items.empty();
        projection.items.items = std::move(items);
        break;
      }
      case Rule::order_clause: {
        std::vector<OrderItem> order;
        for (RuleToken item : child.children()) {
          if (item.rule() == Rule::order_item) order.push_back(build_order_item(item));
        }
        // An ORDER BY with no order_item children still yields an engaged, empty list.
        projection.order_by = std::move(order);
        break;
      }
      case Rule::skip_clause:
        // A SKIP or LIMIT clause without an expression child leaves the field unset.
        if (std::optional<RuleToken> e = find_inner(child, Rule::expression)) {
          projection.skip = build_expression(*e);
        }
        break;
      case Rule::limit_clause:
        if (std::optional<RuleToken> e = find_inner(child, Rule::expression)) {
          projection.limit = build_expression(*e);
        }
        break;
      default:
        break;
    }
  }
  return projection;
}

}  // namespace zub::ast::builder
