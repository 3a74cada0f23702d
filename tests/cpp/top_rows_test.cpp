// ORDER BY under a LIMIT keeps only the top rows while they stream in; the reference mode sorts
// every row and cuts. Random columns with ties, nulls, NaN, mixed kinds and failing keys, random
// SKIP and LIMIT (0 included), over rows streamed from UNWIND and from MATCH, must give the same
// rows in the same order (ties in input order) and the same error in both.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

class SortCase {
 public:
  explicit SortCase(uint32_t seed) : rng_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  // A key value: few distinct ones, so that ties are common.
  std::string value() {
    switch (pick(10)) {
      case 0:
        return "null";
      case 1:
        return std::to_string(pick(3)) + ".0";  // equal to the integer
      case 2:
        return pick(2) == 0 ? "-0.0" : "0.0/0.0";  // -0.0 ties with 0; NaN
      case 3:
        return std::string("'") + char('a' + pick(3)) + "'";
      case 4:
        return pick(2) == 0 ? "true" : "false";
      case 5:
        return "[" + std::to_string(pick(2)) + "]";
      default:
        return std::to_string(pick(4) - 1);
    }
  }

  // A key over the row's columns a and b; `failing`: it fails for some rows, with an error text
  // of its own per key position.
  std::string key(int position, bool failing) {
    std::string k = chance(50) ? "a" : chance(50) ? "b" : "[a, b]";
    if (failing && chance(60)) {
      const std::string error =
          position == 0 ? "[1]['x']" : "-1 * [" + std::to_string(position) + "]";
      k = "CASE WHEN i % " + std::to_string(3 + pick(9)) + " = " + std::to_string(pick(3)) +
          " THEN " + error + " ELSE " + k + " END";
    }
    return k + (chance(40) ? " DESC" : "");
  }

  std::string paging(bool bad) {
    std::string p;
    if (chance(40)) p += " SKIP " + std::to_string(pick(6));
    if (bad && chance(50)) return p + " LIMIT -" + std::to_string(1 + pick(3));
    if (chance(10)) return p + " LIMIT null";
    return p + " LIMIT " + std::to_string(chance(15) ? 0 : pick(12));
  }

  std::string query() {
    const bool failing = chance(30);
    std::string order = " ORDER BY ";
    const int keys = 1 + pick(3);
    for (int i = 0; i < keys; ++i) order += (i > 0 ? ", " : "") + key(i, failing);
    const std::string page = paging(chance(15));
    std::string q;
    if (chance(50)) {
      // The input position of each row shows whether ties kept their order.
      const int rows = pick(25);
      std::string list;
      for (int i = 0; i < rows; ++i) {
        list += (i > 0 ? ", " : "") + std::string("[") + value() + ", " + value() + "]";
      }
      q = "UNWIND range(0, " + std::to_string(rows - 1) + ") AS i WITH i, [";
      q += list + "][i] AS r WITH i, r[0] AS a, r[1] AS b";
    } else {
      // Rows lent by the matcher, keys read from the store.
      q = "MATCH (n:N) WITH n.i AS i, n.a AS a, n.b AS b";
    }
    if (chance(50)) return q + order + page + " RETURN i, a, b";
    return q + " RETURN i, a, b" + order + page;
  }

  // Nodes whose properties are the same kinds of keys (lists and NaN included).
  std::string graph() {
    std::string q;
    const int nodes = pick(30);
    for (int i = 0; i < nodes; ++i) {
      if (i > 0) q += " ";
      q += "CREATE (:N {i: " + std::to_string(i);
      if (!chance(15)) q += ", a: " + value();
      if (!chance(15)) q += ", b: " + value();
      q += "})";
    }
    return q.empty() ? "RETURN 1" : q;
  }

 private:
  std::mt19937 rng_;
};

std::string outcome_text(const QueryOutcome& outcome) {
  if (const QueryError* e = outcome.error()) return "error: " + e->message();
  std::string out;
  for (const Record& row : outcome.result().rows) {
    for (const Value& v : row.values()) out += v.debug_text() + " | ";
    out += "\n";
  }
  return out;
}

TEST(TopRows, AgreeWithTheFullSortAndCut) {
  int errors = 0, rows = 0, compared = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SortCase gen(seed);
    PropertyGraph graph;
    const std::string build = gen.graph();
    ASSERT_TRUE(execute_with_params(graph, build, {}).ok()) << build;
    for (int i = 0; i < 10; ++i) {
      const std::string q = gen.query();
      QueryOptions reference_mode;
      reference_mode.reference_plan = true;
      const QueryOutcome expected = execute_with_params(graph, q, {}, {}, reference_mode);
      const QueryOutcome got = execute_with_params(graph, q, {});
      ASSERT_EQ(outcome_text(got), outcome_text(expected)) << "seed " << seed << ": " << q;
      ++compared;
      errors += expected.ok() ? 0 : 1;
      rows += expected.ok() && expected.result().rows.size() > 1 ? 1 : 0;
    }
  }
  // Both outcomes must be common, or the comparison proves little.
  EXPECT_GT(errors, compared / 20);
  EXPECT_GT(rows, compared / 4);
}

}  // namespace
}  // namespace zub
