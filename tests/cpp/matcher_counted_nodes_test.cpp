// Node variables that nothing but count() and property reads use: which ones the binder marks, and
// that queries over them give the rows they gave with full node values.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ast/builder/builder.h"
#include "executor/binder/binder.h"
#include "graph/storage/property_graph.h"
#include "grammar/parser.h"
#include "lib/query_entry.h"
#include "matcher_test_support.h"
#include "../support/store_text.h"

namespace zub::matcher_test {
namespace {

// The marked node and relationship variables of the top-level MATCH clauses.
std::set<std::string> counted_only(const std::string& text) {
  // Only statement 0 is examined. at(0) throws when the text yields no statement, and the later
  // statements[0] relies on that check having passed.
  std::vector<ast::Statement> statements = ast::build_script(grammar::parse(text));
  // The counted_only flags read below are set during binding, so this must run before the walk.
  bind_statement(statements.at(0), FunctionRegistry::builtin());
  std::set<std::string> names;
  // Generic so the same check applies to node and relationship elements, both of which carry
  // counted_only and variable.
  auto note = [&](const auto& element) {
    if (element.counted_only) names.insert(*element.variable);
  };
  // std::get throws if statement 0 is not a Query. Only top-level clauses are walked, so elements
  // inside EXISTS subqueries never appear in the result.
  for (const ast::SingleQuery& part : std::get<ast::Query>(statements[0].node).parts) {
    for (const ast::Clause& clause : part.clauses) {
      const ast::Pattern* pattern = nullptr;
      // OPTIONAL MATCH is collected alongside MATCH; CREATE, MERGE and other clauses leave pattern
      // null and are skipped.
      if (const auto* m = std::get_if<ast::MatchClause>(&clause.node)) pattern = &m->pattern;
      if (const auto* m = std::get_if<ast::OptionalMatchClause>(&clause.node)) pattern = &m->pattern;
      if (pattern == nullptr) continue;
      for (const ast::PatternPart& p : pattern->parts) {
        note(p.element.chain().start);
        // After its start node, a chain is a sequence of (relationship, node) pairs, and both
        // halves of each pair are checked.
        for (const auto& [rel, node] : p.element.chain().chain) {
          note(rel);
          note(node);
        }
      }
    }
  }
  return names;
}

// marked is a set, so order is irrelevant and a variable repeated in a pattern, such as a in
// (a)-->(b)-->(a), is expected at most once.
struct MarkCase {
  const char* query;
  std::set<std::string> marked;
};

class CountedNodeMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(CountedNodeMarks, OnlyVariablesReadByCountOrTheirProperties) {
  // The query text is streamed so a failure shows which case it was.
  EXPECT_EQ(counted_only(GetParam().query), GetParam().marked) << GetParam().query;
}

// A variable is expected marked when only count() or property reads touch it. Reusing it in a
// later pattern unmarks it: in MATCH (a)-->(b) MATCH (b)-->(c), b drops out while a and c stay. A
// write clause on a variable unmarks only that variable, so SET b.seen leaves a marked.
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
        MarkCase{"MATCH (a)-->(b) RETURN count(id(b))", {"a", "b"}},
        MarkCase{"MATCH (a)-[r]->(b) RETURN id(a), ID(r)", {"a", "b", "r"}},
        MarkCase{"MATCH (a)-->(b) RETURN id(b), b", {"a"}},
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

// The bound nodes of top-level CREATE clauses that take a stand-in, and as "new:x" the nodes they
// create that bind one.
std::set<std::string> stand_in_ends(const std::string& text) {
  // Parses and binds like counted_only, but visits only top-level CREATE clauses. takes_stand_in
  // is recorded under the plain name and counted_only under "new:" plus the name, so one node can
  // add two entries.
  std::vector<ast::Statement> statements = ast::build_script(grammar::parse(text));
  bind_statement(statements.at(0), FunctionRegistry::builtin());
  std::set<std::string> names;
  auto note = [&](const ast::NodePattern& node) {
    // In CREATE (x)-[:R]->(y), (x)-[:S]->(:N) RETURN id(y), x is created by the first part and
    // read by the second, so both "x" and "new:x" appear.
    if (node.takes_stand_in) names.insert(*node.variable);
    if (node.counted_only) names.insert("new:" + *node.variable);
  };
  for (const ast::SingleQuery& part : std::get<ast::Query>(statements[0].node).parts) {
    for (const ast::Clause& clause : part.clauses) {
      const auto* create = std::get_if<ast::CreateClause>(&clause.node);
      if (create == nullptr) continue;
      for (const ast::PatternPart& p : create->pattern.parts) {
        note(p.element.chain().start);
        // Only the node half of each step is noted, so relationship variables of a CREATE never
        // appear here.
        for (const auto& step : p.element.chain().chain) note(step.second);
      }
    }
  }
  return names;
}

// The two sets are checked separately: counted through counted_only over the MATCH clauses,
// stand_ins through stand_in_ends over the CREATE clauses.
struct CreateMarkCase {
  const char* query;
  std::set<std::string> counted;    // MATCH elements bound to a stand-in
  std::set<std::string> stand_ins;  // CREATE elements reading it
};

class CreatedEndMarks : public ::testing::TestWithParam<CreateMarkCase> {};

// Each helper parses and binds the query on its own, so the two expectations do not depend on each
// other's results.
TEST_P(CreatedEndMarks, OnlyNodesCreateReadsByIdAlone) {
  const CreateMarkCase& c = GetParam();
  EXPECT_EQ(counted_only(c.query), c.counted) << c.query;
  EXPECT_EQ(stand_in_ends(c.query), c.stand_ins) << c.query;
}

// In MATCH (a) CREATE (a)-[:R]->(b) CREATE (b)-[:S]->(a), a is marked by MATCH. b is made by the
// first CREATE with only its id needed (new:b) and then read as a bound node by the second CREATE,
// so the expected set holds a, b and new:b.
INSTANTIATE_TEST_SUITE_P(
    Matcher, CreatedEndMarks,
    ::testing::Values(
        CreateMarkCase{"MATCH (a {id: 1}), (b {id: 2}) CREATE (a)-[:R]->(b)", {"a", "b"},
                       {"a", "b"}},
        CreateMarkCase{"UNWIND $rows AS row MATCH (a:P {id: row.s}), (b:P {id: row.t}) "
                       "CREATE (a)-[:R]->(b)",
                       {"a", "b"},
                       {"a", "b"}},
        CreateMarkCase{"MATCH (a)-->(b) CREATE (b)-[:R]->(:N)", {"a", "b"}, {"b"}},
        CreateMarkCase{"MATCH (a) CREATE (a)-[:R]->(b) CREATE (b)-[:S]->(a)", {"a"},
                       {"a", "b", "new:b"}},
        CreateMarkCase{"MATCH (a), (b) CREATE (a)-[r:R]->(b) RETURN r", {"a", "b"}, {"a", "b"}},
        CreateMarkCase{"OPTIONAL MATCH (a) CREATE (a)-[:R]->(:N)", {"a"}, {"a"}},
        // Any other read keeps the node value, in the CREATE and in both clauses.
        CreateMarkCase{"MATCH (a), (b) CREATE (a)-[:R]->(b) RETURN a", {"b"}, {"b"}},
        CreateMarkCase{"MATCH (a), (b) CREATE (a)-[:R]->(b) RETURN b.name", {"a"}, {"a"}},
        CreateMarkCase{"MATCH (a), (b) CREATE p = (a)-[:R]->(b)", {}, {}},
        CreateMarkCase{"MATCH (a) CREATE (a)-[:R]->({k: a.x})", {}, {}},
        CreateMarkCase{"MATCH (a) WITH a CREATE (a)-[:R]->(:N)", {}, {}},
        CreateMarkCase{"MATCH (a) FOREACH (x IN [1] | CREATE (a)-[:R]->(:N))", {}, {}},
        CreateMarkCase{"MATCH (a) MERGE (a)-[:R]->(:N)", {}, {}},
        CreateMarkCase{"MATCH (a), (b) DELETE b CREATE (a)-[:R]->(b)", {"a"}, {"a"}},
        // A relationship there is refused by CREATE with its own kind named.
        CreateMarkCase{"MATCH (a)-[r:R]->() CREATE (r)-[:T]->(a)", {"a"}, {"a"}},
        // A node a CREATE makes is bound by it: to its id when only id() and count() read it.
        CreateMarkCase{"CREATE (x)-[:R]->(y), (x)-[:S]->(:N) RETURN x", {}, {"new:y"}},
        CreateMarkCase{"CREATE (x)-[:R]->(y), (x)-[:S]->(:N) RETURN id(y)", {},
                       {"new:x", "new:y", "x"}},
        CreateMarkCase{"UNWIND $rows AS row CREATE (n:P {id: row.id}) RETURN row.id, id(n)", {},
                       {"new:n"}},
        CreateMarkCase{"CREATE (n:P) SET n.k = 1 RETURN id(n)", {}, {}},
        CreateMarkCase{"CREATE (n:P) RETURN n.k, id(n)", {}, {}},
        CreateMarkCase{"CREATE p = (n:P) RETURN id(n)", {}, {}}));

// gtest constructs a new fixture for each test, so every TEST_F starts from the same
// five-relationship graph.
class CountedNodeQueries : public ::testing::Test {
 protected:
  // A -> B, A -> C, B -> C, C -> C (all KNOWS); A -LIKES-> C.
  CountedNodeQueries() { build(graph); }

