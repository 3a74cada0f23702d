// MATCH as users meet it: whole queries through the query entry, over a small graph.
#include <gtest/gtest.h>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "matcher_test_support.h"

namespace zub::matcher_test {
namespace {

using Rows = std::vector<std::string>;

class MatchQuery : public ::testing::Test {
 protected:
  // A(:Person {age: 30}) -KNOWS-> B(:Person:Admin {age: 30.0}) -KNOWS-> C(:City);
  // A -LIKES-> C; C -KNOWS-> C.
  MatchQuery() {
    const NodeId a = graph.create_node(
        {"Person"}, props({{"name", str("A")}, {"age", PropertyValue::integer(30)}}));
    const NodeId b = graph.create_node(
        {"Person", "Admin"}, props({{"name", str("B")}, {"age", PropertyValue::floating(30.0)}}));
    const NodeId c = graph.create_node({"City"}, props({{"name", str("C")}}));
    graph.create_relationship(a, b, "KNOWS", props({{"name", str("r1")}}));
    graph.create_relationship(b, c, "KNOWS", props({{"name", str("r2")}}));
    graph.create_relationship(a, c, "LIKES", props({{"name", str("r3")}}));
    graph.create_relationship(c, c, "KNOWS", props({{"name", str("r4")}}));
  }

  // Each row as "v1 v2 ...", or the error text.
  Rows run(const std::string& query, ValueMap parameters = {}) {
    QueryOutcome out = execute_with_params(graph, query, std::move(parameters));
    if (const QueryError* e = out.error()) return {"error: " + e->message()};
    Rows rows;
    for (const Record& r : out.result().rows) {
      std::string text;
      for (size_t i = 0; i < r.size(); ++i) text += (i ? " " : "") + show(r.value_at(i));
      rows.push_back(text);
    }
    return rows;
  }

