/*
 * Copies and destroys expression trees without recursing down their spine, and joins a function
 * call's dotted name. The copy constructor walks down the spine children, copies the bottom node,
 * and then rebuilds upward. At each level, `copy_with_spine_child` wraps the copy so far as the
 * spine child of a fresh copy of its parent. The destructor takes the spine child out of its box
 * and frees the chain one link at a time, so the depth of a flat operator chain never becomes call
 * depth. Copy assignment goes through the copy constructor and then a move.
 */
#include "ast/expression.h"

#include <memory>
#include <vector>

#include "ast/expression_spine.h"
#include "ast/query.h"

namespace zub::ast {
namespace {
using detail::spine_child;

// A copy of a spine node whose spine child is `child` and whose other children are copies.
Expression::Node copy_with_spine_child(const Expression::Node& node, Expression&& child) {
  // The visit rebuilds the same alternative with `child` moved into its spine position. The other
  // fields, such as `right`, `index`, `from`/`to` or `labels`, are copied from `n`.
  // Sub-expressions among them go back through the copy constructor, which walks their own spines
  // with its loop.
  return std::visit(
      [&](const auto& n) -> Expression::Node {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, BinaryOp>) {
          return BinaryOp{std::move(child), n.op, n.right, n.regex};
        } else if constexpr (std::is_same_v<T, StringPredicate>) {
          return StringPredicate{std::move(child), n.op, n.right};
        } else if constexpr (std::is_same_v<T, UnaryOp>) {
          return UnaryOp{n.op, std::move(child)};
        } else if constexpr (std::is_same_v<T, NullPredicate>) {
          return NullPredicate{std::move(child), n.is_null};
        } else if constexpr (std::is_same_v<T, PropertyAccess>) {
          return PropertyAccess{std::move(child), n.key};
        } else if constexpr (std::is_same_v<T, IndexAccess>) {
          return IndexAccess{std::move(child), n.index};
        } else if constexpr (std::is_same_v<T, ListSlice>) {
          return ListSlice{std::move(child), n.from, n.to};
        } else if constexpr (std::is_same_v<T, LabelCheck>) {
          return LabelCheck{std::move(child), n.labels};
        } else if constexpr (std::is_same_v<T, InPredicate>) {
          return InPredicate{std::move(child), n.list};
        } else if constexpr (std::is_same_v<T, Parenthesized>) {
          return Parenthesized{std::move(child)};
        } else {
          return n;  // not reached: only spine nodes are passed in
        }
      },
      node);
}

}  // namespace

// Example: `a.b.c` is PropertyAccess(PropertyAccess(Variable a, "b"), "c"). `spine` holds the
// outer access and then the inner one, and `bottom` is Variable a. Copying `bottom->node` has no
// spine to follow, but any non-spine children go through this constructor in turn.
Expression::Expression(const Expression& other) {
  std::vector<const Expression*> spine;
  const Expression* bottom = &other;
  // `spine_child` gives null for variants without a spine and for a box whose child was already
  // taken, so such a node ends the walk as the bottom.
  while (const Box<Expression>* child = spine_child(bottom->node)) {
    spine.push_back(bottom);
    bottom = child->get();
  }
  Node copy = bottom->node;
  // The walk goes from the innermost spine node outward, so each new node takes the finished copy
  // of everything beneath it. In the `a.b.c` example, `a` is wrapped in `.b` first and then in
  // `.c`.
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    copy = copy_with_spine_child((*it)->node, Expression(std::move(copy)));
  }
  node = std::move(copy);
}

// The source is copied into a local before `*this` is touched, so a copy that throws leaves
// `*this` as it was. The self-check skips a needless full copy.
Expression& Expression::operator=(const Expression& other) {
  if (this != &other) {
    Expression copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Expression::~Expression() {
  // Unhook the chain below this node and free it link by link.
  Box<Expression>* child = spine_child(node);
  // A node without a spine child has only ordinary members, which are destroyed in the usual way.
  if (child == nullptr) return;
  // Taking the child out leaves this node's box empty, so when the variant's members are destroyed
  // afterwards, nothing further down is reached through them.
  std::unique_ptr<Expression> next = child->release_owned();
  while (next) {
    Box<Expression>* grandchild = spine_child(next->node);
    // The grandchild is taken out before `next` is reset, so the destructor that `reset` runs
    // finds an empty spine box and returns at once instead of descending. Other children of that
    // link, such as a right operand, are still freed by its members' destructors.
    std::unique_ptr<Expression> after = grandchild ? grandchild->release_owned() : nullptr;
    next.reset();
    next = std::move(after);
  }
}

// Each namespace part is followed by a dot, then the name. Example: namespace {"a", "b"} and name
// "f" give "a.b.f". An empty namespace returns the name alone.
std::string FunctionCall::qualified_name() const {
  if (namespace_.empty()) return name;
  std::string out;
  for (const std::string& part : namespace_) {
    out += part;
    out += '.';
  }
  out += name;
  return out;
}

}  // namespace zub::ast
