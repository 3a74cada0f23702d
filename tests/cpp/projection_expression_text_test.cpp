// Display texts of expressions, column names of projection items and the aggregate test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ast/builder/builder.h"
#include "executor/binder/aggregate_names.h"
#include "executor/binder/binder.h"
#include "executor/projection/expression_text.h"
#include "executor/projection/projection_items.h"
#include "grammar/parser.h"

namespace zub::projection {
namespace {

using ast::BinaryOperator;
using ast::Expression;

// The items of the first clause (WITH or RETURN) of a one-part query, bound.
std::vector<ast::ProjectionItem> items_of(const std::string& text) {
  // Builds the statements from the parsed text and binds the first one in place before reading it,
  // so the items returned are those of the bound tree. at(0) throws when the script is empty, and
  // std::get throws std::bad_variant_access when the first statement is not a query.
  std::vector<ast::Statement> statements = ast::build_script(grammar::parse(text));
  bind_statement(statements.at(0), FunctionRegistry::builtin());
  const ast::Clause& clause = std::get<ast::Query>(statements.at(0).node).parts.at(0).clauses.at(0);
  // A WITH clause is checked first and any other clause is read as RETURN, so a first clause that
  // is neither makes std::get throw.
  if (const auto* w = std::get_if<ast::WithClause>(&clause.node)) return w->projection.items.items;
  return std::get<ast::ReturnClause>(clause.node).projection.items.items;
}

Expression parsed(const std::string& expression) {
  // Prefixing RETURN lets each case be written as plain expression text that still passes through
  // the parser and binder; the first item's expression is copied out of the returned vector.
  return items_of("RETURN " + expression).at(0).expression;
}

// These builders make trees by hand without the parser, so tests can shape nestings the parser
// would not produce, such as a right-nested subtraction with no parenthesis node.
Expression var(const char* name) {
  return ast::Variable{name};
}
Expression bin(Expression l, BinaryOperator op, Expression r) {
  return ast::BinaryOp{std::move(l), op, std::move(r)};
}
Expression flt(double d) {
  return ast::Literal::floating(d);
}

// written is fed to parsed, and text is the exact display expected back.
struct TextCase {
  std::string written;
  std::string text;
};

// Lets gtest show the written query in failure messages.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.written;
}

class ParsedText : public testing::TestWithParam<TextCase> {};

TEST_P(ParsedText, ReadsLikeQueryText) {
  EXPECT_EQ(expression_text(parsed(GetParam().written)), GetParam().text);
}

// The expected texts show how display text is normalized. Float literals drop trailing zeros and
// never use an exponent (2.50 gives 2.5, 1e23 gives 1 followed by 23 zeros). A double-quoted
// string is shown in single quotes with its apostrophe left as is, and COUNT(*) is lowercased. A
// namespaced call keeps only its last name, and a subscript or slice under a property is
// parenthesised. CASE, comprehensions, EXISTS, reduce and quantifiers shrink to short
// placeholders. Names come from the index, so inserting a case renames the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ParsedText,
    testing::Values(TextCase{"n.name", "n.name"}, TextCase{"a + b * c", "a + b * c"},
                    TextCase{"a AND b OR c", "a AND b OR c"},
                    TextCase{"a - (b - c)", "a - (b - c)"}, TextCase{"NOT a = b", "NOT a = b"},
                    TextCase{"-x", "-x"}, TextCase{"list[0].name", "(list[0]).name"},
                    TextCase{"list[1..2].name", "(list[1..2]).name"}, TextCase{"a.b.c", "a.b.c"},
                    TextCase{"(a + b).c", "(a + b).c"}, TextCase{"list[..3]", "list[..3]"},
                    TextCase{"list[1..]", "list[1..]"},
                    TextCase{"count(DISTINCT n.age)", "count(DISTINCT n.age)"},
                    TextCase{"rand()", "rand()"}, TextCase{"a.b.f(x, 1)", "f(x, 1)"},
                    TextCase{"COUNT(*)", "count(*)"}, TextCase{"[]", "[]"}, TextCase{"{}", "{}"},
                    TextCase{"{b: 1, a: 'x'}", "{b: 1, a: 'x'}"}, TextCase{"\"it's\"", "'it's'"},
                    TextCase{"null", "null"}, TextCase{"true", "true"}, TextCase{"3.0", "3"},
                    TextCase{"2.50", "2.5"}, TextCase{"1e23", "100000000000000000000000"},
                    TextCase{"1e-7", "0.0000001"}, TextCase{"n:Person:Admin", "n:Person:Admin"},
                    TextCase{"x IS NOT NULL", "x IS NOT NULL"}, TextCase{"x IS NULL", "x IS NULL"},
                    TextCase{"x IN [1, 2]", "x IN [1, 2]"},
                    TextCase{"name STARTS WITH 'A'", "name STARTS WITH 'A'"},
                    TextCase{"s ENDS WITH $p", "s ENDS WITH $p"},
                    TextCase{"x =~ 'a.*'", "x =~ 'a.*'"},
                    TextCase{"CASE WHEN a THEN 1 END", "CASE"}, TextCase{"[x IN l | x]", "[...]"},
                    TextCase{"[(a)-->(b) | b]", "[...]"},
                    TextCase{"EXISTS { MATCH (a) RETURN a }", "EXISTS {...}"},
                    TextCase{"reduce(s = 0, x IN l | s + x)", "reduce(...)"},
                    TextCase{"all(x IN l WHERE x > 0)", "quantifier(...)"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Wrapping looks only at a binary operand's own operator.
TEST(ExpressionText, WrapsLooserOperandsOnly) {
  using enum BinaryOperator;
  // Add is looser than Multiply, so the left operand gets parentheses.
  EXPECT_EQ(expression_text(bin(bin(var("a"), Add, var("b")), Multiply, var("c"))), "(a + b) * c");
  // An operand of equal precedence on the right is not wrapped, so this hand-built tree prints
  // like a left chain; the parsed case a - (b - c) above keeps its parentheses.
  EXPECT_EQ(expression_text(bin(var("a"), Subtract, bin(var("b"), Subtract, var("c")))),
            "a - b - c");
  // OR is looser than AND, so it is wrapped.
  EXPECT_EQ(expression_text(bin(bin(var("a"), Or, var("b")), And, var("c"))), "(a OR b) AND c");
  // Power binds tighter than Add, so both Add operands are wrapped.
  EXPECT_EQ(expression_text(bin(bin(var("a"), Add, var("b")), Power, bin(var("c"), Add, var("d")))),
            "(a + b) ^ (c + d)");
  // XOR under OR stays bare, so XOR ranks tighter than OR here.
  EXPECT_EQ(expression_text(bin(bin(var("a"), Xor, var("b")), Or, var("c"))), "a XOR b OR c");
}

// Special values get fixed words and negative zero keeps its sign. Finite values are written in
// positional form: 1e20 becomes 1 with 20 zeros, and -1.5e-3 becomes -0.0015.
TEST(ExpressionText, FloatsWithoutExponent) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(expression_text(flt(std::nan(""))), "NaN");
  EXPECT_EQ(expression_text(flt(inf)), "inf");
  EXPECT_EQ(expression_text(flt(-inf)), "-inf");
  EXPECT_EQ(expression_text(flt(-0.0)), "-0");
  EXPECT_EQ(expression_text(flt(1e20)), "100000000000000000000");
  EXPECT_EQ(expression_text(flt(-1.5e-3)), "-0.0015");
}

// A default FunctionCall has no arguments, yet the DISTINCT keyword and its trailing space are
// still written before the empty argument list.
TEST(ExpressionText, CallWithDistinctAndNoArguments) {
  ast::FunctionCall call;
  call.name = "count";
  call.distinct = true;
  EXPECT_EQ(expression_text(call), "count(DISTINCT )");
}

// A chain as long as the parser can build, written and searched without recursion.
TEST(ExpressionText, LongChainNeedsNoRecursion) {
  // Builds a left-deep tree 200000 Add nodes tall; walking it by recursion would need that many
  // nested frames.
  Expression chain = var("x");
  for (int i = 0; i < 200000; ++i) {
    chain = bin(std::move(chain), BinaryOperator::Add, ast::Literal::integer(1));
  }
  const std::string text = expression_text(chain);
  // The one-character x plus four characters for each " + 1" gives 1 + 200000 * 4 = 800001.
  EXPECT_EQ(text.size(), 1 + 200000 * 4u);
  EXPECT_EQ(text.substr(0, 9), "x + 1 + 1");
  // The search must cover the whole chain without finding an aggregate. Then a CountAll placed as
  // the new top's right operand must be found.
  EXPECT_FALSE(contains_aggregate_call(chain));
  chain = bin(std::move(chain), BinaryOperator::Add, ast::CountAll{});
  EXPECT_TRUE(contains_aggregate_call(chain));
}

TEST(ColumnName, AliasThenWrittenTextThenDisplayText) {
  // Unaliased items keep their written text exactly, spacing included. Aliased items use the
  // alias, whatever spaces surround AS.
  const auto items = items_of("RETURN n.name, n.name AS name, 1 + 2  AS  three, n.x   +  1");
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(column_name(item));
  EXPECT_EQ(names, (std::vector<std::string>{"n.name", "name", "three", "n.x   +  1"}));

  // Built by hand with both optional fields empty, so there is no alias or written text, and the
  // display text of 3.0, "3", becomes the name.
  ast::ProjectionItem built{flt(3.0), std::nullopt, std::nullopt};
  EXPECT_EQ(column_name(built), "3");
}

struct AggregateTestCase {
  std::string written;
  bool aggregates;
};

void PrintTo(const AggregateTestCase& c, std::ostream* os) {
  *os << c.written;
}

class ContainsAggregate : public testing::TestWithParam<AggregateTestCase> {};

TEST_P(ContainsAggregate, SearchesTheTree) {
  EXPECT_EQ(contains_aggregate_call(parsed(GetParam().written)), GetParam().aggregates);
}

// Aggregates are found through arithmetic, lists, maps, calls, CASE, list comprehensions,
// quantifiers, reduce, subscripts, unary minus, IS NULL, parentheses and label checks. A
// namespaced call named count does not count, nor does a non-aggregate function. Aggregates inside
// a pattern comprehension or an EXISTS subquery do not count either.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ContainsAggregate,
    testing::Values(
        AggregateTestCase{"count(*)", true}, AggregateTestCase{"COUNT(x)", true},
        AggregateTestCase{"count(n) + 1", true}, AggregateTestCase{"[sum(x)]", true},
        AggregateTestCase{"{total: sum(x)}", true}, AggregateTestCase{"size(collect(x))", true},
        AggregateTestCase{"CASE WHEN true THEN count(n) END", true},
        AggregateTestCase{"[v IN collect(x) WHERE v > 1]", true},
        AggregateTestCase{"all(v IN l WHERE v > max(x))", true},
        AggregateTestCase{"reduce(s = 0, v IN collect(x) | s + v)", true},
        AggregateTestCase{"collect(x)[0]", true}, AggregateTestCase{"-sum(x)", true},
        AggregateTestCase{"min(x) IS NULL", true},
        // Parentheses and label checks do not hide an aggregate.
        AggregateTestCase{"(count(n))", true}, AggregateTestCase{"collect(n)[0]:Person", true},
        AggregateTestCase{"n.prop", false}, AggregateTestCase{"my.count(x)", false},
        AggregateTestCase{"size(x)", false}, AggregateTestCase{"[(a)-->(b) | count(b)]", false},
        AggregateTestCase{"EXISTS { MATCH (a) RETURN count(a) }", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace zub::projection
