// Which way each chain start finds its candidates, for a table of query shapes: bound, by id,
// through an index named by a WHERE conjunct or an inline key, a walk of the smallest label, or
// every node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "executor/pattern_matcher/access_plan.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

using Notes = std::vector<std::string>;

class AccessChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    run("CREATE INDEX ON :P(id)");
    run("UNWIND range(0, 4) AS i CREATE (:P {id: i, other: i})");
    run("UNWIND range(0, 4) AS i CREATE (:Q:Big {id: i})");
    run("CREATE (:Q:Big:Small {id: 9})");
    run("CREATE (:U {k: 1}), (:U {k: 2})");
    graph.create_unique_constraint("U", "k");
    run("MATCH (a:P {id: 0}), (b:P {id: 1}) CREATE (a)-[:R]->(b)");
  }

  void run(const std::string& text) {
    QueryOutcome out = execute_with_params(graph, text, {});
    if (const QueryError* e = out.error()) ADD_FAILURE() << text << ": " << e->message();
  }

  // The notes of every chain start run by `text`, in the order they ran.
  Notes notes(const std::string& text) {
    Notes log;
    matching::set_start_log(&log);
    run(text);
    matching::set_start_log(nullptr);
    return log;
  }

  PropertyGraph graph;
};

TEST_F(AccessChoice, StartOfEachShape) {
  struct Case {
    const char* query;
    Notes expected;
  };
  const Case cases[] = {
      {"MATCH (n:P) WHERE n.id = 3 RETURN n", {"n: index seek P.id"}},
      {"MATCH (n:P) WHERE 3 = n.id RETURN n", {"n: index seek P.id"}},
      {"MATCH (n:P) WHERE n.id IN [1, 2, 1.0] RETURN n", {"n: index seek P.id"}},
      {"MATCH (n:P) WHERE n.other > 0 AND n.id = toInteger('2') RETURN n", {"n: index seek P.id"}},
      {"MATCH (n:Q) WHERE n.id = 3 RETURN n", {"n: label scan Q"}},
      {"MATCH (n:Q:Big:Small) RETURN n", {"n: label scan Small"}},
      {"MATCH (n) WHERE id(n) = 0 RETURN n", {"n: id seek"}},
      {"MATCH (n:P) WHERE n.id = 1 AND id(n) IN [0, 1] RETURN n", {"n: id seek"}},
      {"MATCH (u:U) WHERE u.k = 2 RETURN u", {"u: index seek U.k"}},
      {"MATCH (n:P {id: 1 + 1}) RETURN n", {"n: lookup P.id"}},
      {"UNWIND [[1, 2], [3, 4]] AS p MATCH (a:P {id: p[0]}), (b:P {id: p[1]}) RETURN a, b",
       {"a: lookup P.id", "b: lookup P.id", "a: lookup P.id", "b: lookup P.id"}},
      {"UNWIND [[1, 2]] AS p MATCH (a:P), (b:P) WHERE a.id = p[0] AND b.id = p[1] RETURN a, b",
       {"a: index seek P.id", "b: index seek P.id"}},
      // A conjunct linking two parts is a seek for the later one, made once per row of the first.
      {"MATCH (a:P), (b:P) WHERE a.id < 2 AND b.id = a.id + 3 RETURN a, b",
       {"a: label scan P", "b: index seek P.id", "b: index seek P.id"}},
      {"MATCH (n:P) WHERE n.id = toInteger(rand() * 5) RETURN n", {"n: label scan P"}},
      {"MATCH (n:P) WHERE n.id = n.other RETURN n", {"n: label scan P"}},
      {"MATCH (n:P) WHERE n.id = 1 OR n.id = 2 RETURN n", {"n: label scan P"}},
      {"MATCH (n) WHERE n.id = 1 RETURN n", {"n: all nodes"}},
      {"MATCH (a:P)-[:R]->(b:P) WHERE b.id = 1 RETURN a", {"a: label scan P"}},
      {"MATCH (a:P {id: 0}) MATCH (a)-[:R]->(b) RETURN b", {"a: lookup P.id", "a: bound"}},
      {"OPTIONAL MATCH (n:P) WHERE n.id = 2 RETURN n", {"n: index seek P.id"}},
      // A key that fails to evaluate leaves the walk to raise (or not) the error.
      {"MATCH (n:Missing) WHERE n.id = [1][5] + 1 RETURN n", {"n: label scan Missing"}},
      {"MERGE (a:P {id: 0})-[:R]->(b:P {id: 1}) RETURN a", {"a: lookup P.id"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notes(c.query), c.expected) << c.query;
  }
}

TEST_F(AccessChoice, OffWalksAndTestsTheWholeWhere) {
  matching::set_access_paths_enabled(false);
  EXPECT_EQ(notes("MATCH (n:P) WHERE n.id = 3 RETURN n"), Notes{"n: label scan P"});
  EXPECT_EQ(notes("MATCH (n:P {id: 3}) RETURN n"), Notes{"n: label scan P"});
  matching::set_access_paths_enabled(true);
  EXPECT_EQ(notes("MATCH (n:P) WHERE n.id = 3 RETURN n"), Notes{"n: index seek P.id"});
}

// An index made or dropped between runs of one cached statement is taken into account.
TEST_F(AccessChoice, IndexChangesBetweenRuns) {
  const std::string q = "MATCH (n:Q) WHERE n.id = 3 RETURN n";
  EXPECT_EQ(notes(q), Notes{"n: label scan Q"});
  run("CREATE INDEX ON :Q(id)");
  EXPECT_EQ(notes(q), Notes{"n: index seek Q.id"});
  run("DROP INDEX ON :Q(id)");
  EXPECT_EQ(notes(q), Notes{"n: label scan Q"});
  EXPECT_EQ(notes("CREATE INDEX ON :Q(id); " + q), Notes{"n: index seek Q.id"});
}

}  // namespace
}  // namespace zub
