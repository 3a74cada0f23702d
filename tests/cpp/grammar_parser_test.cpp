/*
 * Tests the query parser end to end: which scripts it accepts, the exact text and the line and
 * column record of syntax errors, the shape and byte spans of the token tree, and how much text a
 * given start rule matches. It also tests limits on nesting depth and parse work, agreement
 * between concurrent parses, and the compiled grammar's first-byte sets and its own error reports.
 * parse(text, start, options) either throws ParseError or returns RuleTokens, a sequence read with
 * next() whose RuleToken items expose rule(), start(), end(), text() and children(). The helpers
 * walk that tree with an explicit stack instead of recursion. Every parameterised case prints
 * through printable(), so its label is made only of letters, digits and underscores.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "grammar/grammar.h"
#include "grammar/parser.h"
#include "grammar/syntax_error.h"
#include "result/error.h"

namespace zub::grammar {
namespace {

// --- helpers ---------------------------------------------------------------------------------

bool accepts(const std::string& text, Rule start = Rule::script) {
  // Only ParseError counts as a rejection; any other exception propagates and fails the test
  // rather than reading as "not accepted".
  try {
    parse(text, start);
    return true;
  } catch (const ParseError&) {
    return false;
  }
}

// The first token of `rule` in pre-order, or nullopt.
std::optional<RuleToken> find_first(RuleTokens tokens, Rule rule) {
  // Each stack entry holds the remaining siblings at one depth, so a walk of a very deep tree uses
  // heap memory, not C++ call frames.
  std::vector<RuleTokens> stack{std::move(tokens)};
  while (!stack.empty()) {
    std::optional<RuleToken> t = stack.back().next();
    // next() consumes from the current level; when it runs dry, that level is dropped and the walk
    // resumes with the parent's next sibling.
    if (!t) {
      stack.pop_back();
      continue;
    }
    // The check comes before the descent, so a token is seen before its children; this is
    // pre-order, and an outer match wins over a nested one.
    if (t->rule() == rule) return t;
    // The parent's level stays below the pushed children, so after the children are exhausted the
    // walk goes on to the parent's next sibling.
    stack.push_back(t->children());
  }
  return std::nullopt;
}

// All tokens of `rule`, in pre-order.
std::vector<RuleToken> find_all(RuleTokens tokens, Rule rule) {
  // Collected in pre-order, so case tables can pick one match by its index.
  std::vector<RuleToken> out;
  std::vector<RuleTokens> stack{std::move(tokens)};
  while (!stack.empty()) {
    std::optional<RuleToken> t = stack.back().next();
    if (!t) {
      stack.pop_back();
      continue;
    }
    // A match is still descended into, so a token nested inside another of the same rule is
    // collected too; for "((a)-->(b))" index 0 of pattern_element is the outer token and index 1
    // the inner one.
    if (t->rule() == rule) out.push_back(*t);
    stack.push_back(t->children());
  }
  return out;
}

// Names only the direct children, joined by single spaces; a token without children gives the
// empty string, which several cases expect, such as "()" for node_pattern.
std::string child_rules(const RuleToken& t) {
  std::string out;
  for (RuleToken c : t.children()) {
    if (!out.empty()) out += ' ';
    out += rule_debug_name(c.rule());
  }
  return out;
}

// The whole tree as text, for comparing two parses.
std::string dump(RuleTokens tokens) {
  // Brackets in the output mirror the nesting. A top token A[0,3] with one child B[0,1] dumps as
  // "A[0,3](B[0,1]()))": one ')' closes B's empty child list, one closes A's, and the last comes
  // from draining the top level.
  std::string out;
  std::vector<RuleTokens> stack{std::move(tokens)};
  while (!stack.empty()) {
    std::optional<RuleToken> t = stack.back().next();
    if (!t) {
      stack.pop_back();
      out += ')';
      continue;
    }
    // Spans are included, so two parses compare equal only when every token starts and ends at the
    // same byte, not just when the rule structure matches.
    out += std::string(rule_debug_name(t->rule())) + "[" + std::to_string(t->start()) + "," +
           std::to_string(t->end()) + "](";
    stack.push_back(t->children());
  }
  return out;
}

// Takes the start rule and options so the nesting tests can pass a small stack budget through.
std::string error_message(const std::string& text, Rule start = Rule::script,
                          ParseOptions options = {}) {
  try {
    parse(text, start, options);
  } catch (const ParseError& e) {
    return e.message();
  }
  // "<parsed>" cannot be confused with a failure, because every ParseError message tested here
  // begins "Parse error:".
  return "<parsed>";
}

// Test parameters print as their query text reduced to letters, digits and spaces: test names
// must stay the same between listing and running, and free of characters the test runner reads
// specially.
std::string printable(const std::string& text) {
  std::string out;
  // At most the first 60 bytes are used, so the 100000-byte nesting inputs still give short
  // labels.
  for (char c : text.substr(0, 60)) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Every other byte, spaces included, becomes '_', and a two-byte UTF-8 character gives two of
    // them; "RETURN 'é'" prints as "RETURN_____".
    out += plain ? c : '_';
  }
  return out;
}

// --- error texts -----------------------------------------------------------------------------

struct ErrorCase {
  // The whole script, always parsed from the script rule with default options.
  std::string text;
  // The full expected message, compared byte for byte.
  std::string message;
};
// Found by gtest through argument-dependent lookup and used wherever it prints a case, in place of
// the struct's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << printable(c.text);
}

class SyntaxErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxErrorText, MatchesByteForByte) {
  // A full message is "Parse error: " followed by the rendered record, which itself starts with a
  // space, hence the two spaces before "-->".
  EXPECT_EQ(error_message(GetParam().text), GetParam().message);
}

// Each message has a location line " --> line:column", a gutter, the offending source line, a
// caret line and an "= expected" list. The gutter is as wide as the line number's digits plus one
// space. "MATCH" stops at 1:6, one column past its five characters, where the pattern should
// begin.
INSTANTIATE_TEST_SUITE_P(
    Parser, SyntaxErrorText,
    ::testing::Values(
        ErrorCase{"x", "Parse error:  --> 1:1\n  |\n1 | x\n  | ^---\n  |\n  = expected statement"},
        ErrorCase{"", "Parse error:  --> 1:1\n  |\n1 | \n  | ^---\n  |\n  = expected statement"},
        ErrorCase{"MATCH",
                  "Parse error:  --> 1:6\n  |\n1 | MATCH\n  |      ^---\n  |\n"
                  "  = expected pattern_part"},
        ErrorCase{"MATCH (n RETURN n",
                  "Parse error:  --> 1:10\n  |\n1 | MATCH (n RETURN n\n  |          ^---\n  |\n"
                  "  = expected node_label or properties"},
        ErrorCase{"RETURN 1;;",
                  "Parse error:  --> 1:10\n  |\n1 | RETURN 1;;\n  |          ^---\n  |\n"
                  "  = expected EOI or statement"},
        // Three or more names: commas and ", or", in rule-number order.
        ErrorCase{"RETURN 1 AS x y",
                  "Parse error:  --> 1:15\n  |\n1 | RETURN 1 AS x y\n  |               ^---\n  |\n"
                  "  = expected EOI, UNION, clause, ORDER, SKIP, or LIMIT"},
        // The absent operand: the rules recorded inside not_expression are replaced by it.
        ErrorCase{"MATCH (n) RETURN n ORDER BY",
                  "Parse error:  --> 1:28\n  |\n1 | MATCH (n) RETURN n ORDER BY\n"
                  "  |                            ^---\n  |\n  = expected not_expression"},
        // Columns count characters: the two-byte é is one column.
        ErrorCase{"RETURN 'é' +",
                  "Parse error:  --> 1:13\n  |\n1 | RETURN 'é' +\n  |             ^---\n  |\n"
                  "  = expected unary_expression"},
        // A tab before the error stays a tab in the marker line.
        ErrorCase{"RETURN\t1 +",
                  "Parse error:  --> 1:11\n  |\n1 | RETURN\t1 +\n  |       \t   ^---\n  |\n"
                  "  = expected unary_expression"},
        // CRLF is one line break; the error's line is shown without the break.
        ErrorCase{"MATCH (n)\r\nRETURN",
                  "Parse error:  --> 2:7\n  |\n2 | RETURN\n  |       ^---\n  |\n"
                  "  = expected projection_body"},
        // The skip takes the line break, so the error is at the end: the next, empty line.
        ErrorCase{"RETURN 1 +\r\n",
                  "Parse error:  --> 2:1\n  |\n2 | \n  | ^---\n  |\n  = expected unary_expression"},
        ErrorCase{"MATCH (n) RETURN\n",
                  "Parse error:  --> 2:1\n  |\n2 | \n  | ^---\n  |\n  = expected projection_body"},
        // "RETURN" on the next line is read as a variable; the error is at the 2.
        ErrorCase{
            "RETURN 1 +\nRETURN 2",
            "Parse error:  --> 2:8\n  |\n2 | RETURN 2\n  |        ^---\n  |\n"
            "  = expected EOI, UNION, clause, AS, ORDER, SKIP, LIMIT, node_label, "
            "property_lookup, OR, XOR, AND, comparison_operator, PLUS, MINUS, MULT, DIV, MOD, "
            "predicate_expression, IN, or bracket_access"},
        // A line number of two digits widens the gutter.
        ErrorCase{"\n\n\n\n\n\n\n\n\n\n\nRETURN x +",
                  "Parse error:   --> 12:11\n   |\n12 | RETURN x +\n   |           ^---\n   |\n"
                  "   = expected unary_expression"},
        // An unclosed block comment is not skipped: its "/" is read as a division.
        ErrorCase{"RETURN 1 /* open",
                  "Parse error:  --> 1:11\n  |\n1 | RETURN 1 /* open\n  |           ^---\n  |\n"
                  "  = expected unary_expression"}));

// The record itself, at positions the script rule never reaches (on a line break, after a lone
// carriage return), and the message forms for the rule lists.
struct RecordCase {
  // The source text; only its line containing the position is rendered.
  std::string text;
  // Byte offset of the error, 0-based, while the line and column in the record are 1-based.
  size_t position;
  // Rule numbers as the record stores them; they may come unsorted and repeated, and the rendered
  // text shows them by name.
  std::vector<uint16_t> expected;
  // Rule numbers listed as unexpected, rendered before the expected ones, separated by "; " when
  // both are present.
  std::vector<uint16_t> unexpected;
  size_t line;
  size_t column;
  // The line as shown: a line break at or before the position becomes a visible control picture,
  // and a lone CR is dropped.
  std::string line_text;
  // The record's text without the "Parse error: " prefix.
  std::string rendered;
};
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << printable(c.text);
}

class SyntaxErrorRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(SyntaxErrorRecordTest, LocatesAndRenders) {
  const RecordCase& c = GetParam();
  // Builds the record straight from a byte position and rule lists, with no parse, so positions
  // the script rule never stops at can be tried.
  SyntaxErrorRecord r = make_syntax_error(c.text, c.position, c.expected, c.unexpected);
  EXPECT_EQ(r.line, c.line);
  EXPECT_EQ(r.column, c.column);
  EXPECT_EQ(r.line_text, c.line_text);
  EXPECT_EQ(r.rendered, c.rendered);
  // The position is kept exactly as given, alongside the derived line and column.
  EXPECT_EQ(r.position, c.position);
  // Wrapping the record in ParseError::Syntax must give the rendered text behind the usual prefix,
  // the same form that parse errors carry.
  EXPECT_EQ(ParseError::Syntax(r).message(), "Parse error: " + c.rendered);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, SyntaxErrorRecordTest,
    ::testing::Values(
        RecordCase{"ab\ncd",
                   2,
                   {5},
                   {},
                   1,
                   3,
                   "ab\u240A",
                   " --> 1:3\n  |\n1 | ab\u240A\n  |   ^---\n  |\n  = expected script"},
        RecordCase{"ab\r\ncd",
                   2,
                   {5},
                   {},
                   1,
                   3,
                   "ab\u240D\u240A",
                   " --> 1:3\n  |\n1 | ab\u240D\u240A\n  |   ^---\n  |\n  = expected script"},
        // A CR whose LF is at the position is not yet a line break: it counts as a column.
        RecordCase{"a\r\nb",
                   2,
                   {5},
                   {},
                   1,
                   3,
                   "a\u240D\u240A",
                   " --> 1:3\n  |\n1 | a\u240D\u240A\n  |   ^---\n  |\n  = expected script"},
        RecordCase{"a\r\nb",
                   3,
                   {5},
                   {},
                   2,
                   1,
                   "b",
                   " --> 2:1\n  |\n2 | b\n  | ^---\n  |\n  = expected script"},
        // A lone CR is a column, and is dropped from the shown line.
        RecordCase{"a\rb",
                   2,
                   {5},
                   {},
                   1,
                   3,
                   "ab",
                   " --> 1:3\n  |\n1 | ab\n  |   ^---\n  |\n  = expected script"},
        // Lists are sorted and de-duplicated; two names take "or".
        RecordCase{"abc",
                   2,
                   {22, 0, 22},
                   {},
                   1,
                   3,
                   "abc",
                   " --> 1:3\n  |\n1 | abc\n  |   ^---\n  |\n  = expected EOI or clause"},
        RecordCase{"abc",
                   0,
                   {},
                   {6},
                   1,
                   1,
                   "abc",
                   " --> 1:1\n  |\n1 | abc\n  | ^---\n  |\n  = unexpected statement"},
        RecordCase{"abc",
                   0,
                   {5},
                   {6},
                   1,
                   1,
                   "abc",
                   " --> 1:1\n  |\n1 | abc\n  | ^---\n  |\n"
                   "  = unexpected statement; expected script"},
        RecordCase{"abc",
                   1,
                   {},
                   {},
                   1,
                   2,
                   "abc",
                   " --> 1:2\n  |\n1 | abc\n  |  ^---\n  |\n  = unknown parsing error"},
        // The marker never runs past the shown line.
        RecordCase{"ab\n",
                   3,
                   {5},
                   {},
                   2,
                   1,
                   "",
                   " --> 2:1\n  |\n2 | \n  | ^---\n  |\n  = expected script"}));

// --- accepted and rejected scripts -----------------------------------------------------------

struct AcceptCase {
  // The script, parsed from the script rule with default options.
  std::string text;
  // Whether the parse must succeed.
  bool accepted;
};
void PrintTo(const AcceptCase& c, std::ostream* os) {
  *os << printable(c.text);
}

class ScriptAcceptance : public ::testing::TestWithParam<AcceptCase> {};

// The outcome of a parse as text: the whole token tree, or the error message.
std::string outcome(const std::string& text, ParseOptions options) {
  // One string describes both outcomes, so a success and a failure, or two different failures,
  // never compare equal by accident.
  try {
    return dump(parse(text, Rule::script, options));
  } catch (const ParseError& e) {
    return e.message();
  }
}

TEST_P(ScriptAcceptance, ParsesOrNot) {
  // Streaming the text gives its exact bytes in a failure, which the printed label reduces to
  // underscores.
  EXPECT_EQ(accepts(GetParam().text), GetParam().accepted) << GetParam().text;
}

// Memoising rule results must change neither the tokens nor the error message, also for every
// cut-off prefix of the text (which fails in all the places a query can be incomplete).
TEST_P(ScriptAcceptance, MemoChangesNothing) {
  const std::string& text = GetParam().text;
  // n runs through text.size() inclusive, so both the empty text and the full text are parsed.
  for (size_t n = 0; n <= text.size(); ++n) {
    // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting before it would split
    // one; in "RETURN 'é'" the cut before é's second byte is skipped. The full length is never
    // skipped.
    if (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) continue;
    std::string prefix = text.substr(0, n);
    // Compares the default options with memoise switched off; ASSERT stops at the first differing
    // prefix and names it.
    ASSERT_EQ(outcome(prefix, {}), outcome(prefix, {.memoise = false})) << prefix;
  }
}

// Keywords, names, skipping and comments.
INSTANTIATE_TEST_SUITE_P(
    Lexical, ScriptAcceptance,
    ::testing::Values(
        AcceptCase{"match (n) return n", true}, AcceptCase{"mAtCh (n) ReTuRn n", true},
        AcceptCase{"MATCHx (n) RETURN n", false}, AcceptCase{"MATCH1 (n) RETURN n", false},
        AcceptCase{"RETURN_x", true}, AcceptCase{"MATCH (n) // note\nRETURN n", true},
        AcceptCase{"MATCH (n) RETURN n // no final line break", true},
        AcceptCase{"RETURN 1 /* a /* b */ + 2", true},
        AcceptCase{"RETURN 1 /* a /* b */ */ + 2", false},
        AcceptCase{"RETURN 1 /* never closed", false}, AcceptCase{"RETURN\t1", true},
        AcceptCase{"RETURN\f1", false},
        AcceptCase{"RETURN\xC2\xA0"
                   "1",
                   false},
        AcceptCase{"RETURN `a b`", true}, AcceptCase{"RETURN `a``b`", true},
        AcceptCase{"RETURN ``", true}, AcceptCase{"RETURN `abc", false},
        AcceptCase{"RETURN x1", true}, AcceptCase{"RETURN _x", true}, AcceptCase{"RETURN __", true},
        AcceptCase{"RETURN 1x", false}, AcceptCase{"RETURN \xC3\xA9t\xC3\xA9", false},
        AcceptCase{"RETURN `\xC3\xA9t\xC3\xA9`", true},
        AcceptCase{"MATCH (match) RETURN match", true}));

