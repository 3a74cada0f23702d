// MATCH / OPTIONAL MATCH and CALL ... YIELD within a query.
#include <cmath>
#include <limits>

#include "clauses_test_support.h"
#include "test_procedures/test_procedure_registry.h"

namespace zub::testing_clauses {
namespace {

using MatchTest = ClauseTest;

// With no node labelled Missing, OPTIONAL MATCH still keeps both UNWIND rows: each row keeps its x
// and binds n to null.
TEST_F(MatchTest, OptionalMatchWithoutMatchKeepsEachRowWithNulls) {
  QueryResult r = run("UNWIND [1, 2] AS x OPTIONAL MATCH (n:Missing) RETURN x, n");
  EXPECT_EQ(r.columns, (Texts{"x", "n"}));
  EXPECT_EQ(column(r, "x"), (Texts{"Integer(1)", "Integer(2)"}));
  EXPECT_EQ(column(r, "n"), (Texts{"Null", "Null"}));
}

// When the path pattern finds nothing, the single row is kept and the path variable is null, as is
// every node and relationship variable inside the pattern.
TEST_F(MatchTest, OptionalMatchNullsEveryVariableOfAPath) {
  QueryResult r =
      run("UNWIND [1] AS x OPTIONAL MATCH p = (a:Missing)-[r]->(b) RETURN x, p, a, r, b");
  ASSERT_EQ(r.rows.size(), 1u);
  for (const char* name : {"p", "a", "r", "b"}) {
    EXPECT_EQ(column(r, name), (Texts{"Null"})) << name;
  }
}

// The only P node has v = 1, so for x = 2 the WHERE rejects every candidate. The row still
// survives with n null, and n.v on that null n reads as Null rather than failing.
TEST_F(MatchTest, OptionalMatchWhoseMatchesAllFailWhereKeepsTheRow) {
  store.create_node({"P"}, PropertyMap{{"v", PropertyValue::integer(1)}});
  QueryResult r = run("UNWIND [1, 2] AS x OPTIONAL MATCH (n:P) WHERE n.v = x RETURN x, n.v AS v");
  EXPECT_EQ(column(r, "x"), (Texts{"Integer(1)", "Integer(2)"}));
  EXPECT_EQ(column(r, "v"), (Texts{"Integer(1)", "Null"}));
}

// a is already bound by the first MATCH. The optional part fails because the node has no outgoing
// relationship, yet a stays bound (k is 7) and only the new variables r and b become null.
TEST_F(MatchTest, OptionalMatchKeepsTheBoundNodeOfTheRow) {
  store.create_node({"A"}, PropertyMap{{"k", PropertyValue::integer(7)}});
  QueryResult r = run("MATCH (a:A) OPTIONAL MATCH (a)-[r]->(b) RETURN a.k AS k, r, b");
  EXPECT_EQ(column(r, "k"), (Texts{"Integer(7)"}));
  EXPECT_EQ(column(r, "r"), (Texts{"Null"}));
  EXPECT_EQ(column(r, "b"), (Texts{"Null"}));
}

// MATCH runs once per input row and its results stay grouped by that row. Each x produces all
// three nodes in creation order, giving 2 × 3 = 6 rows.
TEST_F(MatchTest, EveryMatchOfEveryRowInOrder) {
  for (int i = 1; i <= 3; ++i) store.create_node({"N"}, PropertyMap{{"i", PropertyValue::integer(i)}});
  QueryResult r = run("UNWIND [10, 20] AS x MATCH (n:N) RETURN x, n.i AS i");
  EXPECT_EQ(column(r, "x"), (Texts{"Integer(10)", "Integer(10)", "Integer(10)", "Integer(20)",
                                   "Integer(20)", "Integer(20)"}));
  EXPECT_EQ(column(r, "i"), (Texts{"Integer(1)", "Integer(2)", "Integer(3)", "Integer(1)",
                                   "Integer(2)", "Integer(3)"}));
}

// The query must give the same values in the same order with and without USING INDEX. The index
// exists before the nodes are created, so they are indexed as they are inserted.
TEST_F(MatchTest, AHintChangesNothing) {
  store.create_index("N", "i");
  for (int i = 1; i <= 3; ++i) store.create_node({"N"}, PropertyMap{{"i", PropertyValue::integer(i)}});
  EXPECT_EQ(column(run("MATCH (n:N) USING INDEX n:N(i) WHERE n.i >= 2 RETURN n.i AS i"), "i"),
            column(run("MATCH (n:N) WHERE n.i >= 2 RETURN n.i AS i"), "i"));
}

// WHERE keeps a row by the truthiness of its value.
struct TruthCase {
  // Suffix of the generated test name, returned by the name lambda below.
  const char* name;
  PropertyValue value;
  // Whether the single P node passes WHERE n.v.
  bool kept;
};

class WhereTruthiness : public ClauseTest, public testing::WithParamInterface<TruthCase> {};

// The stored property itself is the whole predicate, so a row count of 1 or 0 shows whether that
// value counts as true.
TEST_P(WhereTruthiness, KeepsTheRowOnlyForATruthyValue) {
  store.create_node({"P"}, PropertyMap{{"v", GetParam().value}});
  QueryResult r = run("MATCH (n:P) WHERE n.v RETURN n");
  EXPECT_EQ(r.rows.size(), GetParam().kept ? 1u : 0u);
}

// The falsy values are both numeric zeros (negative zero included), the empty string, list and
// map, null and false. NaN is truthy, and so is a list holding only 0, so a list is judged by its
// emptiness and not by its elements.
INSTANTIATE_TEST_SUITE_P(
    Values, WhereTruthiness,
    testing::Values(TruthCase{"zero", PropertyValue::integer(0), false},
                    TruthCase{"float_zero", PropertyValue::floating(0.0), false},
                    TruthCase{"negative_zero", PropertyValue::floating(-0.0), false},
                    TruthCase{"empty_string", PropertyValue::string(""), false},
                    TruthCase{"empty_list", PropertyValue::list({}), false},
                    TruthCase{"empty_map", PropertyValue::map({}), false},
                    TruthCase{"null", PropertyValue::null(), false},
                    TruthCase{"false", PropertyValue::boolean(false), false},
                    TruthCase{"one", PropertyValue::integer(1), true},
                    TruthCase{"negative_float", PropertyValue::floating(-1.5), true},
                    TruthCase{"string", PropertyValue::string("a"), true},
                    TruthCase{"nan", PropertyValue::floating(std::nan("")), true},
                    TruthCase{"list", PropertyValue::list({PropertyValue::integer(0)}), true},
                    TruthCase{"true", PropertyValue::boolean(true), true}),
    [](const testing::TestParamInfo<TruthCase>& info) { return info.param.name; });

// ---- CALL ... YIELD after other clauses ----

using CallTest = ClauseTest;

// db.labels() yields A before B even though the B node was created first. Each UNWIND row is
// repeated once per yielded record, so 2 rows × 2 labels give 4 rows.
TEST_F(CallTest, EachRowIsExtendedByEachYieldedRecord) {
  store.create_node({"B"}, {});
  store.create_node({"A"}, {});
  QueryResult r = run("UNWIND [1, 2] AS x CALL db.labels() YIELD label RETURN x, label");
  EXPECT_EQ(r.columns, (Texts{"x", "label"}));
  EXPECT_EQ(column(r, "x"), (Texts{"Integer(1)", "Integer(1)", "Integer(2)", "Integer(2)"}));
  EXPECT_EQ(column(r, "label"),
            (Texts{"String(\"A\")", "String(\"B\")", "String(\"A\")", "String(\"B\")"}));
}

// A node without labels gives db.labels() nothing to yield, so the MATCH row disappears instead of
// being kept with nulls. The second query shows the same loss when the YIELD WHERE rejects every
// record.
TEST_F(CallTest, ARowForWhichNothingIsYieldedIsDropped) {
  store.create_node({}, {});
  EXPECT_TRUE(run("MATCH (n) CALL db.labels() YIELD label RETURN n, label").rows.empty());
  store.create_node({"A"}, {});
  EXPECT_EQ(run("MATCH (n) CALL db.labels() YIELD label WHERE label = 'Z' RETURN n").rows.size(),
            0u);
}

// With zero input rows, CALL contributes nothing even though a label exists to be yielded.
TEST_F(CallTest, NoInputRowsNoCall) {
  store.create_node({"A"}, {});
  EXPECT_TRUE(run("MATCH (n:Missing) CALL db.labels() YIELD label RETURN label").rows.empty());
}

// YIELD picks fields by name and AS renames them, and the columns follow the RETURN order. The
// test expects four records, with db.labels first.
TEST_F(CallTest, YieldRenamesAndOrdersColumns) {
  QueryResult r =
      run("UNWIND [1] AS x CALL dbms.procedures() YIELD mode, name AS n RETURN x, mode, n");
  EXPECT_EQ(r.columns, (Texts{"x", "mode", "n"}));
  EXPECT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(column(r, "n").front(), "String(\"db.labels\")");
}

// Here the YIELD WHERE keeps a record only when the predicate is exactly true, so 1, 'yes' and
// null all drop it. The MATCH WHERE in WhereTruthiness keeps such values.
TEST_F(CallTest, YieldWhereKeepsOnlyTrue) {
  store.create_node({"A"}, {});
  const char* base = "UNWIND [1] AS x CALL db.labels() YIELD label WHERE ";
  EXPECT_EQ(run(std::string(base) + "label = 'A' RETURN label").rows.size(), 1u);
  EXPECT_EQ(run(std::string(base) + "1 RETURN label").rows.size(), 0u);
  EXPECT_EQ(run(std::string(base) + "'yes' RETURN label").rows.size(), 0u);
  EXPECT_EQ(run(std::string(base) + "null RETURN label").rows.size(), 0u);
}

// The YIELD WHERE can read x from the UNWIND row. Only x = 'B' equals a label and 'C' equals none,
// so a single row remains.
TEST_F(CallTest, YieldWhereSeesTheRowsVariables) {
  store.create_node({"A"}, {});
  store.create_node({"B"}, {});
  QueryResult r = run("UNWIND ['B', 'C'] AS x CALL db.labels() YIELD label WHERE label = x "
                      "RETURN x, label");
  EXPECT_EQ(column(r, "label"), (Texts{"String(\"B\")"}));
}

// The argument x.y is evaluated with the row's x bound to an integer, which is why the property
// access fails with a type error.
TEST_F(CallTest, ArgumentsAreEvaluatedPerRow) {
  EXPECT_EQ(error("UNWIND [1] AS x CALL db.labels(x.y) YIELD label RETURN label"),
            "Type error: Cannot access property 'y' on type INTEGER");
}

// Yielding a field the records do not have is reported as an unbound variable, and an unknown
// procedure name as a separate error.
TEST_F(CallTest, AYieldedNameTheRecordLacksIsAnError) {
  store.create_node({"A"}, {});
  EXPECT_EQ(error("UNWIND [1] AS x CALL db.labels() YIELD nope RETURN nope"),
            "Variable not found: nope");
  EXPECT_EQ(error("UNWIND [1] AS x CALL no.such() YIELD a RETURN a"),
            "Procedure not found: no.such");
}

// A procedure with one input: its rows are looked up by the argument.
class CallWithInputs : public ClauseTest {
 protected:
  // Both stored rows share one RecordColumns naming k and v, so each row holds its input value
  // beside its output: k = 1 gives "one" and k = 2 gives "two".
  void SetUp() override {
    TestProcedure lookup;
    lookup.inputs.push_back({"k", "INTEGER"});
    lookup.outputs.push_back({"v", "STRING"});
    auto columns = std::make_shared<RecordColumns>(std::vector<std::string>{"k", "v"});
    lookup.rows.emplace_back(columns, std::vector<Value>{Value::integer(1), Value::string("one")});
    lookup.rows.emplace_back(columns, std::vector<Value>{Value::integer(2), Value::string("two")});
    add_test_procedure("clauses.lookup", std::move(lookup));
  }
  // Unregisters the procedure after each test so that later tests do not see clauses.lookup.
  void TearDown() override { remove_test_procedure("clauses.lookup"); }

