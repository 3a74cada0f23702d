// Building syntax trees from parsed query text, checked through the structural text form.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ast/builder/builder.h"
#include "ast/text_form.h"
#include "grammar/parser.h"
#include "result/error.h"

namespace zub::ast {
namespace {

// Parses the whole text and builds every statement from it. A ParseError raised by either stage is
// passed to the caller: error_of catches it, and the other tests let it fail the test.
std::vector<Statement> build(const std::string& text) {
  return build_script(grammar::parse(text));
}

// Returns a reference into the caller's vector, so that vector must outlive every use of the
// result.
const Query& only_query(const std::vector<Statement>& statements) {
  // EXPECT_EQ records a failure but does not return. With no statements, at(0) then throws
  // std::out_of_range. If the statement is not a Query, std::get throws std::bad_variant_access,
  // so a wrong script still ends the test.
  EXPECT_EQ(statements.size(), 1u);
  // Only the node of the first statement is read. Any further statements have already been
  // reported by the count check above.
  return std::get<Query>(statements.at(0).node);
}

// The first clause of a one-statement, one-part query.
Clause first_clause(const std::string& text) {
  // The statements live in this local vector. The first clause is therefore returned by value,
  // copied out before the vector is destroyed; returning a reference here would leave it dangling.
  std::vector<Statement> statements = build(text);
  // A query with several parts (UNION) or several clauses yields only its first clause, so callers
  // should pass text with a single leading clause.
  return only_query(statements).parts.at(0).clauses.at(0);
}

// Accepts a WITH or a RETURN clause. For a WITH it reads the projection held by the clause itself;
// any other clause kind makes std::get throw std::bad_variant_access.
const Projection& projection_of(const Clause& clause) {
  // The returned reference points into the clause, so the clause passed in must stay alive while
  // the projection is in use.
  if (const auto* w = std::get_if<WithClause>(&clause.node)) return w->projection;
  return std::get<ReturnClause>(clause.node).projection;
}

// The text form of the expression written after RETURN.
std::string expr(const std::string& expression) {
  // The clause is held in a local by value so that the projection reference and the expression
  // inside it remain valid while text_form runs. For example, expr("1 + 2") builds "RETURN 1 + 2"
  // and yields the text form of its only item.
  Clause clause = first_clause("RETURN " + expression);
  // Only the first projection item is read. In "RETURN a, b" the expression b is built but never
  // checked here.
  return text_form(projection_of(clause).items.items.at(0).expression);
}

// The message of the ParseError that building (or parsing) the text ends in, or "" if none.
std::string error_of(const std::string& text) {
  // Only ParseError is caught. Any other exception leaves this helper and fails the calling test,
  // so an error of another type cannot pass for the empty string.
  try {
    build(text);
  } catch (const ParseError& e) {
    return e.message();
  }
  // The empty string means the text built without error. Tests assert success by comparing the
  // result with "".
  return "";
}

// These helpers compose expected text forms so that cases stay readable. For example,
// bin(var("a"), "Or", int_lit("1")) gives BinaryOp(Variable("a"), Or, Literal(Integer(1))).
std::string int_lit(const std::string& v) {
  return "Literal(Integer(" + v + "))";
}
std::string var(const std::string& v) {
  return "Variable(\"" + v + "\")";
}
// The operator is passed as the bare enum name used by the text form, such as "Subtract" or
// "LessThan", and is not quoted.
std::string bin(const std::string& l, const std::string& op, const std::string& r) {
  return "BinaryOp(" + l + ", " + op + ", " + r + ")";
}

// A case holds the parameter name, the expression as written after RETURN, and the text form
// expected for it. The name becomes the test name, so it must be unique within its instantiation
// and contain only characters that gtest accepts in names.
struct ExprCase {
  std::string name;
  std::string written;
  std::string tree;
};

// gtest calls this overload to print a parameter in failure output. It shows only the written
// expression rather than a dump of all three fields.
void PrintTo(const ExprCase& c, std::ostream* os) {
  *os << c.written;
}

// Passed to each ExpressionBuildTest instantiation so that tests are named after the case, for
// example Literals/ExpressionBuildTest.BuildsTree/HexUpper.
std::string case_name(const testing::TestParamInfo<ExprCase>& info) {
  return info.param.name;
}

// A single parameterised fixture serves the four instantiations below, which differ only in their
// case lists.
class ExpressionBuildTest : public testing::TestWithParam<ExprCase> {};

// Each case is built as "RETURN " plus the written text, and the text form of the first projected
// expression must equal the expected tree exactly.
TEST_P(ExpressionBuildTest, BuildsTree) {
  EXPECT_EQ(expr(GetParam().written), GetParam().tree);
}

// ---- literals --------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Literals, ExpressionBuildTest,
    testing::Values(
        ExprCase{"Decimal", "42", int_lit("42")},
        ExprCase{"LeadingZeroIsDecimal", "017", int_lit("17")},
        ExprCase{"HexUpper", "0x1F", int_lit("31")}, ExprCase{"HexLower", "0x1f", int_lit("31")},
        ExprCase{"HexWithE", "0x1e", int_lit("30")}, ExprCase{"Octal", "0o17", int_lit("15")},
        ExprCase{"Max", "9223372036854775807", int_lit("9223372036854775807")},
        ExprCase{"MinDecimal", "-9223372036854775808", int_lit("-9223372036854775808")},
        ExprCase{"MinWithSpace", "- 9223372036854775808", int_lit("-9223372036854775808")},
        ExprCase{"MinHex", "-0x8000000000000000", int_lit("-9223372036854775808")},
        ExprCase{"MinOctal", "-0o1000000000000000000000", int_lit("-9223372036854775808")},
        ExprCase{"SignIsNotFolded", "-5", "UnaryOp(Negate, " + int_lit("5") + ")"},
        ExprCase{"NearMin", "-9223372036854775807",
                 "UnaryOp(Negate, " + int_lit("9223372036854775807") + ")"},
        ExprCase{"Float", "1.5", "Literal(Float(1.5))"},
        ExprCase{"LeadingDot", ".5", "Literal(Float(0.5))"},
        ExprCase{"ExponentIsFloat", "1e3", "Literal(Float(1000.0))"},
        ExprCase{"ExponentUpper", "1E3", "Literal(Float(1000.0))"},
        ExprCase{"SmallExponent", "1.5e-3", "Literal(Float(0.0015))"},
        ExprCase{"FloatOverflow", "1e400", "Literal(Float(inf))"},
        ExprCase{"FloatUnderflow", "1e-400", "Literal(Float(0.0))"},
        ExprCase{"LongDigitsOverflow", std::string(400, '9') + ".0", "Literal(Float(inf))"},
        ExprCase{"EscapedQuote", R"('it\'s')", R"(Literal(String("it's")))"},
        ExprCase{"OtherQuote", R"("it's")", R"(Literal(String("it's")))"},
        ExprCase{"Tab", R"('a\tb')", R"(Literal(String("a\tb")))"},
        ExprCase{"Slash", R"('a\/b')", R"(Literal(String("a/b")))"},
        ExprCase{"UnicodeEscape", R"('\u00e9')", "Literal(String(\"\u00e9\"))"},
        ExprCase{"UnicodeThenText", R"('\u0041BC')", R"(Literal(String("ABC")))"},
        ExprCase{"SurrogatePair", R"('\uD83D\uDE00')", "Literal(String(\"\U0001F600\"))"},
        ExprCase{"True", "true", "Literal(Boolean(true))"},
        ExprCase{"TrueUpper", "TRUE", "Literal(Boolean(true))"},
        ExprCase{"FalseMixed", "False", "Literal(Boolean(false))"},
        ExprCase{"Null", "NULL", "Literal(Null)"}, ExprCase{"EmptyList", "[]", "List([])"},
        ExprCase{"List", "[1, 'a', null]",
                 "List([" + int_lit("1") + R"(, Literal(String("a")), Literal(Null)]))"},
        ExprCase{"EmptyMap", "{}", "Map({})"},
        ExprCase{"MapOrder", "{b: 1, a: 2}",
                 R"(Map({"b": )" + int_lit("1") + R"(, "a": )" + int_lit("2") + "})"},
        ExprCase{"MapRepeatedKey", "{a: 1, b: 2, a: 3}",
                 R"(Map({"a": )" + int_lit("3") + R"(, "b": )" + int_lit("2") + "})"},
        ExprCase{
            "LargeMapRepeatedKey", "{k0:0,k1:1,k2:2,k3:3,k4:4,k5:5,k6:6,k7:7,k8:8,k9:9,k3:33}",
            R"(Map({"k0": Literal(Integer(0)), "k1": Literal(Integer(1)), "k2": Literal(Integer(2)), "k3": Literal(Integer(33)), "k4": Literal(Integer(4)), "k5": Literal(Integer(5)), "k6": Literal(Integer(6)), "k7": Literal(Integer(7)), "k8": Literal(Integer(8)), "k9": Literal(Integer(9))}))"},
        ExprCase{"QuotedKey", "{`my key`: 1}", R"(Map({"my key": )" + int_lit("1") + "})"},
        ExprCase{"Parameter", "$name", R"(Parameter("name"))"},
        ExprCase{"ParameterWithSpace", "$ name", R"(Parameter("name"))"},
        ExprCase{"NumericParameter", "$1", R"(Parameter("1"))"},
        // The token runs on over the blanks and comments after the digits; the name does not.
        ExprCase{"NumericParameterBeforeAlias", "$1 AS x", R"(Parameter("1"))"},
        ExprCase{"NumericParameterBeforeComment", "$12 /* 3 */ AS x", R"(Parameter("12"))"},
        ExprCase{"NumericParameterSpaced", "$ 12", R"(Parameter("12"))"},
        ExprCase{"NumericParameterTwoRuns", "$1 2", R"(Parameter("1 2"))"},
        ExprCase{"QuotedParameter", "$`my param`", R"(Parameter("my param"))"}),
    case_name);

// ---- operators -------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Operators, ExpressionBuildTest,
    testing::Values(
        ExprCase{"Variable", "x", var("x")}, ExprCase{"QuotedVariable", "`my var`", var("my var")},
        ExprCase{"LogicLadder", "a OR b XOR c AND d",
                 bin(var("a"), "Or", bin(var("b"), "Xor", bin(var("c"), "And", var("d"))))},
        ExprCase{"SubtractFoldsLeft", "1 - 2 - 3",
                 bin(bin(int_lit("1"), "Subtract", int_lit("2")), "Subtract", int_lit("3"))},
        ExprCase{"PowerFoldsLeft", "2 ^ 3 ^ 2",
                 bin(bin(int_lit("2"), "Power", int_lit("3")), "Power", int_lit("2"))},
        ExprCase{"MultiplyBindsTighter", "1 + 2 * 3",
                 bin(int_lit("1"), "Add", bin(int_lit("2"), "Multiply", int_lit("3")))},
        ExprCase{"DivideMultiplyFoldLeft", "8 / 4 * 2 % 3",
                 bin(bin(bin(int_lit("8"), "Divide", int_lit("4")), "Multiply", int_lit("2")),
                     "Modulo", int_lit("3"))},
        ExprCase{"SignBindsTighterThanPower", "-2 ^ 2",
                 bin("UnaryOp(Negate, " + int_lit("2") + ")", "Power", int_lit("2"))},
        ExprCase{"ComparisonChain", "a < b <= c",
                 bin(bin(var("a"), "LessThan", var("b")), "And",
                     bin(var("b"), "LessThanOrEqual", var("c")))},
        ExprCase{
            "LongComparisonChain", "a = b <> c > d",
            bin(bin(bin(var("a"), "Equal", var("b")), "And", bin(var("b"), "NotEqual", var("c"))),
                "And", bin(var("c"), "GreaterThan", var("d")))},
        ExprCase{"SingleComparison", "a >= b", bin(var("a"), "GreaterThanOrEqual", var("b"))},
        ExprCase{"InBelowComparison", "a = b IN c",
                 bin(var("a"), "Equal", "InPredicate(" + var("b") + ", " + var("c") + ")")},
        ExprCase{
            "InList", "x IN [1, 2]",
            "InPredicate(" + var("x") + ", List([" + int_lit("1") + ", " + int_lit("2") + "]))"},
        ExprCase{"NotNot", "NOT NOT x", "UnaryOp(Not, UnaryOp(Not, " + var("x") + "))"},
        ExprCase{"NotCoversComparison", "NOT a = b",
                 "UnaryOp(Not, " + bin(var("a"), "Equal", var("b")) + ")"},
        ExprCase{"SignsFirstOutermost", "- + x",
                 "UnaryOp(Negate, UnaryOp(Positive, " + var("x") + "))"},
        ExprCase{"IsNull", "a IS NULL", "NullPredicate(" + var("a") + ", true)"},
        ExprCase{"IsNotNull", "a IS NOT NULL", "NullPredicate(" + var("a") + ", false)"},
        ExprCase{"NegateOutsideNullPredicate", "-x IS NULL",
                 "UnaryOp(Negate, NullPredicate(" + var("x") + ", true))"},
        ExprCase{"StartsWith", "name STARTS WITH 'A'",
                 "StringPredicate(" + var("name") + R"(, StartsWith, Literal(String("A"))))"},
        ExprCase{"EndsWithContains", "a ENDS WITH b OR a CONTAINS b",
                 bin("StringPredicate(" + var("a") + ", EndsWith, " + var("b") + ")", "Or",
                     "StringPredicate(" + var("a") + ", Contains, " + var("b") + ")")},
        ExprCase{"RegexIsBinary", "name =~ 'A.*'",
                 bin(var("name"), "RegexMatch", R"(Literal(String("A.*")))")},
        ExprCase{"PredicateBindsTighterThanAdd", "a STARTS WITH b + c",
                 bin("StringPredicate(" + var("a") + ", StartsWith, " + var("b") + ")", "Add",
                     var("c"))}),
    case_name);

// ---- postfix and brackets --------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Postfix, ExpressionBuildTest,
    testing::Values(
        ExprCase{"Property", "n.name", "PropertyAccess(" + var("n") + R"(, "name"))"},
        ExprCase{"QuotedKey", "n.`my``key`", "PropertyAccess(" + var("n") + R"(, "my`key"))"},
        ExprCase{"Index", "xs[0]", "IndexAccess(" + var("xs") + ", " + int_lit("0") + ")"},
        ExprCase{"NegativeIndex", "xs[-1]",
                 "IndexAccess(" + var("xs") + ", UnaryOp(Negate, " + int_lit("1") + "))"},
        ExprCase{"BracketPrecedence", "xs[1 + 2 * 3]",
                 "IndexAccess(" + var("xs") + ", " +
                     bin(int_lit("1"), "Add", bin(int_lit("2"), "Multiply", int_lit("3"))) + ")"},
        ExprCase{"BracketPrecedenceDivide", "xs[10 - 4 / 2]",
                 "IndexAccess(" + var("xs") + ", " +
                     bin(int_lit("10"), "Subtract", bin(int_lit("4"), "Divide", int_lit("2"))) +
                     ")"},
        ExprCase{"BracketFoldsLeft", "xs[a - b + c * d % e]",
                 "IndexAccess(" + var("xs") + ", " +
                     bin(bin(var("a"), "Subtract", var("b")), "Add",
                         bin(bin(var("c"), "Multiply", var("d")), "Modulo", var("e"))) +
                     ")"},
        ExprCase{"BracketPlusLeavesNoNode", "xs[+i]",
                 "IndexAccess(" + var("xs") + ", " + var("i") + ")"},
        ExprCase{"BracketParentheses", "xs[(n.i)]",
                 "IndexAccess(" + var("xs") + ", Parenthesized(PropertyAccess(" + var("n") +
                     R"(, "i"))))"},
        ExprCase{"BracketSecondMinusIsNumber", "xs[--1]",
                 "IndexAccess(" + var("xs") + ", UnaryOp(Negate, " + int_lit("-1") + "))"},
        ExprCase{
            "BracketParameterAndCall", "xs[$p][size(ys) - 1]",
            "IndexAccess(IndexAccess(" + var("xs") + R"(, Parameter("p")), )" +
                bin(R"(FunctionCall(FunctionCall { namespace: [], name: "size", arguments: [)" +
                        var("ys") + "], distinct: false })",
                    "Subtract", int_lit("1")) +
                ")"},
        ExprCase{
            "SliceBoth", "xs[1..3]",
            "ListSlice(" + var("xs") + ", Some(" + int_lit("1") + "), Some(" + int_lit("3") + "))"},
        ExprCase{"SliceUpper", "xs[..3]",
                 "ListSlice(" + var("xs") + ", None, Some(" + int_lit("3") + "))"},
        ExprCase{"SliceLower", "xs[1..]",
                 "ListSlice(" + var("xs") + ", Some(" + int_lit("1") + "), None)"},
        ExprCase{"SliceLowerSpaced", "xs[ 1 .. ]",
                 "ListSlice(" + var("xs") + ", Some(" + int_lit("1") + "), None)"},
        ExprCase{"SliceUpperSpaced", "xs[ .. /* c */ 3 ]",
                 "ListSlice(" + var("xs") + ", None, Some(" + int_lit("3") + "))"},
        ExprCase{"SliceOpen", "xs[..]", "ListSlice(" + var("xs") + ", None, None)"},
        ExprCase{"Labels", "n:Person:Admin",
                 "LabelCheck(" + var("n") + R"(, ["Person", "Admin"]))"},
        ExprCase{"LabelOutsideLookup", "n:Person.friend",
                 "LabelCheck(PropertyAccess(" + var("n") + R"(, "friend"), ["Person"]))"},
        ExprCase{"MixedChain", "n.items[0].name",
                 "PropertyAccess(IndexAccess(PropertyAccess(" + var("n") + R"(, "items"), )" +
                     int_lit("0") + R"(), "name"))"}),
    case_name);

// ---- atoms and calls -------------------------------------------------------------------------

std::string call(const std::string& ns, const std::string& name, const std::string& args,
                 bool distinct = false) {
  // The ns argument is passed already quoted and comma-separated. For example, call(R"("a", "b")",
  // "c", "") yields FunctionCall(FunctionCall { namespace: ["a", "b"], name: "c", arguments: [],
  // distinct: false }). The distinct flag defaults to false.
  return "FunctionCall(FunctionCall { namespace: [" + ns + "], name: \"" + name +
         "\", arguments: [" + args + "], distinct: " + (distinct ? "true" : "false") + " })";
}

// These cases pin down which atoms get a node of their own. count(*) becomes CountAll even with
// spacing and upper case, while count(x) stays an ordinary call whose name keeps its written case.
// Dotted names before a call split into a namespace and the last name. A parenthesised variable
// before IN stays a plain list element rather than a comprehension.
INSTANTIATE_TEST_SUITE_P(
    Atoms, ExpressionBuildTest,
    testing::
        Values(
            ExprCase{"CountAll", "count(*)", "CountAll"},
            ExprCase{"CountAllSpaced", "COUNT ( * )", "CountAll"},
            ExprCase{"CountIsACall", "count(x)", call("", "count", var("x"))},
            ExprCase{"DistinctCall", "count(DISTINCT n.x)",
                     call("", "count", "PropertyAccess(" + var("n") + R"(, "x"))", true)},
            ExprCase{"DistinctNoArgs", "count(DISTINCT)", call("", "count", "", true)},
            ExprCase{"NameAsWritten", "COUNT(x)", call("", "COUNT", var("x"))},
            ExprCase{"Namespace", "date.truncate('day', d)",
                     call(R"("date")", "truncate", R"(Literal(String("day")), )" + var("d"))},
            ExprCase{"DeepNamespace", "a.b.c()", call(R"("a", "b")", "c", "")},
            ExprCase{"QuotedFunctionName", "`toUpper`('a')",
                     call("", "toUpper", R"(Literal(String("a")))")},
            ExprCase{"SimpleCase", "CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END",
                     "Case(CaseExpression { operand: Some(" + var("x") + "), alternatives: [(" +
                         int_lit("1") + R"(, Literal(String("a"))), ()" + int_lit("2") +
                         R"(, Literal(String("b")))], default: Some(Literal(String("c"))) }))"},
            ExprCase{"GenericCase", "CASE WHEN x = 1 THEN 'a' END",
                     "Case(CaseExpression { operand: None, alternatives: [(" +
                         bin(var("x"), "Equal", int_lit("1")) +
                         R"(, Literal(String("a")))], default: None }))"},
            ExprCase{"ComprehensionFilter", "[x IN l WHERE x > 1]",
                     R"(ListComprehension(ListComprehension { variable: "x", list: )" + var("l") +
                         ", filter: Some(" + bin(var("x"), "GreaterThan", int_lit("1")) +
                         "), projection: None })"},
            ExprCase{"ComprehensionProjection", "[x IN l | x * 2]",
                     R"(ListComprehension(ListComprehension { variable: "x", list: )" + var("l") +
                         ", filter: None, projection: Some(" +
                         bin(var("x"), "Multiply", int_lit("2")) + ") })"},
            ExprCase{"ComprehensionBare", "[x IN l]",
                     R"(ListComprehension(ListComprehension { variable: "x", list: )" + var("l") +
                         ", filter: None, projection: None })"},
            ExprCase{"ParenthesizedInStaysList", "[(x) IN l]",
                     "List([InPredicate(Parenthesized(" + var("x") + "), " + var("l") + ")])"},
            ExprCase{"Quantifier", "ANY(x IN l WHERE x > 0)",
                     R"(Quantifier(QuantifierExpression { quantifier: Any, variable: "x", list: )" +
                         var("l") + ", condition: " + bin(var("x"), "GreaterThan", int_lit("0")) +
                         " })"},
            ExprCase{
                "QuantifierSingle", "single(x IN l WHERE x)",
                R"(Quantifier(QuantifierExpression { quantifier: Single, variable: "x", list: )" +
                    var("l") + ", condition: " + var("x") + " })"},
            ExprCase{"Reduce", "reduce(s = 0, x IN l | s + x)",
                     R"(Reduce(ReduceExpression { accumulator: "s", init: )" + int_lit("0") +
                         R"(, variable: "x", list: )" + var("l") +
                         ", expression: " + bin(var("s"), "Add", var("x")) + " })"},
            ExprCase{"Parenthesized", "(1 + 2)",
                     "Parenthesized(" + bin(int_lit("1"), "Add", int_lit("2")) + ")"},
            ExprCase{"ParenthesizedVariable", "(a)", "Parenthesized(" + var("a") + ")"},
            ExprCase{
                "PatternPredicate", "(a)-->()",
                R"(PatternPredicate(Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [(RelationshipPattern { variable: None, types: [], length: None, properties: None, direction: Outgoing }, NodePattern { variable: None, labels: [], properties: None })] }) }] }))"},
            ExprCase{
                "PatternComprehension", "[p = (a)-->(b) WHERE b.x > 1 | b.name]",
                R"(PatternComprehension(PatternComprehension { variable: Some("p"), pattern: Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [(RelationshipPattern { variable: None, types: [], length: None, properties: None, direction: Outgoing }, NodePattern { variable: Some("b"), labels: [], properties: None })] }) }] }, filter: Some(BinaryOp(PropertyAccess(Variable("b"), "x"), GreaterThan, Literal(Integer(1)))), projection: PropertyAccess(Variable("b"), "name") }))"},
            ExprCase{"ExistsPattern", "EXISTS { (a)-->(b) WHERE b.x = 1 }", R"(ExistsSubquery(Query { parts: [SingleQuery { clauses: [Match(MatchClause { pattern: Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [(RelationshipPattern { variable: None, types: [], length: None, properties: None, direction: Outgoing }, NodePattern { variable: Some("b"), labels: [], properties: None })] }) }] }, where_clause: Some(BinaryOp(PropertyAccess(Variable("b"), "x"), Equal, Literal(Integer(1)))), hints: [] }), Return(ReturnClause { projection: Projection { distinct: false, items: All, star: true, order_by: None, skip: None, limit: None } })] }], union_all: false }))"},
            ExprCase{
                "ExistsQuery", "EXISTS { MATCH (a) RETURN a UNION ALL MATCH (b) RETURN b }",
                R"(ExistsSubquery(Query { parts: [SingleQuery { clauses: [Match(MatchClause { pattern: Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("a"), labels: [], properties: None }, chain: [] }) }] }, where_clause: None, hints: [] }), Return(ReturnClause { projection: Projection { distinct: false, items: Explicit([ProjectionItem { expression: Variable("a"), alias: None, original_text: Some("a") }]), star: false, order_by: None, skip: None, limit: None } })] }, SingleQuery { clauses: [Match(MatchClause { pattern: Pattern { parts: [PatternPart { variable: None, element: Chain(PatternChain { start: NodePattern { variable: Some("b"), labels: [], properties: None }, chain: [] }) }] }, where_clause: None, hints: [] }), Return(ReturnClause { projection: Projection { distinct: false, items: Explicit([ProjectionItem { expression: Variable("b"), alias: None, original_text: Some("b") }]), star: false, order_by: None, skip: None, limit: None } })] }], union_all: true }))"}),
    case_name);

// ---- errors ----------------------------------------------------------------------------------

struct ErrorCase {
  // Used as the test name, through the lambda at the end of the instantiation below.
  std::string name;
  // The full statement text, not an expression, because some cases need MATCH, several statements
  // or schema commands.
  std::string text;
  std::string message;  // a prefix for parse errors, the whole text otherwise
};

// Failure output shows the statement text instead of the whole case.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.text;
}

// A separate fixture is needed because the parameter type differs from ExprCase, and gtest binds
// one parameter type to each fixture.
class BuildErrorTest : public testing::TestWithParam<ErrorCase> {};

// When no ParseError is thrown, error_of returns "". Both the prefix check and the exact check
// then fail, so a text that builds successfully always fails this test.
TEST_P(BuildErrorTest, FailsWithText) {
  const std::string message = error_of(GetParam().text);
  // rfind with position 0 can only match at the very start, so this is a starts-with test. An
  // expected message of "Parse error:" selects prefix matching, and every other expectation is
  // compared in full.
  if (GetParam().message.rfind("Parse error:", 0) == 0) {
    // For example, expecting "Parse error:" accepts "Parse error: ..." with any tail, but rejects
    // a message that only contains that phrase further in.
    EXPECT_EQ(message.rfind(GetParam().message, 0), 0u) << message;
  } else {
    EXPECT_EQ(message, GetParam().message);
  }
}

// The overflow cases show that the minimum integer folds into a literal only when a single minus
// applies directly to the bare digits, as in MinDecimal and MinWithSpace above. Parentheses, a
// second sign, a following lookup, index or IS NULL each leave the digits as an operand of their
// own, and then they overflow. The reported text is the literal as written, including hex, without
// the sign. A later statement's error is raised even when an earlier statement built.
INSTANTIATE_TEST_SUITE_P(
    Errors, BuildErrorTest,
    testing::Values(
        ErrorCase{"Overflow", "RETURN 9223372036854775808",
                  "Integer overflow: 9223372036854775808"},
        ErrorCase{"HexIsSigned", "RETURN 0x8000000000000000",
                  "Integer overflow: 0x8000000000000000"},
        ErrorCase{"Huge", "RETURN 99999999999999999999", "Integer overflow: 99999999999999999999"},
        ErrorCase{"TwoSigns", "RETURN - - 9223372036854775808",
                  "Integer overflow: 9223372036854775808"},
        ErrorCase{"PlusMinus", "RETURN + - 9223372036854775808",
                  "Integer overflow: 9223372036854775808"},
        ErrorCase{"Parenthesized", "RETURN -(9223372036854775808)",
                  "Integer overflow: 9223372036854775808"},
        ErrorCase{"MinimumWithLookup", "RETURN -9223372036854775808.x",
                  "Integer overflow: 9223372036854775808"},
        ErrorCase{"MinimumWithIndex", "RETURN -9223372036854775808[0]",
                  "Integer overflow: 9223372036854775808"},
        ErrorCase{"MinimumWithPredicate", "RETURN -9223372036854775808 IS NULL",
                  "Integer overflow: 9223372036854775808"},
        ErrorCase{"MinimumInBrackets", "RETURN xs[-9223372036854775808]",
                  "Integer overflow: 9223372036854775808"},
        ErrorCase{"InWhere", "MATCH (n) WHERE n.x = 99999999999999999999 RETURN n",
                  "Integer overflow: 99999999999999999999"},
        ErrorCase{"InMapOfPattern", "MATCH (n {x: 99999999999999999999}) RETURN n",
                  "Integer overflow: 99999999999999999999"},
        ErrorCase{"SecondStatementDiscardsFirst", "RETURN 1; RETURN 99999999999999999999",
                  "Integer overflow: 99999999999999999999"},
        ErrorCase{"RangeBeyondCount", "MATCH (a)-[*99999999999]->(b) RETURN a",
                  "Range bound 99999999999 is above the limit 4294967295"},
        ErrorCase{"QuantifierWithoutWhere", "RETURN all(x IN l)",
                  "Missing required element: condition"},
        ErrorCase{"QuantifierInCall", "RETURN size(any(x IN l))",
                  "Missing required element: condition"},
        ErrorCase{"Extract", "RETURN extract(x IN l | x.name)",
                  "Unexpected rule: expected atom, found extract_expression"},
        ErrorCase{"CreateConstraint", "CREATE CONSTRAINT ON (n:Person) ASSERT n.id IS UNIQUE",
                  "Unexpected rule: expected schema command, found create_constraint"},
        ErrorCase{"CreateConstraintNotNull",
                  "CREATE CONSTRAINT ON (n:Person) ASSERT n.id IS NOT NULL",
                  "Unexpected rule: expected schema command, found create_constraint"},
        ErrorCase{"DropConstraint", "DROP CONSTRAINT ON (n:Person) ASSERT n.id IS UNIQUE",
                  "Unexpected rule: expected schema command, found drop_constraint"},
        ErrorCase{"ConstraintAfterQuery",
                  "MATCH (n) RETURN n; DROP CONSTRAINT ON (n:P) ASSERT n.id IS UNIQUE",
                  "Unexpected rule: expected schema command, found drop_constraint"},
        ErrorCase{"LoneHighSurrogate", R"(RETURN '\uD83D')", "Parse error:"},
        ErrorCase{"LoneLowSurrogate", R"(RETURN 'a\uDE00b')", "Parse error:"},
        ErrorCase{"ReversedPair", R"(RETURN '\uDE00\uD83D')", "Parse error:"}),
    [](const auto& info) { return info.param.name; });

// This test checks the error kind and position, which the message-only cases above cannot see.
TEST(BuildError, LoneSurrogateIsASyntaxErrorAtTheEscape) {
  try {
    // The C++ escape puts a real backslash in the query: R0 E1 T2 U3 R4 N5 space6 quote7 a8 b9 and
    // backslash10. The expected position 10 is therefore the zero-based offset of the backslash
    // that starts the lone escape.
    build("RETURN 'ab\\uD800'");
    // Reached only if build returns normally. FAIL ends the test there, so the catch block is not
    // run.
    FAIL() << "no error";
  } catch (const ParseError& e) {
    // ASSERT stops before syntax() is dereferenced when the kind is wrong.
    ASSERT_EQ(e.kind(), ParseError::Kind::Syntax);
    EXPECT_EQ(e.syntax()->position, 10u);
    EXPECT_NE(e.message().find("\\uD800"), std::string::npos) << e.message();
  }
}

// ---- input size and nesting ------------------------------------------------------------------

std::string repeat(const std::string& piece, int times) {
  // A count of zero or less gives the empty string, since the loop does not run.
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Flat chains nest once in the text but as deep as they are long in the tree: building,
// copying, printing and dropping them must not recurse per element.
TEST(LargeInput, FlatChainsBuildCopyPrintAndDrop) {
  // This count is large enough that per-element recursion in building, copying, printing or
  // destruction would risk exhausting the stack.
  constexpr int kTerms = 10000;
  // The inputs cover five chains: a left fold of additions, stacked NOT, property lookups, stacked
  // minus signs, and a comparison chain that becomes a conjunction of pairwise comparisons.
  const std::vector<std::string> texts = {
      "RETURN 1" + repeat(" + 1", kTerms),
      "RETURN " + repeat("NOT ", kTerms) + "x",
      "RETURN n" + repeat(".a", kTerms),
      "RETURN " + repeat("- ", kTerms) + "x",
      "RETURN 0" + repeat(" < 1", kTerms),
  };
  for (const std::string& text : texts) {
    std::vector<Statement> statements = build(text);
    // The texts already start with RETURN, so the expression is reached directly rather than
    // through expr, which would add a second RETURN.
    const Query& q = std::get<Query>(statements.at(0).node);
    const Expression& e = std::get<ReturnClause>(q.parts.at(0).clauses.at(0).node)
                              .projection.items.items.at(0)
                              .expression;
    // Copying exercises the copy constructor on the deep tree. The copy and the statements are
    // destroyed at the end of each loop pass, which exercises destruction of the deep tree.
    Expression copy = e;
    EXPECT_EQ(text_form(copy), text_form(e));
    // Each term adds well over eight characters to the text form; for example, " + 1" adds at
    // least "Literal(Integer(1))". The bound therefore fails if terms are lost rather than
    // printed.
    EXPECT_GT(text_form(e).size(), static_cast<size_t>(kTerms) * 8);
  }
}

// A chain's middle operand is copied; when that operand holds chains of its own, the copies double
// per level: `0 < (0 < (x) < 1) < 1`. A few levels build; past the copy allowance the build is
// refused as a syntax error instead of copying for hours.
std::string nested_chain(int depth) {
  // Depth 0 is just "x". Each level wraps the previous text as the middle operand, so depth 2
  // gives "0 < (0 < (x) < 1) < 1".
  std::string text = "x";
  for (int i = 0; i < depth; ++i) text = "0 < (" + text + ") < 1";
  return text;
}

// The search resumes one character after each match, so overlapping matches are counted too.
size_t occurrences(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(LargeInput, NestedComparisonChainsCopyUntilTheAllowanceThenAreRefused) {
  // Each level puts the inner text in the middle of a two-comparison chain. That middle operand
  // appears in both comparisons of the conjunction, which doubles the count of x: 2 at depth 1, 4
  // at depth 2, and 2^6 = 64 at depth 6.
  EXPECT_EQ(occurrences(expr(nested_chain(6)), var("x")), 64u);
  // By the same doubling, these depths would need 2^30 and 2^80 copies of x. Both must be refused
  // with a parse error instead.
  for (int depth : {30, 80}) {
    const std::string message = error_of("RETURN " + nested_chain(depth));
    // The message is truncated in failure output, in case the text it carries is long.
    EXPECT_EQ(message.rfind("Parse error:", 0), 0u) << message.substr(0, 200);
    EXPECT_NE(message.find("comparison chains nested too deeply"), std::string::npos)
        << message.substr(0, 400);
  }
}

// Every stage after the parser walks FOREACH bodies recursively, so their nesting is capped at 32
// levels (one cap per build: a FOREACH inside an EXISTS inside a FOREACH counts both).
std::string nested_foreach(int depth, const std::string& body) {
  // Each level opens one FOREACH and the closing parentheses are added together at the end. Depth
  // 2 gives "FOREACH (x IN [1] | FOREACH (x IN [1] | body))".
  return repeat("FOREACH (x IN [1] | ", depth) + body + repeat(")", depth);
}

TEST(LargeInput, ForeachNestingIsCappedPerBuild) {
  // Thirty-two levels is the deepest nesting that must still build; the empty string means no
  // ParseError was thrown.
  EXPECT_EQ(error_of("MATCH (n) " + nested_foreach(32, "SET n.v = 1")), "");
  // Sixteen levels inside an EXISTS placed under seventeen outer levels makes thirty-three in
  // total. Each part alone is below the cap, so refusing this text shows that the count carries
  // across the subquery instead of restarting there.
  const std::string inner = "SET n.v = EXISTS { MATCH (n) " + nested_foreach(16, "SET n.w = 1") + " }";
  // Both texts reach thirty-three levels, one above the cap: the first directly, the second
  // through the EXISTS.
  for (const std::string& text : {"MATCH (n) " + nested_foreach(33, "SET n.v = 1"),
                                  "MATCH (n) " + nested_foreach(17, inner)}) {
    const std::string message = error_of(text);
    EXPECT_EQ(message.rfind("Parse error:", 0), 0u) << message.substr(0, 200);
    EXPECT_NE(message.find("FOREACH nested too deeply (more than 32 levels)"), std::string::npos)
        << message.substr(0, 400);
  }
  // The count is left at zero after a refused build.
  EXPECT_EQ(error_of("MATCH (n) " + nested_foreach(32, "SET n.v = 1")), "");
}

// Parentheses and list brackets each keep a node per level. With ninety levels, the tree and its
// text form must keep every Parenthesized and every List wrapper.
TEST(LargeInput, DeepNestingWithinTheParserLimitBuilds) {
  constexpr int kDepth = 90;
  std::string parens = repeat("(", kDepth) + "1" + repeat(")", kDepth);
  EXPECT_EQ(expr(parens), repeat("Parenthesized(", kDepth) + int_lit("1") + repeat(")", kDepth));
  std::string lists = repeat("[", kDepth) + "1" + repeat("]", kDepth);
  EXPECT_EQ(expr(lists), repeat("List([", kDepth) + int_lit("1") + repeat("])", kDepth));
}

// One backtick is removed from each end only when the text both starts and ends with one and is at
// least two characters long. Inside, doubled backticks are halved. For example, five backticks
// lose their outer pair, and of the three left one pair halves while the last stays, giving two.
TEST(UnescapeSymbol, BackticksRemovedAndHalved) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"name", "name"},  {"`my name`", "my name"},
      {"`a``b`", "a`b"}, {"`````", "``"},
      {"``", ""},        {"`", "`"},
      {"", ""},          {"a`", "a`"},
  };
  // Each written form is streamed on failure, so the failing input can be identified.
  for (const auto& [written, name] : cases) EXPECT_EQ(unescape_symbol(written), name) << written;
}

}  // namespace
}  // namespace zub::ast
