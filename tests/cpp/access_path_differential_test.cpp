// Choosing access paths never changes what a query gives: random graphs (with and without
// indexes and unique constraints) and random MATCH / OPTIONAL MATCH / MERGE queries whose WHERE
// joins conjuncts of every shape (seekable, linking parts, failing, null, NaN, 1 beside 1.0,
// lists) run on two equal stores, one with the choice off. Rows, their order, errors and the
// stores after each query must agree; the one leeway is that a query whose rejected
// combinations alone would raise an error may, with the choice on, not meet them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../support/store_text.h"
#include "executor/pattern_matcher/access_plan.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

struct Outcome {
  bool ok = false;
  std::string text;  // the rows, or the error
};

Outcome run(GraphBackend& g, const std::string& query, const ValueMap& parameters, bool choose) {
  matching::set_access_paths_enabled(choose);
  QueryOutcome out = execute_with_params(g, query, parameters);
  matching::set_access_paths_enabled(true);
  Outcome o;
  if (const QueryError* e = out.error()) {
    o.text = e->message();
    return o;
  }
  o.ok = true;
  for (const Record& row : out.result().rows) {
    for (size_t i = 0; i < row.size(); ++i) o.text += row.value_at(i).debug_text() + ",";
    o.text += "\n";
  }
  return o;
}

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  size_t pick(size_t n) { return rng_() % n; }
  template <class T>
  const T& one_of(const std::vector<T>& v) {
    return v[pick(v.size())];
  }

  // A value a property or a key may hold: numbers close together as integers and floats, NaN,
  // strings, lists with nulls, booleans.
  std::string value() {
    static const std::vector<std::string> values = {
        "0",   "1",   "1.0",       "2",      "2.5",  "3",  "0.0 / 0.0",
        "'a'", "'1'", "[1, null]", "[1, 2]", "true", "-1", "1.0000000000000002"};
    return one_of(values);
  }

  std::string setup() {
    std::string out;
    const size_t nodes = 6 + pick(10);
    for (size_t i = 0; i < nodes; ++i) {
      static const std::vector<std::string> labels = {":A", ":B", ":A:B", "", ":A", ":B"};
      std::string props = "u: " + std::to_string(i);
      if (pick(5) != 0) props += ", k: " + value();
      if (pick(3) != 0) props += ", v: " + value();
      out += "CREATE (" + one_of(labels) + " {" + props + "});\n";
    }
    const size_t rels = pick(nodes * 2);
    for (size_t i = 0; i < rels; ++i) {
      out += "MATCH (x {u: " + std::to_string(pick(nodes)) +
             "}), (y {u: " + std::to_string(pick(nodes)) + "}) CREATE (x)-[:R {w: " + value() +
             "}]->(y);\n";
    }
    return out;
  }

  // Expressions that do not read the pattern: literals, parameters, the UNWIND row, calls.
  std::string key() {
    static const std::vector<std::string> keys = {
        "1",        "1.0",     "2",        "'a'",      "null",      "[1, null]", "0.0 / 0.0",
        "$x",       "$f",      "$missing", "p[0]",     "p[1]",      "p[5]",      "toInteger(p[0])",
        "p[0] + 1", "size(p)", "-1",       "[1]['a']", "head([2])", "true",      "[1, 2]"};
    return one_of(keys);
  }
  std::string list() {
    static const std::vector<std::string> lists = {
        "[1, 2]", "[1, 1.0, null]",      "[]", "null",           "p",
        "$l",     "[2, 'a', [1, null]]", "5",  "[0.0 / 0.0, 3]", "range(0, 3)"};
    return one_of(lists);
  }

  // A conjunct over the variables `vars` (each a node variable).
  std::string conjunct(const std::vector<std::string>& vars) {
    const std::string& a = one_of(vars);
    const std::string& b = one_of(vars);
    static const std::vector<std::string> props = {"k", "v", "u"};
    const std::string pa = a + "." + one_of(props);
    switch (pick(16)) {
      case 0:
        return pa + " = " + key();
      case 1:
        return key() + " = " + pa;
      case 2:
        return pa + " IN " + list();
      case 3:
        return "id(" + a + ") = " + key();
      case 4:
        return "id(" + a + ") IN " + list();
      case 5:
        return pa + " = " + b + "." + one_of(props);
      case 6:
        return pa + " < " + key();
      case 7:
        return pa + " + 1 = 2";
      case 8:
        return "[1, 2][(" + pa + ")] = 2";  // fails unless an integer or null
      case 9:
        return pa + " IS NULL";
      case 10:
        return pa + " IS NOT NULL";
      case 11:
        return "(" + pa + " = " + key() + " OR " + b + ".v = 1)";
      case 12:
        return key() + " = 1";  // reads nothing of the pattern
      case 13:
        return pa + " = " + pa;  // NaN and null are not equal to themselves
      case 14:
        return "id(" + a + ") = id(" + b + ") + 1";
      default:
        return pa + " = " + b + ".u + " + key();
    }
  }

  // Marks where the WHERE goes; Query::text() fills it in.
  static constexpr const char* kWhere = "\x01";

  // The value of an inline map entry: as key(), or reading the variables `earlier` (bound
  // before the element). One that can fail to evaluate only where no WHERE could reject the
  // element first.
  std::string entry(const std::vector<std::string>& earlier) {
    static const std::vector<std::string> safe = {"1",         "1.0", "'a'",  "null", "[1, null]",
                                                  "0.0 / 0.0", "$x",  "p[0]", "p[5]", "size(p)"};
    const bool may_fail = conjuncts_.empty();
    if (earlier.empty() || pick(2) == 0) return may_fail ? key() : one_of(safe);
    const std::string& e = one_of(earlier);
    switch (pick(may_fail ? 7 : 6)) {
      case 0:
        return e + ".k";
      case 1:
        return e + ".v";
      case 2:
        return e + ".u - 1";
      case 3:
        return "coalesce(" + e + ".k, p[0])";
      case 4:
        return "[" + e + ".v, 1][0]";
      case 5:
        return "id(" + e + ") % 3";
      default:
        return "[1, 2][(" + e + ".k)]";  // fails unless an integer or null
    }
  }

  // A node pattern; its inline map may read the variables `earlier`.
  std::string node(const std::string& var, const std::vector<std::string>& earlier = {}) {
    static const std::vector<std::string> labels = {":A", ":B", ":A:B", "", ":A", ":B", ":A"};
    std::string out = "(" + var + one_of(labels);
    if (pick(3) == 0) {
      out += " {k: " + entry(earlier);
      if (pick(3) == 0) out += ", v: " + entry(earlier);
      out += "}";
    }
    return out + ")";
  }

  // A relationship pattern of type R, its inline map reading `earlier`; `length` as `*1..2`.
  std::string rel(const std::vector<std::string>& earlier, const std::string& length = "") {
    std::string out = "[:R" + length;
    if (pick(4) == 0) out += " {w: " + entry(earlier) + "}";
    return out + "]";
  }

  struct Query {
    std::string shape;  // with kWhere where the WHERE goes
    std::vector<std::string> conjuncts;

    // With the conjuncts in the order `order` gives; `stop_at_null`: each stops the WHERE when
    // it is null, as when it is false.
    std::string text(const std::vector<size_t>& order, bool stop_at_null = false) const {
      std::string where;
      for (size_t i : order) {
        const std::string c =
            stop_at_null ? "coalesce((" + conjuncts[i] + "), false)" : conjuncts[i];
        where += (where.empty() ? " WHERE " : " AND ") + c;
      }
      std::string out = shape;
      const size_t at = out.find(kWhere);
      if (at != std::string::npos) out.replace(at, 1, where);
      return out;
    }
    std::string text() const {
      std::vector<size_t> order;
      for (size_t i = 0; i < conjuncts.size(); ++i) order.push_back(i);
      return text(order);
    }
  };

  Query query() {
    Query q;
    q.shape = shape();
    q.conjuncts = std::move(conjuncts_);
    conjuncts_.clear();
    return q;
  }

 private:
  std::string shape() {
    // The conjuncts come first: the inline maps depend on whether there are any.
    conjuncts_.clear();
    const size_t count = pick(5);
    const size_t vars_shape = pick(7);
    std::vector<std::string> vars = {"a"};
    if (vars_shape == 1 || vars_shape == 2 || vars_shape == 6) vars.push_back("b");
    if (vars_shape >= 3 && vars_shape <= 5) vars = {"a", "b", "c"};
    for (size_t i = 0; i < count; ++i) {
      std::string c = conjunct(vars);
      // A list literal does not open an operand after AND.
      if (c.front() == '[') c = "(" + c + ")";
      conjuncts_.push_back(std::move(c));
    }
    const std::string where = kWhere;
    const std::string prefix = pick(2) ? "UNWIND $rows AS p " : "WITH [1, 2] AS p ";
    std::string pattern;
    switch (vars_shape) {
      case 0:
        pattern = node("a");
        break;
      case 1:
        pattern = node("a") + ", " + node("b", {"a"});
        break;
      case 2:
        pattern = node("a") + "-" + rel({"a"}) + "->" + node("b", {"a"});
        break;
      case 3:
        pattern = node("a") + ", " + node("b", {"a"}) + "<-" + rel({"a", "b"}) + "-" +
                  node("c", {"a", "b"});
        break;
      case 4:
        pattern =
            node("a") + "-" + rel({"a"}) + "-" + node("b", {"a"}) + ", " + node("c", {"a", "b"});
        break;
      case 5:
        pattern = node("a") + "-" + rel({"a"}) + "->" + node("b", {"a"}) + "-" + rel({"a", "b"}) +
                  "->" + node("c", {"a", "b"});
        break;
      default:
        pattern = node("a") + "-" + rel({"a"}, one_of(std::vector<std::string>{"*0..2", "*1..2"})) +
                  "->" + node("b", {"a"});
        break;
    }
    std::string returned;
    for (const std::string& v : vars) returned += (returned.empty() ? "" : ", ") + v;
    switch (pick(7)) {
      case 0:
        return prefix + "OPTIONAL MATCH " + pattern + where + " RETURN p, " + returned;
      case 1:
        // MERGE's match half, with keys of every form, after a filtered MATCH.
        return prefix + "MATCH " + pattern + where + " MERGE (a)-" + rel({"a"}) +
               "->(m:B {k: " + (pick(2) ? key() : "a.k") + "}) RETURN p, " + returned + ", m";
      case 3:
        // A MATCH of lone nodes feeding the CREATE that ends the query is run as one.
        if (vars_shape <= 1)
          return prefix + "MATCH " + pattern + where + " CREATE (a)-[:R {w: 5}]->(" + vars.back() +
                 ")";
        return prefix + "MATCH " + pattern + where + " RETURN p, " + returned;
      case 2:
        conjuncts_.clear();
        return prefix + "MERGE (m:A {k: " + key() +
               "})-[:R]->(n:B {v: " + (pick(2) ? key() : "m.u") + "})-" + rel({"m"}) +
               "->(o {k: " + (pick(2) ? key() : "n.v") + "}) RETURN m, n, o";
      default:
        return prefix + "MATCH " + pattern + where + " RETURN p, " + returned;
    }
  }

  std::mt19937_64 rng_;
  std::vector<std::string> conjuncts_;
};