// Statements, schema commands and UNION.
INSTANTIATE_TEST_SUITE_P(
    Statements, ScriptAcceptance,
    ::testing::Values(
        AcceptCase{"MATCH (n) RETURN n;", true}, AcceptCase{"MATCH (n) RETURN n;;", false},
        AcceptCase{";", false}, AcceptCase{"", false},
        AcceptCase{"  /* only */ // comments", false}, AcceptCase{"CREATE (a); CREATE (b)", true},
        AcceptCase{"CREATE (a) CREATE (b)", true}, AcceptCase{"CREATE (a) ;  CREATE (b) ; ", true},
        AcceptCase{"MATCH (n) RETURN n; CREATE INDEX ON :Person(name)", true},
        AcceptCase{"CREATE (n) CREATE INDEX ON :Person(name)", false},
        AcceptCase{"CREATE INDEX ON :Person(name)", true},
        AcceptCase{"create index on : Person ( name )", true}, AcceptCase{"CREATE INDEX", true},
        AcceptCase{"CREATE INDEX ON Person(name)", false},
        AcceptCase{"CREATE INDEX ON :Person(name, age)", false},
        AcceptCase{"CREATE INDEX FOR (n:Person) ON (n.name)", false},
        AcceptCase{"CREATE INDEX = (n)", true}, AcceptCase{"DROP INDEX ON :Person(name)", true},
        AcceptCase{"DROP INDEX", false}, AcceptCase{"DROP INDEX ON :Person", false},
        AcceptCase{"CREATE CONSTRAINT ON (n:Person) ASSERT n.email IS UNIQUE", true},
        AcceptCase{"CREATE CONSTRAINT ON (n:Person) ASSERT n.name IS NOT NULL", true},
        AcceptCase{"CREATE CONSTRAINT ON ()-[r:KNOWS]->() ASSERT r.since IS NOT NULL", true},
        AcceptCase{"CREATE CONSTRAINT ON () -[ r : KNOWS ]-> () ASSERT r.since IS NOT NULL", true},
        AcceptCase{"drop constraint on ()-[r:KNOWS]->() assert r.since is unique", true},
        AcceptCase{"CREATE CONSTRAINT ON ( )-[r:KNOWS]->() ASSERT r.since IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON ()- [r:KNOWS]->() ASSERT r.since IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON ()-[r:KNOWS] ->() ASSERT r.since IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON ()<-[r:KNOWS]-() ASSERT r.since IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON ()-[r:KNOWS]-() ASSERT r.since IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON (n:Person:Admin) ASSERT n.a IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON (:Person) ASSERT n.a IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON (n) ASSERT n.a IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON (n:Person) ASSERT n.email IS NODE KEY", false},
        AcceptCase{"CREATE CONSTRAINT ON (n:Person) ASSERT (n.a, n.b) IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON (n:Person) ASSERT n.a.b IS UNIQUE", false},
        AcceptCase{"CREATE CONSTRAINT ON (n:Person) ASSERT m.email IS UNIQUE", true},
        AcceptCase{"MATCH (a) RETURN a UNION MATCH (b) RETURN b", true},
        AcceptCase{"MATCH (a) RETURN a UNION ALL MATCH (b) RETURN b", true},
        AcceptCase{"MATCH (a) RETURN a union all MATCH (b) RETURN b", true},
        AcceptCase{"MATCH (a) RETURN a Union /* c */ All MATCH (b) RETURN b", true},
        AcceptCase{"MATCH (a) RETURN a\nUNION\nALL\nMATCH (b) RETURN b", true},
        AcceptCase{"MATCH (a) RETURN a UNIONALL MATCH (b) RETURN b", false},
        AcceptCase{"MATCH (a) RETURN a UNION", false},
        AcceptCase{"MATCH (a) RETURN a UNION ALL", false}, AcceptCase{"CALL db.labels()", true},
        AcceptCase{"CALL db.labels() YIELD label RETURN label", true}));

// MATCH with hints, CREATE, MERGE, DELETE.
INSTANTIATE_TEST_SUITE_P(
    ClausesOne, ScriptAcceptance,
    ::testing::Values(
        AcceptCase{"OPTIONAL MATCH (n)", true}, AcceptCase{"optional match (n)", true},
        AcceptCase{"Optional /* c */ Match (n)", true}, AcceptCase{"OPTIONALMATCH (n)", false},
        AcceptCase{"OPTIONAL (n)", false}, AcceptCase{"MATCH(n) RETURN n", true},
        AcceptCase{"MATCHn RETURN n", false}, AcceptCase{"MATCH_p = (n) RETURN _p", true},
        AcceptCase{"MATCH (a), (b) USING INDEX a:Person(name) USING SCAN b:Company "
                   "WHERE a.x = b.y RETURN a",
                   true},
        AcceptCase{"MATCH (n) WHERE n.x = 1 USING INDEX n:Person(name) RETURN n", false},
        AcceptCase{"MATCH (a)-->(b) USING JOIN ON b RETURN a", true},
        AcceptCase{"MATCH (a)-->(b) USING JOIN ON a, b RETURN a", true},
        AcceptCase{"MATCH (a)-->(b) USING JOIN b RETURN a", false},
        AcceptCase{"MATCH (a)-->(b) USING JOIN ON a, RETURN a", false},
        AcceptCase{"MATCH (n) USING INDEX n : Person ( name ) RETURN n", true},
        AcceptCase{"MATCH (n) USING INDEX n:Person RETURN n", false},
        AcceptCase{"MATCH (n) USING INDEX n:Person(name, age) RETURN n", false},
        AcceptCase{"MATCH (n) USING SCAN n:Person(name) RETURN n", false},
        AcceptCase{"CREATE (a)-[:R]->(b), (c)", true}, AcceptCase{"CREATE", false},
        AcceptCase{"MERGE (n:Person {id: 1}) ON CREATE SET n.created = 1 ON MATCH SET n.seen = 2",
                   true},
        AcceptCase{"MERGE (n) ON MATCH SET n.x = 1 ON MATCH SET n.y = 2", true},
        AcceptCase{"MERGE (n) ON CREATE SET n.a = 1 SET n.b = 2", true},
        AcceptCase{"MERGE p = (a)-[:R]->(b)", true}, AcceptCase{"MERGE (a), (b)", false},
        AcceptCase{"MERGE (n) ON DELETE SET n.x = 1", false},
        AcceptCase{"MERGE (n) ON CREATE", false}, AcceptCase{"DETACH DELETE n", true},
        AcceptCase{"DELETE a, r", true}, AcceptCase{"delete n", true},
        AcceptCase{"DETACH /* c */ DELETE n", true}, AcceptCase{"DETACH n", false},
        AcceptCase{"DETACHDELETE n", false}, AcceptCase{"DELETE", false},
        AcceptCase{"DELETE n.friend", true}));

