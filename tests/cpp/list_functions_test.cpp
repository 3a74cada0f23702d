/*
 * Table-driven checks of list, string and path built-ins, where each CallCase names a function,
 * its argument values and the exact text call_text must render for the result or the error. One
 * parameterized test compares them, and three instantiations group the cases into measuring and
 * accessor functions, range, and reverse and extract. A plain test at the end builds real paths
 * with path_of to check length, nodes and relationships on values the tables cannot express
 * inline.
 */
#include "function_call_cases.h"

namespace zub::testing_functions {
namespace {

// Adds nothing to FunctionCallTest; each INSTANTIATE_TEST_SUITE_P below attaches its own table of
// CallCase values to this one parameterized test.
class ListFunctionTest : public FunctionCallTest {};

// The whole rendered text is compared, so the value kind tag (Integer, List, Null) and the full
// error wording must both match exactly.
TEST_P(ListFunctionTest, Result) {
  const CallCase& c = GetParam();
  EXPECT_EQ(call_text(c.function, c.args), c.expected);
}

// "héllo" is six bytes in UTF-8 but must give Integer(5), so size counts characters. A nested list
// counts as one element. A Null argument gives Null rather than an error, and head of a list
// starting with Null gives the same Null as head of an empty list.
INSTANTIATE_TEST_SUITE_P(
    Measuring, ListFunctionTest,
    ::testing::Values(
        CallCase{"size", {S("héllo")}, "Integer(5)"},
        CallCase{"size", {L({I(1), L({I(2), I(3)})})}, "Integer(2)"},
        CallCase{"size", {Null()}, "Null"},
        CallCase{"size",
                 {Value::map({{"a", I(1)}})},
                 "error: Type error: size() requires a list or string, got MAP"},
        CallCase{"length", {S("abc")}, "Integer(3)"}, CallCase{"length", {L({I(1)})}, "Integer(1)"},
        CallCase{"length",
                 {I(5)},
                 "error: Type error: length() requires a path, string, or list, got INTEGER"},
        CallCase{"head", {L({})}, "Null"}, CallCase{"last", {L({})}, "Null"},
        CallCase{"head", {L({Null(), I(1)})}, "Null"},
        CallCase{"head", {L({I(1), I(2)})}, "Integer(1)"},
        CallCase{"last", {L({I(1), I(2)})}, "Integer(2)"}, CallCase{"tail", {L({})}, "List([])"},
        CallCase{"tail", {L({I(1)})}, "List([])"},
        CallCase{"tail", {L({I(1), I(2), I(3)})}, "List([Integer(2), Integer(3)])"},
        CallCase{"tail", {S("abc")}, "error: Type error: tail() requires a list, got STRING"},
        CallCase{"last", {}, "error: Invalid argument: last() requires exactly 1 argument"},
        CallCase{"nodes", {S("x")}, "error: Type error: nodes() requires a path, got STRING"},
        CallCase{"relationships", {Null()}, "Null"}));

// Both bounds are inclusive and the end is reached only when the step lands on it: range(0, 10, 3)
// goes 0, 3, 6, 9 and stops because 12 > 10, while step 5 hits 10 exactly. Bounds in the wrong
// direction for the step give an empty list, not an error.
INSTANTIATE_TEST_SUITE_P(
    Range, ListFunctionTest,
    ::testing::Values(
        CallCase{"range",
                 {I(1), I(5)},
                 "List([Integer(1), Integer(2), Integer(3), Integer(4), Integer(5)])"},
        CallCase{"range", {I(5), I(1)}, "List([])"},
        CallCase{"range", {I(5), I(1), I(-2)}, "List([Integer(5), Integer(3), Integer(1)])"},
        CallCase{"range", {I(1), I(1)}, "List([Integer(1)])"},
        CallCase{
            "range", {I(0), I(10), I(3)}, "List([Integer(0), Integer(3), Integer(6), Integer(9)])"},
        CallCase{"range", {I(0), I(10), I(5)}, "List([Integer(0), Integer(5), Integer(10)])"},
        CallCase{"range", {I(1), I(5), I(0)}, "error: Invalid argument: range() step cannot be 0"},
        CallCase{"range", {Null(), S("x")}, "Null"},
        CallCase{
            "range", {I(1), S("x")}, "error: Type error: range() requires integers, got STRING"},
        CallCase{"range",
                 {I(1), I(5), F(1.0)},
                 "error: Type error: range() requires integers, got FLOAT"},
        CallCase{"range", {I(1)}, "error: Invalid argument: range() requires 2 or 3 arguments"},
        // At the 64-bit limits the values stay within the bounds; stepping never wraps.
        CallCase{"range",
                 {I(INT64_MAX - 1), I(INT64_MAX)},
                 "List([Integer(9223372036854775806), Integer(9223372036854775807)])"},
        CallCase{"range",
                 {I(INT64_MAX - 1), I(INT64_MAX), I(INT64_MAX)},
                 "List([Integer(9223372036854775806)])"},
        CallCase{"range",
                 {I(INT64_MIN + 1), I(INT64_MIN), I(-1)},
                 "List([Integer(-9223372036854775807), Integer(-9223372036854775808)])"},
        CallCase{"range",
                 {I(INT64_MIN), I(INT64_MAX), I(INT64_MAX)},
                 "List([Integer(-9223372036854775808), Integer(-1), "
                 "Integer(9223372036854775806)])"},
        CallCase{"range",
                 {I(INT64_MAX), I(INT64_MIN), I(INT64_MIN)},
                 "List([Integer(9223372036854775807), Integer(-1)])"},
        // A list too long to hold is refused instead of exhausting memory.
        CallCase{"range",
                 {I(0), I(INT64_MAX)},
                 "error: Invalid argument: range() would hold 9223372036854775808 elements, "
                 "more than the limit of 100000000"},
        CallCase{"range",
                 {I(INT64_MIN), I(INT64_MAX)},
                 "error: Invalid argument: range() would hold 18446744073709551616 elements, "
                 "more than the limit of 100000000"}));

// Strings are reversed by character, so the two-byte ñ stays intact in "bña". extract fails with
// the same message whatever its arguments, pointing to the comprehension syntax instead.
INSTANTIATE_TEST_SUITE_P(
    ReverseAndExtract, ListFunctionTest,
    ::testing::Values(
        CallCase{"reverse", {S("abc")}, R"(String("cba"))"},
        CallCase{"reverse", {S("añb")}, R"(String("bña"))"},
        CallCase{"reverse", {L({I(1), I(2), I(3)})}, "List([Integer(3), Integer(2), Integer(1)])"},
        CallCase{"reverse", {Null()}, "Null"},
        CallCase{"reverse", {}, "error: Invalid argument: reverse() requires exactly 1 argument"},
        CallCase{"reverse",
                 {S("a"), S("b")},
                 "error: Invalid argument: reverse() requires exactly 1 argument"},
        CallCase{"reverse",
                 {Null(), I(1)},
                 "error: Invalid argument: reverse() requires exactly 1 argument"},
        CallCase{"reverse",
                 {I(1), I(2)},
                 "error: Type error: reverse() requires a string or list, got INTEGER"},
        CallCase{"extract",
                 {},
                 "error: Invalid argument: extract() is implemented via list comprehension "
                 "syntax: [x IN list | expression]"},
        CallCase{"extract",
                 {L({I(1)}), I(2)},
                 "error: Invalid argument: extract() is implemented via list comprehension "
                 "syntax: [x IN list | expression]"}));

// Builds a path through the given ids in order, joining each neighbour pair with a relationship of
// type "R" directed from the earlier to the later node and numbered 100 + position: {3, 1, 2}
// yields 100 for 3→1 and 101 for 1→2.
Value path_of(std::vector<uint64_t> node_ids) {
  PathValue path;
  for (size_t i = 0; i < node_ids.size(); ++i) {
    NodeValue n;
    n.id = node_ids[i];
    path.nodes.push_back(std::make_shared<const NodeValue>(std::move(n)));
    // Skips the last node, so n ids give n - 1 relationships and a single id gives a path with
    // none.
    if (i + 1 < node_ids.size()) {
      RelationshipValue r;
      r.id = 100 + i;
      r.rel_type = "R";
      r.start_node_id = node_ids[i];
      r.end_node_id = node_ids[i + 1];
      path.relationships.push_back(std::make_shared<const RelationshipValue>(std::move(r)));
    }
  }
  return Value::path(std::move(path));
}

// length counts relationships, not nodes: three nodes give 2 and one node gives 0. nodes() keeps
// the path's order 3, 1, 2 rather than sorting by id.
TEST(PathFunctions, NodesRelationshipsAndLength) {
  const Value three = path_of({3, 1, 2});
  EXPECT_EQ(call_text("length", {three}), "Integer(2)");
  EXPECT_EQ(call_text("length", {path_of({7})}), "Integer(0)");
  EXPECT_EQ(call_text("nodes", {three}),
            "List([Node(NodeValue { id: 3, labels: [], properties: {} }), "
            "Node(NodeValue { id: 1, labels: [], properties: {} }), "
            "Node(NodeValue { id: 2, labels: [], properties: {} })])");
  EXPECT_EQ(call_text("relationships", {three}),
            "List([Relationship(RelationshipValue { id: 100, rel_type: \"R\", start_node_id: 3, "
            "end_node_id: 1, properties: {} }), Relationship(RelationshipValue { id: 101, "
            "rel_type: \"R\", start_node_id: 1, end_node_id: 2, properties: {} })])");
}

}  // namespace
}  // namespace zub::testing_functions