  // Builds the parameter map {k: value} from which a CALL that opens the query takes its input.
  static ValueMap k(int64_t value) {
    ValueMap p;
    p.insert_or_assign("k", Value::integer(value));
    return p;
  }
};

// A CALL that opens the query with empty parentheses fills input k from the parameter of the same
// name, with or without YIELD. Without that parameter the query fails.
TEST_F(CallWithInputs, AnOpeningCallTakesItsArgumentsFromTheParameters) {
  EXPECT_EQ(column(run("CALL clauses.lookup()", k(2)), "v"), (Texts{"String(\"two\")"}));
  EXPECT_EQ(column(run("CALL clauses.lookup() YIELD v RETURN v", k(1)), "v"),
            (Texts{"String(\"one\")"}));
  EXPECT_EQ(error("CALL clauses.lookup() YIELD v RETURN v"),
            "Invalid argument: Missing parameter for implicit argument resolution");
}

// Each row's x is passed as k, and output keeps input order: 2 and then 1 find their rows, while 3
// matches no row and is dropped. The last check passes parameter k = 1 and still gets both rows.
TEST_F(CallWithInputs, ALaterCallTakesItsArgumentsFromTheRow) {
  QueryResult r = run("UNWIND [2, 1, 3] AS x CALL clauses.lookup(x) YIELD v RETURN x, v");
  EXPECT_EQ(column(r, "x"), (Texts{"Integer(2)", "Integer(1)"}));
  EXPECT_EQ(column(r, "v"), (Texts{"String(\"two\")", "String(\"one\")"}));
  // Written without arguments after other clauses, it gets none.
  EXPECT_EQ(run("UNWIND [1] AS x CALL clauses.lookup() YIELD v RETURN v", k(1)).rows.size(), 2u);
}

}  // namespace
}  // namespace zub::testing_clauses