// SET, REMOVE, WITH, RETURN, UNWIND, FOREACH, CALL, YIELD and the projection body.
INSTANTIATE_TEST_SUITE_P(
    ClausesTwo, ScriptAcceptance,
    ::testing::Values(
        AcceptCase{"SET n.x = 1", true}, AcceptCase{"SET n = {a: 1}", true},
        AcceptCase{"SET n += {a: 1}", true}, AcceptCase{"SET n:Person:Admin", true},
        AcceptCase{"SET n :Person", true}, AcceptCase{"SET n.a.b = 1", true},
        AcceptCase{"SET n.x += 1", false}, AcceptCase{"SET n + = {a: 1}", false},
        AcceptCase{"set n.x = 1", true}, AcceptCase{"SeT n.x = 1", true},
        AcceptCase{"SETn.x = 1", false}, AcceptCase{"SET a.x = 1 , b.y = 2, c:L", true},
        AcceptCase{"REMOVE n.x, n:Temp", true}, AcceptCase{"REMOVE n", false},
        AcceptCase{"UNWIND [1, 2, 3] AS x", true}, AcceptCase{"UNWIND [1, 2, 3] x", false},
        AcceptCase{"UNWIND xs AS", false},
        AcceptCase{"FOREACH (x IN xs | SET x.seen = true REMOVE x:New)", true},
        AcceptCase{"FOREACH(x IN xs|CREATE (:N))", true},
        AcceptCase{"FOREACH (x IN xs | FOREACH (y IN x | CREATE (:N)))", true},
        AcceptCase{"FOREACH (x IN xs | )", false},
        AcceptCase{"FOREACH (x IN xs | MATCH (n))", false}, AcceptCase{"CALL db.labels", true},
        AcceptCase{"CALL db.labels() YIELD label", true},
        AcceptCase{"CALL a.b.c.proc('x', 'y')", true}, AcceptCase{"CALL myproc(1)", true},
        AcceptCase{"CALL db . labels()", true}, AcceptCase{"CALL p(1,)", false},
        AcceptCase{"CALL a.b.()", false}, AcceptCase{"CALL p() YIELD *", true},
        AcceptCase{"CALL p() YIELD a AS b, c WHERE b > 1", true},
        AcceptCase{"CALL p() YIELD", false}, AcceptCase{"CALL p() YIELD *, a", false},
        AcceptCase{"CALL p() YIELD a.b", false}, AcceptCase{"WITH n WHERE n.x > 1", true},
        AcceptCase{"WITH n ORDER BY n.x LIMIT 1 WHERE n.x > 1", true},
        AcceptCase{"WITH n WHERE n.x > 1 ORDER BY n.x", false}, AcceptCase{"WITH n WHERE", false},
        AcceptCase{"RETURN *", true}, AcceptCase{"RETURN *, n.name AS name", true},
        AcceptCase{"RETURN n, *", false}, AcceptCase{"RETURN count(*)", true},
        AcceptCase{"RETURN DISTINCT n", true}, AcceptCase{"return distinct n", true},
        AcceptCase{"WITH DISTINCT * RETURN *", true}, AcceptCase{"RETURN distinct", false},
        AcceptCase{"RETURN distinct.x", false}, AcceptCase{"RETURN distinct(n)", true},
        AcceptCase{"RETURN distinctName", true}, AcceptCase{"RETURN n AS m", true},
        AcceptCase{"RETURN n AS", false},
        AcceptCase{"RETURN n ORDER BY n.x DESC SKIP 1 LIMIT 2", true},
        AcceptCase{"RETURN n LIMIT 2 SKIP 1", false},
        AcceptCase{"RETURN n SKIP 1 ORDER BY n.x", false},
        AcceptCase{"RETURN n SKIP $s LIMIT $l", true}, AcceptCase{"RETURN n SKIP", false},
        AcceptCase{"RETURN n LIMIT", false}, AcceptCase{"RETURN n ORDER BY", false},
        AcceptCase{"RETURN n ORDER BY n.x DESCENDING", true},
        AcceptCase{"RETURN n ORDER BY n.x desc", true},
        AcceptCase{"RETURN n ORDER BY n.x Ascending", true},
        AcceptCase{"RETURN n ORDER BY n.x ASC", true},
        AcceptCase{"RETURN n ORDER BY n.x ASCEND", false},
        AcceptCase{"RETURN n ORDER BY n.x ASC1", false}, AcceptCase{"RETURN n ORDER BY asc", true},
        AcceptCase{"RETURN n ORDER BY desc DESC", true},
        AcceptCase{"RETURN n ORDER BY n.x, n.y DESC", true},
        AcceptCase{"RETURN n ORDER BY n.x ASC DESC", false},
        AcceptCase{"RETURN n ORDERBY n.x", false},
        AcceptCase{"RETURN n ORDER /* by */ BY n.x", true},
        AcceptCase{"RETURN n ORDER\nBY n.x", true}, AcceptCase{"RETURN * LIMIT 1", true}));

// Expressions: operators, predicates, postfixes and compound atoms.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ScriptAcceptance,
    ::testing::Values(
        AcceptCase{"RETURN NOT a = b", true}, AcceptCase{"RETURN NOT NOT x", true},
        AcceptCase{"RETURN not", false}, AcceptCase{"RETURN a = NOT b", false},
        AcceptCase{"RETURN a = (NOT b)", true}, AcceptCase{"RETURN -2^2", true},
        AcceptCase{"RETURN 2^-1", true}, AcceptCase{"RETURN 2^3^2", true},
        AcceptCase{"RETURN a IN [1] IN [true]", false},
        AcceptCase{"RETURN (a IN [1]) IN [true]", true}, AcceptCase{"RETURN a IN [1] = true", true},
        AcceptCase{"RETURN a NOT IN [1]", false}, AcceptCase{"RETURN NOT a IN [1]", true},
        AcceptCase{"RETURN x[1..]", true}, AcceptCase{"RETURN x[..-1]", true},
        AcceptCase{"RETURN x[1..2]", true}, AcceptCase{"RETURN x[..]", true},
        AcceptCase{"RETURN x[]", false}, AcceptCase{"RETURN x[1..2..3]", false},
        AcceptCase{"RETURN a.b[0].c", true}, AcceptCase{"RETURN n:A:B", true},
        AcceptCase{"RETURN n :A", true}, AcceptCase{"RETURN a <> b", true},
        AcceptCase{"RETURN a<=b", true}, AcceptCase{"RETURN a != b", false},
        AcceptCase{"RETURN a == b", false}, AcceptCase{"RETURN a < > b", false},
        AcceptCase{"RETURN 1 < 2 < 3", true}, AcceptCase{"RETURN x =~ 'a.*'", true},
        AcceptCase{"RETURN x = ~'a'", false}, AcceptCase{"RETURN x STARTSWITH y", false},
        AcceptCase{"RETURN x starts with y", true},
        AcceptCase{"RETURN x STARTS /* c */ WITH y", true},
        AcceptCase{"RETURN x STARTS WITH y + 'a'", true},
        AcceptCase{"RETURN x STARTS WITH 'a' IS NULL", false},
        AcceptCase{"RETURN x CONTAINS -1", true}, AcceptCase{"RETURN x CONTAINS - 1", false},
        AcceptCase{"RETURN x IS NOT NULL", true}, AcceptCase{"RETURN x is null", true},
        AcceptCase{"RETURN x ISNULL", false}, AcceptCase{"RETURN x IS NOTNULL", false},
        AcceptCase{"RETURN x IS NULL IS NULL", false}, AcceptCase{"RETURN x[n.i]", false},
        AcceptCase{"RETURN x[2^2]", false}, AcceptCase{"RETURN x[(n.i)]", true},
        AcceptCase{"RETURN x[size(l) - 1]", true}, AcceptCase{"RETURN x[--1]", true},
        AcceptCase{"RETURN x[- -1]", true}, AcceptCase{"RETURN x[- - 1]", false},
        AcceptCase{"RETURN [x IN list]", true}, AcceptCase{"RETURN [x IN list WHERE x > 1]", true},
        AcceptCase{"RETURN count", true}, AcceptCase{"RETURN (x) - -(y)", true},
        AcceptCase{"RETURN (x) - -1", true}, AcceptCase{"RETURN not_done", true},
        AcceptCase{"RETURN true_count", false}, AcceptCase{"RETURN trueish", true},
        AcceptCase{"RETURN 1AND 2", true}, AcceptCase{"RETURN a or_b", true},
        AcceptCase{"RETURN 4//2", true}, AcceptCase{"RETURN a OR", false},
        AcceptCase{"RETURN 1.e5", true}, AcceptCase{"RETURN CASE WHEN x THEN 1 END", true},
        AcceptCase{"RETURN CASE x WHEN 1 THEN 'a' ELSE 'b' END", true},
        AcceptCase{"return case when x then 1 when y then 2 else 3 end", true},
        AcceptCase{"RETURN CASE WHEN WHEN 1 THEN 2 END", true},
        AcceptCase{"RETURN CASE_x WHEN 1 THEN 2 END", true}, AcceptCase{"RETURN case", true},
        AcceptCase{"RETURN case(1)", true}, AcceptCase{"RETURN CASE x END", false},
        AcceptCase{"RETURN CASE WHEN x THEN 1", false},
        AcceptCase{"RETURN CASE WHEN x THEN 1 ELSE 2 ELSE 3 END", false},
        AcceptCase{"RETURN CASE ELSE 1 END", false}, AcceptCase{"RETURN COUNT ( * )", true},
        AcceptCase{"RETURN Count(/* all */*)", true}, AcceptCase{"RETURN count(DISTINCT x)", true},
        AcceptCase{"RETURN count(DISTINCT *)", false},
        AcceptCase{"RETURN [x IN xs WHERE x > 1 | x * 2]", true},
        AcceptCase{"RETURN [x IN xs | x * 2]", true},
        AcceptCase{"RETURN [(a)-->(b) | b.name]", true},
        AcceptCase{"RETURN [p = (a)-->(b) WHERE a.x > 1 | p]", true},
        AcceptCase{"RETURN [(a)-->(b)]", true},
        AcceptCase{"RETURN [(a)-->(b) WHERE b.x > 1]", false},
        AcceptCase{"RETURN [(a) | a]", false},
        AcceptCase{"RETURN reduce(s = 0, x IN xs | s + x)", true},
        AcceptCase{"RETURN REDUCE (s = 0, x IN xs | s + x)", true},
        AcceptCase{"RETURN reducer(1)", true}, AcceptCase{"RETURN reduce(x)", true},
        AcceptCase{"RETURN extract(x IN xs | x.name)", true},
        AcceptCase{"RETURN extract(x IN xs)", true},
        AcceptCase{"RETURN ALL(x IN xs WHERE x > 0)", true},
        AcceptCase{"RETURN any (x IN xs)", true},
        AcceptCase{"RETURN none(x IN xs WHERE x = 0)", true},
        AcceptCase{"RETURN single(x IN xs WHERE x = 0)", true}, AcceptCase{"RETURN all(x)", true},
        AcceptCase{"RETURN allx(y IN xs)", true}, AcceptCase{"RETURN db.labels()", true},
        AcceptCase{"RETURN a . b . c ( 1 , 2 )", true}, AcceptCase{"RETURN f()", true},
        AcceptCase{"RETURN f(DISTINCT)", true}, AcceptCase{"RETURN f(a,)", false},
        AcceptCase{"RETURN a.(1)", false}, AcceptCase{"RETURN exists(n.name)", true},
        AcceptCase{"MATCH (n) WHERE EXISTS { MATCH (n)-->(m) RETURN m } RETURN n", true},
        AcceptCase{"MATCH (n) WHERE EXISTS { (n)-->() WHERE n.x > 1 } RETURN n", true},
        AcceptCase{"MATCH (n) WHERE EXISTS { (n) } RETURN n", true},
        AcceptCase{"MATCH (n) WHERE EXISTS { MATCH (n)-->(m) } RETURN n", true},
        AcceptCase{"MATCH (n) WHERE EXISTS { } RETURN n", false},
        AcceptCase{"RETURN (a) - (b)", true}, AcceptCase{"MATCH (a), (b) DELETE a, b", true},
        AcceptCase{"MATCH (a) DELETE a,", false}));

// --- token shapes ----------------------------------------------------------------------------

struct ChildrenCase {
  // The text handed to parse with the start rule below.
  std::string text;
  Rule rule;  // the token looked at: the `occurrence`-th of this rule, in pre-order
  size_t occurrence;
  std::string children;  // rule names of its children, space-separated
  // Defaults to the script rule; the pattern cases use kPattern so they can skip a surrounding
  // clause.
  Rule start = Rule::script;
};
void PrintTo(const ChildrenCase& c, std::ostream* os) {
  *os << printable(c.text);
}

