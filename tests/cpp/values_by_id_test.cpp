// Nodes and relationships that a statement changing nothing hands on by id: every query gives the
// rows, columns and errors it gives with full copies made as the match finds them (the reference
// mode), and the rows that leave the statement no longer need the store.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "matcher_test_support.h"

namespace zub::matcher_test {
namespace {

// A -> B, A -> C, B -> C, C -> C (all KNOWS, with weights); A -LIKES-> C; a lone T node.
void build(PropertyGraph& g) {
  const NodeId a = g.create_node({"P"}, props({{"name", str("A")}}));
  const NodeId b = g.create_node({"P", "Q"}, props({{"name", str("B")}}));
  const NodeId c = g.create_node({"City"}, props({{"name", str("C")}}));
  g.create_node({"T"}, props({{"name", str("D")},
                              {"list", PropertyValue::list({PropertyValue::integer(1)})},
                              {"n", PropertyValue::integer(7)}}));
  g.create_relationship(a, b, "KNOWS", props({{"w", PropertyValue::floating(0.5)}}));
  g.create_relationship(a, c, "KNOWS", props({{"w", PropertyValue::integer(2)}}));
  g.create_relationship(b, c, "KNOWS", {});
  g.create_relationship(c, c, "KNOWS", props({{"name", str("loop")}}));
  g.create_relationship(a, c, "LIKES", {});
}

// The columns and rows (each value's full text), or the error.
std::string run(PropertyGraph& g, const std::string& query, bool reference) {
  QueryOptions options;
  options.reference_plan = reference;
  QueryOutcome out = execute_with_params(g, query, {}, {}, options);
  if (const QueryError* e = out.error()) return "error: " + e->message();
  std::string text;
  for (const std::string& c : out.result().columns.names()) text += c + " ";
  text += "|";
  for (const Record& r : out.result().rows) {
    for (size_t i = 0; i < r.size(); ++i) text += (i ? " " : "") + r.value_at(i).debug_text();
    text += ";";
  }
  return text;
}

struct Case {
  const char* query;
  bool fails = false;
};

class ValuesById : public ::testing::TestWithParam<Case> {};

TEST_P(ValuesById, GiveWhatFullCopiesGive) {
  PropertyGraph g;
  build(g);
  const std::string expected = run(g, GetParam().query, true);
  EXPECT_EQ(expected.rfind("error", 0) == 0, GetParam().fails) << expected;
  EXPECT_EQ(run(g, GetParam().query, false), expected) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, ValuesById,
    ::testing::Values(
        // Counted, compared, grouped, sorted.
        Case{"MATCH (a {name: 'A'})-[:KNOWS]->(b) RETURN count(b), count(DISTINCT b)"},
        Case{"MATCH (a)-[r]-(b) RETURN count(r), count(DISTINCT r), count(DISTINCT a)"},
        Case{"MATCH (a)-[:KNOWS]->(b) RETURN b, count(a) ORDER BY b.name"},
        Case{"MATCH (a), (b) WHERE a = b RETURN a.name ORDER BY a.name"},
        Case{"MATCH (a)-->(b) RETURN DISTINCT b ORDER BY b"},
        Case{"MATCH (a)-[r]->(b) RETURN r ORDER BY r DESC LIMIT 3"},
        Case{"MATCH (a:P) WITH collect(a) AS l MATCH (b) WHERE b IN l RETURN b.name"},
        // Read whole: returned, nested, taken apart by functions.
        Case{"MATCH (n) RETURN n ORDER BY id(n)"},
        Case{"MATCH (a)-[r:KNOWS]->(b) RETURN a, r, b ORDER BY id(r)"},
        Case{"MATCH (a)-[r]->(b) RETURN {s: a, rels: [r, r]} AS m ORDER BY id(r)"},
        Case{"MATCH (a)-[r]->(b) RETURN collect(r) AS rs, collect(DISTINCT b) AS bs"},
        Case{"MATCH (n) RETURN labels(n), keys(n), properties(n), n['name'] ORDER BY id(n)"},
        Case{"MATCH ()-[r]->() RETURN type(r), startNode(r), endNode(r), properties(r) "
             "ORDER BY id(r)"},
        Case{"MATCH (n) RETURN n:P, n:P:Q, n:City ORDER BY id(n)"},
        // Properties.
        Case{"MATCH (n) RETURN n.name, n.missing, n.list, n.n + 1 ORDER BY n.name"},
        Case{"MATCH (a)-[r:KNOWS]->(b) WHERE b.name <> 'B' RETURN a.name, r.w, b.name "
             "ORDER BY r.w"},
        Case{"MATCH (n:P) OPTIONAL MATCH (n)-[r:LIKES]->(m) RETURN n.name, r.w, m.name, m "
             "ORDER BY n.name"},
        Case{"MATCH (a)-[r]->(b {name: r.name}) RETURN a.name, b.name"},
        // Bound again by a later pattern, a path, a subquery, a comprehension, a UNION.
        Case{"MATCH (a {name: 'A'}) MATCH (a)-[r:KNOWS]->(b) MATCH (b)<-[r]-(x) RETURN x, b"},
        Case{"MATCH (a:P) MATCH (a:Q) RETURN a"},
        Case{"MATCH (a)-[r]->(b) MATCH p = (a)-[r]->(b) RETURN p ORDER BY id(r)"},
        Case{"MATCH p = (a {name: 'A'})-[*1..2]->(b) RETURN b, p ORDER BY id(b), length(p)"},
        Case{"MATCH (n) WHERE EXISTS { MATCH (n)-[:LIKES]->(m) WHERE m.name = 'C' } RETURN n"},
        Case{"MATCH (n) RETURN [(n)-[r]->(m) | [r, m]] AS l ORDER BY id(n)"},
        Case{"MATCH (n:P) RETURN n UNION MATCH (n)-[:LIKES]->(m) RETURN m AS n"},
        Case{"MATCH (n:P) RETURN n UNION ALL MATCH (n)-->(n) RETURN n"},
        Case{"MATCH p = shortestPath((a {name: 'A'})-[*]->(c:City)) MATCH (d:City) "
             "RETURN nodes(p)[-1] = d, count(DISTINCT [nodes(p)[-1], d]) AS k"},
        // Errors from what follows a read come out the same.
        Case{"MATCH (n) RETURN n.name.first", true}, Case{"MATCH (n) RETURN n[1]", true},
        Case{"MATCH ()-[r]->() RETURN r.w * 'x'", true}));

// A statement that writes holds what it binds by id only where nothing after it changes or deletes
// an entity: each query gives, on a graph of its own, the rows and the graph afterwards that full
// copies give.
class WritingValuesById : public ::testing::TestWithParam<Case> {};

TEST_P(WritingValuesById, GiveWhatFullCopiesGive) {
  const std::string dump =
      "MATCH (n) OPTIONAL MATCH (n)-[r]->(m) RETURN n, r, m ORDER BY id(n), id(r)";
  PropertyGraph copied;
  build(copied);
  const std::string expected = run(copied, GetParam().query, true);
  EXPECT_EQ(expected.rfind("error", 0) == 0, GetParam().fails) << expected;
  PropertyGraph by_id;
  build(by_id);
  EXPECT_EQ(run(by_id, GetParam().query, false), expected) << GetParam().query;
  EXPECT_EQ(run(by_id, dump, false), run(copied, dump, false)) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Queries, WritingValuesById,
    ::testing::Values(
        // Nothing after the binding step changes an entity that exists.
        Case{"MATCH (a:P) CREATE (a)-[:R]->(:Q)"},
        Case{"MATCH (a:P) CREATE (a)-[r:R {w: a.name}]->(b:Q) RETURN a, r, b ORDER BY id(a)"},
        Case{"MATCH (a:P) CREATE p = (a)-[:R]->(:Q) RETURN p ORDER BY id(a)"},
        Case{"CREATE (n:L {x: 1}) RETURN n, id(n) >= 0 AS made"},
        Case{"UNWIND range(1, 3) AS i CREATE (n:L {i: i})-[r:R]->(m) RETURN n, r, m ORDER BY n.i"},
        Case{"MATCH (a:P) CREATE (b:Q {of: a.name}) WITH a, b MATCH (b:Q) RETURN a, b "
             "ORDER BY id(a)"},
        Case{"MATCH (n) WHERE EXISTS { MATCH (n)-[:LIKES]->() } CREATE (n)-[:X]->(:Y) RETURN n"},
        Case{"MATCH (n:P) CREATE (m:L) RETURN n, [(n)-[r]->(x) | [r, x]] AS l ORDER BY id(n)"},
        Case{"MATCH (n:P) RETURN n UNION CREATE (m:L {k: 1}) RETURN m AS n"},
        // Something after changes or deletes: rows show the changes, and what was deleted shows
        // what it showed.
        Case{"MATCH (a:P) CREATE (b:Q) SET a.seen = true RETURN a, b ORDER BY id(a)"},
        Case{"MATCH (a)-[r:KNOWS]->(b) CREATE (a)-[:SEEN]->(b) WITH a, r, b DELETE r "
             "RETURN a, r, b ORDER BY id(r)"},
        Case{"MATCH (n:T) CREATE (m:L) WITH n, m DETACH DELETE n RETURN n, m"},
        Case{"CREATE (n:L {x: 1}) WITH n DELETE n RETURN n"},
        Case{
            "MATCH (n:P) CREATE (m:L) FOREACH (x IN [1] | SET n.k = x) RETURN n, m ORDER BY id(n)"},
        Case{"MATCH (n:P) CREATE (m:L) MERGE (k:K {name: n.name}) ON CREATE SET n.made = true "
             "RETURN n, k ORDER BY id(n)"},
        Case{"MATCH (n:T) RETURN n UNION MATCH (m:T) DETACH DELETE m RETURN m AS n"},
        Case{"MATCH (a:P) CREATE (b:Q) REMOVE a:P RETURN a, labels(a) ORDER BY id(a)"},
        // A MATCH fused with the CREATE that ends the query takes its rows in batches as they
        // come: the same relationships, and the error the clause-at-a-time order reports (the
        // MATCH's before a failed creation in an earlier row, an earlier clause's before both).
        Case{"UNWIND range(1, 3000) AS i MATCH (a:P {name: 'A'}), (c:City) "
             "CREATE (a)-[:U {i: i}]->(c)"},
        Case{"UNWIND range(1, 3000) AS i WITH i, CASE WHEN i = 5 THEN 7 ELSE {x: i} END AS m "
             "MATCH (a:P {name: 'A'}), (c:City) CREATE (a)-[:U {w: m.x}]->(c)",
             true},
        Case{"UNWIND range(1, 3000) AS i WITH i, CASE WHEN i = 5 THEN 7 ELSE {x: i} END AS m, "
             "CASE WHEN i = 2500 THEN [1] ELSE {n: 'A'} END AS q "
             "MATCH (a:P {name: q.n}), (c:City) CREATE (a)-[:U {w: m.x}]->(c)",
             true},
        Case{"UNWIND range(1, 3000) AS i "
             "UNWIND range(1, 2, CASE WHEN i = 2900 THEN 0 ELSE 1 END) AS j "
             "WITH i, CASE WHEN i = 3 THEN [1] ELSE {n: 'A'} END AS q "
             "MATCH (a:P {name: q.n}), (c:City) CREATE (a)-[:U {i: i}]->(c)",
             true}));

// The rows of a statement that reads only no longer lean on the store: the graph may change (or go)
// before anyone reads them.
TEST(ValuesByIdRows, OutliveTheStatementAndTheStore) {
  QueryOutcome out;
  {
    PropertyGraph g;
    build(g);
    out = execute_with_params(
        g, "MATCH (a {name: 'A'})-[r:KNOWS]->(b) RETURN a, [r, {b: b}] AS l ORDER BY id(r)", {});
    ASSERT_TRUE(out.ok());
    ASSERT_TRUE(execute_with_params(g, "MATCH (n) DETACH DELETE n", {}).ok());
  }
  const auto& rows = out.result().rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(show(rows[0].value_at(0)), "A");
  const ValueList& l = rows[1].value_at(1).as_list();
  EXPECT_EQ(l[0].as_relationship().rel_type, "KNOWS");
  EXPECT_EQ(l[0].as_relationship().properties.find("w")->as_int(), 2);
  EXPECT_EQ(show(*l[1].as_map().find("b")), "C");
  EXPECT_EQ(l[1].as_map().find("b")->as_node().labels, std::vector<std::string>{"City"});
}

}  // namespace
}  // namespace zub::matcher_test