ValueMap parameters() {
  ValueMap p;
  p.insert_or_assign("x", Value::integer(1));
  p.insert_or_assign("f", Value::floating(2.0));
  p.insert_or_assign("l", Value::list({Value::integer(0), Value::floating(1.0), Value()}));
  p.insert_or_assign("rows", Value::list({Value::list({Value::integer(1), Value::integer(2)}),
                                          Value::list({Value::floating(2.0), Value()}),
                                          Value::list({Value::integer(3), Value::floating(1.0)})}));
  return p;
}

// Whether the query, with its WHERE's conjuncts in some order and the choice off, gives `wanted`
// (a null conjunct rejects the combination as a false one does): the same rows, or the same
// error.
bool some_order_agrees(GraphBackend& g, const Generator::Query& q, const ValueMap& params,
                       const Outcome& wanted) {
  std::vector<size_t> order;
  for (size_t i = 0; i < q.conjuncts.size(); ++i) order.push_back(i);
  do {
    const Outcome o = run(g, q.text(order, true), params, false);
    if (o.ok && wanted.ok) return o.text == wanted.text;
    if (!o.ok && !wanted.ok && o.text == wanted.text) return true;
  } while (std::next_permutation(order.begin(), order.end()));
  return false;
}

TEST(AccessPathDifferential, ChoiceOnAndOffAgree) {
  const ValueMap params = parameters();
  size_t queries = 0, both_failed = 0, leeway = 0;
  for (uint64_t trial = 0; trial < 200; ++trial) {
    Generator gen(trial);
    PropertyGraph on, off;
    const std::string setup = gen.setup();
    ASSERT_TRUE(run(on, setup, params, true).ok) << setup;
    ASSERT_TRUE(run(off, setup, params, true).ok);
    // Indexes and a constraint on some trials, made on the side that chooses.
    if (gen.pick(3) != 0) {
      on.create_index("A", "k");
      if (gen.pick(2)) on.create_index("B", "k");
      if (gen.pick(2)) on.create_index("A", "v");
      if (gen.pick(2)) on.create_unique_constraint("B", "u");
    }
    for (int q = 0; q < 25; ++q) {
      const Generator::Query generated = gen.query();
      const std::string query = generated.text();
      const Outcome with = run(on, query, params, true);
      const Outcome without = run(off, query, params, false);
      ++queries;
      if (!without.ok && (with.ok || with.text != without.text)) {
        // The leeway: the error must come only from combinations a conjunct rejects, so some
        // order of the conjuncts gives what the choice gave: the same rows, or an error that a
        // later combination raises.
        ASSERT_TRUE(some_order_agrees(off, generated, params, with))
            << query << "\non: " << with.text << "\noff: " << without.text << "\n"
            << setup << test_support::store_text(on);
        ++leeway;
        break;  // the stores may differ from here on
      }
      ASSERT_EQ(with.ok, without.ok) << query << "\non: " << with.text << "\noff: " << without.text;
      both_failed += !with.ok;
      ASSERT_EQ(with.text, without.text) << query;
      ASSERT_EQ(test_support::store_text(on), test_support::store_text(off)) << query;
    }
  }
  // The generator reaches failing queries as well as answering ones.
  EXPECT_GT(both_failed, 0u);
  EXPECT_GT(queries, (both_failed + leeway) * 2);
}

}  // namespace
}  // namespace zub