class TokenChildren : public ::testing::TestWithParam<ChildrenCase> {};

TEST_P(TokenChildren, AreTheRulesWritten) {
  const ChildrenCase& c = GetParam();
  // Every token of the rule in pre-order, from which the case's occurrence is taken.
  std::vector<RuleToken> found = find_all(parse(c.text, c.start), c.rule);
  // ASSERT, so a case naming too high an occurrence stops here instead of indexing past the end.
  ASSERT_GT(found.size(), c.occurrence) << c.text;
  EXPECT_EQ(child_rules(found[c.occurrence]), c.children) << c.text;
}

// Start rule for cases written as a bare pattern such as "(a)-->(b)", with no MATCH in front.
constexpr Rule kPattern = Rule::pattern;

// Keywords such as MATCH, AS or ON show up as child tokens, while parentheses, commas and colons
// do not, so "DELETE a, r" has the children "expression expression". "CREATE INDEX = (n)" begins
// like a schema command yet yields a query.
INSTANTIATE_TEST_SUITE_P(
    StatementsAndClauses, TokenChildren,
    ::testing::Values(
        ChildrenCase{"MATCH (n) RETURN n", Rule::script, 0, "statement EOI"},
        ChildrenCase{"MATCH (n) RETURN n", Rule::statement, 0, "query"},
        ChildrenCase{"MATCH (n) RETURN n", Rule::regular_query, 0, "single_query"},
        ChildrenCase{"MATCH (n) RETURN n", Rule::single_query, 0, "clause clause"},
        ChildrenCase{"MATCH (n) RETURN n", Rule::match_clause, 0, "MATCH pattern"},
        ChildrenCase{"MATCH (n) MATCH (m) RETURN n, m", Rule::single_query, 0,
                     "clause clause clause"},
        ChildrenCase{"MATCH (n) RETURN n;", Rule::script, 0, "statement EOI"},
        ChildrenCase{"CREATE (a); CREATE (b)", Rule::script, 0, "statement statement EOI"},
        ChildrenCase{"CREATE (a) CREATE (b)", Rule::single_query, 0, "clause clause"},
        ChildrenCase{"MATCH (n) RETURN n; CREATE INDEX ON :Person(name)", Rule::statement, 1,
                     "schema_command"},
        ChildrenCase{"CREATE INDEX ON :Person(name)", Rule::create_index, 0,
                     "CREATE INDEX ON symbol property_key_name"},
        ChildrenCase{"CREATE INDEX", Rule::create_index, 0, "CREATE INDEX"},
        ChildrenCase{"CREATE INDEX = (n)", Rule::statement, 0, "query"},
        ChildrenCase{"DROP INDEX ON :Person(name)", Rule::drop_index, 0,
                     "DROP_KW INDEX ON symbol property_key_name"},
        ChildrenCase{"CREATE CONSTRAINT ON (n:Person) ASSERT n.email IS UNIQUE",
                     Rule::create_constraint, 0,
                     "CREATE CONSTRAINT ON constraint_pattern ASSERT constraint_expr"},
        ChildrenCase{"CREATE CONSTRAINT ON (n:Person) ASSERT n.email IS UNIQUE",
                     Rule::constraint_expr, 0, "symbol symbol IS UNIQUE"},
        ChildrenCase{"CREATE CONSTRAINT ON (n:Person) ASSERT n.name IS NOT NULL",
                     Rule::constraint_expr, 0, "symbol symbol IS NOT NULL"},
        ChildrenCase{"drop constraint on ()-[r:KNOWS]->() assert r.since is unique",
                     Rule::constraint_pattern, 0, "symbol symbol"},
        ChildrenCase{"MATCH (a) RETURN a UNION MATCH (b) RETURN b", Rule::regular_query, 0,
                     "single_query union_clause"},
        ChildrenCase{"MATCH (a) RETURN a UNION MATCH (b) RETURN b", Rule::union_clause, 0,
                     "UNION single_query"},
        ChildrenCase{"MATCH (a) RETURN a UNION MATCH (b) RETURN b UNION ALL MATCH (d) RETURN d",
                     Rule::regular_query, 0, "single_query union_clause union_clause"},
        ChildrenCase{"MATCH (a) RETURN a UNION MATCH (b) RETURN b UNION ALL MATCH (d) RETURN d",
                     Rule::union_clause, 1, "UNION ALL single_query"},
        ChildrenCase{"CALL db.labels() YIELD label RETURN label", Rule::clause, 0, "call_clause"},
        ChildrenCase{"OPTIONAL MATCH (n)", Rule::match_clause, 0, "OPTIONAL MATCH pattern"},
        ChildrenCase{"MATCH (a), (b) USING INDEX a:Person(name) USING SCAN b:Company "
                     "WHERE a.x = b.y RETURN a",
                     Rule::match_clause, 0, "MATCH pattern hint hint where_clause"},
        ChildrenCase{"MATCH (a) USING INDEX a:Person(name) RETURN a", Rule::index_hint, 0,
                     "INDEX symbol symbol property_key_name"},
        ChildrenCase{"MATCH (a) USING SCAN a:Company RETURN a", Rule::scan_hint, 0,
                     "SCAN symbol symbol"},
        ChildrenCase{"MATCH (a)-->(b) USING JOIN ON b RETURN a", Rule::join_hint, 0,
                     "JOIN ON symbol"},
        ChildrenCase{"MATCH (a)-->(b) USING JOIN ON a, b RETURN a", Rule::join_hint, 0,
                     "JOIN ON symbol symbol"},
        ChildrenCase{"CREATE (a)-[:R]->(b), (c)", Rule::create_clause, 0, "CREATE pattern"},
        ChildrenCase{"CREATE (a)-[:R]->(b), (c)", Rule::pattern, 0, "pattern_part pattern_part"},
        ChildrenCase{"MERGE (n:Person {id: 1}) ON CREATE SET n.created = 1 ON MATCH SET n.seen = 2",
                     Rule::merge_clause, 0, "MERGE pattern_part merge_action merge_action"},
        ChildrenCase{"MERGE (n:Person {id: 1}) ON CREATE SET n.created = 1 ON MATCH SET n.seen = 2",
                     Rule::merge_action, 0, "ON CREATE set_clause"},
        ChildrenCase{"MERGE (n:Person {id: 1}) ON CREATE SET n.created = 1 ON MATCH SET n.seen = 2",
                     Rule::merge_action, 1, "ON MATCH set_clause"},
        ChildrenCase{"MERGE (n) ON CREATE SET n.a = 1, n.b = 2", Rule::set_clause, 0,
                     "SET set_item set_item"},
        ChildrenCase{"MERGE (n) ON CREATE SET n.a = 1 SET n.b = 2", Rule::merge_clause, 0,
                     "MERGE pattern_part merge_action"},
        ChildrenCase{"MERGE (n) ON CREATE SET n.a = 1 SET n.b = 2", Rule::single_query, 0,
                     "clause clause"},
        ChildrenCase{"DETACH DELETE n", Rule::delete_clause, 0, "DETACH DELETE expression_list"},
        ChildrenCase{"DELETE a, r", Rule::expression_list, 0, "expression expression"},
        ChildrenCase{"SET n.x = 1", Rule::set_item, 0, "property_expr expression"},
        ChildrenCase{"SET n = {a: 1}", Rule::set_item, 0, "symbol expression"},
        ChildrenCase{"SET n += {a: 1}", Rule::set_item, 0, "symbol expression"},
        ChildrenCase{"SET n:Person:Admin", Rule::set_item, 0, "symbol node_labels"},
        ChildrenCase{"SET n:Person:Admin", Rule::node_labels, 0, "node_label node_label"},
        ChildrenCase{"SET n.a.b = 1", Rule::property_expr, 0,
                     "atom property_lookup property_lookup"},
        ChildrenCase{"SET a.x = 1 , b.y = 2, c:L", Rule::set_clause, 0,
                     "SET set_item set_item set_item"},
        ChildrenCase{"REMOVE n.x, n:Temp", Rule::remove_clause, 0,
                     "REMOVE remove_item remove_item"},
        ChildrenCase{"REMOVE n.x, n:Temp", Rule::remove_item, 0, "property_expr"},
        ChildrenCase{"REMOVE n.x, n:Temp", Rule::remove_item, 1, "symbol node_labels"},
        ChildrenCase{"UNWIND [1, 2, 3] AS x", Rule::unwind_clause, 0,
                     "UNWIND expression AS symbol"},
        ChildrenCase{"FOREACH (x IN xs | SET x.seen = true REMOVE x:New)", Rule::foreach_clause, 0,
                     "FOREACH symbol IN expression update_clause update_clause"},
        ChildrenCase{"CALL db.labels", Rule::procedure_call, 0, "procedure_name"},
        ChildrenCase{"CALL db.labels()", Rule::procedure_name, 0, "namespace symbol"},
        ChildrenCase{"CALL db.labels()", Rule::namespace_, 0, "symbol"},
        ChildrenCase{"CALL a.b.c.proc('x', 'y')", Rule::namespace_, 0, "symbol symbol symbol"},
        ChildrenCase{"CALL a.b.c.proc('x', 'y')", Rule::procedure_call, 0,
                     "procedure_name expression expression"},
        ChildrenCase{"CALL myproc(1)", Rule::namespace_, 0, ""},
        ChildrenCase{"CALL db.labels() YIELD label", Rule::call_clause, 0,
                     "CALL procedure_call yield_clause"},
        ChildrenCase{"CALL p() YIELD *", Rule::yield_items, 0, ""},
        ChildrenCase{"CALL p() YIELD a AS b, c WHERE b > 1", Rule::yield_clause, 0,
                     "YIELD yield_items where_clause"},
        ChildrenCase{"CALL p() YIELD a AS b, c WHERE b > 1", Rule::yield_item, 0,
                     "symbol AS symbol"},
        ChildrenCase{"WITH n ORDER BY n.x LIMIT 1 WHERE n.x > 1", Rule::with_clause, 0,
                     "WITH projection_body where_clause"},
        ChildrenCase{"RETURN *", Rule::projection_items, 0, ""},
        ChildrenCase{"RETURN *, n.name AS name", Rule::projection_items, 0, "projection_item"},
        ChildrenCase{"RETURN count(*)", Rule::projection_items, 0, "projection_item"},
        ChildrenCase{"RETURN DISTINCT n", Rule::projection_body, 0, "DISTINCT projection_items"},
        ChildrenCase{"RETURN distinct(n)", Rule::projection_body, 0, "DISTINCT projection_items"},
        ChildrenCase{"RETURN distinctName", Rule::projection_body, 0, "projection_items"},
        ChildrenCase{"RETURN n AS m", Rule::projection_item, 0, "expression AS symbol"},
        ChildrenCase{"RETURN n ORDER BY n.x DESC SKIP 1 LIMIT 2", Rule::projection_body, 0,
                     "projection_items order_clause skip_clause limit_clause"},
        ChildrenCase{"RETURN n ORDER BY n.x DESC SKIP 1 LIMIT 2", Rule::order_item, 0,
                     "expression DESC"},
        ChildrenCase{"RETURN n ORDER BY asc", Rule::order_item, 0, "expression"},
        ChildrenCase{"RETURN n ORDER BY desc DESC", Rule::order_item, 0, "expression DESC"},
        ChildrenCase{"RETURN n ORDER BY n.x, n.y DESC", Rule::order_clause, 0,
                     "ORDER BY order_item order_item"},
        ChildrenCase{"RETURN n ORDER BY n.x, n.y DESC", Rule::order_item, 0, "expression"},
        ChildrenCase{"RETURN * LIMIT 1", Rule::projection_body, 0,
                     "projection_items limit_clause"}));

