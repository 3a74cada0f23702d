// Node variables that nothing but count() and property reads use: which ones the binder marks, and
// that queries over them give the rows they gave with full node values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ast/builder/builder.h"
#include "executor/binder/binder.h"
#include "graph/storage/property_graph.h"
#include "grammar/parser.h"
#include "lib/query_entry.h"
#include "matcher_test_support.h"

namespace zub::matcher_test {
namespace {

// The marked node and relationship variables of the top-level MATCH clauses.
std::set<std::string> counted_only(const std::string& text) {
  std::vector<ast::Statement> statements = ast::build_script(grammar::parse(text));
  bind_statement(statements.at(0), FunctionRegistry::builtin());
  std::set<std::string> names;
  auto note = [&](const auto& element) {
    if (element.counted_only) names.insert(*element.variable);
  };
  for (const ast::SingleQuery& part : std::get<ast::Query>(statements[0].node).parts) {
    for (const ast::Clause& clause : part.clauses) {
      const ast::Pattern* pattern = nullptr;
      if (const auto* m = std::get_if<ast::MatchClause>(&clause.node)) pattern = &m->pattern;
      if (const auto* m = std::get_if<ast::OptionalMatchClause>(&clause.node)) pattern = &m->pattern;
      if (pattern == nullptr) continue;
      for (const ast::PatternPart& p : pattern->parts) {
        note(p.element.chain().start);
        for (const auto& [rel, node] : p.element.chain().chain) {
          note(rel);
          note(node);
        }
      }
    }
  }
  return names;
}

struct MarkCase {
  const char* query;
  std::set<std::string> marked;
};

class CountedNodeMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(CountedNodeMarks, OnlyVariablesReadByCountOrTheirProperties) {
  EXPECT_EQ(counted_only(GetParam().query), GetParam().marked) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Matcher, CountedNodeMarks,
    ::testing::Values(
        MarkCase{"MATCH (a {id: 1})-->(b) RETURN count(b)", {"a", "b"}},
        MarkCase{"MATCH (a)-->(b) RETURN count(DISTINCT b), COUNT(a)", {"a", "b"}},
        MarkCase{"MATCH (a)-->(b) WITH count(b) AS n RETURN n", {"a", "b"}},
        MarkCase{"MATCH (a) OPTIONAL MATCH (a)-->(b) RETURN count(b)", {"b"}},
        // Property reads in a query that changes nothing go to the stored node.
        MarkCase{"MATCH (a)-->(b) RETURN count(b), b.name", {"a", "b"}},
        MarkCase{"MATCH (a)-->(b) WHERE b.x > 1 RETURN count(*)", {"a", "b"}},
        MarkCase{"MATCH (n:P) RETURN n.id, n.name, n.id + 1 AS next", {"n"}},
        MarkCase{"MATCH (n) WITH n.name AS x RETURN x ORDER BY x", {"n"}},
        MarkCase{"MATCH (n) RETURN n.name ORDER BY n.age", {"n"}},
        MarkCase{"MATCH (n) RETURN [x IN [1] | n.name] AS l", {"n"}},
        MarkCase{"MATCH (n), (m {name: n.name}) RETURN m.age", {"n", "m"}},
        MarkCase{"MATCH (n) WHERE EXISTS { MATCH (m) WHERE m.k = n.k } RETURN n.k", {"n"}},
        MarkCase{"MATCH (n) OPTIONAL MATCH (n)-->(m) RETURN n.name, m.name", {"m"}},
        MarkCase{"MATCH (n) RETURN n.name, n", {}},
        MarkCase{"MATCH (n) RETURN n.name, labels(n)", {}},
        MarkCase{"MATCH (n) RETURN n.name.first", {"n"}},
        MarkCase{"MATCH (n) WHERE EXISTS { MATCH (n)-->() } RETURN n.name", {}},
        MarkCase{"MATCH (n) WITH n RETURN n.name", {}},
        MarkCase{"MATCH p = (n)-->() RETURN n.name", {}},
        // ... but not where the query may change the store, nor on relationships.
        MarkCase{"MATCH (n) SET n.x = 1 RETURN n.name", {}},
        MarkCase{"MATCH (n) CREATE (:C {name: n.name})", {}},
        MarkCase{"MATCH (n) MERGE (:C {name: n.name})", {}},
        MarkCase{"MATCH (n) FOREACH (x IN [1] | CREATE (:C {k: x})) RETURN n.name", {}},
        MarkCase{"MATCH (n) CALL db.labels() YIELD label RETURN n.name, label", {}},
        MarkCase{"MATCH (a)-[r]->(b) RETURN r.since", {"a", "b"}},
        // Any other read of the variable keeps its node value.
        MarkCase{"MATCH (a)-->(b) RETURN count(id(b))", {"a"}},
        MarkCase{"MATCH (a)-->(b) WHERE (b)-->() RETURN count(*)", {"a"}},
        MarkCase{"MATCH (a)-->(b) WHERE EXISTS { MATCH (b)-->() } RETURN count(b)", {"a"}},
        MarkCase{"MATCH (a)-->(b) RETURN size([x IN [1] | b]) AS s, count(*)", {"a"}},
        MarkCase{"MATCH (a)-->(b) MATCH (b)-->(c) RETURN count(c)", {"a", "c"}},
        MarkCase{"MATCH (a)-->(b), (b)-->(c) RETURN count(c)", {"a", "c"}},
        MarkCase{"MATCH (a)-->(b)-->(a) RETURN count(b)", {"b"}},
        MarkCase{"MATCH (a)-->(b) WITH * RETURN count(b)", {}},
        MarkCase{"MATCH (a)-->(b) WITH a, b RETURN count(b)", {}},
        MarkCase{"MATCH (a)-->(b) SET b.seen = true RETURN count(b)", {"a"}},
        MarkCase{"MATCH (a)-->(b) SET b += {k: 1}", {"a"}},
        MarkCase{"MATCH (a)-->(b) REMOVE b:L", {"a"}},
        MarkCase{"MATCH (a)-->(b) DELETE b", {"a"}},
        MarkCase{"MATCH (a)-->(b) FOREACH (x IN [1] | SET b.k = x)", {"a"}},
        MarkCase{"MATCH (a)-->(b) MERGE (b)-[:R]->(c) RETURN count(c)", {"a"}},
        MarkCase{"MATCH (a)-->(b) CREATE (b)-[:R]->(:N)", {"a"}},
        MarkCase{"MATCH (a)-->(b) UNWIND [b] AS x RETURN count(x)", {"a"}},
        // Relationship variables of single hops, as nodes.
        MarkCase{"MATCH (a)-[r:T]->(b) RETURN count(r), count(DISTINCT r)", {"a", "b", "r"}},
        MarkCase{"MATCH (a)-[r]->(b) RETURN count(r), type(r)", {"a", "b"}},
        MarkCase{"MATCH (a)-[r]->(b)-[s]->(c) WHERE r <> s RETURN count(*)", {"a", "b", "c"}},
        MarkCase{"MATCH (a)-[r]->(b) MATCH (b)-[r]->(c) RETURN count(c)", {"a", "c"}},
        MarkCase{"MATCH (a)-[r*1..2]->(b) RETURN count(r)", {"a", "b"}},
        MarkCase{"OPTIONAL MATCH (a)-[r:T]->(b) RETURN count(r)", {"a", "b", "r"}},
        MarkCase{"MATCH (a)-[r]->(b) WITH r MATCH (x)-[r]->(y) RETURN count(y)", {"a", "b", "x", "y"}},
        // A path variable reads every node of its part.
        MarkCase{"MATCH p = (a)-->(b) RETURN count(b)", {}},
        MarkCase{"MATCH p = shortestPath((a)-[*]->(b)) RETURN count(b)", {}}));

class CountedNodeQueries : public ::testing::Test {
 protected:
  // A -> B, A -> C, B -> C, C -> C (all KNOWS); A -LIKES-> C.
  CountedNodeQueries() {
    const NodeId a = graph.create_node({"P"}, props({{"name", str("A")}}));
    const NodeId b = graph.create_node({"P"}, props({{"name", str("B")}}));
    const NodeId c = graph.create_node({"City"}, props({{"name", str("C")}}));
    graph.create_relationship(a, b, "KNOWS", {});
    graph.create_relationship(a, c, "KNOWS", {});
    graph.create_relationship(b, c, "KNOWS", {});
    graph.create_relationship(c, c, "KNOWS", {});
    graph.create_relationship(a, c, "LIKES", {});
  }