  // Static so the CREATE test can build identical separate graphs. C has a KNOWS loop to itself,
  // and A is the only node with a LIKES relationship.
  static void build(PropertyGraph& g) {
    const NodeId a = g.create_node({"P"}, props({{"name", str("A")}}));
    const NodeId b = g.create_node({"P"}, props({{"name", str("B")}}));
    const NodeId c = g.create_node({"City"}, props({{"name", str("C")}}));
    g.create_relationship(a, b, "KNOWS", {});
    g.create_relationship(a, c, "KNOWS", {});
    g.create_relationship(b, c, "KNOWS", {});
    g.create_relationship(c, c, "KNOWS", {});
    g.create_relationship(a, c, "LIKES", {});
  }

  std::string run(const std::string& query) { return run_on(graph, query); }

  // The rows, then the creation and deletion counters when `counters`; or the error.
  static std::string run_on(PropertyGraph& g, const std::string& query, bool counters = false) {
    // No parameters are passed, and an error returns before any rows are rendered.
    QueryOutcome out = execute_with_params(g, query, {});
    if (const QueryError* e = out.error()) return "error: " + e->message();
    std::string text;
    for (const Record& r : out.result().rows) {
      // Values are space-separated and each row ends with ";", so two counts render as "Integer(2)
      // Integer(2);" and no rows render as an empty string.
      for (size_t i = 0; i < r.size(); ++i) text += (i ? " " : "") + show(r.value_at(i));
      text += ";";
    }
    // Counters are appended with a leading space, so a write with no rows renders as " nodes +0 -0
    // ...", as checked near the end of the file.
    if (counters) {
      const MutationEffects& e = out.result().effects;
      text += fmt::format(" nodes +{} -{} rels +{} -{} props {}", e.nodes_created,
                          e.nodes_deleted, e.relationships_created, e.relationships_deleted,
                          e.properties_set);
    }
    return text;
  }