// In "((a)-->(b))" occurrence 0 is the outer pattern_element wrapping occurrence 1. "RETURN $1"
// gives a parameter with no symbol child. "[x IN xs]" parses as a list literal holding one IN
// expression, not as a comprehension.
INSTANTIATE_TEST_SUITE_P(
    PatternsAndLiterals, TokenChildren,
    ::testing::Values(
        ChildrenCase{"(a:Person:Employee)", Rule::node_pattern, 0, "symbol node_labels", kPattern},
        ChildrenCase{"(a :Person :Employee)", Rule::node_labels, 0, "node_label node_label",
                     kPattern},
        ChildrenCase{"(a {name: 'x'})", Rule::node_pattern, 0, "symbol properties", kPattern},
        ChildrenCase{"(a {name: 'x'})", Rule::properties, 0, "map_literal", kPattern},
        ChildrenCase{"(a:Person $props)", Rule::node_pattern, 0, "symbol node_labels properties",
                     kPattern},
        ChildrenCase{"(a:Person $props)", Rule::properties, 0, "parameter", kPattern},
        ChildrenCase{"()", Rule::node_pattern, 0, "", kPattern},
        ChildrenCase{"(a)<-->(b)", Rule::relationship_pattern, 0,
                     "left_arrow_head right_arrow_head", kPattern},
        ChildrenCase{"(a)--(b)", Rule::relationship_pattern, 0, "", kPattern},
        ChildrenCase{"(a)-[r:KNOWS]->(b)", Rule::relationship_pattern, 0,
                     "rel_detail right_arrow_head", kPattern},
        ChildrenCase{"(a)-[r:KNOWS]->(b)", Rule::rel_detail, 0, "symbol rel_types", kPattern},
        ChildrenCase{"(a)-[:A|:B]-(b)", Rule::rel_types, 0, "rel_type_name rel_type_name",
                     kPattern},
        ChildrenCase{"(a)-[:A | B]-(b)", Rule::rel_types, 0, "rel_type_name rel_type_name",
                     kPattern},
        ChildrenCase{"(a)-[*]->(b)", Rule::range_literal, 0, "", kPattern},
        ChildrenCase{"(a)-[*2..3]->(b)", Rule::range_literal, 0, "integer_literal integer_literal",
                     kPattern},
        ChildrenCase{"(a)-[*..3]->(b)", Rule::range_literal, 0, "integer_literal", kPattern},
        ChildrenCase{"(a)-[r:T*1..3 {w: 1}]->(b)", Rule::rel_detail, 0,
                     "symbol rel_types range_literal properties", kPattern},
        ChildrenCase{"p = (a)-->(b)", Rule::pattern_part, 0, "symbol anonymous_pattern_part",
                     kPattern},
        ChildrenCase{"(a), (b)-->(c)", Rule::pattern, 0, "pattern_part pattern_part", kPattern},
        ChildrenCase{"p = shortestPath((a)-[*]-(b))", Rule::anonymous_pattern_part, 0,
                     "shortest_path_pattern", kPattern},
        ChildrenCase{"p = shortestPath((a)-[*]-(b))", Rule::shortest_path_pattern, 0,
                     "pattern_element", kPattern},
        ChildrenCase{"ALLSHORTESTPATHS ((a)-[*]-(b))", Rule::anonymous_pattern_part, 0,
                     "all_shortest_paths_pattern", kPattern},
        ChildrenCase{"((a)-->(b))", Rule::pattern_element, 0, "pattern_element", kPattern},
        ChildrenCase{"((a)-->(b))", Rule::pattern_element, 1, "node_pattern pattern_element_chain",
                     kPattern},
        ChildrenCase{"(a)-->(b)<-[:T]-(c)", Rule::pattern_element, 0,
                     "node_pattern pattern_element_chain pattern_element_chain", kPattern},
        ChildrenCase{"(a)-->(b)", Rule::pattern_element_chain, 0,
                     "relationship_pattern node_pattern", kPattern},
        ChildrenCase{"RETURN $name", Rule::parameter, 0, "symbol"},
        ChildrenCase{"RETURN $1", Rule::parameter, 0, ""},
        ChildrenCase{"RETURN {a: 1, b: 2}", Rule::map_literal, 0, "map_entry map_entry"},
        ChildrenCase{"RETURN {a: 1, b: 2}", Rule::map_entry, 0, "property_key_name expression"},
        ChildrenCase{"RETURN [1, 'a', [2]]", Rule::list_literal, 0,
                     "expression expression expression"},
        ChildrenCase{"RETURN True", Rule::literal, 0, "boolean_literal"},
        ChildrenCase{"RETURN false", Rule::boolean_literal, 0, "FALSE"},
        ChildrenCase{"RETURN nUlL", Rule::literal, 0, "null_literal"},
        ChildrenCase{"RETURN 0x1F", Rule::literal, 0, "number_literal"},
        ChildrenCase{"RETURN '\\u00e9'", Rule::literal, 0, "string_literal"},
        ChildrenCase{"RETURN [x IN xs]", Rule::atom, 0, "literal"},
        ChildrenCase{"RETURN [x IN xs]", Rule::literal, 0, "list_literal"},
        ChildrenCase{"RETURN [x IN xs]", Rule::list_literal, 0, "expression"}));

// Precedence shows in the nesting. In "a OR b XOR c AND d" the second xor_expression, occurrence
// 1, is "b XOR c AND d". Counting and_expression tokens in pre-order gives "a", then "b", then "c
// AND d" as occurrence 2. "(x) - -(y)" reads as the pattern (x)--(y), while "(x) - -1" is a
// subtraction.
INSTANTIATE_TEST_SUITE_P(
    Expressions, TokenChildren,
    ::testing::Values(
        ChildrenCase{"RETURN n", Rule::expression, 0, "or_expression"},
        ChildrenCase{"RETURN n", Rule::string_list_null_predicate_expression, 0,
                     "property_or_labels_expression"},
        ChildrenCase{"RETURN n", Rule::atom, 0, "variable"},
        ChildrenCase{"RETURN n", Rule::variable, 0, "symbol"},
        ChildrenCase{"RETURN NOT a = b", Rule::not_expression, 0, "NOT comparison_expression"},
        ChildrenCase{"RETURN NOT a = b", Rule::comparison_expression, 0,
                     "in_expression partial_comparison_expression"},
        ChildrenCase{"RETURN NOT a = b", Rule::partial_comparison_expression, 0,
                     "comparison_operator in_expression"},
        ChildrenCase{"RETURN NOT NOT x", Rule::not_expression, 0, "NOT NOT comparison_expression"},
        ChildrenCase{"RETURN -2^2", Rule::power_expression, 0, "unary_expression unary_expression"},
        ChildrenCase{"RETURN -2^2", Rule::unary_expression, 0,
                     "MINUS string_list_null_predicate_expression"},
        ChildrenCase{"RETURN - -+1", Rule::unary_expression, 0,
                     "MINUS MINUS PLUS string_list_null_predicate_expression"},
        ChildrenCase{"RETURN 2^3^2", Rule::power_expression, 0,
                     "unary_expression unary_expression unary_expression"},
        ChildrenCase{"RETURN a - b - c", Rule::add_subtract_expression, 0,
                     "multiply_divide_expression MINUS multiply_divide_expression MINUS "
                     "multiply_divide_expression"},
        ChildrenCase{"RETURN a * b / c % d", Rule::multiply_divide_expression, 0,
                     "power_expression MULT power_expression DIV power_expression MOD "
                     "power_expression"},
        ChildrenCase{"RETURN a OR b XOR c AND d", Rule::or_expression, 0,
                     "xor_expression OR xor_expression"},
        ChildrenCase{"RETURN a OR b XOR c AND d", Rule::xor_expression, 1,
                     "and_expression XOR and_expression"},
        ChildrenCase{"RETURN a OR b XOR c AND d", Rule::and_expression, 2,
                     "not_expression AND not_expression"},
        ChildrenCase{"RETURN 1 < 2 < 3", Rule::comparison_expression, 0,
                     "in_expression partial_comparison_expression "
                     "partial_comparison_expression"},
        ChildrenCase{"RETURN a IN [1] = true", Rule::comparison_expression, 0,
                     "in_expression partial_comparison_expression"},
        ChildrenCase{"RETURN a IN [1] = true", Rule::in_expression, 0,
                     "add_subtract_expression IN add_subtract_expression"},
        ChildrenCase{"RETURN 1 + 2 IN [3]", Rule::in_expression, 0,
                     "add_subtract_expression IN add_subtract_expression"},
        ChildrenCase{"RETURN x[1..]", Rule::bracket_access, 0, "bracket_contents"},
        ChildrenCase{"RETURN x[1..]", Rule::bracket_contents, 0, "slice_expression"},
        ChildrenCase{"RETURN x[1..]", Rule::slice_expression, 0, "bracket_expression"},
        ChildrenCase{"RETURN x[..-1]", Rule::slice_expression, 0, "bracket_expression"},
        ChildrenCase{"RETURN x[..-1]", Rule::bracket_unary, 0, "MINUS bracket_atom"},
        ChildrenCase{"RETURN x[1..2]", Rule::slice_expression, 0,
                     "bracket_expression bracket_expression"},
        ChildrenCase{"RETURN x[..]", Rule::slice_expression, 0, ""},
        ChildrenCase{"RETURN x[0]", Rule::bracket_contents, 0, "bracket_expression"},
        ChildrenCase{"RETURN x[i + 1 * 2]", Rule::bracket_expression, 0,
                     "bracket_unary PLUS bracket_unary MULT bracket_unary"},
        ChildrenCase{"RETURN x[--1]", Rule::bracket_unary, 0, "MINUS bracket_atom"},
        ChildrenCase{"RETURN x[size(l) - 1]", Rule::bracket_atom, 0, "function_invocation"},
        ChildrenCase{"RETURN a.b[0].c", Rule::property_or_labels_expression, 0,
                     "atom property_lookup bracket_access property_lookup"},
        ChildrenCase{"RETURN n:A:B", Rule::property_or_labels_expression, 0, "atom node_labels"},
        ChildrenCase{"RETURN n:A:B", Rule::node_labels, 0, "node_label node_label"},
        ChildrenCase{"RETURN x =~ 'a.*'", Rule::string_predicate, 0,
                     "REGEX_MATCH property_or_labels_expression"},
        ChildrenCase{"RETURN x starts with y", Rule::string_predicate, 0,
                     "STARTS WITH_KW property_or_labels_expression"},
        ChildrenCase{"RETURN x ENDS /* c */ WITH y", Rule::string_predicate, 0,
                     "ENDS WITH_KW property_or_labels_expression"},
        ChildrenCase{"RETURN x STARTS WITH y + 'a'", Rule::add_subtract_expression, 0,
                     "multiply_divide_expression PLUS multiply_divide_expression"},
        ChildrenCase{"RETURN x CONTAINS -1", Rule::string_predicate, 0,
                     "CONTAINS property_or_labels_expression"},
        ChildrenCase{"RETURN x IS NOT NULL", Rule::null_predicate, 0, "IS NOT NULL"},
        ChildrenCase{"RETURN x is null", Rule::predicate_expression, 0, "null_predicate"},
        ChildrenCase{"RETURN (x) - -(y)", Rule::atom, 0, "relationships_pattern"},
        ChildrenCase{"RETURN (x) - -1", Rule::atom, 0, "parenthesized_expression"},
        ChildrenCase{"RETURN (x) - (y)", Rule::add_subtract_expression, 0,
                     "multiply_divide_expression MINUS multiply_divide_expression"},
        ChildrenCase{"RETURN (n:Person)", Rule::atom, 0, "parenthesized_expression"},
        ChildrenCase{"RETURN not_done", Rule::not_expression, 0, "NOT comparison_expression"},
        ChildrenCase{"RETURN 1AND 2", Rule::and_expression, 0, "not_expression AND not_expression"},
        ChildrenCase{"RETURN trueish", Rule::atom, 0, "variable"},
        ChildrenCase{"RETURN CASE WHEN x THEN 1 END", Rule::case_expression, 0,
                     "CASE case_alternatives END"},
        ChildrenCase{"RETURN CASE x WHEN 1 THEN 'a' ELSE 'b' END", Rule::case_expression, 0,
                     "CASE expression case_alternatives else_clause END"},
        ChildrenCase{"RETURN CASE x WHEN 1 THEN 'a' ELSE 'b' END", Rule::case_alternatives, 0,
                     "WHEN expression THEN expression"},
        ChildrenCase{"RETURN CASE x WHEN 1 THEN 'a' ELSE 'b' END", Rule::else_clause, 0,
                     "ELSE expression"},
        ChildrenCase{"return case when x then 1 when y then 2 else 3 end", Rule::case_expression, 0,
                     "CASE case_alternatives case_alternatives else_clause END"},
        ChildrenCase{"RETURN CASE WHEN WHEN 1 THEN 2 END", Rule::case_expression, 0,
                     "CASE expression case_alternatives END"},
        ChildrenCase{"RETURN CASE_x WHEN 1 THEN 2 END", Rule::case_expression, 0,
                     "CASE expression case_alternatives END"},
        ChildrenCase{"RETURN case", Rule::atom, 0, "variable"},
        ChildrenCase{"RETURN case(1)", Rule::atom, 0, "function_invocation"},
        ChildrenCase{"RETURN count(*)", Rule::atom, 0, "count_all"},
        ChildrenCase{"RETURN Count(/* all */*)", Rule::count_all, 0, ""},
        ChildrenCase{"RETURN count(x)", Rule::atom, 0, "function_invocation"},
        ChildrenCase{"RETURN count(DISTINCT x)", Rule::function_invocation, 0,
                     "function_name DISTINCT expression"},
        ChildrenCase{"RETURN count", Rule::atom, 0, "variable"},
        ChildrenCase{"RETURN [x IN xs WHERE x > 1 | x * 2]", Rule::list_comprehension, 0,
                     "filter_expression expression"},
        ChildrenCase{"RETURN [x IN xs WHERE x > 1 | x * 2]", Rule::filter_expression, 0,
                     "symbol IN expression WHERE expression"},
        ChildrenCase{"RETURN [x IN xs | x * 2]", Rule::list_comprehension, 0,
                     "filter_expression expression"},
        ChildrenCase{"RETURN [x IN xs WHERE x > 1]", Rule::list_comprehension, 0,
                     "filter_expression"},
        ChildrenCase{"RETURN [(a)-->(b) | b.name]", Rule::pattern_comprehension, 0,
                     "relationships_pattern expression"},
        ChildrenCase{"RETURN [p = (a)-->(b) WHERE a.x > 1 | p]", Rule::pattern_comprehension, 0,
                     "symbol relationships_pattern where_clause expression"},
        ChildrenCase{"RETURN [(a)-->(b)]", Rule::list_literal, 0, "expression"},
        ChildrenCase{"RETURN reduce(s = 0, x IN xs | s + x)", Rule::reduce_expression, 0,
                     "symbol expression symbol IN expression expression"},
        ChildrenCase{"RETURN REDUCE (s = 0, x IN xs | s + x)", Rule::atom, 0, "reduce_expression"},
        ChildrenCase{"RETURN reducer(1)", Rule::atom, 0, "function_invocation"},
        ChildrenCase{"RETURN reduce(x)", Rule::atom, 0, "function_invocation"},
        ChildrenCase{"RETURN extract(x IN xs | x.name)", Rule::extract_expression, 0,
                     "filter_expression expression"},
        ChildrenCase{"RETURN extract(x IN xs)", Rule::extract_expression, 0, "filter_expression"},
        ChildrenCase{"RETURN ALL(x IN xs WHERE x > 0)", Rule::quantifier, 0,
                     "ALL filter_expression"},
        ChildrenCase{"RETURN any (x IN xs)", Rule::quantifier, 0, "ANY_KW filter_expression"},
        ChildrenCase{"RETURN any (x IN xs)", Rule::filter_expression, 0, "symbol IN expression"},
        ChildrenCase{"RETURN none(x IN xs WHERE x = 0)", Rule::quantifier, 0,
                     "NONE filter_expression"},
        ChildrenCase{"RETURN single(x IN xs WHERE x = 0)", Rule::quantifier, 0,
                     "SINGLE filter_expression"},
        ChildrenCase{"RETURN all(x)", Rule::atom, 0, "function_invocation"},
        ChildrenCase{"RETURN any(x)", Rule::atom, 0, "function_invocation"},
        ChildrenCase{"RETURN allx(y IN xs)", Rule::function_invocation, 0,
                     "function_name expression"},
        ChildrenCase{"RETURN db.labels()", Rule::function_invocation, 0, "function_name"},
        ChildrenCase{"RETURN db.labels()", Rule::function_name, 0, "namespace symbol"},
        ChildrenCase{"RETURN db.labels()", Rule::namespace_, 0, "symbol"},
        ChildrenCase{"RETURN a . b . c ( 1 , 2 )", Rule::function_invocation, 0,
                     "function_name expression expression"},
        ChildrenCase{"RETURN a . b . c ( 1 , 2 )", Rule::namespace_, 0, "symbol symbol"},
        ChildrenCase{"RETURN f(DISTINCT)", Rule::function_invocation, 0, "function_name DISTINCT"},
        ChildrenCase{"RETURN n.name", Rule::property_or_labels_expression, 0,
                     "atom property_lookup"},
        ChildrenCase{"RETURN n.name", Rule::atom, 0, "variable"},
        ChildrenCase{"RETURN exists(n.name)", Rule::atom, 0, "function_invocation"},
        ChildrenCase{"MATCH (n) WHERE EXISTS { MATCH (n)-->(m) RETURN m } RETURN n",
                     Rule::existential_subquery, 0, "EXISTS regular_query"},
        ChildrenCase{"MATCH (n) WHERE EXISTS { (n)-->() WHERE n.x > 1 } RETURN n",
                     Rule::existential_subquery, 0, "EXISTS pattern where_clause"},
        ChildrenCase{"MATCH (n) WHERE EXISTS { (n) } RETURN n", Rule::existential_subquery, 0,
                     "EXISTS pattern"},
        ChildrenCase{"RETURN (a)", Rule::atom, 0, "parenthesized_expression"},
        ChildrenCase{"RETURN (a)-->(b)", Rule::atom, 0, "relationships_pattern"},
        ChildrenCase{"RETURN (a)-[:T]->(b)<--(c)", Rule::relationships_pattern, 0,
                     "node_pattern pattern_element_chain pattern_element_chain"},
        ChildrenCase{"MATCH (a), (b) DELETE a, b", Rule::expression_list, 0,
                     "expression expression"}));

