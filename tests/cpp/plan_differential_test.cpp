// Random queries over random graphs, each run twice on equal graphs: once through the pipeline
// (rows streamed, LIMIT and EXISTS stopping early) and once in the reference mode, where every
// step of the plan runs to its end before the next starts, as a clause-at-a-time execution does.
// The two must give the same columns, rows in the same order, the same error text, and leave the
// same graph. A query with an expression that fails for some rows has no LIMIT and no EXISTS:
// rows a LIMIT or an EXISTS never needs may leave an error unraised.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }
  std::string num(int n) { return std::to_string(pick(n)); }

  // A script that makes a small graph.
  std::string graph() {
    std::string q;
    const int nodes = 4 + pick(8);
    for (int i = 0; i < nodes; ++i) {
      q += "CREATE (:" + std::string(chance(50) ? "A" : "B") + (chance(20) ? ":C" : "");
      q += " {id: " + std::to_string(i);
      if (chance(80)) q += ", x: " + num(7);
      if (chance(50)) q += ", y: '" + std::string(1, char('a' + pick(3))) + "'";
      q += "}) ";
    }
    const int rels = pick(3 * nodes);
    for (int i = 0; i < rels; ++i) {
      q += "; MATCH (a {id: " + num(nodes) + "}), (b {id: " + num(nodes) +
           "}) CREATE (a)-[:" + (chance(60) ? "R" : "S") + " {w: " + num(5) + "}]->(b)";
    }
    return q;
  }

  // A query of reading and updating clauses; `failing` allows expressions that fail for some
  // rows (then no LIMIT and no EXISTS).
  std::string query(bool failing) {
    failing_ = failing;
    nodes_.clear();
    rels_.clear();
    values_.clear();
    next_ = 0;
    std::string q = start();
    const int middle = pick(5);
    for (int i = 0; i < middle; ++i) q += " " + clause();
    const int end = pick(10);
    if (end < 6) return q + " " + ret();
    if (end < 8 && nodes_.empty() == false) {
      // UNION of two reading parts with the same columns.
      std::string other = "MATCH (" + fresh_name() + ":B) RETURN 1 AS k, 'u' AS v";
      return q + " RETURN " + value_of_any() + " AS k, 'q' AS v UNION" +
             (chance(50) ? " ALL " : " ") + other;
    }
    return q;  // no RETURN
  }

 private:
  std::string fresh_name() { return "v" + std::to_string(next_++); }
  std::string any_node() { return nodes_[pick(int(nodes_.size()))]; }

  // A value read from the rows: a property of a node, a value variable, or a constant.
  std::string value_of_any() {
    const int k = pick(4);
    if (k < 2 && !nodes_.empty()) return any_node() + "." + (chance(70) ? "x" : "y");
    if (k == 2 && !values_.empty()) return values_[pick(int(values_.size()))];
    return num(5);
  }

  // An integer expression, failing for some rows when failures are allowed.
  std::string int_expr() {
    std::string base = nodes_.empty() ? num(4) : "coalesce(" + any_node() + ".x, 0)";
    if (failing_ && chance(50)) {
      // Each site fails with its own text, so which error wins shows.
      static const char* const kFailing[] = {"'s' * 2", "'s' / 2", "'s' - 2", "[1] * 2", "'s' % 2"};
      return "CASE WHEN " + base + " > " + num(7) + " THEN " + kFailing[pick(5)] + " ELSE " + base +
             " END";
    }
    return chance(50) ? base : base + " + " + num(3);
  }

  // A count of rows, of a node or relationship an OPTIONAL MATCH may leave null, or of distinct
  // values; or a sum.
  std::string aggregate_call() {
    const int k = pick(5);
    if (k == 1 && !nodes_.empty()) return "count(" + any_node() + ")";
    if (k == 2 && !rels_.empty()) return "count(" + rels_[pick(int(rels_.size()))] + ")";
    if (k == 3) return "count(DISTINCT " + value_of_any() + ")";
    if (k == 4) return "sum(" + int_expr() + ")";
    return "count(*)";
  }

  std::string condition() {
    if (!failing_ && !nodes_.empty() && chance(20)) {
      const std::string q = "q" + std::to_string(next_++);
      return "EXISTS { MATCH (" + any_node() + ")-[:" + (chance(50) ? "R" : "S") + "]->(" + q +
             ") WHERE " + q + ".x > " + num(5) + " }";
    }
    return int_expr() + (chance(50) ? " > " : " <= ") + num(6);
  }

  std::string start() {
    // A failing query mostly starts with a WHERE that may fail, so errors of several clauses meet.
    const int k = failing_ && chance(50) ? 5 : pick(6);
    if (k == 0) {
      const std::string i = fresh_name();
      values_.push_back(i);
      return "UNWIND range(1, " + std::to_string(1 + pick(4)) + ") AS " + i;
    }
    const std::string a = fresh_name();
    nodes_.push_back(a);
    if (k == 1) return "MATCH (" + a + ":A)";
    if (k == 2) {
      const std::string r = fresh_name(), b = fresh_name();
      nodes_.push_back(b);
      rels_.push_back(r);
      return "MATCH (" + a + ")-[" + r + ":R]->(" + b + ")";
    }
    if (k == 3) {
      const std::string b = fresh_name();
      nodes_.push_back(b);
      return "MATCH (" + a + ":B), (" + b + ":A)";
    }
    if (k == 4) return "OPTIONAL MATCH (" + a + ":C)";
    return "MATCH (" + a + ") WHERE " + condition();
  }

  std::string with() {
    std::vector<std::string> keep_nodes, keep_values;
    std::string items;
    auto add = [&](const std::string& item) { items += (items.empty() ? "" : ", ") + item; };
    for (const std::string& n : nodes_) {
      if (chance(60)) {
        keep_nodes.push_back(n);
        add(n);
      }
    }
    for (const std::string& v : values_) {
      if (chance(60)) {
        keep_values.push_back(v);
        add(v);
      }
    }
    const bool aggregate = chance(30);
    if (aggregate) {
      const std::string c = fresh_name();
      add((chance(50) ? aggregate_call() : "collect(" + value_of_any() + ")") + " AS " + c);
      keep_values.push_back(c);
    } else if (items.empty() || chance(30)) {
      const std::string c = fresh_name();
      add(int_expr() + " AS " + c);
      keep_values.push_back(c);
    }
    std::string q = std::string("WITH ") + (chance(20) ? "DISTINCT " : "") + items;
    const std::vector<std::string> old_nodes = nodes_;
    nodes_ = keep_nodes;
    values_ = keep_values;
    rels_.clear();
    q += paging();
    if (chance(30)) q += " WHERE " + condition();
    (void)old_nodes;
    return q;
  }

  // ORDER BY, SKIP, LIMIT over the names in scope.
  std::string paging() {
    std::string q;
    if (chance(40)) {
      std::string keys;
      if (!nodes_.empty() && chance(60)) keys = any_node() + ".x";
      if (!values_.empty() && (keys.empty() || chance(40))) {
        keys += (keys.empty() ? "" : ", ") + values_[pick(int(values_.size()))];
      }
      if (!keys.empty()) q += " ORDER BY " + keys + (chance(30) ? " DESC" : "");
    }
    if (chance(20)) q += " SKIP " + num(3);
    if (!failing_ && chance(35)) q += " LIMIT " + num(4);
    return q;
  }

  std::string clause() {
    const int k = failing_ && chance(30) ? 13 : pick(14);
    if (k == 0 || nodes_.empty()) {
      const std::string u = fresh_name();
      values_.push_back(u);
      return "UNWIND " + std::string(chance(50) ? "[1, 2]" : "range(0, 2)") + " AS " + u;
    }
    const std::string v = any_node();
    switch (k) {
      case 1:
      case 2: {
        const std::string w = fresh_name();
        const bool optional = chance(40);
        const std::string r = chance(50) ? fresh_name() : "";
        std::string q = std::string(optional ? "OPTIONAL " : "") + "MATCH (" + v + ")-[" + r +
                        (chance(50) ? ":R" : "") + "]->(" + w + ")";
        if (chance(30)) q += " WHERE " + condition();
        nodes_.push_back(w);
        if (!r.empty()) rels_.push_back(r);
        return q;
      }
      case 3:
      case 4:
        return with();
      case 5:
        return "SET " + v + ".x = " + int_expr();
      case 6:
        return "SET " + v + ":C";
      case 7:
        return "REMOVE " + v + ".y";
      case 8:
        return "CREATE (" + v + ")-[:R {w: " + num(5) + "}]->(:B {x: " + num(7) + "})";
      case 9:
        return "MERGE (:A {x: " + num(8) + "})";
      case 10:
        return "FOREACH (k IN [1, 2] | SET " + v + ".x = coalesce(" + v + ".x, 0) + k)";
      case 11:
        if (!rels_.empty()) {
          const std::string r = rels_[pick(int(rels_.size()))];
          failing_ = true;
          return "DELETE " + r;
        }
        return "CREATE (:A {x: " + num(7) + "})";
      case 12:
        // Reading a deleted node's property fails: what follows takes no LIMIT or EXISTS.
        failing_ = true;
        return chance(50) ? "DETACH DELETE " + v : "DELETE " + v;
      default:
        return "WITH * WHERE " + condition();
    }
  }

  std::string ret() {
    std::string items;
    auto add = [&](const std::string& item) { items += (items.empty() ? "" : ", ") + item; };
    const bool aggregate = chance(30);
    for (const std::string& n : nodes_) {
      if (chance(50)) add(n + (chance(50) ? ".x" : ""));
    }
    for (const std::string& v : values_) {
      if (chance(50)) add(v);
    }
    if (aggregate) add(aggregate_call());
    if (items.empty()) add(value_of_any());
    return std::string("RETURN ") + (chance(20) ? "DISTINCT " : "") + items + paging();
  }

  std::mt19937 rng_;
  bool failing_ = false;
  std::vector<std::string> nodes_, rels_, values_;
  int next_ = 0;
};

