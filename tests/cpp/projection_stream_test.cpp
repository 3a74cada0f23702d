// A MATCH followed by a grouping WITH or RETURN hands its rows straight to the grouping, and one
// followed by a final RETURN without aggregates or ORDER BY has each match projected as it is
// found. These tests hold those roads to the gathered one (the same query with `WITH *` between
// the two clauses, which gathers every match first): same rows in the same order, same errors,
// and MATCH errors before grouping or projection errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "result/value.h"

namespace zub {
namespace {

std::string run(PropertyGraph& graph, const std::string& query) {
  QueryOutcome out = execute_with_params(graph, query, {});
  if (const QueryError* e = out.error()) return "error: " + e->message();
  std::string text;
  for (const std::string& c : out.result().columns) text += c + "|";
  text += "\n";
  for (const Record& r : out.result().rows) {
    for (size_t i = 0; i < r.size(); ++i) text += r.value_at(i).debug_text() + "|";
    text += "\n";
  }
  return text;
}

// A small random graph: labels A and B, properties that are sometimes missing, sometimes of
// another type (so that sum() and avg() fail on some rows), self-loops and parallel edges.
void fill_random_graph(PropertyGraph& graph, std::mt19937& rng) {
  const int nodes = 6 + int(rng() % 6);
  std::vector<NodeId> ids;
  for (int i = 0; i < nodes; ++i) {
    PropertyMap m;
    m.insert_or_assign("name", PropertyValue::string(std::string(1, char('a' + i))));
    switch (rng() % 6) {
      case 0:
        break;  // no x
      case 1:
        m.insert_or_assign("x", PropertyValue::string("s"));
        break;
      case 2:
        m.insert_or_assign("x", PropertyValue::floating(0.5 * double(rng() % 4)));
        break;
      default:
        m.insert_or_assign("x", PropertyValue::integer(int64_t(rng() % 4)));
    }
    if (rng() % 3 != 0) m.insert_or_assign("k", PropertyValue::integer(int64_t(rng() % 3)));
    std::vector<std::string> labels;
    if (rng() % 2 == 0) labels.push_back("A");
    if (rng() % 3 == 0) labels.push_back("B");
    ids.push_back(graph.create_node(labels, std::move(m)));
  }
  const int relationships = nodes + int(rng() % (2 * nodes));
  for (int i = 0; i < relationships; ++i) {
    PropertyMap m;
    if (rng() % 2 == 0) m.insert_or_assign("w", PropertyValue::integer(int64_t(rng() % 5)));
    graph.create_relationship(ids[rng() % ids.size()], ids[rng() % ids.size()],
                              rng() % 3 == 0 ? "U" : "T", std::move(m));
  }
}

template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&choices)[N]) {
  return choices[rng() % N];
}

// A query `<before> <match> <grouping clause>`; `gathered` puts `WITH *` before the grouping.
struct GeneratedQuery {
  std::string streamed;
  std::string gathered;
};

