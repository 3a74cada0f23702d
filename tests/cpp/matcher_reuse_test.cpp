// A statement run again reuses the searches laid out for its patterns the first time, and the
// accumulators of its grouping (both kept with the bound statement). Its rows must be exactly
// those of the same statement bound afresh: after the store changed, on another store, with
// other parameters, and after a run that failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "matcher_test_support.h"

namespace zub::matcher_test {
namespace {

using Rows = std::vector<std::string>;

Rows rows_of(GraphBackend& g, const std::string& text, ValueMap params = {}) {
  QueryOutcome out = execute_with_params(g, text, std::move(params));
  if (const QueryError* e = out.error()) return {"error: " + e->message()};
  Rows rows;
  for (const Record& r : out.result().rows) rows.push_back(r.debug_text());
  return rows;
}

// A(:P) -T-> B(:P) -T-> C(:P) -T-> A, A -U-> C, B -T-> B.
void fill(PropertyGraph& g) {
  auto node = [&](const char* name) { return g.create_node({"P"}, props({{"name", str(name)}})); };
  const NodeId a = node("A"), b = node("B"), c = node("C");
  g.create_relationship(a, b, "T", {});
  g.create_relationship(b, c, "T", props({{"w", PropertyValue::integer(2)}}));
  g.create_relationship(c, a, "T", {});
  g.create_relationship(a, c, "U", {});
  g.create_relationship(b, b, "T", {});
}

const char* const kReads[] = {
    "MATCH (a:P)-[r:T]->(b) RETURN a, r, b",
    "MATCH (a:P {name: 'A'})-[*1..3]->(b) RETURN b.name",
    "MATCH p = (a:P {name: 'A'})-[*0..2]-(b) RETURN p",
    "MATCH (a:P) OPTIONAL MATCH (a)-[:T]->(b), (b)-[:T]->(c) RETURN a, b, c",
    "MATCH (a:P) WHERE (a)-[:T]->() RETURN a.name, [(a)-[:T]->(m) | m] AS out",
    "MATCH (a:P {name: 'A'}), (b:P) WHERE a <> b "
    "MATCH p = shortestPath((a)-[*]-(b)) RETURN p",
    "UNWIND [1, 2] AS i MATCH (a:P)-[:T]->(b) RETURN i, count(b), collect(b.name)",
    "MATCH (a:P) RETURN a.name, EXISTS { MATCH (a)-[:U]->() } AS u",
    "MATCH (a:P)-[:T]->(b) RETURN a.name, count(b), collect(b.name), min(b.name), max(b.w)",
    "MATCH (a:P)-[:T]->(b) WITH count(DISTINCT b) AS n, collect(DISTINCT b.name) AS names "
    "RETURN n, names",
    // A grouping run once per row of another one that is still being fed.
    "MATCH (a:P) WHERE EXISTS { MATCH (a)-[:T]->(b) WITH count(b) AS n WHERE n > 0 RETURN n } "
    "RETURN count(a), collect(a.name)",
};

const char* const kWrites[] = {
    "MATCH (n:P {name: 'B'}) SET n.name = 'B2', n.seen = true",
    "CREATE (:P {name: 'D'})-[:T]->(:P {name: 'E'})",
    "MATCH (:P {name: 'A'})-[r:T]->() DELETE r",
    "MATCH (a:P {name: 'A'}), (e:P {name: 'E'}) CREATE (a)-[:T {w: 1}]->(e)",
    "MATCH (n:P {name: 'C'}) DETACH DELETE n",
};

// Each read in its cached form against the same text bound afresh (trailing spaces make a text
// the statement cache has not met), between the writes and on a second store.
TEST(MatcherReuse, RowsOfAStatementRunAgainAreThoseOfAFreshOne) {
  PropertyGraph g, other;
  fill(g);
  fill(other);
  size_t fresh = 0;
  auto check = [&](GraphBackend& store, const char* read, const std::string& when) {
    const Rows reused = rows_of(store, read);
    const Rows expected = rows_of(store, read + std::string(++fresh, ' '));
    EXPECT_EQ(reused, expected) << read << " " << when;
  };
  for (const char* read : kReads) check(g, read, "at first");
  for (const char* write : kWrites) {
    ASSERT_EQ(rows_of(g, write), Rows{}) << write;
    for (const char* read : kReads) {
      check(g, read, std::string("after ") + write);
      check(other, read, std::string("on the other store, after ") + write);
    }
  }
  {
    PropertyGraph gone;
    fill(gone);
    for (const char* read : kReads) rows_of(gone, read);
  }
  for (const char* read : kReads) check(g, read, "after a run on a store now gone");
}

TEST(MatcherReuse, RunAfterAFailedRun) {
  PropertyGraph g;
  fill(g);
  // The error comes while matching: the first match's row is being read.
  const std::string text = "MATCH (a:P)-[:T]->(b) WHERE b.name < $x.k RETURN b.name";
  auto x = [](Value v) {
    ValueMap m;
    m.insert_or_assign("x", std::move(v));
    return m;
  };
  auto k = [](const char* v) {
    ValueMap m;
    m.insert_or_assign("k", Value::string(v));
    return Value::map(std::move(m));
  };
  const Rows failed = rows_of(g, text, x(Value::integer(1)));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind("error: ", 0), 0u) << failed[0];
  EXPECT_EQ(rows_of(g, text, x(k("C"))), rows_of(g, text + " ", x(k("C"))));
  EXPECT_EQ(rows_of(g, text, x(k("Z"))).size(), 4u);
}

// Runs that start from other nodes, and a run that fails after its groups took values (the
// failure comes at the first match that reaches C), leave nothing in the accumulators of the
// next run.
TEST(MatcherReuse, GroupedRunsWithOtherParametersAndAfterAFailedRun) {
  PropertyGraph g;
  fill(g);
  const std::string text =
      "MATCH (a:P)-[:T]->(b) WHERE a.name IN $names "
      "RETURN a.name AS a, collect(b.name) AS names, max(b.name) AS last, "
      "sum(CASE WHEN $bad AND b.name = 'C' THEN b.name ELSE 1 END) AS s";
  auto params = [](std::vector<const char*> names, bool bad) {
    ValueList list;
    for (const char* n : names) list.push_back(Value::string(n));
    ValueMap m;
    m.insert_or_assign("names", Value::list(std::move(list)));
    m.insert_or_assign("bad", Value::boolean(bad));
    return m;
  };
  size_t fresh = 0;
  auto check = [&](std::vector<const char*> names, const char* when) {
    const Rows reused = rows_of(g, text, params(names, false));
    EXPECT_EQ(reused, rows_of(g, text + std::string(++fresh, ' '), params(names, false))) << when;
    EXPECT_FALSE(reused.empty()) << when;
  };
  check({"A", "B", "C"}, "at first");
  check({"B"}, "from B only");
  check({"C", "A"}, "from C and A");
  const Rows failed = rows_of(g, text, params({"A", "B", "C"}, true));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind("error: ", 0), 0u) << failed[0];
  check({"A"}, "after a failed run");
  check({"A", "B", "C"}, "after a failed run, from all");
}

}  // namespace
}  // namespace zub::matcher_test