// What a query gave: its columns and rows, or its error; then the graph.
std::string outcome_text(const QueryOutcome& outcome) {
  if (const QueryError* e = outcome.error()) return "error: " + e->message();
  std::string out = "columns:";
  for (const std::string& c : outcome.result().columns) out += " " + c;
  for (const Record& row : outcome.result().rows) {
    out += "\n";
    for (const Value& v : row.values()) out += v.debug_text() + " | ";
  }
  return out;
}

std::string graph_text(PropertyGraph& g) {
  std::string out;
  for (const char* q : {"MATCH (n) RETURN n", "MATCH (n)-[r]->(m) RETURN id(n), r, id(m)"}) {
    out += outcome_text(execute_with_params(g, q, {})) + "\n";
  }
  return out;
}

int64_t graph_size(PropertyGraph& g) {
  QueryOutcome out = execute_with_params(
      g, "MATCH (n) OPTIONAL MATCH (n)-[r]->() RETURN count(DISTINCT n) + count(r) AS size", {});
  return out.result().rows.at(0).value_at(0).as_int();
}

TEST(PlanDifferential, PipelineAgreesWithTheClauseAtATimeOrder) {
  // ZUB_PLAN_SEEDS runs more graphs by hand.
  const char* seeds_env = std::getenv("ZUB_PLAN_SEEDS");
  const uint32_t seeds = seeds_env != nullptr ? uint32_t(std::stoul(seeds_env)) : 2000;
  int compared = 0, failed = 0, limited = 0;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    Generator gen(seed);
    const std::string build = gen.graph();
    std::unique_ptr<PropertyGraph> streamed, reference;
    for (int i = 0; i < 12; ++i) {
      // Updates compound from query to query; a graph grown large is made anew.
      if (!streamed || graph_size(*streamed) > 400) {
        streamed = std::make_unique<PropertyGraph>();
        reference = std::make_unique<PropertyGraph>();
        ASSERT_TRUE(execute_with_params(*streamed, build, {}).ok()) << build;
        ASSERT_TRUE(execute_with_params(*reference, build, {}).ok()) << build;
      }
      const std::string q = gen.query(/*failing=*/gen.chance(35));
      QueryOptions reference_mode;
      reference_mode.reference_plan = true;
      const QueryOutcome expected = execute_with_params(*reference, q, {}, {}, reference_mode);
      const QueryOutcome got = execute_with_params(*streamed, q, {});
      ASSERT_EQ(outcome_text(got), outcome_text(expected)) << "seed " << seed << ": " << q;
      ASSERT_EQ(graph_text(*streamed), graph_text(*reference)) << "seed " << seed << ": " << q;
      ++compared;
      failed += expected.ok() ? 0 : 1;
      limited += q.find("LIMIT") != std::string::npos ? 1 : 0;
    }
  }
  // The generator must reach both outcomes and the early stops, or the comparison proves little.
  EXPECT_GT(failed, compared / 20);
  EXPECT_GT(limited, compared / 10);
}

}  // namespace
}  // namespace zub