  std::string run(const std::string& query) {
    QueryOutcome out = execute_with_params(graph, query, {});
    if (const QueryError* e = out.error()) return "error: " + e->message();
    std::string text;
    for (const Record& r : out.result().rows) {
      for (size_t i = 0; i < r.size(); ++i) text += (i ? " " : "") + show(r.value_at(i));
      text += ";";
    }
    return text;
  }

  PropertyGraph graph;
};

// Each counting query against the same count over values the query also reads otherwise (so
// those keep full node values).
TEST_F(CountedNodeQueries, CountsMatchThoseOverFullNodeValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"MATCH (a {name: 'A'})-[:KNOWS]->(b) RETURN count(b)",
       "MATCH (a {name: 'A'})-[:KNOWS]->(b) RETURN count(b) + size(collect(b.name)) / 1000"},
      {"MATCH (a)-[:KNOWS]->(b) RETURN count(DISTINCT b), count(b), count(a)",
       "MATCH (a)-[:KNOWS]->(b) WITH a, b RETURN count(DISTINCT b), count(b), count(a)"},
      {"MATCH (a {name: 'A'})-[*1..2]->(b) RETURN count(b), count(DISTINCT b)",
       "MATCH p = (a {name: 'A'})-[*1..2]->(b) RETURN count(b), count(DISTINCT b)"},
      {"MATCH (a)-[:KNOWS]->(b:City) RETURN a.name, count(b) ORDER BY a.name",
       "MATCH (a)-[:KNOWS]->(b:City) WITH a, b RETURN a.name, count(b) ORDER BY a.name"},
      {"MATCH (c:City) OPTIONAL MATCH (c)-[:LIKES]->(x) RETURN count(x)",
       "MATCH (c:City) OPTIONAL MATCH (c)-[:LIKES]->(x) WITH c, x RETURN count(x)"},
      {"MATCH (a)-[r]->(b) RETURN a.name, count(r), count(DISTINCT r) ORDER BY a.name",
       "MATCH (a)-[r]->(b) WITH a, r RETURN a.name, count(r), count(DISTINCT r) ORDER BY a.name"},
      {"MATCH (x:P) OPTIONAL MATCH (x)-[r:LIKES]->() RETURN x.name, count(r) ORDER BY x.name",
       "MATCH (x:P) OPTIONAL MATCH (x)-[r:LIKES]->() WITH x, r RETURN x.name, count(r) "
       "ORDER BY x.name"},
      {"MATCH (a)-[r]-(b) RETURN count(r), count(DISTINCT r)",
       "MATCH (a)-[r]-(b) RETURN count(r) + size(collect(type(r))) * 0, count(DISTINCT r)"},
  };
  for (const auto& [counted, full] : cases) {
    const std::string expected = run(full);
    ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
    EXPECT_EQ(run(counted), expected) << counted;
  }
  EXPECT_EQ(run("MATCH (a {name: 'A'})-[:KNOWS]->(b) RETURN count(b), count(DISTINCT b)"),
            "Integer(2) Integer(2);");
}

