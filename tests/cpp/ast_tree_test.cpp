// Syntax-tree services: structural text form, deep copy, names and pattern variables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ast/ast.h"

namespace zub::ast {
namespace {

// Builds a Variable expression through Expression's conversion from Variable; the helpers below
// keep the test data short.
Expression var(std::string name) {
  return Variable{std::move(name)};
}
Expression integer(int64_t v) {
  return Literal::integer(v);
}
Expression floating(double v) {
  return Literal::floating(v);
}
Expression string_lit(std::string v) {
  return Literal::string(std::move(v));
}
Expression binary(Expression l, BinaryOperator op, Expression r) {
  return BinaryOp{std::move(l), op, std::move(r)};
}
// Properties are always left empty; tests that need them set the field afterwards.
NodePattern node(std::optional<std::string> v, std::vector<std::string> labels = {}) {
  return NodePattern{std::move(v), std::move(labels), std::nullopt};
}
// Starts from a default-constructed relationship and sets only the variable and direction.
RelationshipPattern rel(std::optional<std::string> v, Direction d = Direction::Outgoing) {
  RelationshipPattern r;
  r.variable = std::move(v);
  r.direction = d;
  return r;
}

// ---- floats ----------------------------------------------------------------------------------

struct FloatCase {
  // A double and the exact text expected inside Float(...).
  double value;
  std::string text;
};

class FloatTextTest : public testing::TestWithParam<FloatCase> {};

// The whole literal is compared, so both the number layout and the wrapper text must match.
TEST_P(FloatTextTest, ShortestRoundTripLayout) {
  EXPECT_EQ(text_form(floating(GetParam().value)), "Literal(Float(" + GetParam().text + "))");
}

// Cases show shortest round-trip digits (0.1 + 0.2 prints 17 digits), a ".0" on whole numbers,
// plain notation for 0.0001 up to 9999999999999998.0 and exponent form for 1e-5 and for 1e16
// upward, the sign of negative zero kept, and NaN, inf and the smallest subnormal 5e-324 printed
// as shown.
INSTANTIATE_TEST_SUITE_P(
    Layout, FloatTextTest,
    testing::Values(FloatCase{1.0, "1.0"}, FloatCase{0.5, "0.5"}, FloatCase{100.25, "100.25"},
                    FloatCase{-2.5, "-2.5"}, FloatCase{1e16, "1e16"}, FloatCase{1.5e300, "1.5e300"},
                    FloatCase{9999999999999998.0, "9999999999999998.0"},
                    FloatCase{123456789012345.6, "123456789012345.6"}, FloatCase{0.0001, "0.0001"},
                    FloatCase{0.00001, "1e-5"}, FloatCase{1.5e-7, "1.5e-7"},
                    FloatCase{-1.5e-7, "-1.5e-7"}, FloatCase{0.1 + 0.2, "0.30000000000000004"},
                    FloatCase{0.0, "0.0"}, FloatCase{-0.0, "-0.0"},
                    FloatCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                    FloatCase{std::numeric_limits<double>::infinity(), "inf"},
                    FloatCase{-std::numeric_limits<double>::infinity(), "-inf"},
                    FloatCase{5e-324, "5e-324"}));

// ---- strings ---------------------------------------------------------------------------------

struct StringCase {
  // Test-name suffix, raw string value, and the expected quoted text.
  std::string name;
  std::string value;
  std::string text;
};

class StringTextTest : public testing::TestWithParam<StringCase> {};

TEST_P(StringTextTest, Escapes) {
  EXPECT_EQ(text_form(string_lit(GetParam().value)), "Literal(String(" + GetParam().text + "))");
}

INSTANTIATE_TEST_SUITE_P(Escapes, StringTextTest,
                         testing::Values(StringCase{"QuoteAndNewline", "a\"b\nc", R"("a\"b\nc")"},
                                         StringCase{"Backslash", "a\\b", R"("a\\b")"},
                                         StringCase{"TabAndReturn", "\t\r", R"("\t\r")"},
                                         StringCase{"Nul", std::string("a\0b", 3), R"("a\0b")"},
                                         StringCase{"SingleQuoteStays", "it's", R"("it's")"},
                                         StringCase{"LetterStays", "caf\u00e9 \u03a9",
                                                    "\"caf\u00e9 \u03a9\""},
                                         StringCase{"OtherControl", "\x01\x7f", R"("\u{1}\u{7f}")"},
                                         StringCase{"CombiningMark", "e\u0301", R"("e\u{301}")"},
                                         StringCase{"FormatChar", "a\u200bb", R"("a\u{200b}b")"},
                                         StringCase{"Emoji", "\U0001F600", "\"\U0001F600\""},
                                         StringCase{"InvalidByte", "a\xff", R"("a\xff")"}),
                         [](const auto& info) { return info.param.name; });

// ---- structure -------------------------------------------------------------------------------

struct StructureCase {
  // Test-name suffix for the case.
  std::string name;
  // The tree is built inside the function, so it is built only when the test runs.
  std::function<std::string()> text;
  std::string expected;
};

class StructureTextTest : public testing::TestWithParam<StructureCase> {};

// Runs the case's builder and compares its whole text with the expected layout.
TEST_P(StructureTextTest, Layout) {
  EXPECT_EQ(GetParam().text(), GetParam().expected);
}

// Cases show the layout rules: records as Name { field: value }, variants as Name(...), optionals
// as None or Some(...), lists in brackets, maps in braces with quoted keys, and pairs in
// parentheses.
INSTANTIATE_TEST_SUITE_P(
    Layout, StructureTextTest,
    testing::Values(
        StructureCase{
            "NodePattern", [] { return text_form(node("n", {"Person"})); },
            R"(NodePattern { variable: Some("n"), labels: ["Person"], properties: None })"},
        StructureCase{"BinaryOp",
                      [] { return text_form(binary(var("a"), BinaryOperator::Add, integer(1))); },
                      R"(BinaryOp(Variable("a"), Add, Literal(Integer(1))))"},
        StructureCase{
            "NullPredicate",
            [] {
              return text_form(Expression(NullPredicate{PropertyAccess{var("n"), "name"}, true}));
            },
            R"(NullPredicate(PropertyAccess(Variable("n"), "name"), true))"},
        StructureCase{"CountAll", [] { return text_form(Expression(CountAll{})); }, "CountAll"},
        StructureCase{"List",
                      [] {
                        return text_form(Expression(ListExpression{{integer(1), integer(2)}}));
                      },
                      "List([Literal(Integer(1)), Literal(Integer(2))])"},
        StructureCase{"Map",
                      [] {
                        // The map is built from a vector of entries; the expected text shows the
                        // key quoted and the value as its full tree.
                        std::vector<ExpressionMap::Entry> entries;
                        entries.emplace_back("a", integer(1));
                        return text_form(Expression(MapExpression{ExpressionMap(entries)}));
                      },
                      R"(Map({"a": Literal(Integer(1))}))"},
        StructureCase{"EmptyListAndMap",
                      [] {
                        return text_form(Expression(ListExpression{})) +
                               text_form(Expression(MapExpression{}));
                      },
                      "List([])Map({})"},
        StructureCase{"NullAndBoolean",
                      [] {
                        return text_form(Expression(Literal::null())) + " " +
                               text_form(Expression(Literal::boolean(true)));
                      },
                      "Literal(Null) Literal(Boolean(true))"},
        StructureCase{"NegativeInteger",
                      [] { return text_form(integer(std::numeric_limits<int64_t>::min())); },
                      "Literal(Integer(-9223372036854775808))"},
        StructureCase{
            "UnaryAndSlice",
            [] {
              // A slice with no lower bound and an upper bound of 3 prints its bounds as None and
              // Some(...).
              return text_form(Expression(
                  UnaryOp{UnaryOperator::Negate,
                          ListSlice{var("xs"), std::nullopt, Box<Expression>(integer(3))}}));
            },
            R"(UnaryOp(Negate, ListSlice(Variable("xs"), None, Some(Literal(Integer(3))))))"},
        StructureCase{
            "Case",
            [] {
              // A CASE with an operand and one alternative; the default is left unset, so it
              // prints None.
              CaseExpression c;
              c.operand = Box<Expression>(var("x"));
              c.alternatives.emplace_back(integer(1), string_lit("a"));
              return text_form(Expression(std::move(c)));
            },
            R"(Case(CaseExpression { operand: Some(Variable("x")), alternatives: [(Literal(Integer(1)), Literal(String("a")))], default: None }))"},
        StructureCase{
            "RelationshipStep",
            [] {
              RelationshipPattern r = rel("r");
              r.types = {"KNOWS"};
              // Aggregate order is min, max, min_explicit: min 2, no max, min written.
              r.length = RelationshipLength{2, std::nullopt, true};
              // Properties holding a string print as Parameter with that name.
              r.properties = Properties{std::string("p")};
              PatternChain chain{node("a"), {}};
              chain.chain.emplace_back(std::move(r), node(std::nullopt));
              return text_form(PatternElement{std::move(chain)});
            },
            R"(Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [(RelationshipPattern { variable: Some("r"), types: ["KNOWS"], length: Some(RelationshipLength { min: Some(2), max: None, min_explicit: true }), properties: Some(Parameter("p")), direction: Outgoing }, NodePattern { variable: None, labels: [], properties: None })] }))"}),
    [](const auto& info) { return info.param.name; });

// A Parenthesized node stays in the tree, so the wrapped and plain forms print differently.
TEST(StructureText, ParenthesesAreStructure) {
  Expression plain = var("a");
  Expression wrapped = Parenthesized{var("a")};
  EXPECT_NE(text_form(plain), text_form(wrapped));
  EXPECT_EQ(text_form(wrapped), R"(Parenthesized(Variable("a")))");
}

// ---- names -----------------------------------------------------------------------------------

TEST(QualifiedName, JoinsNamespaceWithDots) {
  // qualified_name joins the namespace entries and the name with dots; with an empty namespace
  // only the name is returned.
  FunctionCall bare{{}, "toUpper", {}, false};
  FunctionCall one{{"date"}, "truncate", {}, false};
  ProcedureCall two{{"a", "b"}, "F", {}};
  EXPECT_EQ(bare.qualified_name(), "toUpper");
  EXPECT_EQ(one.qualified_name(), "date.truncate");
  EXPECT_EQ(two.qualified_name(), "a.b.F");
}

// ---- pattern variables -----------------------------------------------------------------------

TEST(PatternVariables, ListsBindingsInWrittenOrderWithDuplicates) {
  // p = (a)-[r]->(b), (a)-->(m)
  PatternChain first{node("a"), {}};
  // The tree built here is p = (a)-[r]->(b), (a)-->(m).
  first.chain.emplace_back(rel("r"), node("b"));
  PatternChain second{node("a"), {}};
  second.chain.emplace_back(rel(std::nullopt), node("m"));
  Pattern p;
  p.parts.push_back(PatternPart{"p", PatternElement{std::move(first)}});
  p.parts.push_back(PatternPart{std::nullopt, PatternElement{std::move(second)}});
  // Each part gives its path variable first, then the start node and each step's relationship and
  // node; unnamed elements add nothing and the repeated a is listed twice.
  EXPECT_EQ(p.variables(), (std::vector<std::string>{"p", "a", "r", "b", "a", "m"}));
}

// The chain is wrapped in ShortestPath and then in AllShortestPaths, and variables() still reaches
// the nodes inside.
TEST(PatternVariables, LooksThroughShortestPathWrappers) {
  PatternChain chain{node("x"), {}};
  RelationshipPattern any = rel(std::nullopt, Direction::Both);
  // A default RelationshipLength has no bounds, like a bare [*].
  any.length = RelationshipLength{};
  chain.chain.emplace_back(std::move(any), node("y"));
  Pattern p;
  p.parts.push_back(PatternPart{
      std::nullopt, PatternElement{AllShortestPaths{
                        PatternElement{ShortestPath{PatternElement{std::move(chain)}}}}}});
  EXPECT_EQ(p.variables(), (std::vector<std::string>{"x", "y"}));
}

// With every element unnamed, variables() returns an empty list.
TEST(PatternVariables, AnonymousPatternBindsNothing) {
  PatternChain chain{node(std::nullopt), {}};
  chain.chain.emplace_back(rel(std::nullopt), node(std::nullopt));
  Pattern p;
  p.parts.push_back(PatternPart{std::nullopt, PatternElement{std::move(chain)}});
  EXPECT_TRUE(p.variables().empty());
}

// ---- deep copy -------------------------------------------------------------------------------

TEST(DeepCopy, CopyOwnsItsChildren) {
  // The source lives on the heap so that it can be freed below while the copy is still used.
  auto source = std::make_unique<Expression>(
      binary(PropertyAccess{var("n"), "x"}, BinaryOperator::Add,
             FunctionCall{{"ns"}, "f", {integer(1), ListExpression{{string_lit("s")}}}, true}));
  const std::string before = text_form(*source);
  Expression copy = *source;
  EXPECT_EQ(text_form(copy), before);
  // After the source is freed, the copy's text must not change.
  source.reset();  // the copy must not refer into the source
  EXPECT_EQ(text_form(copy), before);

  // Changing the operator and a nested property key in a second copy must leave the first copy's
  // text unchanged.
  Expression again = copy;
  std::get<BinaryOp>(again.node).op = BinaryOperator::Subtract;
  std::get<PropertyAccess>(std::get<BinaryOp>(again.node).left->node).key = "y";
  EXPECT_EQ(text_form(copy), before);
  EXPECT_NE(text_form(again), before);
}

// The subquery is reached through ->, so copying the expression must also clone the Query, not
// share it.
TEST(DeepCopy, QueryInsideExistsIsCopied) {
  Query q;
  // A query with one single-query part holding one RETURN clause with an empty projection.
  q.parts.push_back(SingleQuery{{Clause{ReturnClause{Projection{}}}}});
  Expression exists = ExistsSubquery{std::move(q)};
  Expression copy = exists;
  // Changing the original's flag must leave the copy's flag false.
  std::get<ExistsSubquery>(exists.node).query->union_all = true;
  EXPECT_FALSE(std::get<ExistsSubquery>(copy.node).query->union_all);
}

// ---- long flat chains ------------------------------------------------------------------------

// A chain as long as the text 1+1+...+1 with this many operators; recursion over it would
// overflow the stack in copy, text form and destruction.
constexpr int kChainLength = 50000;

// Each pass wraps the previous tree as the left operand, giving a left-deep chain kChainLength
// levels deep.
TEST(LongChains, BinaryChainCopiesPrintsAndDrops) {
  Expression e = integer(1);
  for (int i = 0; i < kChainLength; ++i) e = binary(std::move(e), BinaryOperator::Add, integer(1));
  Expression copy = e;
  std::string text = text_form(copy);
  const std::string head = "BinaryOp(BinaryOp(";
  const std::string tail = ", Add, Literal(Integer(1))), Add, Literal(Integer(1)))";
  const std::string level = "BinaryOp(, Add, Literal(Integer(1)))";
  // Each level adds the fixed text of level around its inner tree; with one operator the text is
  // one literal plus one level, BinaryOp(Literal(Integer(1)), Add, Literal(Integer(1))).
  EXPECT_EQ(text.size(), std::string("Literal(Integer(1))").size() + level.size() * kChainLength);
  // The head shows the outermost levels nest to the left, and the tail shows the two outermost
  // levels closing.
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text, text_form(e));
}

// Covers chains that grow by a prefix operator, by a postfix property access, and by a mix of node
// kinds.
TEST(LongChains, PrefixAndPostfixChainsDrop) {
  Expression neg = var("x");
  Expression props = var("n");
  Expression mixed = var("m");
  for (int i = 0; i < kChainLength; ++i) {
    neg = UnaryOp{UnaryOperator::Not, std::move(neg)};
    props = PropertyAccess{std::move(props), "a"};
    // Cycling through three node kinds means no two neighbouring levels are of the same kind.
    mixed = i % 3 == 0   ? Expression(IndexAccess{std::move(mixed), integer(0)})
            : i % 3 == 1 ? Expression(Parenthesized{std::move(mixed)})
                         : Expression(NullPredicate{std::move(mixed), false});
  }
  // Each array element is a deep copy; all six deep trees are destroyed at the end of the test.
  Expression copies[] = {neg, props, mixed};
  EXPECT_EQ(text_form(copies[1]), text_form(props));
  // For the mixed chain only the text lengths of the copy and the source are compared.
  EXPECT_EQ(text_form(copies[2]).size(), text_form(mixed).size());
}

}  // namespace
}  // namespace zub::ast
