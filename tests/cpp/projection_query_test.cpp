// WITH and RETURN through whole queries: grouping, aggregates, column names, DISTINCT, ORDER BY,
// SKIP and LIMIT, as a caller of the query entry sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "result/value.h"

namespace zub {
namespace {

// Values as a reader would write them: 1, 1.0, 'a', null, [1, 2], {a: 1}.
void render(std::string& out, const Value& v) {
  // Writes a value in query-like syntax for comparison. Floats go through append_float_text, which
  // writes 1.0 rather than 1 (as the expected rows show), so integers and floats stay apart in the
  // text.
  switch (v.kind()) {
    case ValueKind::Null:
      out += "null";
      return;
    case ValueKind::Boolean:
      out += v.as_bool() ? "true" : "false";
      return;
    case ValueKind::Integer:
      out += std::to_string(v.as_int());
      return;
    case ValueKind::Float:
      append_float_text(out, v.as_float());
      return;
    case ValueKind::String:
      // Strings go between single quotes with no escaping.
      out += "'" + v.as_string() + "'";
      return;
    // Lists and maps recurse into their elements, with ", " between them.
    case ValueKind::List: {
      out += '[';
      const char* sep = "";
      for (const Value& e : v.as_list()) {
        out += sep;
        render(out, e);
        sep = ", ";
      }
      out += ']';
      return;
    }
    case ValueKind::Map: {
      out += '{';
      const char* sep = "";
      // Map entries are written in the map's own iteration order; DistinctMapsByEntryOrder expects
      // {b: 2, a: 1} back, so that order follows the entries.
      for (const auto& [k, e] : v.as_map()) {
        out += sep + k + ": ";
        render(out, e);
        sep = ", ";
      }
      out += '}';
      return;
    }
    // Dates use their own fmt text, and every other kind falls back to debug_text.
    case ValueKind::Date:
      out += v.as_date().fmt();
      return;
    default:
      out += v.debug_text();
  }
}

// "[{c: 0}, ...]" in result order, columns in result order; or "error: <message>".
std::string run(GraphBackend& graph, const std::string& query, ValueMap params = {}) {
  // An error outcome becomes "error: " plus its message, so failing and succeeding cases both
  // compare as one string.
  QueryOutcome outcome = execute_with_params(graph, query, std::move(params));
  if (const QueryError* e = outcome.error()) return "error: " + e->message();
  const QueryResult& result = outcome.result();
  std::string out = "[";
  // Rows and columns are written in result order, so each expected string also checks column
  // order.
  for (size_t r = 0; r < result.rows.size(); ++r) {
    if (r) out += ", ";
    out += '{';
    for (size_t c = 0; c < result.columns.size(); ++c) {
      if (c) out += ", ";
      out += result.columns[c] + ": ";
      // Values are looked up by column name; an absent value prints <missing> instead of
      // dereferencing null.
      const Value* v = result.rows[r].get(result.columns[c]);
      if (v == nullptr) {
        out += "<missing>";
      } else {
        render(out, *v);
      }
    }
    out += '}';
  }
  return out + "]";
}

// Each call gets a fresh empty graph, so queries share no state.
std::string run(const std::string& query) {
  PropertyGraph graph;
  return run(graph, query);
}

struct QueryCase {
  std::string label;
  std::string query;
  std::string expected;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.query;
}

class ProjectionQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(ProjectionQuery, Yields) {
  EXPECT_EQ(run(GetParam().query), GetParam().expected);
}

// Labels become test names, so each must be unique within its instantiation.
std::string label(const testing::TestParamInfo<QueryCase>& info) {
  return info.param.label;
}

// Eight values with mean 5 whose squared deviations sum to 32. The population deviation is
// therefore sqrt(32 / 8) = 2.0 and the sample one sqrt(32 / 7). The trailing space lets a clause
// follow directly.
const std::string kSpread = "UNWIND [2, 4, 4, 4, 5, 5, 7, 9] AS x ";

// An aggregate-only projection over no rows still yields one row (count and sum 0, collect [], the
// rest null), while a keyed one yields none. Groups keep first-seen order, and grouping columns
// come before aggregates whatever the written order. 1 and 1.0 are separate keys, while nulls
// share one. An item holding an aggregate is never a key, even when it reads x. percentileCont
// over 1..4 at 0.5 interpolates to 2.5. The exact sum 2^53 + 2 shows integer addition, since the
// input 2^53 + 1 has no double. Each group reads its own percentile argument k.
INSTANTIATE_TEST_SUITE_P(
    Grouping, ProjectionQuery,
    testing::Values(
        QueryCase{"CountOverNothing", "MATCH (n:Missing) RETURN count(*) AS c", "[{c: 0}]"},
        QueryCase{"KeyedOverNothing", "MATCH (n:Missing) RETURN n.city AS city, count(*) AS c",
                  "[]"},
        QueryCase{"PlainOverNothing", "MATCH (n:Missing) RETURN n.name", "[]"},
        QueryCase{"EmptyGroupTable",
                  "UNWIND [] AS x RETURN count(x) AS c, sum(x) AS s, avg(x) AS a, min(x) AS lo, "
                  "max(x) AS hi, collect(x) AS l, stdev(x) AS sd, stdevp(x) AS sp, "
                  "percentileCont(x, 0.5) AS pc, percentileDisc(x, 0.5) AS pd",
                  "[{c: 0, s: 0, a: null, lo: null, hi: null, l: [], sd: null, sp: null, pc: null, "
                  "pd: null}]"},
        QueryCase{"CountDistinctKeepsKinds",
                  "UNWIND [1, 1.0, '1', 1] AS x RETURN count(DISTINCT x) AS c", "[{c: 3}]"},
        QueryCase{"Stdev", kSpread + "RETURN stdev(x) = sqrt(32.0 / 7) AS ok, stdevp(x) AS p",
                  "[{ok: true, p: 2.0}]"},
        QueryCase{"Percentiles",
                  "UNWIND [1, 2, 3, 4] AS x RETURN percentileCont(x, 0.5) AS c, "
                  "percentileDisc(x, 0.5) AS d",
                  "[{c: 2.5, d: 3.0}]"},
        QueryCase{"GroupsInFirstSeenOrder",
                  "UNWIND [3, 1, 3, 2, 1] AS x RETURN x AS k, count(*) AS c",
                  "[{k: 3, c: 2}, {k: 1, c: 2}, {k: 2, c: 1}]"},
        QueryCase{"GroupingColumnsFirst", "UNWIND [1, 2, 1] AS x RETURN count(*) AS c, x AS k",
                  "[{k: 1, c: 2}, {k: 2, c: 1}]"},
        QueryCase{"IntegerAndFloatKeysDiffer",
                  "UNWIND [1, 1.0, null, null] AS x RETURN x AS k, count(*) AS c",
                  "[{k: 1, c: 1}, {k: 1.0, c: 1}, {k: null, c: 2}]"},
        QueryCase{"NoGroupingItem", "UNWIND [1, 2, 3] AS x RETURN x * 0 + count(*) AS v",
                  "[{v: 3}]"},
        QueryCase{"OperatorOverCount", "UNWIND [1, 2, 3] AS x RETURN count(*) * 2 AS v",
                  "[{v: 6}]"},
        QueryCase{"CollectComparesAsAList",
                  "UNWIND [1, 2, 3] AS x RETURN collect(x) = [1, 2, 3] AS same", "[{same: true}]"},
        QueryCase{"ComprehensionOverCollect",
                  "UNWIND [1, 2, 3] AS x RETURN [v IN collect(x) WHERE v > 1 | v * 10] AS l",
                  "[{l: [20, 30]}]"},
        QueryCase{"QuantifierOverEmptyGroup",
                  "UNWIND [] AS x RETURN all(v IN collect(x) WHERE v > 0) AS a", "[{a: true}]"},
        QueryCase{"CaseOverCount",
                  "UNWIND [1, 2] AS x RETURN CASE WHEN count(*) > 1 THEN 'many' END AS c",
                  "[{c: 'many'}]"},
        QueryCase{"ParenthesizedAggregate", "UNWIND [1, 2] AS x RETURN (count(x)) AS c",
                  "[{c: 2}]"},
        QueryCase{"SizeOfCollectDistinct",
                  "UNWIND [1, 2, 2, null] AS x RETURN size(collect(DISTINCT x)) AS n", "[{n: 2}]"},
        QueryCase{"SumDistinct", "UNWIND [2, 2, 3] AS x RETURN sum(DISTINCT x) AS s", "[{s: 5}]"},
        QueryCase{"SumStaysExact", "UNWIND [9007199254740993, 1] AS x RETURN sum(x) AS s",
                  "[{s: 9007199254740994}]"},
        QueryCase{"PercentileReadFromTheGroup",
                  "UNWIND [1, 2, 3, 4] AS x WITH x, x % 2 AS k "
                  "RETURN k, percentileDisc(x, k) AS d",
                  "[{k: 1, d: 3.0}, {k: 0, d: 2.0}]"},
        QueryCase{"GroupingValueShownOnce",
                  "UNWIND [{c: 'a'}, {c: 'b'}, {c: 'a'}] AS n RETURN n.c AS city, "
                  "collect(n.c) AS cs",
                  "[{city: 'a', cs: ['a', 'a']}, {city: 'b', cs: ['b']}]"},
        QueryCase{"WithWhereOverGroups",
                  "UNWIND [1, 1, 2] AS x WITH x AS k, count(*) AS c WHERE c > 1 RETURN k",
                  "[{k: 1}]"},
        QueryCase{"NestedAggregateRefused", "UNWIND [1] AS x RETURN count(count(x)) AS c",
                  "error: Unknown function: count"},
        QueryCase{"AggregateOutsideProjection",
                  "UNWIND [1] AS x WITH x WHERE count(*) > 0 RETURN x",
                  "error: Internal error: count(*) not supported in basic evaluator"}),
    label);

// An error on any row ends the whole query, even after earlier rows succeeded; this includes
// errors in grouping keys and ORDER BY items. SKIP and LIMIT are checked even when no rows arrive
// and refuse floats even when integral. They are evaluated without row bindings, so SKIP x cannot
// see x.
INSTANTIATE_TEST_SUITE_P(
    Errors, ProjectionQuery,
    testing::Values(
        QueryCase{"SumOfString", "UNWIND [1, 'a'] AS x RETURN sum(x) AS s",
                  "error: Type error: sum() requires numeric values, got STRING"},
        QueryCase{"SumOverflow", "UNWIND [9223372036854775807, 1] AS x RETURN sum(x) AS s",
                  "error: Invalid argument: integer overflow: sum() leaves the 64-bit integer "
                  "range"},
        QueryCase{"PercentileAboveOne", "UNWIND [1] AS x RETURN percentileCont(x, 1.5) AS p",
                  "error: Invalid argument: percentileCont percentile must be between 0.0 and "
                  "1.0, got 1.5"},
        QueryCase{"ItemErrorOnLaterRow", "UNWIND [{a: 1}, 5] AS x RETURN x.a AS v",
                  "error: Type error: Cannot access property 'a' on type INTEGER"},
        QueryCase{"GroupingKeyErrorOnLaterRow",
                  "UNWIND [{a: 1}, 5] AS x RETURN x.a AS v, count(*) AS c",
                  "error: Type error: Cannot access property 'a' on type INTEGER"},
        QueryCase{"OrderByErrorPropagates", "UNWIND [1, 2] AS x RETURN x ORDER BY nosuchfn(x)",
                  "error: Unknown function: nosuchfn"},
        QueryCase{"SkipNegative", "UNWIND [1, 2] AS x RETURN x SKIP -1",
                  "error: Invalid argument: SKIP: Cannot skip a negative number of rows: -1"},
        QueryCase{"LimitNegative", "UNWIND [1, 2] AS x RETURN x LIMIT -2",
                  "error: Invalid argument: LIMIT: Cannot limit to a negative number of rows: -2"},
        QueryCase{"SkipFloat", "RETURN 1 AS x SKIP 1.5",
                  "error: Invalid argument: Syntax error: SKIP requires an integer value, got "
                  "float"},
        QueryCase{"LimitFloat", "RETURN 1 AS x LIMIT 2.0",
                  "error: Invalid argument: Syntax error: LIMIT requires an integer value, got "
                  "float"},
        QueryCase{"LimitString", "RETURN 1 AS x LIMIT 'a'",
                  "error: Invalid argument: LIMIT: Expected integer, got STRING"},
        QueryCase{"SkipBoolean", "RETURN 1 AS x SKIP true",
                  "error: Invalid argument: SKIP: Expected integer, got BOOLEAN"},
        QueryCase{"LimitCheckedWithoutRows", "UNWIND [] AS x RETURN x LIMIT -1",
                  "error: Invalid argument: LIMIT: Cannot limit to a negative number of rows: -1"},
        QueryCase{"SkipSeesNoRow", "UNWIND [1] AS x RETURN x SKIP x",
                  "error: Variable not found: x"}),
    label);

// Ascending order puts null last and NaN after every number; descending puts null first. ORDER BY
// may repeat the projected expression for its alias, name an input variable that WITH drops, and
// after grouping refer to an alias, an aggregate, an expression over either, an unprojected
// aggregate or a grouping expression. In the date case key 1 groups x = 1 and 3, so its latest
// year, 2003, beats key 0's 2002. Ties keep input order. SKIP runs before LIMIT: sorted 1, 3, 3,
// 5, 5 with SKIP 1 LIMIT 2 gives 3, 3. A null SKIP or LIMIT means none.
INSTANTIATE_TEST_SUITE_P(
    Ordering, ProjectionQuery,
    testing::Values(
        QueryCase{"NullLast", "UNWIND [3, null, 1, 2.5] AS x RETURN x ORDER BY x",
                  "[{x: 1}, {x: 2.5}, {x: 3}, {x: null}]"},
        QueryCase{"NullFirstDescending", "UNWIND [3, null, 1, 2.5] AS x RETURN x ORDER BY x DESC",
                  "[{x: null}, {x: 3}, {x: 2.5}, {x: 1}]"},
        QueryCase{"NaNAfterNumbers", "UNWIND [0.0 / 0.0, 2, -1.5] AS x RETURN x ORDER BY x",
                  "[{x: -1.5}, {x: 2}, {x: NaN}]"},
        QueryCase{"AliasAndExpressionAgree",
                  "UNWIND [{n: 'b'}, {n: null}, {n: 'a'}] AS p RETURN p.n AS name ORDER BY p.n "
                  "DESC",
                  "[{name: null}, {name: 'b'}, {name: 'a'}]"},
        QueryCase{"TiesKeepInputOrder",
                  "UNWIND [[2, 'a'], [1, 'b'], [2, 'c'], [1, 'd']] AS p RETURN p[1] AS t "
                  "ORDER BY p[0]",
                  "[{t: 'b'}, {t: 'd'}, {t: 'a'}, {t: 'c'}]"},
        QueryCase{"SecondKeyBreaksTies",
                  "UNWIND [[2, 1], [1, 5], [2, 3], [1, 4]] AS p RETURN p ORDER BY p[0], p[1] DESC",
                  "[{p: [1, 5]}, {p: [1, 4]}, {p: [2, 3]}, {p: [2, 1]}]"},
        QueryCase{"InputNameAfterWith",
                  "UNWIND [3, 1, 2] AS x WITH x * 10 AS y ORDER BY x RETURN y",
                  "[{y: 10}, {y: 20}, {y: 30}]"},
        QueryCase{"GroupedByAlias",
                  "UNWIND ['a', 'b', 'b', 'c', 'c', 'c'] AS x RETURN x AS k, count(*) AS c "
                  "ORDER BY c DESC",
                  "[{k: 'c', c: 3}, {k: 'b', c: 2}, {k: 'a', c: 1}]"},
        QueryCase{"GroupedByAggregate",
                  "UNWIND ['a', 'b', 'b', 'c', 'c', 'c'] AS x RETURN x AS k, count(*) AS c "
                  "ORDER BY count(*) DESC",
                  "[{k: 'c', c: 3}, {k: 'b', c: 2}, {k: 'a', c: 1}]"},
        QueryCase{"GroupedByExpressionOverAggregate",
                  "UNWIND ['a', 'b', 'b', 'c', 'c', 'c'] AS x RETURN x AS k, count(*) AS c "
                  "ORDER BY c + 0 DESC",
                  "[{k: 'c', c: 3}, {k: 'b', c: 2}, {k: 'a', c: 1}]"},
        QueryCase{"GroupedByAggregatedDate",
                  "UNWIND [1, 2, 3] AS x RETURN x % 2 AS k, count(*) AS c "
                  "ORDER BY max(date({year: 2000 + x, month: 1, day: 1})) DESC",
                  "[{k: 1, c: 2}, {k: 0, c: 1}]"},
        QueryCase{"GroupedByGroupingExpression",
                  "UNWIND [{c: 'b'}, {c: 'a'}, {c: 'b'}] AS n RETURN n.c AS city, count(*) AS c "
                  "ORDER BY n.c",
                  "[{city: 'a', c: 1}, {city: 'b', c: 2}]"},
        QueryCase{"LimitTakesTheSortedPrefix",
                  "UNWIND [5, 3, 5, 1, 3] AS x RETURN x ORDER BY x LIMIT 3",
                  "[{x: 1}, {x: 3}, {x: 3}]"},
        QueryCase{"SkipThenLimit", "UNWIND [5, 3, 5, 1, 3] AS x RETURN x ORDER BY x SKIP 1 LIMIT 2",
                  "[{x: 3}, {x: 3}]"},
        QueryCase{"SkipPastTheEnd", "UNWIND [1, 2, 3] AS x RETURN x ORDER BY x SKIP 5", "[]"},
        QueryCase{"LimitZero", "UNWIND [1, 2, 3] AS x RETURN x LIMIT 0", "[]"},
        QueryCase{"NullSkipAndLimit", "UNWIND [1, 2] AS x RETURN x SKIP null LIMIT null",
                  "[{x: 1}, {x: 2}]"},
        QueryCase{"UnorderedSkipLimit", "UNWIND [4, 3, 2, 1] AS x RETURN x SKIP 1 LIMIT 2",
                  "[{x: 3}, {x: 2}]"}),
    label);

// DISTINCT keeps 1 and 1.0 apart, keeps one NaN, and treats maps with the same entries in another
// order as different; ORDER BY keys outside the projection do not split rows. An unaliased item is
// named by its written text. A repeated alias leaves one column holding the later value. Names
// that begin with underscores are ordinary columns, shown by RETURN * too. A key missing from a
// row's map gives null for that row only.
INSTANTIATE_TEST_SUITE_P(
    DistinctAndNames, ProjectionQuery,
    testing::Values(
        QueryCase{"DistinctKeepsKinds", "UNWIND [1, 1.0, 1] AS x RETURN DISTINCT x",
                  "[{x: 1}, {x: 1.0}]"},
        QueryCase{"DistinctNaNOnce", "UNWIND [0.0 / 0.0, 0.0 / 0.0] AS x RETURN DISTINCT x",
                  "[{x: NaN}]"},
        QueryCase{"DistinctMapsByEntryOrder",
                  "UNWIND [{a: 1, b: 2}, {b: 2, a: 1}, {a: 1, b: 2}] AS m RETURN DISTINCT m",
                  "[{m: {a: 1, b: 2}}, {m: {b: 2, a: 1}}]"},
        QueryCase{"DistinctIgnoresSortKeys",
                  "UNWIND [{n: 'a', a: 2}, {n: 'a', a: 1}, {n: 'b', a: 0}] AS m "
                  "RETURN DISTINCT m.n AS n ORDER BY m.a",
                  "[{n: 'b'}, {n: 'a'}]"},
        QueryCase{"DistinctGroups",
                  "UNWIND [1, 2, 3] AS x RETURN DISTINCT x % 2 AS k, count(*) > 0 AS any",
                  "[{k: 1, any: true}, {k: 0, any: true}]"},
        QueryCase{"WrittenText", "UNWIND [{name: 'a'}] AS n RETURN n.name, n.name AS name",
                  "[{n.name: 'a', name: 'a'}]"},
        QueryCase{"RepeatedAliasOneColumn", "RETURN 1 AS a, 2 AS a", "[{a: 2}]"},
        QueryCase{"SortColumnNameIsOrdinary", "RETURN 1 AS __sort_0__ ORDER BY 2",
                  "[{__sort_0__: 1}]"},
        QueryCase{"HiddenLookingAliasIsOrdinary", "WITH 1 AS x RETURN x AS __agg ORDER BY x",
                  "[{__agg: 1}]"},
        QueryCase{"StarShowsUnderscoreNames", "UNWIND [1] AS __x RETURN *", "[{__x: 1}]"},
        QueryCase{"EachRowItsOwnBindings", "UNWIND [{a: 1}, {b: 2}] AS m WITH m.a AS a RETURN a",
                  "[{a: 1}, {a: null}]"}),
    label);

// The parameters are moved into the query; SKIP 1 then LIMIT 1 over 1, 2, 3 leaves 2.
TEST(ProjectionQuery, SkipAndLimitFromParameters) {
  PropertyGraph graph;
  ValueMap params;
  params.insert_or_assign("s", Value::integer(1));
  params.insert_or_assign("l", Value::integer(1));
  EXPECT_EQ(run(graph, "UNWIND [1, 2, 3] AS x RETURN x SKIP $s LIMIT $l", std::move(params)),
            "[{x: 2}]");
}

TEST(ProjectionQuery, GroupsOverStoredNodes) {
  PropertyGraph graph;
  // The CREATE must return no rows before the reads below run against the same graph.
  ASSERT_EQ(run(graph,
                "CREATE (:P {city: 'Oslo', age: 30}), (:P {city: 'Rome', age: 40}), "
                "(:P {city: 'Oslo', age: 50}), (:P {age: 60})"),
            "[]");
  // Oslo averages 30 and 50 to 40.0, since avg gives a float for integer ages. The node without a
  // city forms a null key, which sorts last.
  EXPECT_EQ(run(graph,
                "MATCH (p:P) RETURN p.city AS city, count(*) AS n, avg(p.age) AS age "
                "ORDER BY city"),
            "[{city: 'Oslo', n: 2, age: 40.0}, {city: 'Rome', n: 1, age: 40.0}, "
            "{city: null, n: 1, age: 60.0}]");
  // WITH can sort and limit whole nodes before RETURN reads them; the two oldest are 60 and 50.
  EXPECT_EQ(run(graph, "MATCH (p:P) WITH p ORDER BY p.age DESC LIMIT 2 RETURN p.age AS a"),
            "[{a: 60}, {a: 50}]");
}

// A bounded ORDER BY ... LIMIT gives exactly the prefix of the full stable sort.
TEST(ProjectionQuery, LimitedOrderIsThePrefixOfTheFullOrder) {
  PropertyGraph graph;
  // There are 500 rows. k falls in 0 to 12, and m is the residue of i * 31 by 13, made a float on
  // every third row. Both keys therefore tie often, and m mixes integers and floats.
  const std::string data =
      "UNWIND range(1, 500) AS i WITH i, (i * 7919) % 13 AS k, "
      "CASE WHEN i % 3 = 0 THEN toFloat((i * 31) % 13) ELSE (i * 31) % 13 END AS m ";
  const std::string full = run(graph, data + "RETURN i, k, m ORDER BY k DESC, m");
  for (const int limit : {1, 7, 100, 499}) {
    std::string limited =
        run(graph, data + "RETURN i, k, m ORDER BY k DESC, m LIMIT " + std::to_string(limit));
    // A limited result is "[" plus its rows plus "]". Dropping its closing bracket and comparing
    // it with the same number of leading characters of the full result checks that its rows are
    // exactly the first rows of the full order.
    ASSERT_EQ(limited.substr(0, limited.size() - 1), full.substr(0, limited.size() - 1)) << limit;
  }
}

}  // namespace
}  // namespace zub