TEST(TokenChildren, RulesThatNeverYieldATokenOnSuccess) {
  // Texts in which these rules take part in a successful parse: a bare CALL and the four
  // quantifier forms.
  for (const char* text : {"CALL db.labels()", "RETURN all(x IN l WHERE x > 0)",
                           "RETURN any(x IN l)", "RETURN none(x IN l)", "RETURN single(x IN l)"}) {
    RuleTokens tokens = parse(text);
    // None of these rules may leave a token of its own anywhere in the tree, even where its text
    // was matched.
    for (Rule r : {Rule::standalone_call, Rule::all_expression, Rule::any_expression,
                   Rule::none_expression, Rule::single_expression, Rule::reserved_word}) {
      EXPECT_FALSE(find_first(tokens, r).has_value()) << text << " " << rule_debug_name(r);
    }
  }
  // "[x IN xs]" carries no list_comprehension token; as the token shapes above show, it parses as
  // a one-item list literal.
  EXPECT_FALSE(find_first(parse("RETURN [x IN xs]"), Rule::list_comprehension).has_value());
}

// --- token texts -----------------------------------------------------------------------------

struct TextCase {
  // The text handed to parse with the start rule below.
  std::string text;
  Rule rule;
  // Which match of the rule, counted in pre-order from 0.
  size_t occurrence;
  // Expected text of that token, byte for byte, including any comment or whitespace it spans.
  std::string token_text;
  // Defaults to the script rule; range_literal cases start from the pattern rule.
  Rule start = Rule::script;
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << printable(c.text);
}

class TokenText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TokenText, SpansTheMatchedText) {
  const TextCase& c = GetParam();
  std::vector<RuleToken> found = find_all(parse(c.text, c.start), c.rule);
  ASSERT_GT(found.size(), c.occurrence) << c.text;
  const RuleToken& t = found[c.occurrence];
  // text() must equal the expected bytes.
  EXPECT_EQ(t.text(), c.token_text) << c.text;
  // The span [start, end) taken from the input must give the same bytes, so text() and the
  // positions cannot drift apart.
  EXPECT_EQ(c.text.substr(t.start(), t.end() - t.start()), c.token_text);
}

// "1.e5" reads as the number 1 followed by the property lookup ".e5". "not_done" splits into the
// keyword "not" and the symbol "_done". After CONTAINS, "-1" is one number literal, while after
// RETURN the minus is a unary operator and the literal is just "1".
INSTANTIATE_TEST_SUITE_P(
    Parser, TokenText,
    ::testing::Values(
        // Normal rules keep the skip before an absent optional or repeated tail.
        TextCase{"RETURN a + b AS s", Rule::expression, 0, "a + b "},
        TextCase{"RETURN a /* note */ AS s", Rule::expression, 0, "a /* note */ "},
        TextCase{"RETURN a , b", Rule::projection_item, 0, "a "},
        TextCase{"RETURN * LIMIT 1", Rule::projection_items, 0, "* "},
        TextCase{"RETURN *", Rule::projection_items, 0, "*"},
        TextCase{"RETURN 4//2", Rule::expression, 0, "4//2"},
        TextCase{"CREATE INDEX ", Rule::create_index, 0, "CREATE INDEX "},
        // A repetition that matched gives back the skip of its failed round ...
        TextCase{"RETURN n:A:B AS x", Rule::node_labels, 0, ":A:B"},
        TextCase{"RETURN a - b AS x", Rule::add_subtract_expression, 0, "a - b "},
        // ... but the skip after the first match of a `+` stays.
        TextCase{"RETURN $1 AS x", Rule::parameter, 0, "$1 "},
        TextCase{"RETURN $1 2", Rule::parameter, 0, "$1 2"},
        TextCase{"RETURN $ name", Rule::parameter, 0, "$ name"},
        // The script spans the whole text; statements start at their first character.
        TextCase{"  MATCH (n) RETURN n  ", Rule::script, 0, "  MATCH (n) RETURN n  "},
        TextCase{"  MATCH (n) RETURN n  ", Rule::statement, 0, "MATCH (n) RETURN n  "},
        TextCase{"/* lead */ RETURN 1", Rule::statement, 0, "RETURN 1"},
        TextCase{"MATCH (n) RETURN n; ", Rule::EOI, 0, ""},
        TextCase{"CREATE (a) ; CREATE (b)", Rule::statement, 0, "CREATE (a) "},
        // Atomic tokens span exactly their characters, as written.
        TextCase{"RETURN `a``b`", Rule::symbol, 0, "`a``b`"},
        TextCase{"return distinct n", Rule::DISTINCT, 0, "distinct"},
        TextCase{"RETURN n ORDER BY n.x descending", Rule::DESC, 0, "descending"},
        TextCase{"RETURN n ORDER BY n.x Asc", Rule::ASC, 0, "Asc"},
        TextCase{"RETURN a<=b", Rule::comparison_operator, 0, "<="},
        TextCase{"RETURN a <> b", Rule::comparison_operator, 0, "<>"},
        TextCase{"RETURN x CONTAINS -1", Rule::number_literal, 0, "-1"},
        TextCase{"RETURN x[--1]", Rule::number_literal, 0, "-1"},
        TextCase{"RETURN -1", Rule::number_literal, 0, "1"},
        TextCase{"RETURN 'it\\'s'", Rule::string_literal, 0, "'it\\'s'"},
        TextCase{"RETURN 1.e5", Rule::number_literal, 0, "1"},
        TextCase{"RETURN 1.e5", Rule::property_key_name, 0, "e5"},
        TextCase{"RETURN x[1..]", Rule::slice_expression, 0, "1.."},
        TextCase{"RETURN x[ ..-1]", Rule::slice_expression, 0, "..-1"},
        TextCase{"(a)-[*2..]->(b)", Rule::range_literal, 0, "*2..", kPattern},
        TextCase{"(a)-[*..3]->(b)", Rule::range_literal, 0, "*..3", kPattern},
        TextCase{"(a)-[* 2 .. 3]->(b)", Rule::range_literal, 0, "* 2 .. 3", kPattern},
        TextCase{"CREATE CONSTRAINT ON ()-[r:KNOWS]->() ASSERT r.since IS UNIQUE",
                 Rule::constraint_pattern, 0, "()-[r:KNOWS]->()"},
        TextCase{"SET n += {a: 1}", Rule::set_item, 0, "n += {a: 1}"},
        TextCase{"RETURN not_done", Rule::NOT, 0, "not"},
        TextCase{"RETURN not_done", Rule::symbol, 0, "_done"}));

