// Long operator chains and deep nesting evaluate without exhausting the stack.
#include <gtest/gtest.h>

#include <string>

#include "evaluator_test_support.h"

namespace zub::evaluator_testing {
namespace {

// Returns `first` followed by `count` copies of `part`. The reserve avoids repeated reallocation
// for counts near 100000.
std::string repeated(const std::string& first, const std::string& part, int count) {
  std::string out = first;
  out.reserve(first.size() + part.size() * count);
  for (int i = 0; i < count; ++i) out += part;
  return out;
}

// 99999 additions to 1 give 100000. 100000 NOTs are an even count, so the result stays true. 20001
// unary minuses are odd, giving -1. The last chain is m.a plus 20000 more m.a terms, giving 20001.
TEST(EvaluatorDepth, LongFlatChainsFromQueryText) {
  EvalHarness h;
  h.var("m", Value::map(ValueMap{{"a", Value::integer(1)}}));
  EXPECT_EQ(h.show(repeated("1", " + 1", 99999)), "100000");
  EXPECT_EQ(h.show(repeated("true", " AND true", 20000)), "true");
  EXPECT_EQ(h.show(repeated("false", " OR false", 20000) + " OR 1"), "true");
  EXPECT_EQ(h.show(repeated("1", " = 1", 20000)), "true");  // a comparison chain
  EXPECT_EQ(h.show(repeated("", "NOT ", 100000) + "true"), "true");
  EXPECT_EQ(h.show(repeated("", "- ", 20001) + "1"), "-1");
  EXPECT_EQ(h.show(repeated("m", ".a", 1) + repeated("", " + m.a", 20000)), "20001");
}

// 3,000 levels of nesting through every way an operand can nest outside a chain: list elements,
// call arguments, right operands, CASE branches, comprehension projections, map values.
TEST(EvaluatorDepth, DeepNestingOfEveryKind) {
  // Each level wraps the tree built so far. Every wrapper returns its x unchanged, so the final
  // value is still 1.
  ast::Expression e = ast::Literal::integer(1);
  for (int level = 0; level < 3000; ++level) {
    std::string text;
    switch (level % 6) {
      case 0:
        text = "[x][0]";
        break;
      case 1:
        text = "coalesce(null, x)";
        break;
      case 2:
        text = "0 + (x)";
        break;
      case 3:
        text = "CASE WHEN false THEN 0 ELSE x END";
        break;
      case 4:
        text = "[y IN [1] | x][0]";
        break;
      case 5:
        text = "{k: x}.k";
        break;
    }
    ast::Expression wrapper = parse_expression(text);
    // Replace the variable x of the wrapper by the expression built so far.
    ast::Expression* hole = nullptr;
    // Depth-first search with an explicit stack over the freshly parsed wrapper. It follows only
    // the child that can hold x: the right operand, the ELSE branch, the projection, the index or
    // property target, and the list, argument or map values.
    std::vector<ast::Expression*> work{&wrapper};
    while (!work.empty() && hole == nullptr) {
      ast::Expression* cur = work.back();
      work.pop_back();
      if (const auto* v = cur->get_if<ast::Variable>(); v && v->name == "x") {
        hole = cur;
        break;
      }
      std::visit(
          [&](auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ast::IndexAccess>) {
              work.push_back(n.target.get());
            } else if constexpr (std::is_same_v<T, ast::ListExpression>) {
              for (auto& i : n.items) work.push_back(&i);
            } else if constexpr (std::is_same_v<T, ast::FunctionCall>) {
              for (auto& a : n.arguments) work.push_back(&a);
            } else if constexpr (std::is_same_v<T, ast::BinaryOp>) {
              work.push_back(n.right.get());
            } else if constexpr (std::is_same_v<T, ast::Parenthesized>) {
              work.push_back(n.inner.get());
            } else if constexpr (std::is_same_v<T, ast::CaseExpression>) {
              work.push_back(&**n.default_);
            } else if constexpr (std::is_same_v<T, ast::ListComprehension>) {
              work.push_back(&**n.projection);
            } else if constexpr (std::is_same_v<T, ast::PropertyAccess>) {
              work.push_back(n.target.get());
            } else if constexpr (std::is_same_v<T, ast::MapExpression>) {
              for (auto& [k, v] : n.entries.entries()) work.push_back(&v);
            }
          },
          cur->node);
    }
    // Fails with the wrapper text when no x was found, before the null hole would be written.
    ASSERT_NE(hole, nullptr) << text;
    *hole = std::move(e);
    e = std::move(wrapper);
  }
  EvalHarness h;
  // Evaluates the built tree directly, without turning it back into query text.
  EXPECT_EQ(show(h.eval_tree(e)), "1");
}

}  // namespace
}  // namespace zub::evaluator_testing