// `grouped`: the items aggregate; else they are plain values, some of which fail on some rows.
GeneratedQuery generate_query(std::mt19937& rng, bool grouped = true) {
  static const char* const before[] = {"", "", "UNWIND [1, 2] AS u ", "MATCH (s:B) ",
                                       "MATCH (s) WITH s.k AS u ", "UNWIND [] AS u "};
  static const char* const matches[] = {
      "MATCH (a)-[r:T]->(b)",
      "MATCH (a:A)-[r]-(b)",
      "MATCH (a)-[r]->(b)-[:T]->(c)",
      "MATCH (a)-[r*1..2]->(b)",
      "MATCH (a)-[r]->(b), (b)-->(c)",
      "MATCH (a:A {k: 1})-[r]->(b)",
      "MATCH p = (a)-[r:T|U]->(b)",
      "OPTIONAL MATCH (a:B)-[r:U]->(b)",
      "OPTIONAL MATCH (a:A)-[r]->(b:B)",
      "MATCH (a) OPTIONAL MATCH (a)-[r:U]->(b)",
  };
  static const char* const wheres[] = {"",
                                       "",
                                       " WHERE a.k IS NOT NULL",
                                       " WHERE a <> b",
                                       " WHERE (b)-->()",
                                       " WHERE EXISTS { MATCH (b)-[:U]->() }",
                                       " WHERE coalesce(a.x, 0) < 2"};
  static const char* const keys[] = {"a.k", "b.name", "labels(a)", "a", "b.x", "type(r)",
                                     "a.k % 2"};
  static const char* const values[] = {"a.k", "b.name", "a", "r", "b.x", "-b.x", "a.k + b.x",
                                       "[(b)-->(c) | c.name]", "a.name"};
  static const char* const aggregates[] = {
      "count(*)",       "count(b)",        "count(DISTINCT b)", "collect(b.name)",
      "sum(a.x)",       "avg(b.x)",        "min(b.x)",          "max(a.name)",
      "count(r)",       "collect(DISTINCT a.k)", "sum(a.k) + count(*)", "size(collect(b))"};
  std::string match = std::string(pick(rng, before)) + pick(rng, matches);
  // `u` and `s` come from the clause before; under `WITH s.k AS u` only u is known.
  match += pick(rng, wheres);
  if (!grouped) {
    std::string items;
    const int count = 1 + int(rng() % 3);
    for (int i = 0; i < count; ++i) {
      // Now and then a name twice: one column, showing the later item.
      const std::string name = "v" + std::to_string(rng() % 5 == 0 ? 0 : i);
      items += std::string(items.empty() ? "" : ", ") + pick(rng, values) + " AS " + name;
    }
    std::string tail;
    if (rng() % 5 == 0) tail += " ORDER BY v0";
    if (rng() % 4 == 0) tail += " SKIP 1";
    if (rng() % 4 == 0) tail += " LIMIT 2";
    const std::string ret = "RETURN " + std::string(rng() % 4 == 0 ? "DISTINCT " : "") + items + tail;
    return {match + " " + ret, match + " WITH * " + ret};
  }
  std::string items;
  std::vector<std::string> names;
  const int key_count = int(rng() % 3);
  for (int i = 0; i < key_count; ++i) {
    const std::string name = "k" + std::to_string(i);
    items += std::string(items.empty() ? "" : ", ") + pick(rng, keys) + " AS " + name;
    names.push_back(name);
  }
  const int aggregate_count = 1 + int(rng() % 2);
  for (int i = 0; i < aggregate_count; ++i) {
    const std::string name = "n" + std::to_string(i);
    items += std::string(items.empty() ? "" : ", ") + pick(rng, aggregates) + " AS " + name;
    names.push_back(name);
  }
  std::string tail;
  if (rng() % 3 == 0) tail += " ORDER BY " + names[rng() % names.size()] + " DESC";
  if (rng() % 4 == 0) tail += " SKIP 1";
  if (rng() % 4 == 0) tail += " LIMIT 2";
  const char* distinct = rng() % 4 == 0 ? "DISTINCT " : "";
  std::string grouping;
  switch (rng() % 3) {
    case 0:
      grouping = "RETURN " + std::string(distinct) + items + tail;
      break;
    case 1:
      grouping = "WITH " + std::string(distinct) + items + tail + " RETURN *";
      break;
    default:
      grouping = "WITH " + std::string(distinct) + items + tail + " WHERE " + names.back() +
                 " IS NOT NULL RETURN " + names.back();
  }
  return {match + " " + grouping, match + " WITH * " + grouping};
}

// Random queries on random graphs, each against its gathered form.
void expect_the_gathered_road(uint32_t seed, bool grouped) {
  std::mt19937 rng(seed);
  size_t rows_seen = 0, errors_seen = 0;
  for (int g = 0; g < 25; ++g) {
    PropertyGraph graph;
    fill_random_graph(graph, rng);
    for (int q = 0; q < 40; ++q) {
      const GeneratedQuery query = generate_query(rng, grouped);
      const std::string expected = run(graph, query.gathered);
      EXPECT_EQ(run(graph, query.streamed), expected) << query.streamed;
      if (expected.rfind("error: ", 0) == 0) {
        ++errors_seen;
      } else {
        rows_seen += size_t(std::count(expected.begin(), expected.end(), '\n')) - 1;
      }
    }
  }
  // The generator must reach both outcomes, or the comparison proves little.
  EXPECT_GT(rows_seen, 500u);
  EXPECT_GT(errors_seen, 20u);
}