// --- other start rules: how much of the text the rule matches --------------------------------

struct PrefixCase {
  // Rule the parse starts from, so the text need only match a prefix.
  Rule start;
  std::string text;
  // A rule that matches without producing a token counts as 0 here even when it consumed bytes, as
  // the COMMA case shows.
  long matched;  // bytes matched, -1 when the rule fails
};
void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << printable(c.text);
}

class StartRule : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(StartRule, MatchesAPrefix) {
  const PrefixCase& c = GetParam();
  // Stays -1 when parse throws.
  long matched = -1;
  try {
    RuleTokens tokens = parse(c.text, c.start);
    // The first top-level token, where a matched rule's own token would appear; its end is the
    // number of bytes matched from offset 0.
    std::optional<RuleToken> top = tokens.peek();
    // No token at all means a silent rule matched, which is reported as 0 whatever its length.
    matched = top ? static_cast<long>(top->end()) : 0;
  } catch (const ParseError&) {
  }
  // Prints the rule's name next to the raw text, since the label shows only underscores.
  EXPECT_EQ(matched, c.matched) << rule_debug_name(c.start) << " on " << c.text;
}

// sizeof on a string literal counts its closing NUL, so "(a)" gives 4 - 1 = 3 bytes, the whole
// text; the macro only works with literals, and multi-byte characters count every byte.
#define FULL(rule, text)                                  \
  PrefixCase {                                            \
    Rule::rule, text, static_cast<long>(sizeof(text) - 1) \
  }

// Partial matches stop at the last complete part. "(a)-(b)" keeps only "(a)", 3 bytes, because
// "-(" is no relationship, and "((a)-->(b))-->(c)" keeps the 11-byte parenthesised element.
// "(Person)" is matched whole, with Person read as a variable. property_expr needs at least one
// lookup, so "n" alone fails.
INSTANTIATE_TEST_SUITE_P(
    Patterns, StartRule,
    ::testing::Values(
        FULL(pattern, "(a)"), FULL(pattern, "()"), FULL(pattern, "(:Person)"),
        FULL(pattern, "(a:Person:Employee)"), FULL(pattern, "(a :Person :Employee)"),
        FULL(pattern, "(a: Person)"), FULL(pattern, "(a {name: 'x'})"),
        FULL(pattern, "(a:Person $props)"), FULL(pattern, "(a {})"),
        FULL(pattern, "(`my node`:`My Label`)"), FULL(pattern, "(a)-->(b)"),
        FULL(pattern, "(a)<--(b)"), FULL(pattern, "(a)--(b)"), FULL(pattern, "(a)<-->(b)"),
        FULL(pattern, "(a)-[]->(b)"), FULL(pattern, "(a) - [r] -> (b)"),
        FULL(pattern, "(a)-/* c */->(b)"), FULL(pattern, "(a)-->()"),
        FULL(pattern, "(a)-[r:KNOWS]->(b)"), FULL(pattern, "(a)-[:A|B]-(b)"),
        FULL(pattern, "(a)-[:A|:B]-(b)"), FULL(pattern, "(a)-[:A | :B]-(b)"),
        FULL(pattern, "(a)-[match]->(b)"), FULL(pattern, "(a)-[*]->(b)"),
        FULL(pattern, "(a)-[*2]->(b)"), FULL(pattern, "(a)-[*2..]->(b)"),
        FULL(pattern, "(a)-[*..3]->(b)"), FULL(pattern, "(a)-[*2..3]->(b)"),
        FULL(pattern, "(a)-[* 2 .. 3]->(b)"), FULL(pattern, "(a)-[*..]->(b)"),
        FULL(pattern, "(a)-[*0x2..0o7]->(b)"), FULL(pattern, "(a)-[*3..1]->(b)"),
        FULL(pattern, "(a)-[r:T*1..3 {w: 1}]->(b)"), FULL(pattern, "(a)<-[:T*1..3]-(b)"),
        FULL(pattern, "p = (a)-->(b)"), FULL(pattern, "p=(a)"), FULL(pattern, "(a), (b)-->(c)"),
        FULL(pattern, "(a)-->(b)<-[:T]-(c)"), FULL(pattern, "p = shortestPath((a)-[*]-(b))"),
        FULL(pattern, "shortestpath((a)-[*]-(b))"), FULL(pattern, "ALLSHORTESTPATHS ((a)-[*]-(b))"),
        FULL(pattern, "((a)-->(b))"), FULL(pattern, "((a))"), FULL(pattern, "(a)< - [r] - >(b)"),
        PrefixCase{Rule::pattern, "(a)-(b)", 3}, PrefixCase{Rule::pattern, "(a)->(b)", 3},
        PrefixCase{Rule::pattern, "(a {x: 1}:L)", -1}, PrefixCase{Rule::pattern, "(a:A|B)", -1},
        PrefixCase{Rule::pattern, "(a:)", -1}, PrefixCase{Rule::pattern, "(a)-[A|B]-(b)", 3},
        PrefixCase{Rule::pattern, "(a)-[r *1..2 :T]-(b)", 3},
        PrefixCase{Rule::pattern, "(a)-[*-1]-(b)", 3},
        PrefixCase{Rule::pattern, "(a)-[*1.5]-(b)", 3},
        PrefixCase{Rule::pattern, "(a)-[*1..2..3]-(b)", 3},
        PrefixCase{Rule::pattern, "(a)-[:A|]-(b)", 3},
        PrefixCase{Rule::pattern, "((a)-->(b))-->(c)", 11}, PrefixCase{Rule::pattern, "(a),", 3},
        PrefixCase{Rule::pattern, "shortestPath (a)-->(b)", -1},
        PrefixCase{Rule::pattern, "p = ", -1}, PrefixCase{Rule::pattern, "(Person)", 8},
        FULL(property_expr, "n.name"), FULL(property_expr, "n . name"),
        FULL(property_expr, "n.a.b"), FULL(property_expr, "n.`odd key`"),
        FULL(property_expr, "(n).name"), PrefixCase{Rule::property_expr, "n", -1},
        PrefixCase{Rule::property_expr, "n.1", -1}, FULL(relationships_pattern, "(a)-->(b)"),
        FULL(relationships_pattern, "(a)-[:T]->(b)<--(c)"),
        FULL(relationships_pattern, "(x) - -(y)"),
        PrefixCase{Rule::relationships_pattern, "(a)", -1},
        PrefixCase{Rule::relationships_pattern, "(x) - (y)", -1}));

// '_' ends a keyword while letters and digits do not: "true_x" matches 4 bytes and "MATCH_x" 5,
// but "trueish" and "MATCHx" fail. Only lower-case radix prefixes count, so "0X1F" matches just
// the "0". EOI matches only at the true end, since " " fails.
INSTANTIATE_TEST_SUITE_P(
    Literals, StartRule,
    ::testing::Values(
        FULL(literal, "42"), FULL(literal, "0"), FULL(literal, "017"), FULL(literal, "-7"),
        FULL(literal, "1.5"), FULL(literal, "1.5e3"), FULL(literal, "1e3"), FULL(literal, "1E3"),
        FULL(literal, "1e+3"), FULL(literal, "1e-3"), FULL(literal, ".5"), FULL(literal, ".5e-3"),
        FULL(literal, "-.5"), FULL(literal, "00.5"), FULL(literal, "0x1F"), FULL(literal, "0x1f"),
        FULL(literal, "0o17"), FULL(literal, "0x1e5"), FULL(literal, "'it\\'s'"),
        FULL(literal, "'a\\\\b'"), FULL(literal, "'\\u00e9'"), FULL(literal, "'\\uABCD'"),
        FULL(literal, "'a/b'"), FULL(literal, "''"), FULL(literal, "\"it\\'s\""),
        FULL(literal, "\"a\\\\b\""), FULL(literal, "\"\\u00e9\""), FULL(literal, "\"\""),
        FULL(literal, "\"it's\""), FULL(literal, "\"say \\\"hi\\\"\""),
        FULL(literal, "'line\nbreak\ttab'"), FULL(literal, "'\\u12345'"),
        FULL(literal, "'/* not a comment */'"), FULL(literal, "'\xC3\xA9t\xC3\xA9'"),
        FULL(literal, "true"), FULL(literal, "TRUE"), FULL(literal, "True"), FULL(literal, "false"),
        FULL(literal, "nUlL"), FULL(literal, "{}"), FULL(literal, "{ }"), FULL(literal, "{a: 1}"),
        FULL(literal, "{ a : 1 , b : 'x' }"), FULL(literal, "{`my key`: 1}"),
        FULL(literal, "{match: 1}"), FULL(literal, "{a: 1, a: 2}"), FULL(literal, "[]"),
        FULL(literal, "[ ]"), FULL(literal, "[1, 'a', [2]]"), FULL(literal, "[x IN xs]"),
        PrefixCase{Rule::literal, "1.e5", 1}, PrefixCase{Rule::literal, "1.", 1},
        PrefixCase{Rule::literal, "5e", 1}, PrefixCase{Rule::literal, "1.5e", 3},
        PrefixCase{Rule::literal, "0X1F", 1}, PrefixCase{Rule::literal, "0o8", 1},
        PrefixCase{Rule::literal, "0x", 1}, PrefixCase{Rule::literal, "0xg", 1},
        PrefixCase{Rule::literal, "0b101", 1}, PrefixCase{Rule::literal, "1_000", 1},
        PrefixCase{Rule::literal, "- 1", -1}, PrefixCase{Rule::literal, "'a\\qb'", -1},
        PrefixCase{Rule::literal, "'\\u12'", -1}, PrefixCase{Rule::literal, "'\\U0041'", -1},
        PrefixCase{Rule::literal, "'\\x41'", -1}, PrefixCase{Rule::literal, "'abc", -1},
        PrefixCase{Rule::literal, "true_x", 4}, PrefixCase{Rule::literal, "trueish", -1},
        PrefixCase{Rule::literal, "nullable", -1}, PrefixCase{Rule::literal, "false1", -1},
        PrefixCase{Rule::literal, "{a: 1,}", -1}, PrefixCase{Rule::literal, "[1, 2,]", -1},
        PrefixCase{Rule::literal, "[,]", -1}, PrefixCase{Rule::literal, "{'a': 1}", -1},
        PrefixCase{Rule::literal, "{1: 2}", -1}, PrefixCase{Rule::literal, "{a}", -1},
        FULL(parameter, "$name"), FULL(parameter, "$ name"), FULL(parameter, "$/* c */name"),
        FULL(parameter, "$`odd name`"), FULL(parameter, "$_"), FULL(parameter, "$1"),
        FULL(parameter, "$12"), FULL(parameter, "$1 2"), PrefixCase{Rule::parameter, "$1abc", 2},
        PrefixCase{Rule::parameter, "$", -1}, PrefixCase{Rule::parameter, "$-1", -1},
        PrefixCase{Rule::parameter, "$'x'", -1},
        // Silent rules match without a token.
        PrefixCase{Rule::COMMA, ",", 0}, PrefixCase{Rule::dash, "x", -1}, FULL(symbol, "x1"),
        FULL(symbol, "_x"), FULL(symbol, "__"), FULL(symbol, "``"), FULL(symbol, "`a b`"),
        PrefixCase{Rule::symbol, "1x", -1}, PrefixCase{Rule::symbol, "`abc", -1},
        PrefixCase{Rule::MATCH, "MATCH_x", 5}, PrefixCase{Rule::MATCH, "MATCHx", -1},
        PrefixCase{Rule::ASC, "ascending", 9}, PrefixCase{Rule::ASC, "ascend", -1},
        PrefixCase{Rule::EOI, "", 0}, PrefixCase{Rule::EOI, " ", -1}));

#undef FULL

// --- bounded work ----------------------------------------------------------------------------

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  // Reserving the full size up front avoids regrowing for the 100000-repeat inputs.
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A named input whose nesting exceeds the limit.
struct DeepCase {
  // Also the test's name suffix through the instantiation's name function, so it must be a plain
  // identifier.
  std::string name;
  // The input text; none of them contains a line break.
  std::string text;
};
void PrintTo(const DeepCase& c, std::ostream* os) {
  *os << printable(c.name);
}

class NestingLimit : public ::testing::TestWithParam<DeepCase> {};