  PropertyGraph graph;
};

struct QueryCase {
  const char* query;
  Rows expected;
};

class MatchQueryCases : public MatchQuery, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(MatchQueryCases, Rows) { EXPECT_EQ(run(GetParam().query), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Matcher, MatchQueryCases,
    ::testing::Values(
        QueryCase{"MATCH (a:Person), (c:City) RETURN a, c", {"A C", "B C"}},
        QueryCase{"MATCH (n {age: 30}) RETURN n", {"A", "B"}},
        QueryCase{"MATCH (a)-[r]->(b)-[r]->(c) RETURN a", {}},
        QueryCase{"MATCH (a {name: 'A'})-[r*1]->(b) RETURN r, b", {"[r1] B", "[r3] C"}},
        QueryCase{"MATCH (a {name: 'A'})-[*3..1]->(b) RETURN b", {}},
        QueryCase{"MATCH (a {name: 'A'})-[*0..1]->(b) RETURN b", {"A", "B", "C"}},
        QueryCase{"MATCH p = (a {name: 'A'})-[*1..2]->(b) RETURN p",
                  {"A-r1-B", "A-r1-B-r2-C", "A-r3-C", "A-r3-C-r4-C"}},
        QueryCase{"MATCH p = (a:Admin)<-[:KNOWS]-(b) RETURN p", {"B-r1-A"}},
        // A later element's map may read an earlier element's variable.
        QueryCase{"MATCH (a:Person)-[:KNOWS]->(b {age: a.age}) RETURN a, b", {"A B"}},
        // Variables from earlier clauses restrict the pattern; null matches nothing.
        QueryCase{"MATCH ()-[r:KNOWS]->() WITH r MATCH (a)-[r]->(b) RETURN a, b",
                  {"A B", "B C", "C C"}},
        // A bound relationship is tested directly, in each direction; undirected, a
        // relationship matches from either end, a self-loop once.
        QueryCase{"MATCH ()-[r:KNOWS]->() WITH r MATCH (a)<-[r]-(b) RETURN a, b",
                  {"B A", "C B", "C C"}},
        QueryCase{"MATCH ()-[r:KNOWS]->() WITH r MATCH (a)-[r]-(b) RETURN a, b",
                  {"A B", "B A", "B C", "C B", "C C"}},
        QueryCase{"MATCH ()-[r:LIKES]->() WITH r MATCH (a {name: 'B'})-[r]-(b) RETURN b", {}},
        QueryCase{"MATCH ({name: 'A'})-[r]->() WITH r MATCH (a)-[r:LIKES]->(b:City) RETURN a, r",
                  {"A r3"}},
        QueryCase{"MATCH ()-[r:LIKES]->() WITH r MATCH (a)-[r {name: 'r1'}]->(b) RETURN a", {}},
        QueryCase{"MATCH ()-[r:LIKES]->() DELETE r WITH r MATCH (a)-[r]->(b) RETURN a", {}},
        QueryCase{"OPTIONAL MATCH (x:Missing) WITH x MATCH (x)-->(y) RETURN y", {}},
        QueryCase{"OPTIONAL MATCH (x:Missing)-[r]->(y) WITH r MATCH (a)-[r]->(b) RETURN a", {}},
        QueryCase{"MATCH (a:City) MATCH (a)-[r]-(b) RETURN r, b", {"r4 C", "r3 A", "r2 B"}},
        QueryCase{"MATCH (a:City) WITH a MATCH (a)-[r*]-(a) RETURN r", {"[r2,r1,r3]", "[r2,r1,r3,r4]", "[r3,r1,r2,r4]", "[r4]"}},
        QueryCase{"MATCH (a:City) WITH 1 AS a MATCH (a)-->(b) RETURN b",
                  {"error: Type error: Pattern variable a must be bound to a node, got INTEGER"}},
        QueryCase{"MATCH p = shortestPath((a {name: 'A'})-[:KNOWS*]->(c:City)) RETURN p",
                  {"A-r1-B-r2-C"}},
        QueryCase{"MATCH p = shortestPath((a {name: 'A'})-[*]->(c:City)) RETURN p", {"A-r3-C"}},
        QueryCase{"MATCH p = shortestPath((a)) RETURN p",
                  {"error: Path error: shortestPath requires at least one relationship"}}));

TEST_F(MatchQuery, IndexFindsTheSameRows) {
  const Rows before = run("MATCH (n:Person {age: 30}) RETURN n");
  ASSERT_EQ(before, (Rows{"A", "B"}));
  run("CREATE INDEX ON :Person(age)");
  EXPECT_EQ(run("MATCH (n:Person {age: 30}) RETURN n"), before);
  ValueMap params;
  params.insert_or_assign("x", Value::floating(30.0));
  EXPECT_EQ(run("MATCH (n:Person {age: $x}) RETURN n", std::move(params)), before);
  // A value read from the row is looked up once per row.
  EXPECT_EQ(run("UNWIND [{age: 30}, {age: 31}, {age: 30.0}] AS row "
                "MATCH (n:Person {age: row.age}) RETURN n"),
            (Rows{"A", "B", "A", "B"}));
  EXPECT_EQ(run("UNWIND [1] AS row MATCH (n:Person {age: row.age}) RETURN n"),
            (Rows{"error: Type error: Cannot access property 'age' on type INTEGER"}));
}

// A MERGE whose relationship variable holds a relationship that does not fit creates one per
// row. Each row tests the bound relationship itself rather than scanning the node's growing list,
// which made this many rows take minutes.
TEST_F(MatchQuery, BoundRelationshipIsTestedDirectlyRowByRow) {
  run("CREATE (:A), (:B)");
  EXPECT_EQ(run("MATCH (a:A), (b:B) MERGE p = (a)-[r:R {w: 0}]->(b) WITH a, b, r, p "
                "UNWIND range(1, 40000) AS i MERGE p = (a)-[r:R {w: 1}]->(b) "
                "RETURN count(*), min(r.w), max(length(p))"),
            (Rows{"Integer(40000) Integer(1) Integer(1)"}));
  EXPECT_EQ(run("MATCH (:A)-[r:R]->(:B) RETURN count(r), sum(r.w)"), (Rows{"Integer(40001) Integer(40000)"}));
  // The same walk in MATCH: each row's bound relationship fits once.
  EXPECT_EQ(run("MATCH (a:A)-[r:R]->(b:B) WITH a, r MATCH (a)-[r]->(c) RETURN count(c)"),
            (Rows{"Integer(40001)"}));
}

}  // namespace
}  // namespace zub::matcher_test