TEST(StreamedGrouping, GivesTheRowsAndErrorsOfTheGatheredRoad) {
  expect_the_gathered_road(20261213, /*grouped=*/true);
}

TEST(StreamedProjection, GivesTheRowsAndErrorsOfTheGatheredRoad) {
  expect_the_gathered_road(20261214, /*grouped=*/false);
}

// Nodes in slot order: the first fails the grouping (sum over a string), the second fails the
// MATCH (its WHERE negates a string). Gathered, the MATCH error comes first; streamed too.
class StreamedGroupingErrors : public ::testing::Test {
 protected:
  StreamedGroupingErrors() {
    PropertyMap first;
    first.insert_or_assign("x", PropertyValue::string("s"));
    first.insert_or_assign("d", PropertyValue::integer(1));
    PropertyMap second;
    second.insert_or_assign("x", PropertyValue::integer(1));
    second.insert_or_assign("d", PropertyValue::string("z"));
    const NodeId a = graph.create_node({"N"}, std::move(first));
    const NodeId b = graph.create_node({"N"}, std::move(second));
    graph.create_relationship(a, b, "T", {});
    graph.create_relationship(b, a, "T", {});
  }
  PropertyGraph graph;
};

TEST_F(StreamedGroupingErrors, MatchErrorsComeBeforeGroupingErrors) {
  const std::string match_error = run(graph, "MATCH (n) WHERE -n.d < 5 RETURN n");
  const std::string grouping_error = run(graph, "MATCH (n) RETURN sum(n.x)");
  ASSERT_EQ(match_error.rfind("error: ", 0), 0u) << match_error;
  ASSERT_EQ(grouping_error.rfind("error: ", 0), 0u) << grouping_error;
  ASSERT_NE(match_error, grouping_error);
  struct Case {
    const char* query;
    const std::string& error;
  };
  const Case cases[] = {
      // The grouping fails on the first row, the MATCH on the second.
      {"MATCH (n) WHERE -n.d < 5 RETURN sum(n.x)", match_error},
      {"MATCH (n) WHERE -n.d < 5 WITH n.d AS d, sum(n.x) AS s RETURN s", match_error},
      {"OPTIONAL MATCH (n) WHERE -n.d < 5 RETURN collect(n), sum(n.x)", match_error},
      {"MATCH (m)<--(n) WHERE -m.d < 5 RETURN sum(m.x)", match_error},
      // An error in the pattern's own property map, on a later input row.
      {"UNWIND [-1, 'z'] AS z MATCH (n {d: -z}) RETURN sum(n.x)", match_error},
      // Without a MATCH error the grouping's own error is the query's.
      {"MATCH (n) WHERE n.d IS NOT NULL RETURN sum(n.x)", grouping_error},
      {"MATCH (n) WITH sum(n.x) AS s WHERE s > 0 RETURN s", grouping_error},
      // A projection without aggregates that fails on the first row (a property of a string).
      {"MATCH (n) WHERE -n.d < 5 RETURN n.x.k AS x", match_error},
      {"MATCH (n) WHERE -n.d < 5 RETURN DISTINCT n.d AS d, n.x.k AS x LIMIT 1", match_error},
  };
  const std::string projection_error = run(graph, "MATCH (n) RETURN n.x.k AS x");
  ASSERT_EQ(projection_error.rfind("error: ", 0), 0u) << projection_error;
  ASSERT_NE(projection_error, match_error);
  for (const Case& c : cases) {
    EXPECT_EQ(run(graph, c.query), c.error) << c.query;
  }
}

// A grouping error held until the MATCH ends still undoes what the query changed before.
TEST_F(StreamedGroupingErrors, FailedGroupingLeavesTheStoreUnchanged) {
  const std::string before = run(graph, "MATCH (n) RETURN n ORDER BY id(n)");
  const std::string out = run(graph, "CREATE (:M) WITH 1 AS one MATCH (n:N) RETURN sum(n.x)");
  EXPECT_EQ(out.rfind("error: ", 0), 0u) << out;
  EXPECT_EQ(run(graph, "MATCH (n) RETURN n ORDER BY id(n)"), before);
}

}  // namespace
}  // namespace zub
