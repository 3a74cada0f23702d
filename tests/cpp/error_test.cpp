/*
 * Checks the display text and payload of Error and ParseError. Each factory must yield the
 * expected kind, and `message()` and `what()` must agree. Wrapping in a QueryError must leave the
 * text unchanged. `Error::Parse` prefixes "Parse error: " to the ParseError's own message. The
 * payload tests read back numbers, text fields, the nested syntax record and the QueryError's
 * execution error, and throw an Error as a `std::exception`.
 */
#include "result/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zub {
namespace {

// The name field becomes the test-name suffix through the generator lambda, so names must be
// unique and valid identifiers. `make` is a function so each Error is built inside its own test.
struct ErrorTextCase {
  std::string name;
  std::function<Error()> make;
  Error::Kind kind;
  std::string text;
};

class ErrorTextTest : public testing::TestWithParam<ErrorTextCase> {};

// Four views of one error must agree: the kind, `message()`, `what()` and the message of a
// QueryError built from it.
TEST_P(ErrorTextTest, DisplayText) {
  const ErrorTextCase& c = GetParam();
  Error e = c.make();
  EXPECT_EQ(e.kind(), c.kind);
  EXPECT_EQ(e.message(), c.text);
  EXPECT_STREQ(e.what(), c.text.c_str());
  EXPECT_EQ(QueryError(e).message(), c.text);
}

using K = Error::Kind;

// NodeNotFound(UINT64_MAX) and IndexOutOfBounds(INT64_MIN) check that 64-bit extremes print in
// full with the right sign. ArgumentCount always says "arguments", even for 1. Some kinds carry no
// "... error:" prefix, among them the mismatch, compare, property-access, index and division
// kinds. The last case shows that quotes, newlines and braces pass through unescaped.
INSTANTIATE_TEST_SUITE_P(
    AllVariants, ErrorTextTest,
    testing::Values(
        ErrorTextCase{"Parse",
                      [] { return Error::Parse(ParseError::MissingRequiredElement("pattern")); },
                      K::Parse, "Parse error: Missing required element: pattern"},
        ErrorTextCase{"Type", [] { return Error::Type("x"); }, K::Type, "Type error: x"},
        ErrorTextCase{"OperatorTypeMismatch",
                      [] { return Error::OperatorTypeMismatch("+", "INTEGER", "STRING"); },
                      K::OperatorTypeMismatch, "Cannot apply operator + to INTEGER and STRING"},
        ErrorTextCase{"TypeMismatch", [] { return Error::TypeMismatch("LIST", "MAP"); },
                      K::TypeMismatch, "Expected LIST, got MAP"},
        ErrorTextCase{"Incomparable", [] { return Error::Incomparable("NODE", "DATE"); },
                      K::Incomparable, "Cannot compare NODE and DATE"},
        ErrorTextCase{"InvalidArgument", [] { return Error::InvalidArgument("bad"); },
                      K::InvalidArgument, "Invalid argument: bad"},
        ErrorTextCase{"UnknownFunction", [] { return Error::UnknownFunction("my.func"); },
                      K::UnknownFunction, "Unknown function: my.func"},
        ErrorTextCase{"UnknownProcedure", [] { return Error::UnknownProcedure("a.b"); },
                      K::UnknownProcedure, "Unknown procedure: a.b"},
        ErrorTextCase{"VariableNotFound", [] { return Error::VariableNotFound("n"); },
                      K::VariableNotFound, "Variable not found: n"},
        ErrorTextCase{"PropertyNotFound", [] { return Error::PropertyNotFound("age"); },
                      K::PropertyNotFound, "Property not found: age"},
        ErrorTextCase{"LabelNotFound", [] { return Error::LabelNotFound("Person"); },
                      K::LabelNotFound, "Label not found: Person"},
        ErrorTextCase{"NodeNotFound", [] { return Error::NodeNotFound(42); }, K::NodeNotFound,
                      "Node not found: 42"},
        ErrorTextCase{"NodeNotFoundMax", [] { return Error::NodeNotFound(UINT64_MAX); },
                      K::NodeNotFound, "Node not found: 18446744073709551615"},
        ErrorTextCase{"RelationshipNotFound", [] { return Error::RelationshipNotFound(7); },
                      K::RelationshipNotFound, "Relationship not found: 7"},
        ErrorTextCase{"ConstraintViolation",
                      [] {
                        // The supplied sentence appears verbatim after the "Constraint violation:
                        // " prefix.
                        return Error::ConstraintViolation(
                            "Cannot delete node 2 because it still has relationships. Use DETACH "
                            "DELETE to remove relationships.");
                      },
                      K::ConstraintViolation,
                      "Constraint violation: Cannot delete node 2 because it still has "
                      "relationships. Use DETACH DELETE to remove relationships."},
        ErrorTextCase{"DeleteError", [] { return Error::DeleteError("no"); }, K::DeleteError,
                      "Delete error: no"},
        ErrorTextCase{"DivisionByZero", [] { return Error::DivisionByZero(); }, K::DivisionByZero,
                      "Division by zero"},
        ErrorTextCase{"InvalidRegex", [] { return Error::InvalidRegex("("); }, K::InvalidRegex,
                      "Invalid regex pattern: ("},
        ErrorTextCase{"IndexOutOfBounds", [] { return Error::IndexOutOfBounds(-1, 3); },
                      K::IndexOutOfBounds, "Index out of bounds: -1 for size 3"},
        ErrorTextCase{"IndexOutOfBoundsMin", [] { return Error::IndexOutOfBounds(INT64_MIN, 0); },
                      K::IndexOutOfBounds, "Index out of bounds: -9223372036854775808 for size 0"},
        ErrorTextCase{"AggregationError", [] { return Error::AggregationError("a"); },
                      K::AggregationError, "Aggregation error: a"},
        ErrorTextCase{"PathError", [] { return Error::PathError("p"); }, K::PathError,
                      "Path error: p"},
        ErrorTextCase{"ProcedureNotFound", [] { return Error::ProcedureNotFound("DB.LABELS"); },
                      K::ProcedureNotFound, "Procedure not found: DB.LABELS"},
        ErrorTextCase{"Internal", [] { return Error::Internal("i"); }, K::Internal,
                      "Internal error: i"},
        ErrorTextCase{"PropertyAccess", [] { return Error::PropertyAccess("name", "INTEGER"); },
                      K::PropertyAccess, "Cannot access property 'name' on INTEGER"},
        ErrorTextCase{"NotIndexable", [] { return Error::NotIndexable("INTEGER", "STRING"); },
                      K::NotIndexable, "Cannot index INTEGER with STRING"},
        ErrorTextCase{"ArgumentCount", [] { return Error::ArgumentCount("1", "abs", 2); },
                      K::ArgumentCount, "Expected 1 arguments for function 'abs', got 2"},
        ErrorTextCase{"ArgumentCountPluralFixed", [] { return Error::ArgumentCount("1", "f", 1); },
                      K::ArgumentCount, "Expected 1 arguments for function 'f', got 1"},
        ErrorTextCase{"PatternMatching", [] { return Error::PatternMatching("m"); },
                      K::PatternMatching, "Pattern matching failed: m"},
        ErrorTextCase{"GraphOperation", [] { return Error::GraphOperation("g"); },
                      K::GraphOperation, "Graph operation failed: g"},
        ErrorTextCase{"PartitionMismatch", [] { return Error::PartitionMismatch("p"); },
                      K::PartitionMismatch, "Partition mismatch: p"},
        ErrorTextCase{"TextsNotQuotedOrEscaped", [] { return Error::Type("a \"b\"\n{}"); }, K::Type,
                      "Type error: a \"b\"\n{}"}),
    [](const testing::TestParamInfo<ErrorTextCase>& info) { return info.param.name; });

// Same shape as ErrorTextCase, for ParseError kinds.
struct ParseErrorCase {
  std::string name;
  std::function<ParseError()> make;
  ParseError::Kind kind;
  std::string text;
};

class ParseErrorTextTest : public testing::TestWithParam<ParseErrorCase> {};

// `rendered` is a preformatted block and starts with a space. The Syntax message prepends "Parse
// error: " to it, which is why the expected text has two spaces after the colon. `line_text` is
// read back in the payload test.
SyntaxErrorRecord sample_syntax_record() {
  SyntaxErrorRecord r;
  r.expected = {1};
  r.position = 0;
  r.line = 1;
  r.column = 1;
  r.line_text = "x";
  r.rendered = " --> 1:1\n  |\n1 | x\n  | ^---\n  |\n  = expected statement";
  return r;
}

// Beyond display text, checks that a QueryError built from a ParseError reports `is_parse()`.
TEST_P(ParseErrorTextTest, DisplayTextAndNesting) {
  const ParseErrorCase& c = GetParam();
  ParseError p = c.make();
  EXPECT_EQ(p.kind(), c.kind);
  EXPECT_EQ(p.message(), c.text);
  // A QueryError adds nothing; the engine's Parse variant adds the prefix once more.
  EXPECT_EQ(QueryError(p).message(), c.text);
  EXPECT_TRUE(QueryError(p).is_parse());
  // For the Syntax case this yields "Parse error: " twice.
  EXPECT_EQ(Error::Parse(p).message(), "Parse error: " + c.text);
}

INSTANTIATE_TEST_SUITE_P(
    AllVariants, ParseErrorTextTest,
    testing::Values(
        ParseErrorCase{"Syntax", [] { return ParseError::Syntax(sample_syntax_record()); },
                       ParseError::Kind::Syntax,
                       "Parse error:  --> 1:1\n  |\n1 | x\n  | ^---\n  |\n  = expected statement"},
        ParseErrorCase{
            "UnexpectedRule",
            [] { return ParseError::UnexpectedRule("schema command", "create_constraint"); },
            ParseError::Kind::UnexpectedRule,
            "Unexpected rule: expected schema command, found create_constraint"},
        ParseErrorCase{"MissingRequiredElement",
                       [] { return ParseError::MissingRequiredElement("condition"); },
                       ParseError::Kind::MissingRequiredElement,
                       "Missing required element: condition"},
        ParseErrorCase{"IntegerOverflow",
                       [] { return ParseError::IntegerOverflow("9223372036854775808"); },
                       ParseError::Kind::IntegerOverflow, "Integer overflow: 9223372036854775808"}),
    [](const testing::TestParamInfo<ParseErrorCase>& info) { return info.param.name; });

// `number()` exposes the numeric payload, and `fields()` holds its text form. `parse_error()`,
// `syntax()` and `execution()` return pointers, null when the payload is absent, so each is
// asserted before it is dereferenced. A QueryError built from a non-parse Error is not a parse
// error and exposes that Error through `execution()`.
TEST(ErrorPayload, FieldsAndNumbersKeptForCallers) {
  Error e = Error::NodeNotFound(99);
  EXPECT_EQ(e.number(), 99);
  EXPECT_EQ(e.fields(), std::vector<std::string>{"99"});
  Error p = Error::Parse(ParseError::Syntax(sample_syntax_record()));
  ASSERT_NE(p.parse_error(), nullptr);
  ASSERT_NE(p.parse_error()->syntax(), nullptr);
  EXPECT_EQ(p.parse_error()->syntax()->line_text, "x");
  QueryError q(Error::Type("x"));
  EXPECT_FALSE(q.is_parse());
  ASSERT_NE(q.execution(), nullptr);
  EXPECT_EQ(q.execution()->kind(), Error::Kind::Type);
}

// Catching by `const std::exception&` requires Error to derive from it, and `what()` gives the
// plain message.
TEST(ErrorPayload, CanBeThrownAndCaughtAsException) {
  try {
    throw Error::DivisionByZero();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
}

}  // namespace
}  // namespace zub
