// UNWIND: one row per element, whether the list is lent (a parameter, a variable, a literal) or
// computed; a lent list is left as it was for every later reader.
#include "clauses_test_support.h"

namespace zub::testing_clauses {
namespace {

// Parameters shared by every case: l is the list [1, 2], and rows holds two maps whose a is an
// integer in one and the list [2] in the other.
ValueMap Params() {
  ValueMap p;
  p.append_unique("l", Value::list({Value::integer(1), Value::integer(2)}));
  ValueMap a;
  a.append_unique("a", Value::integer(1));
  ValueMap b;
  b.append_unique("a", Value::list({Value::integer(2)}));
  p.append_unique("rows", Value::list({Value::map(std::move(a)), Value::map(std::move(b))}));
  return p;
}

// One case: its test name, its query, and the expected debug texts of its x column in row order.
struct UnwindCase {
  const char* name;
  const char* query;
  Texts x;
};

class Unwind : public ClauseTest, public testing::WithParamInterface<UnwindCase> {};

// Every case runs with the same parameters built fresh by Params().
TEST_P(Unwind, GivesOneRowPerElement) {
  EXPECT_EQ(column(run(GetParam().query, Params()), "x"), GetParam().x);
}

// Unwinding a parameter or a variable must leave it intact. $l can be unwound twice, and $rows
// still has size 2 and $rows[1].a is still [2] while it is being unwound. l stays the whole list
// in each row. An empty list or null adds no rows, and $l[5..] is an empty slice, so it yields
// none. The same parameter is read again inside EXISTS for each row and in both UNION ALL parts.
INSTANTIATE_TEST_SUITE_P(
    ClauseTest, Unwind,
    testing::Values(
        UnwindCase{"parameter_read_twice", "UNWIND $l AS a UNWIND $l AS b RETURN [a, b] AS x",
                   {"List([Integer(1), Integer(1)])", "List([Integer(1), Integer(2)])",
                    "List([Integer(2), Integer(1)])", "List([Integer(2), Integer(2)])"}},
        UnwindCase{"parameter_read_after",
                   "UNWIND $rows AS r RETURN [r.a, size($rows), $rows[1].a] AS x",
                   {"List([Integer(1), Integer(2), List([Integer(2)])])",
                    "List([List([Integer(2)]), Integer(2), List([Integer(2)])])"}},
        UnwindCase{"variable_kept_in_row", "WITH [[1], [2]] AS l UNWIND l AS e RETURN [e, l] AS x",
                   {"List([List([Integer(1)]), List([List([Integer(1)]), List([Integer(2)])])])",
                    "List([List([Integer(2)]), List([List([Integer(1)]), List([Integer(2)])])])"}},
        UnwindCase{"computed", "UNWIND [i IN range(1, 3) | {v: [i]}] AS x RETURN x",
                   {"Map({\"v\": List([Integer(1)])})", "Map({\"v\": List([Integer(2)])})",
                    "Map({\"v\": List([Integer(3)])})"}},
        UnwindCase{"per_input_row", "UNWIND [[1, 2], [], null, [3]] AS l UNWIND l AS x RETURN x",
                   {"Integer(1)", "Integer(2)", "Integer(3)"}},
        UnwindCase{"empty_parameter_list", "UNWIND $l[5..] AS x RETURN x", {}},
        UnwindCase{"parameter_per_input_row", "UNWIND [1, 2] AS i UNWIND $l AS e RETURN [i, e] AS x",
                   {"List([Integer(1), Integer(1)])", "List([Integer(1), Integer(2)])",
                    "List([Integer(2), Integer(1)])", "List([Integer(2), Integer(2)])"}},
        UnwindCase{"parameter_in_exists",
                   "UNWIND [1, 3, 2] AS i WITH i WHERE EXISTS { UNWIND $l AS e WITH e WHERE e = i "
                   "RETURN e } RETURN i AS x",
                   {"Integer(1)", "Integer(2)"}},
        UnwindCase{"union_parts", "UNWIND $l AS x RETURN x UNION ALL UNWIND $l AS x RETURN x",
                   {"Integer(1)", "Integer(2)", "Integer(1)", "Integer(2)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of the two parameter maps drives one CREATE, and the stored a keeps the list [2] as it was.
TEST_F(ClauseTest, UnwindCreatesFromEachParameterRow) {
  QueryResult r = run("UNWIND $rows AS r CREATE (n:N {a: r.a}) RETURN n.a AS x", Params());
  EXPECT_EQ(column(r, "x"), (Texts{"Integer(1)", "List([Integer(2)])"}));
  EXPECT_EQ(nodes(), 2u);
}

// Both semicolon-separated statements read the same $l, so the second still unwinds both elements
// and 2 + 2 nodes exist. The returned rows come from the second statement's RETURN.
TEST_F(ClauseTest, EveryStatementOfAScriptSeesTheWholeParameter) {
  QueryResult r = run(
      "UNWIND $l AS a CREATE (:A {v: a}); UNWIND $l AS b CREATE (:B {v: b}) RETURN b AS x",
      Params());
  EXPECT_EQ(column(r, "x"), (Texts{"Integer(1)", "Integer(2)"}));
  EXPECT_EQ(nodes(), 4u);
}

}  // namespace
}  // namespace zub::testing_clauses
