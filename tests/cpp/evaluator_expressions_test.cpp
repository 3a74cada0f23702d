// Expression kinds: literals, parameters, variables, label checks, calls and their store checks,
// list and map literals, CASE, comprehensions, quantifiers and reduce.
#include <gtest/gtest.h>

#include "evaluator_test_support.h"

namespace zub::evaluator_testing {
namespace {

// Each EvalCase pairs an expression with the display expected from it; an expected text starting
// with "!" is a whole error message.
class ExpressionCases : public testing::TestWithParam<EvalCase> {};

// Fixture: n1 (:Person:Admin {name: 'A', age: 30}), n2 (:City), r = n1-[:KNOWS {since: 2020}]->n2;
// n = 7, s = 'text', p = 'x' (parameter), big = the smallest integer.
TEST_P(ExpressionCases, Evaluate) {
  EvalHarness h;
  const NodeId a = h.node("n1", {"Person", "Admin"},
                          PropertyMap{{"name", PropertyValue::string("A")},
                                      {"age", PropertyValue::integer(30)}});
  const NodeId b = h.node("n2", {"City"}, PropertyMap{});
  const RelationshipId r = h.graph().create_relationship(
      a, b, "KNOWS", PropertyMap{{"since", PropertyValue::integer(2020)}});
  h.var("r", Value::relationship(to_relationship_value(*h.graph().get_relationship(r))));
  h.var("n", Value::integer(7));
  h.var("s", Value::string("text"));
  // Value() is null, so "nothing" shows that property access on null gives null instead of an
  // error.
  h.var("nothing", Value());
  h.param("p", Value::string("x"));
  EXPECT_EQ(h.show(GetParam().expression), GetParam().expected);
}

// Map literals keep their written key order, and one failing element or entry fails the whole
// literal.
INSTANTIATE_TEST_SUITE_P(
    Basics, ExpressionCases,
    testing::Values(
        EvalCase{"$p", "'x'"}, EvalCase{"$q", "!Variable not found: parameter $q"},
        EvalCase{"p", "!Variable not found: p"}, EvalCase{"n", "7"}, EvalCase{"nothing", "null"},
        EvalCase{"(n)", "7"}, EvalCase{"[1, 'a', n]", "[1, 'a', 7]"},
        EvalCase{"[1, 'a', x]", "!Variable not found: x"},
        EvalCase{"{b: 1, a: 2}", "{b: 1, a: 2}"}, EvalCase{"{a: $q}", "!Variable not found: parameter $q"},
        EvalCase{"count(*)", "!Internal error: count(*) not supported in basic evaluator"}));

// A missing key gives null, and keys are case-sensitive; only maps and entities have properties.
// Chains apply left to right: .a gives {b: [1, 2]}, .b gives [1, 2], and [1] gives 2.
INSTANTIATE_TEST_SUITE_P(
    Properties, ExpressionCases,
    testing::Values(
        EvalCase{"n1.name", "'A'"}, EvalCase{"n1.missing", "null"}, EvalCase{"r.since", "2020"},
        EvalCase{"nothing.x", "null"}, EvalCase{"{a: 1}.b", "null"}, EvalCase{"{a: 1}.A", "null"},
        EvalCase{"{a: {b: [1, 2]}}.a.b[1]", "2"}, EvalCase{"n1['name']", "'A'"},
        EvalCase{"[1, 2].x", "!Type error: Cannot access property 'x' on type LIST"},
        EvalCase{"n.x", "!Type error: Cannot access property 'x' on type INTEGER"}));

// Every listed label must be present, so n1:Person:City is false; a non-entity gives false and
// null stays null.
INSTANTIATE_TEST_SUITE_P(
    Labels, ExpressionCases,
    testing::Values(EvalCase{"n1:Person", "true"}, EvalCase{"n1:Person:Admin", "true"},
                    EvalCase{"n1:Person:City", "false"}, EvalCase{"n2:Person", "false"},
                    EvalCase{"r:KNOWS", "true"}, EvalCase{"r:KNOWS:LIKES", "false"},
                    EvalCase{"5:Label", "false"}, EvalCase{"null:Label", "null"}));

// Names match case-insensitively and show lowercased when unknown (foo.Bar as foo.bar). Arguments
// are evaluated first, so nosuch(x) reports the missing x, not the unknown name. startNode and
// endNode check argument count and type and pass null through.
INSTANTIATE_TEST_SUITE_P(
    Calls, ExpressionCases,
    testing::Values(
        EvalCase{"toUpper(s)", "'TEXT'"}, EvalCase{"TOUPPER(s)", "'TEXT'"},
        EvalCase{"size(x)", "!Variable not found: x"},
        EvalCase{"count(n)", "!Unknown function: count"},
        EvalCase{"foo.Bar(1)", "!Unknown function: foo.bar"},
        EvalCase{"nosuch(x)", "!Variable not found: x"},
        EvalCase{"coalesce(null, 1, 2, 3, 4, 5)", "1"}, EvalCase{"labels(n1)", "['Person', 'Admin']"},
        EvalCase{"labels()", "!Invalid argument: labels() requires exactly 1 argument"},
        EvalCase{"startNode(r).name", "'A'"}, EvalCase{"STARTNODE(r).name", "'A'"},
        EvalCase{"endNode(r):City", "true"}, EvalCase{"startNode(null)", "null"},
        EvalCase{"startNode(n1)", "!Type error: startNode() requires a relationship, got NODE"},
        EvalCase{"endNode(n)", "!Type error: endNode() requires a relationship, got INTEGER"},
        EvalCase{"startNode()", "!Invalid argument: startNode() requires exactly 1 argument"},
        EvalCase{"endNode(r, r)", "!Invalid argument: endNode() requires exactly 1 argument"}));

// Simple CASE treats 1 and 1.0 as equal, and equal lists too, but not 1 and '1'; null WHEN null
// matches. Generic CASE goes by truthiness: 0, an empty string, [], {} and null skip a branch,
// while 'false' is taken. Only the chosen branch or ELSE is evaluated, so an unknown x elsewhere
// is never read.
INSTANTIATE_TEST_SUITE_P(
    Case, ExpressionCases,
    testing::Values(
        EvalCase{"CASE null WHEN null THEN 'a' ELSE 'b' END", "'a'"},
        EvalCase{"CASE 1 WHEN 1.0 THEN 'x' END", "'x'"}, EvalCase{"CASE 2 WHEN 1 THEN 'x' END", "null"},
        EvalCase{"CASE [1, 2] WHEN [1, 2] THEN 'x' END", "'x'"},
        EvalCase{"CASE 1 WHEN '1' THEN 'x' ELSE 'y' END", "'y'"},
        EvalCase{"CASE WHEN 1 THEN 'x' END", "'x'"}, EvalCase{"CASE WHEN 0 THEN 'x' ELSE 'y' END", "'y'"},
        EvalCase{"CASE WHEN '' THEN 1 WHEN [] THEN 2 WHEN {} THEN 3 WHEN null THEN 4 ELSE 5 END", "5"},
        EvalCase{"CASE WHEN 'false' THEN 1 END", "1"},
        EvalCase{"CASE WHEN true THEN 1 WHEN x THEN 2 END", "1"},
        EvalCase{"CASE WHEN x THEN 1 WHEN true THEN 2 END", "!Variable not found: x"},
        EvalCase{"CASE WHEN false THEN 1 END", "null"}, EvalCase{"CASE 3 WHEN 1 THEN 'a' END", "null"},
        EvalCase{"CASE WHEN true THEN 1 ELSE x END", "1"},
        EvalCase{"CASE WHEN false THEN 1 ELSE x END", "!Variable not found: x"},
        EvalCase{"CASE n WHEN 7 THEN n1.name END", "'A'"}));

// The source must be a list or null, and null yields null. WHERE keeps truthy elements only, so
// [0, 1, '', 'a', null, [], [0]] gives [1, 'a', [0]]. The projection runs only for kept elements,
// so y is never read. The loop variable hides the outer n only inside its brackets.
INSTANTIATE_TEST_SUITE_P(
    Comprehensions, ExpressionCases,
    testing::Values(
        EvalCase{"[x IN null | x]", "null"}, EvalCase{"[x IN 5 | x]", "!Type error: Expected list, got INTEGER"},
        EvalCase{"[x IN 'ab' | x]", "!Type error: Expected list, got STRING"},
        EvalCase{"[x IN {a: 1} | x]", "!Type error: Expected list, got MAP"},
        EvalCase{"[x IN [1, 2, 3]]", "[1, 2, 3]"},
        EvalCase{"[x IN [0, 1, '', 'a', null, [], [0]] WHERE x]", "[1, 'a', [0]]"},
        EvalCase{"[x IN [1, 2] WHERE false | y]", "[]"}, EvalCase{"[x IN [] | x]", "[]"},
        EvalCase{"[x IN [1, 2, 3] WHERE x > 1 | x * 10]", "[20, 30]"},
        EvalCase{"[n IN [1, 2] | n * 10]", "[10, 20]"},
        EvalCase{"[[n IN [1, 2] | n * 10], n]", "[[10, 20], 7]"},
        EvalCase{"[x IN [1, 2] | [y IN [10, 20] | x + y]]", "[[11, 21], [12, 22]]"},
        EvalCase{"[x IN [[1, 2], [3]] | [y IN x | y * 2]]", "[[2, 4], [6]]"},
        EvalCase{"[x IN [1, 2] | x + z]", "!Variable not found: z"},
        EvalCase{"[x IN [n1, n2] WHERE x:City | x] = [n2]", "true"}));

// Predicate results count by truthiness, with null as unknown: all over [1, null] is null, but [0,
// null] has a definite false. single is null only while one null could still make exactly one
// true: [1, null] is null, while [1, 1, null] is already false.
INSTANTIATE_TEST_SUITE_P(
    Quantifiers, ExpressionCases,
    testing::Values(
        EvalCase{"all(x IN null WHERE x)", "null"}, EvalCase{"all(x IN [1, null] WHERE x)", "null"},
        EvalCase{"all(x IN [0, null] WHERE x)", "false"}, EvalCase{"any(x IN [null, 1] WHERE x)", "true"},
        EvalCase{"none(x IN [null] WHERE x)", "null"}, EvalCase{"single(x IN [1, 0] WHERE x)", "true"},
        EvalCase{"single(x IN [1, null] WHERE x)", "null"},
        EvalCase{"single(x IN [1, 1, null] WHERE x)", "false"},
        EvalCase{"single(x IN [0, null] WHERE x)", "null"}, EvalCase{"single(x IN [0, 0] WHERE x)", "false"},
        EvalCase{"all(x IN [] WHERE x)", "true"}, EvalCase{"any(x IN [] WHERE x)", "false"},
        EvalCase{"none(x IN [] WHERE x)", "true"}, EvalCase{"single(x IN [] WHERE x)", "false"},
        EvalCase{"none(x IN [0, ''] WHERE x)", "true"},
        EvalCase{"any(x IN 3 WHERE x)", "!Type error: Expected list, got INTEGER"},
        // No short circuit: a later element's error still shows.
        EvalCase{"any(x IN [1, 'a'] WHERE x - 1 = 0)", "!Type error: Cannot subtract INTEGER from STRING"}));

// The step's result becomes the accumulator: 0, 1, 3, 6 for [1, 2, 3]. If both names are x, the
// loop variable wins in the step, giving 2 * 100 = 200. For a null list the initial y is not
// evaluated, and the accumulator s hides the outer s = 'text' only inside reduce.
INSTANTIATE_TEST_SUITE_P(
    Reduce, ExpressionCases,
    testing::Values(
        EvalCase{"reduce(s = 0, x IN [1, 2, 3] | s + x)", "6"},
        EvalCase{"reduce(x = 10, x IN [1, 2] | x * 100)", "200"},
        EvalCase{"reduce(s = 0, x IN [] | s + x)", "0"},
        EvalCase{"reduce(s = y, x IN null | s + x)", "null"},
        EvalCase{"reduce(s = 0, x IN 'a' | s)", "!Type error: Expected list, got STRING"},
        EvalCase{"reduce(s = [], x IN [1, 2] | s + [x * n])", "[7, 14]"},
        EvalCase{"reduce(s = '', x IN ['a', 'b'] | s + x) + s", "'abtext'"},
        EvalCase{"reduce(a = 0, x IN [[1, 2], [3]] | a + reduce(b = 0, y IN x | b + y))", "6"}));

TEST(EvaluatorStore, DeletedEntitiesAreReportedByPropertyAccessAndLabels) {
  EvalHarness h;
  const NodeId a = h.node("a", {"X"}, PropertyMap{{"name", PropertyValue::string("A")}});
  const NodeId b = h.node("b", {}, PropertyMap{});
  const RelationshipId r = h.graph().create_relationship(a, b, "R", PropertyMap{});
  h.var("r", Value::relationship(to_relationship_value(*h.graph().get_relationship(r))));
  // The relationship goes first, then its start node a; b stays stored, while r and a keep their
  // old values.
  h.graph().delete_relationship(r);
  h.graph().delete_node(a);
  // Property reads and labels() consult the store, so they fail with the deleted entity's id.
  EXPECT_EQ(h.show("a.name"), "!Node not found: " + std::to_string(a));
  EXPECT_EQ(h.show("labels(a)"), "!Node not found: " + std::to_string(a));
  EXPECT_EQ(h.show("r.x"), "!Relationship not found: " + std::to_string(r));
  // Index access reads the value's own copy without asking the store.
  EXPECT_EQ(h.show("a['name']"), "'A'");
  // startNode of the deleted start node is null rather than an error; endNode still finds b.
  EXPECT_EQ(h.show("startNode(r)"), "null");
  EXPECT_EQ(h.show("endNode(r) = b"), "true");
}

}  // namespace
}  // namespace zub::evaluator_testing
