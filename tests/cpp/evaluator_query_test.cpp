// Expressions inside whole queries: pattern predicates and comprehensions over a small graph,
// values that changed earlier in the query, and the evaluator's tables as a query sees them.
#include <gtest/gtest.h>

#include <string>

#include "evaluator_test_support.h"
#include "lib/query_entry.h"

namespace zub::evaluator_testing {
namespace {

// The display of each row's only column, joined by "; ", or "!" + the error message.
std::string query(GraphBackend& g, const std::string& text, ValueMap params = {}) {
  QueryOutcome out = execute_with_params(g, text, std::move(params));
  if (const QueryError* e = out.error()) return "!" + e->message();
  std::string joined;
  for (const Record& r : out.result().rows) {
    if (!joined.empty()) joined += "; ";
    joined += show(r.values().at(0));
  }
  return joined;
}

// n1 (:Person {name:'A', age:30}), n2 (:Person:Admin {name:'B', age:30.0}), n3 (:City {name:'C'});
// n1-[:KNOWS]->n2, n2-[:KNOWS]->n3, n1-[:LIKES]->n3, n3-[:KNOWS]->n3.
class PatternExpressions : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(query(g_,
                    "CREATE (n1:Person {name: 'A', age: 30}), (n2:Person:Admin {name: 'B', age: 30.0}),"
                    " (n3:City {name: 'C'}), (n1)-[:KNOWS]->(n2), (n2)-[:KNOWS]->(n3),"
                    " (n1)-[:LIKES]->(n3), (n3)-[:KNOWS]->(n3)"),
              "");
  }
  PropertyGraph g_;
};

TEST_F(PatternExpressions, ComprehensionsFollowTheMatchOrder) {
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'}) RETURN [(a)-->(b) | b.name] AS v"), "['C', 'B']");
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'}) RETURN [(a)-[:KNOWS]->(b) | b.name] AS v"), "['B']");
  EXPECT_EQ(query(g_, "MATCH (a {name: 'C'}) RETURN [(a)<-[:LIKES]-(b) WHERE b.age > 100 | b] AS v"),
            "[]");
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'}) RETURN [p = (a)-[:KNOWS]->() | length(p)] AS v"), "[1]");
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'}) RETURN [p = (a)-->() | nodes(p)[1].name] AS v"),
            "['C', 'B']");
  // The caller's variables constrain the match; the pattern's own stay inside.
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'}), (c:City) RETURN [(a)-->(c) | c.name] AS v"), "['C']");
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'}) RETURN [[(a)-->(b) | b.name], b] AS v"),
            "!Variable not found: b");
  // A condition that fails fails the query; one that is null drops the match.
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'}) RETURN [(a)-->(b) WHERE b.nope = 1 | b.name] AS v"), "[]");
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'}) RETURN [(a)-->(b) WHERE zz | b.name] AS v"),
            "!Variable not found: zz");
}

TEST_F(PatternExpressions, PredicatesAreTrueOrFalseNeverNull) {
  EXPECT_EQ(query(g_, "MATCH (a:Person) RETURN (a)-[:LIKES]->() AS v"), "true; false");
  EXPECT_EQ(query(g_, "MATCH (a:Person) WHERE (a)-[:KNOWS]->(:City) RETURN a.name AS v"), "'B'");
  EXPECT_EQ(query(g_, "MATCH (a:Person) WHERE NOT (a)<--() RETURN a.name AS v"), "'A'");
  EXPECT_EQ(query(g_, "MATCH (c:City) RETURN EXISTS { MATCH (c)-[:KNOWS]->(c) RETURN c } AS v"),
            "true");
  EXPECT_EQ(query(g_, "MATCH (c:City) RETURN EXISTS { MATCH (c)-[:LIKES]->() RETURN c } AS v"),
            "false");
}

TEST_F(PatternExpressions, ValuesChangedEarlierInTheQuery) {
  EXPECT_EQ(query(g_, "MATCH (a:City) DETACH DELETE a RETURN a.name AS v").rfind("!Node not found: ", 0),
            0u);
  EXPECT_EQ(query(g_, "MATCH (a:City) DETACH DELETE a RETURN labels(a) AS v").rfind("!Node not found: ", 0),
            0u);
  // The failed queries changed nothing.
  EXPECT_EQ(query(g_, "MATCH (c:City) RETURN c.name AS v"), "'C'");
  EXPECT_EQ(query(g_, "MATCH (a {name: 'A'})-[r:LIKES]->(c) DETACH DELETE c RETURN endNode(r) AS v"),
            "null");
}

TEST(EvaluatorQueries, FiltersParametersAndShortCircuits) {
  PropertyGraph g;
  ASSERT_EQ(query(g, "UNWIND range(1, 60) AS i CREATE (:P {age: i, name: CASE i % 2 WHEN 0 THEN 'Ann' "
                     "ELSE 'Bob' END})"),
            "");
  EXPECT_EQ(query(g, "MATCH (n:P) WHERE n.age > 30 AND n.name STARTS WITH 'A' RETURN count(n) AS c"),
            "15");
  EXPECT_EQ(query(g, "MATCH (n:P) WHERE n.age > 58 OR $missing RETURN n.age AS v"),
            "!Variable not found: parameter $missing");
  EXPECT_EQ(query(g, "MATCH (n:P) WHERE n.age < 0 AND $missing RETURN n.age AS v"), "");
  ValueMap params;
  params.insert_or_assign("p", Value::map(ValueMap{{"a", Value::integer(2)}}));
  EXPECT_EQ(query(g, "RETURN $p.a + size([1, 2, 3]) AS v", std::move(params)), "5");
  EXPECT_EQ(query(g, "WITH 1 AS x RETURN x + 9223372036854775807 AS v"),
            "!Invalid argument: integer overflow: 1 + 9223372036854775807");
  EXPECT_EQ(query(g, "UNWIND [1, 2] AS x WITH x, x * 10 AS y RETURN [z IN [y] | z + x] AS v"),
            "[11]; [22]");
}

}  // namespace
}  // namespace zub::evaluator_testing