// Nesting beyond the limit ends in a parse error at the point reached, never a stack overflow.
TEST_P(NestingLimit, DeepInputIsRefused) {
  // The inputs are about 100000 levels deep, far beyond the limit.
  std::string message = error_message(GetParam().text);
  // Looked up as a substring since the failing column depends on the input; only 80 characters are
  // streamed because the message quotes the huge source line.
  EXPECT_NE(message.find("= query nested too deeply"), std::string::npos) << message.substr(0, 80);
  EXPECT_EQ(message.rfind("Parse error:  --> 1:", 0), 0u);
}

// The name function uses each case's name as the test suffix in place of the default index.
INSTANTIATE_TEST_SUITE_P(
    Parser, NestingLimit,
    ::testing::Values(DeepCase{"parentheses", "RETURN " + repeat("(", 100000)},
                      DeepCase{"patterns", "MATCH " + repeat("(", 100000)},
                      DeepCase{"lists", "RETURN " + repeat("[", 100000)},
                      DeepCase{"maps", "RETURN " + repeat("{a: ", 100000)},
                      DeepCase{"indexes", "RETURN x" + repeat("[(y", 100000)},
                      DeepCase{"subqueries",
                               "MATCH (n) WHERE " + repeat("EXISTS { MATCH (n) WHERE ", 20000)}),
    [](const auto& info) { return info.param.name; });

TEST(NestingLimit, RealisticDepthsParse) {
  // 90 levels of parentheses around a number stay within both the rule limit and the default stack
  // budget.
  EXPECT_TRUE(accepts("RETURN " + repeat("(", 90) + "1" + repeat(")", 90)));
  // Nested empty lists to the same depth.
  EXPECT_TRUE(accepts("RETURN " + repeat("[", 90) + repeat("]", 90)));
  // Parenthesised pattern elements to the same depth, inside MATCH.
  EXPECT_TRUE(accepts("MATCH " + repeat("(", 90) + "(a)-->(b)" + repeat(")", 90)));
}

// The parse also stops where its stack budget is spent, whatever the frames of this build cost,
// and says how deep it got; input that fits the budget parses as before.
TEST(NestingLimit, SpentStackBudgetRefusesDeepInput) {
  // A 16 KiB stack budget, set through the options, far below the default.
  const ParseOptions small{.stack_bytes = 16 * 1024};
  // 1000 balanced levels: valid text that only the budget should refuse.
  const std::string deep = "RETURN " + repeat("(", 1000) + "1" + repeat(")", 1000);
  const std::string message = error_message(deep, Rule::script, small);
  EXPECT_EQ(message.rfind("Parse error:  --> 1:", 0), 0u) << message.substr(0, 80);
  // The budget error says how deep the parse got, after this fixed wording.
  const size_t at = message.find("= query nested too deeply (more than ");
  ASSERT_NE(at, std::string::npos) << message.substr(0, 200);
  // 37 is the length of "= query nested too deeply (more than "; stoul reads the digits that
  // follow and stops at the next space.
  const size_t depth = std::stoul(message.substr(at + 37));
  EXPECT_GT(depth, 0u);
  // A depth below kMaxRuleDepth shows the stack budget, not the rule limit, ended the parse.
  EXPECT_LT(depth, kMaxRuleDepth);
  // A budget that shallow input fits even in unoptimised sanitizer builds, whose frames are many
  // times larger.
  EXPECT_EQ(error_message("RETURN ((1))", Rule::script, {.stack_bytes = 256 * 1024}), "<parsed>");
  // Without the small budget the same text meets the rule limit.
  EXPECT_NE(error_message(deep).find("(more than 1600 nested grammar rules)"), std::string::npos);
}

// Long flat input is not nesting: repetitions run in a loop.
TEST(NestingLimit, LongFlatInputParses) {
  // 20000 additions form one flat chain of operands, not 20000 nested rules.
  EXPECT_TRUE(accepts("RETURN 1" + repeat(" + 1", 20000)));
  // 20000 unary signs are one repetition inside a single unary_expression.
  EXPECT_TRUE(accepts("RETURN " + repeat("-", 20000) + "1"));
  // A list literal with 20001 items.
  EXPECT_TRUE(accepts("RETURN [" + repeat("1, ", 20000) + "1]"));
  // 5000 statements joined by semicolons, then a RETURN.
  EXPECT_TRUE(accepts(repeat("CREATE (n); ", 5000) + "RETURN 1"));
}

// A depth-parameterised input, given a name for the test label.
struct GrowthCase {
  std::string name;
  // Repeated once per level in front of the core.
  std::string open;
  // Written once, in the middle.
  std::string core;
  // Repeated once per level after the core, closing what open began.
  std::string close;
};
void PrintTo(const GrowthCase& c, std::ostream* os) {
  *os << printable(c.name);
}

class ParseWork : public ::testing::TestWithParam<GrowthCase> {};

size_t rule_calls(const std::string& text) {
  // Starts at 0 and is counted up by the parser through the pointer in the options.
  size_t calls = 0;
  // parse throws if the text is rejected, so each growth input must be valid at both depths.
  parse(text, Rule::script, {.rule_calls = &calls});
  return calls;
}

// Inputs that make alternatives re-parse their nested contents: the work must grow linearly with
// the depth (doubling the depth at most about doubles it), not exponentially.
TEST_P(ParseWork, GrowsLinearlyWithNesting) {
  const GrowthCase& c = GetParam();
  auto text = [&](size_t depth) {
    // For the "function" case at depth 2 this is "RETURN f(f(1))".
    return "RETURN " + repeat(c.open, depth) + c.core + repeat(c.close, depth);
  };
  size_t at20 = rule_calls(text(20));
  size_t at40 = rule_calls(text(40));
  // The bound is 2.5 times the depth-20 count in integer arithmetic, so at20 = 1001 allows up to
  // 2502; linear growth with fixed overhead stays near double, while re-parsing nested contents
  // would multiply the count far beyond.
  EXPECT_LT(at40, at20 * 5 / 2) << at20 << " -> " << at40;
}

// The name function turns each case's name into the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Parser, ParseWork,
    ::testing::Values(GrowthCase{"list_comprehension", "[x IN ", "[1]", " WHERE x > 0]"},
                      GrowthCase{"projection", "[x IN ", "[1]", " | x]"},
                      GrowthCase{"index", "x[(y", "", ")]"},
                      GrowthCase{"slice", "x[(", "1", ")..]"},
                      GrowthCase{"node_map", "({a: ", "1", "})"},
                      GrowthCase{"pattern_comprehension", "[(a)-->(b) WHERE ", "true", " | 1]"},
                      GrowthCase{"function", "f(", "1", ")"},
                      GrowthCase{"case", "CASE WHEN ", "x", " THEN 1 END"},
                      GrowthCase{"exists", "EXISTS { MATCH (n) WHERE ", "true", " }"}),
    [](const auto& info) { return info.param.name; });

TEST(ParseWork, FortyNestedComprehensionsParse) {
  // 40 nested comprehensions, the deepest "list_comprehension" input of the growth test.
  std::string text = "RETURN " + repeat("[x IN ", 40) + "[1]" + repeat(" WHERE x > 0]", 40);
  EXPECT_TRUE(accepts(text));
}

// Parses share only the compiled grammar and the first-byte failure table; concurrent parses of
// different texts give what a lone parse gives.
TEST(ParserThreads, ConcurrentParsesAgree) {
  // Two texts fail to parse, so concurrent parses also share the error path.
  const std::vector<std::string> texts = {
      "MATCH (a:A)-[r:R*1..2]->(b) WHERE a.x > 1 RETURN a, count(*) AS c ORDER BY c DESC",
      "RETURN [x IN range(0, 10) WHERE x % 2 = 0 | x * x] AS squares",
      "CREATE (n:N {a: [1, 2, {b: 'c'}]}) RETURN n",
      "MATCH (n RETURN n",
      "RETURN 1 +",
      "CALL db.labels() YIELD label RETURN label UNION ALL RETURN 'x' AS label"};
  std::vector<std::string> expected;
  // Each reference outcome comes from a lone parse on this thread before any other thread starts.
  for (const std::string& t : texts) expected.push_back(outcome(t, {}));
  std::vector<std::thread> threads;
  // One counter per thread; each thread writes only its own element, so no int is written by two
  // threads.
  std::vector<int> mismatches(4, 0);
  for (int k = 0; k < 4; ++k) {
    // k is captured by value because the loop changes it; the rest is captured by reference, which
    // holds because all threads are joined below before these locals go away.
    threads.emplace_back([&, k] {
      for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
          // Each thread starts at a different text, so the threads tend to parse different texts
          // at the same moment.
          size_t pick = (i + static_cast<size_t>(k)) % texts.size();
          if (outcome(texts[pick], {}) != expected[pick]) ++mismatches[k];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Comparing the whole vector shows which threads saw mismatches and how many.
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// --- the compiled grammar --------------------------------------------------------------------

// The parser skips a rule at once when the next byte is outside the rule's first-byte set; that is
// only sound if the rule really cannot begin there. Check every rule at every byte against the
// plain interpreter (no memo, no skipping by first byte).
TEST(CompiledGrammar, NoRuleMatchesFromOutsideItsFirstBytes) {
  // The compiled grammar, with a nullable flag and a first-byte set for each rule.
  const Grammar& g = grammar();
  for (size_t r = 0; r < kRuleCount; ++r) {
    Rule rule = static_cast<Rule>(r);
    // Nullable rules can match without consuming a byte, so a first byte proves nothing for them;
    // script is left out as well.
    if (g.nullable[r] || rule == Rule::script) continue;
    // The loop runs through 256 inclusive: values 0 to 255 are bytes, and 256 stands for the end
    // of the input, as the empty text below shows.
    for (unsigned b = 0; b <= 256; ++b) {
      if (g.first[r].test(b)) continue;
      // The byte is followed by "a1 (", so a rule that needs more than one character can still
      // continue after it; 256 tests the empty text.
      std::string text = b == 256 ? std::string() : std::string(1, static_cast<char>(b)) + "a1 (";
      bool matched = true;
      try {
        parse(text, rule, {.memoise = false});
      } catch (const ParseError&) {
        matched = false;
      }
      // Any match is a failure, naming the rule and the byte that started it.
      EXPECT_FALSE(matched) << rule_debug_name(rule) << " at byte " << b;
    }
  }
}

struct BadGrammar {
  // The case's label and test name suffix.
  std::string name;
  // Grammar source, in the same notation as kGrammarText.
  std::string text;
};
void PrintTo(const BadGrammar& c, std::ostream* os) {
  *os << c.name;
}

class CompiledGrammarErrors : public ::testing::TestWithParam<BadGrammar> {};

TEST_P(CompiledGrammarErrors, AreInternalErrors) {
  try {
    // Reaching FAIL means compile_grammar returned for a broken grammar.
    compile_grammar(GetParam().text.c_str());
    FAIL() << "compiled";
  } catch (const Error& e) {
    // Any thrown Error passes only if its kind is Internal.
    EXPECT_EQ(e.kind(), Error::Kind::Internal) << e.message();
  }
}

// Each text breaks one rule that kGrammarText keeps: the first defines only script and leaves the
// other rules undefined, then come an unknown rule name, an unknown reference, an unterminated
// quote, an unbalanced parenthesis, a missing '=', and a rule defined twice.
INSTANTIATE_TEST_SUITE_P(Parser, CompiledGrammarErrors,
                         ::testing::Values(BadGrammar{"missing_rules", "script = SOI ~ EOI\n"},
                                           BadGrammar{"unknown_rule", "no_such_rule = \"x\"\n"},
                                           BadGrammar{"unknown_reference",
                                                      "script = SOI ~ nothing_here\n"},
                                           BadGrammar{"unterminated_text", "script = \"abc\n"},
                                           BadGrammar{"unbalanced", "script = (SOI ~ EOI\n"},
                                           BadGrammar{"no_equals", "script SOI\n"},
                                           BadGrammar{"twice", "script = SOI\nscript = SOI\n"}),
                         [](const auto& info) { return info.param.name; });

TEST(CompiledGrammar, TheBuiltInTextDefinesEveryRuleOnce) {
  // The grammar the parser is built from must compile without any Error.
  EXPECT_NO_THROW(compile_grammar(kGrammarText));
}

}  // namespace
}  // namespace zub::grammar