  PropertyGraph graph;
};

// Each counting query against the same count over values the query also reads otherwise (so
// those keep full node values).
TEST_F(CountedNodeQueries, CountsMatchThoseOverFullNodeValues) {
  // Each full query forces node values with WITH or an extra read that adds nothing. A knows B and
  // C, so count(b) is 2 and size(collect(b.name)) / 1000 is 2 / 1000 = 0 in integer division,
  // leaving 2. The size(...) * 0 term does the same job for relationships.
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
    // The full query runs first and must not fail, since two matching error texts would prove
    // nothing about the counts.
    const std::string expected = run(full);
    ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
    EXPECT_EQ(run(counted), expected) << counted;
  }
  // Pins the absolute value, so a fault shared by both versions is still caught: A reaches B and C
  // once each, giving 2 and 2.
  EXPECT_EQ(run("MATCH (a {name: 'A'})-[:KNOWS]->(b) RETURN count(b), count(DISTINCT b)"),
            "Integer(2) Integer(2);");
}

// Each query reading properties of stand-in nodes against the same query over full node values
// (`WITH x, ...` keeps them).
TEST_F(CountedNodeQueries, PropertyReadsMatchThoseOfFullNodeValues) {
  // Added only to this test's graph, with no relationships. Its property named n is read below as
  // n.n.
  graph.create_node({"T"}, props({{"name", str("D")},
                                  {"list", PropertyValue::list({PropertyValue::integer(1)})},
                                  {"n", PropertyValue::integer(7)}}));
  struct Case {
    const char* stand_in;
    const char* full;
    // Only the last two cases set fails, and for them both versions must produce the same error
    // text.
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
    // rfind with position 0 tests for a leading "error", so the reference must fail exactly when
    // fails is set.
    EXPECT_EQ(expected.rfind("error", 0) == 0, c.fails) << expected;
    EXPECT_EQ(run(c.stand_in), expected) << c.stand_in;
  }
  // Pins D's stored values so a reference that lost them would not pass unnoticed.
  EXPECT_EQ(run("MATCH (n:T) RETURN n.name, n.n"), "String(\"D\") Integer(7);");
}

// CREATE over MATCH variables that take stand-ins, against the same query with a WITH that keeps
// full node values: the same rows, the same counters (or the same error) and the same store.
TEST_F(CountedNodeQueries, CreatingFromStandInsLeavesWhatNodeValuesLeave) {
  // Each pair differs only by a WITH that keeps full node values. Rows like ['X', 'A'] match
  // nothing and create nothing. The 'nobody' case, where OPTIONAL MATCH binds null, is expected to
  // fail identically on both sides.
  const std::pair<const char*, const char*> cases[] = {
      {"MATCH (a {name: 'A'}), (b {name: 'B'}) CREATE (a)-[:R {w: 1}]->(b)",
       "MATCH (a {name: 'A'}), (b {name: 'B'}) WITH a, b CREATE (a)-[:R {w: 1}]->(b)"},
      {"MATCH (a {name: 'A'}), (c:City) CREATE (a)<-[:R]-(c), (c)-[:S]->(:N {k: 1})-[:T]->(a)",
       "MATCH (a {name: 'A'}), (c:City) WITH a, c "
       "CREATE (a)<-[:R]-(c), (c)-[:S]->(:N {k: 1})-[:T]->(a)"},
      {"UNWIND [['A', 'B'], ['B', 'C'], ['X', 'A'], ['C', 'C']] AS row "
       "MATCH (a {name: row[0]}), (b {name: row[1]}) CREATE (a)-[r:R]->(b) "
       "RETURN row[0] AS s, type(r) AS t, count(*) AS n ORDER BY s",
       "UNWIND [['A', 'B'], ['B', 'C'], ['X', 'A'], ['C', 'C']] AS row "
       "MATCH (a {name: row[0]}), (b {name: row[1]}) WITH row, a, b CREATE (a)-[r:R]->(b) "
       "RETURN row[0] AS s, type(r) AS t, count(*) AS n ORDER BY s"},
      {"MATCH (a)-[:KNOWS]->(b) CREATE (a)-[:SEEN]->(b) CREATE (b)-[:BY]->(a) RETURN count(b)",
       "MATCH (a)-[:KNOWS]->(b) WITH a, b CREATE (a)-[:SEEN]->(b) CREATE (b)-[:BY]->(a) "
       "RETURN count(b)"},
      {"OPTIONAL MATCH (a {name: 'nobody'}) CREATE (a)-[:R]->(:N)",
       "OPTIONAL MATCH (a {name: 'nobody'}) WITH a CREATE (a)-[:R]->(:N)"},
      {"MATCH (a {name: 'B'})-[r:KNOWS]->() CREATE (r)-[:T]->(a)",
       "MATCH (a {name: 'B'})-[r:KNOWS]->() WITH a, r CREATE (r)-[:T]->(a)"},
      {"MATCH (a {name: 'A'}), (c {name: 'A'}) DETACH DELETE c CREATE (a)-[:R]->(:N)",
       "MATCH (a {name: 'A'}), (c {name: 'A'}) WITH a, c DETACH DELETE c CREATE (a)-[:R]->(:N)"},
      // Created nodes and matched entities that only id() and count() read.
      {"UNWIND [1, 2] AS i CREATE (n:N {i: i}), (n)-[:R]->(m:M) "
       "RETURN i, id(n) AS n, id(m) AS m, count(n) AS c ORDER BY i",
       "UNWIND [1, 2] AS i CREATE (n:N {i: i}), (n)-[:R]->(m:M) WITH i, n, m "
       "RETURN i, id(n) AS n, id(m) AS m, count(n) AS c ORDER BY i"},
      {"CREATE (n:N) CREATE (n)-[:R]->(:M) RETURN id(n) + 1 AS next",
       "CREATE (n:N) CREATE (n)-[:R]->(:M) WITH n RETURN id(n) + 1 AS next"},
      {"MATCH (a)-[r:KNOWS]->(b) RETURN id(a), id(r), [x IN [1] | id(b) + x] AS l ORDER BY id(r)",
       "MATCH (a)-[r:KNOWS]->(b) WITH a, r, b "
       "RETURN id(a), id(r), [x IN [1] | id(b) + x] AS l ORDER BY id(r)"},
      {"OPTIONAL MATCH (a {name: 'nobody'}) RETURN id(a)",
       "OPTIONAL MATCH (a {name: 'nobody'}) WITH a RETURN id(a)"},
  };
  // Each side of each case gets its own freshly built graph, so writes never leak between cases or
  // between the two versions.
  for (const auto& [stand_in, full] : cases) {
    PropertyGraph with_values;
    build(with_values);
    const std::string expected = run_on(with_values, full, true);
    PropertyGraph with_ids;
    build(with_ids);
    EXPECT_EQ(run_on(with_ids, stand_in, true), expected) << stand_in;
    // Rows and counters could agree while the writes differ, so the whole stores are also compared
    // as text.
    EXPECT_EQ(test_support::store_text(with_ids), test_support::store_text(with_values))
        << stand_in;
  }
  // The cases above do create, and the failing one fails.
  PropertyGraph g;
  build(g);
  EXPECT_EQ(run_on(g, "MATCH (a {name: 'A'}), (b {name: 'B'}) CREATE (a)-[:R]->(b)", true),
            " nodes +0 -0 rels +1 -0 props 0");
  EXPECT_EQ(run_on(g, "MATCH (a {name: 'A'})-[:R]->(b) RETURN b.name"), "String(\"B\");");
  // Only the presence of "error" is checked; the exact message is covered by the paired comparison
  // above.
  EXPECT_NE(run_on(g, "OPTIONAL MATCH (a {name: 'nobody'}) CREATE (a)-[:R]->(:N)").find("error"),
            std::string::npos);
}

}  // namespace
}  // namespace zub::matcher_test