// Each query reading properties of stand-in nodes against the same query over full node values
// (`WITH x, ...` keeps them).
TEST_F(CountedNodeQueries, PropertyReadsMatchThoseOfFullNodeValues) {
  graph.create_node({"T"}, props({{"name", str("D")},
                                  {"list", PropertyValue::list({PropertyValue::integer(1)})},
                                  {"n", PropertyValue::integer(7)}}));
  struct Case {
    const char* stand_in;
    const char* full;
    bool fails = false;
  };
  const Case cases[] = {
      {"MATCH (n) RETURN n.name, n.missing, n.list, n.n + 1 ORDER BY n.name",
       "MATCH (n) WITH n RETURN n.name, n.missing, n.list, n.n + 1 ORDER BY n.name"},
      {"MATCH (a)-[:KNOWS]->(b) WHERE b.name <> 'B' RETURN a.name, b.name ORDER BY a.name",
       "MATCH (a)-[:KNOWS]->(b) WITH a, b WHERE b.name <> 'B' RETURN a.name, b.name "
       "ORDER BY a.name"},
      {"MATCH (n:P) OPTIONAL MATCH (n)-[:LIKES]->(m) RETURN n.name, m.name ORDER BY n.name",
       "MATCH (n:P) OPTIONAL MATCH (n)-[:LIKES]->(m) WITH n, m RETURN n.name, m.name "
       "ORDER BY n.name"},
      {"MATCH (n) RETURN n.name AS name, count(*) ORDER BY name DESC",
       "MATCH (n) WITH n RETURN n.name AS name, count(*) ORDER BY name DESC"},
      {"MATCH (n) RETURN DISTINCT size(n.name) AS s",
       "MATCH (n) WITH n RETURN DISTINCT size(n.name) AS s"},
      {"MATCH (a {name: 'A'}), (b {name: a.name}) RETURN b.name",
       "MATCH (a {name: 'A'}) WITH a MATCH (b {name: a.name}) WITH b RETURN b.name"},
      {"MATCH (n) WHERE EXISTS { MATCH (m:City) WHERE m.name = n.name } RETURN n.name",
       "MATCH (n) WITH n WHERE EXISTS { MATCH (m:City) WHERE m.name = n.name } RETURN n.name"},
      {"MATCH (n) RETURN [x IN range(1, 2) | n.name + x] AS l ORDER BY l",
       "MATCH (n) WITH n RETURN [x IN range(1, 2) | n.name + x] AS l ORDER BY l"},
      // Errors raised by what follows the read come out the same.
      {"MATCH (n) RETURN n.name.first", "MATCH (n) WITH n RETURN n.name.first", true},
      {"MATCH (n) RETURN n.name * 2", "MATCH (n) WITH n RETURN n.name * 2", true},
  };
  for (const Case& c : cases) {
    const std::string expected = run(c.full);
    EXPECT_EQ(expected.rfind("error", 0) == 0, c.fails) << expected;
    EXPECT_EQ(run(c.stand_in), expected) << c.stand_in;
  }
  EXPECT_EQ(run("MATCH (n:T) RETURN n.name, n.n"), "String(\"D\") Integer(7);");
}

}  // namespace
}  // namespace zub::matcher_test
