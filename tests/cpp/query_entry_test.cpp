// The query entry end to end: clause loop, statements, UNION, EXISTS, schema commands, atomic
// undo, events and the statement cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/events.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "lib/statement_cache.h"
#include "../support/store_text.h"

namespace zub {
namespace {

// Runs a query. On failure it records the query text and message and returns an empty result, so
// the calling test keeps going.
QueryResult run(GraphBackend& g, const std::string& text, ValueMap params = {}) {
  QueryOutcome out = execute_with_params(g, text, std::move(params));
  // error() gives a non-null pointer only when the query failed.
  if (const QueryError* e = out.error()) {
    ADD_FAILURE() << text << " failed: " << e->message();
    return {};
  }
  // The result is moved out of the outcome rather than copied.
  return std::move(out.result());
}

std::string error_of(GraphBackend& g, const std::string& text) {
  QueryOutcome out = execute_with_params(g, text, {});
  // Returns a marker text on success, so equality checks on messages show a readable mismatch.
  if (out.ok()) return "(no error)";
  return out.error()->message();
}

// Every row as one text: "a=1,b='x'; ..."
std::string rows_text(const QueryResult& r) {
  // Rows are joined with "; " and columns with ",", each written as name=debug text, for example
  // "x=Integer(1),y=String(\"a\")".
  std::string out;
  for (const Record& row : r.rows) {
    if (!out.empty()) out += "; ";
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ",";
      // Column names come from each record, so a column added to one row shows only in that row.
      out += row.columns()[i] + "=" + row.value_at(i).debug_text();
    }
  }
  return out;
}

TEST(QueryEntry, ReturnsColumnsAndRows) {
  PropertyGraph g;
  QueryResult r = run(g, "RETURN 1 AS x, 'a' AS y");
  // Columns keep the order of the RETURN items.
  EXPECT_EQ(r.columns, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(rows_text(r), "x=Integer(1),y=String(\"a\")");
}

struct ErrorCase {
  // Query text to run against a store holding one :N node.
  const char* query;
  // The full message expected, compared exactly.
  const char* message;
};

class QueryErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(QueryErrors, ReportTheStatementsOwnError) {
  PropertyGraph g;
  // One node is created first, so the MATCH cases have a row to work on before they fail.
  run(g, "CREATE (:N {x: 1})");
  EXPECT_EQ(error_of(g, GetParam().query), GetParam().message);
}

// The cases are: a non-list given to UNWIND, a variable dropped by WITH, UNION parts with
// different column names, and a write inside EXISTS.
INSTANTIATE_TEST_SUITE_P(
    Runner, QueryErrors,
    testing::Values(ErrorCase{"UNWIND 5 AS x RETURN x", "Type error: UNWIND requires a list, got INTEGER"},
                    ErrorCase{"MATCH (n) WITH n.x AS x RETURN n", "Variable not found: n"},
                    ErrorCase{"RETURN 1 AS x UNION RETURN 2 AS y",
                              "Invalid argument: All sub queries in an UNION must have the same "
                              "return column names"},
                    ErrorCase{"MATCH (a) WHERE EXISTS { MATCH (a) CREATE (:X) RETURN 1 } RETURN a",
                              "Internal error: Mutating clause in read-only EXISTS subquery"}));

TEST(QueryEntry, UnwindOfNullOrEmptyGivesNoRows) {
  PropertyGraph g;
  EXPECT_TRUE(run(g, "UNWIND null AS x RETURN x").rows.empty());
  EXPECT_TRUE(run(g, "UNWIND [] AS x RETURN x").rows.empty());
  // A null inside a list still yields a row; only a null or empty list as a whole yields none.
  EXPECT_EQ(rows_text(run(g, "UNWIND [1, null] AS x RETURN x")), "x=Integer(1); x=Null");
}

TEST(QueryEntry, UnionRemovesDuplicatesAndUnionAllKeepsThem) {
  PropertyGraph g;
  EXPECT_EQ(run(g, "RETURN 1 AS x UNION RETURN 1 AS x").rows.size(), 1u);
  EXPECT_EQ(run(g, "RETURN 1 AS x UNION ALL RETURN 1 AS x").rows.size(), 2u);
  // UNION treats integer 1 and float 1.0 as different rows, so both are kept.
  EXPECT_EQ(run(g, "RETURN 1 AS x UNION RETURN 1.0 AS x").rows.size(), 2u);
}

TEST(QueryEntry, StatementClockIsSharedByUnionParts) {
  PropertyGraph g;
  // Both UNION parts read the statement clock, and eq must find the two values equal.
  QueryResult r = run(g, "RETURN datetime.statement() AS t UNION ALL RETURN datetime.statement() AS t");
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_TRUE(r.rows[0].value_at(0).eq(r.rows[1].value_at(0)));
}

TEST(QueryEntry, ExistsSubqueryFindsOnlyNodesWithTheRelationship) {
  PropertyGraph g;
  // a has an outgoing KNOWS to b, b only an incoming one, and c only LIKES a, so only a matches
  // the directed pattern.
  run(g, "CREATE (a {name: 'a'})-[:KNOWS]->(b {name: 'b'}), (c {name: 'c'})-[:LIKES]->(a)");
  QueryResult r =
      run(g, "MATCH (a) WHERE EXISTS { MATCH (a)-[:KNOWS]->() RETURN 1 } RETURN a.name AS name");
  EXPECT_EQ(rows_text(r), "name=String(\"a\")");
  // An EXISTS body with no rows gives false, not null.
  EXPECT_EQ(rows_text(run(g, "RETURN EXISTS { UNWIND [] AS x RETURN x } AS e")), "e=Boolean(false)");
}

TEST(QueryEntry, LastStatementShapesTheResultAndEffectsAddUp) {
  PropertyGraph g;
  // Three statements: the last has no RETURN, so the result has no columns or rows, while nodes
  // created adds up over all three.
  QueryResult r = run(g, "CREATE (:A); CREATE (:B) RETURN 1 AS one; CREATE (:C)");
  EXPECT_TRUE(r.columns.empty());
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(r.effects.nodes_created, 3u);
  EXPECT_EQ(r.effects.created_nodes.size(), 3u);
}

// Calls with the same column names may share one column list; a record of one result taking a
// column must not change the columns of another result.
TEST(QueryEntry, SuccessiveResultsKeepTheirOwnColumns) {
  PropertyGraph g;
  // "first" and "again" have the same column names and may share one column list.
  QueryResult first = run(g, "UNWIND [1, 2] AS i RETURN i AS a, -i AS b");
  QueryResult swapped = run(g, "RETURN 1 AS b, 2 AS a");
  // With "a" repeated, the later value 3 wins but "a" keeps its first position, giving columns a,
  // b.
  QueryResult repeated = run(g, "RETURN 1 AS a, 2 AS b, 3 AS a");
  QueryResult again = run(g, "UNWIND [1, 2] AS i RETURN i AS a, -i AS b");
  // Only the first row of "first" gains a column, and neither its second row nor "again" may see
  // it.
  first.rows[0].insert("c", Value::integer(3));
  EXPECT_EQ(rows_text(first), "a=Integer(1),b=Integer(-1),c=Integer(3); a=Integer(2),b=Integer(-2)");
  EXPECT_EQ(rows_text(swapped), "b=Integer(1),a=Integer(2)");
  EXPECT_EQ(repeated.columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rows_text(repeated), "a=Integer(3),b=Integer(2)");
  EXPECT_EQ(rows_text(again), "a=Integer(1),b=Integer(-1); a=Integer(2),b=Integer(-2)");
  EXPECT_EQ(rows_text(run(g, "UNWIND [1, 2] AS i RETURN i AS a, -i AS b")), rows_text(again));
}

// A reading statement between writing ones adds nothing to the query's effects.
TEST(QueryEntry, EffectsOfWritesAddUpAcrossReads) {
  PropertyGraph g;
  // The middle MATCH ... RETURN only reads.
  QueryResult r = run(g, "CREATE (:A {k: 1}); MATCH (n) RETURN n; MATCH (n:A) SET n.k = 2, n:B");
  // Each writing statement counts its own: k set twice, labels A and B added.
  EXPECT_EQ(r.effects.nodes_created, 1u);
  EXPECT_EQ(r.effects.properties_set, 2u);
  EXPECT_EQ(r.effects.labels_added, 2u);
  // A read-only query reports empty effects.
  EXPECT_TRUE(run(g, "MATCH (n) RETURN n.k AS k").effects.empty());
}

TEST(QueryEntry, LoneCallReturnsTheProcedureRows) {
  PropertyGraph g;
  run(g, "CREATE (:A), (:B)");
  // A CALL with no YIELD or RETURN returns the procedure's own column, "label", with one row per
  // label: A and B.
  QueryResult r = run(g, "CALL db.labels()");
  EXPECT_EQ(r.columns, (std::vector<std::string>{"label"}));
  EXPECT_EQ(r.rows.size(), 2u);
  // The procedure list yields 4 rows here.
  EXPECT_EQ(run(g, "CALL dbms.procedures() YIELD name RETURN name").rows.size(), 4u);
}

TEST(QueryEntry, IndexCommandsNeverChangeAResult) {
  PropertyGraph g;
  // k = i % 5 over 1 to 20 gives four nodes with k = 3, at i = 3, 8, 13 and 18.
  run(g, "UNWIND range(1, 20) AS i CREATE (:P {k: i % 5, i: i})");
  const std::string q = "MATCH (n:P {k: 3}) RETURN n.i AS i";
  std::string before = rows_text(run(g, q));
  // A schema command returns no columns; the same rows must come back with and without the index.
  QueryResult created = run(g, "CREATE INDEX ON :P(k)");
  EXPECT_TRUE(created.columns.empty());
  EXPECT_EQ(rows_text(run(g, q)), before);
  run(g, "DROP INDEX ON :P(k)");
  EXPECT_EQ(rows_text(run(g, q)), before);
}

// The events of one successful and one failing query, as a capturing sink sees them.
TEST(QueryEntry, EmitsSpanAndEventsInOrderAlsoOnACacheHit) {
  PropertyGraph g;
  events::CapturingSink sink;
  // Installs the capturing sink for this scope only.
  events::ScopedSink installed(&sink);
  const std::string q = "UNWIND [1, 2] AS x CREATE (:N {x: x}) RETURN x";
  // The second round runs the same text again, which the test name counts as a statement cache
  // hit; both rounds must emit the same events.
  for (int round = 0; round < 2; ++round) {
    // Cleared so each round sees only its own records.
    sink.clear();
    run(g, q, {});
    ASSERT_FALSE(sink.records().empty());
    const auto& span = sink.records().front();
    EXPECT_EQ(span.kind, events::CapturingSink::Record::Kind::SpanEnter);
    EXPECT_EQ(span.text, "execute_with_params");
    // The entry span carries the query length and the parameter count, in that order.
    ASSERT_EQ(span.fields.size(), 2u);
    EXPECT_EQ(span.fields[0].name, "query_length");
    EXPECT_EQ(std::get<uint64_t>(span.fields[0].value), q.size());
    EXPECT_EQ(span.fields[1].name, "param_count");
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{"Parsing query", "Building AST", "AST built",
                                                        "Executing statements", "Query completed"}));
    // The completion record sits just before the span exit. It has four fields, of which rows,
    // nodes_created and statements_executed are checked by position.
    const auto& done = sink.records()[sink.records().size() - 2];
    ASSERT_EQ(done.fields.size(), 4u);
    EXPECT_EQ(done.fields[0].name, "rows");
    EXPECT_EQ(std::get<uint64_t>(done.fields[0].value), 2u);
    EXPECT_EQ(done.fields[1].name, "nodes_created");
    EXPECT_EQ(std::get<uint64_t>(done.fields[1].value), 2u);
    EXPECT_EQ(done.fields[3].name, "statements_executed");
    EXPECT_EQ(sink.records().back().kind, events::CapturingSink::Record::Kind::SpanExit);
  }
  sink.clear();
  // The first statement succeeds and the second fails, so the query is rolled back with a warning.
  error_of(g, "RETURN 1 AS a; RETURN nosuchfn() AS b");
  const auto& records = sink.records();
  auto warning = std::find_if(records.begin(), records.end(), [](const auto& r) {
    return r.level == events::Level::Warning;
  });
  ASSERT_NE(warning, records.end());
  EXPECT_EQ(warning->text, "statement failed; rolling back prior mutations");
  ASSERT_EQ(warning->fields.size(), 3u);
  // The first two warning fields both read 2 here, and the third holds the failing statement's
  // message.
  EXPECT_EQ(std::get<uint64_t>(warning->fields[0].value), 2u);
  EXPECT_EQ(std::get<uint64_t>(warning->fields[1].value), 2u);
  EXPECT_EQ(std::get<std::string>(warning->fields[2].value), "Unknown function: nosuchfn");
}

TEST(QueryEntry, ParseFailureStopsAfterParsing) {
  PropertyGraph g;
  events::CapturingSink sink;
  events::ScopedSink installed(&sink);
  std::string message = error_of(g, "x");
  // rfind at position 0 returning 0 means the message starts with the prefix.
  EXPECT_EQ(message.rfind("Parse error:", 0), 0u) << message;
  // A parse failure emits only the first stage's message.
  EXPECT_EQ(sink.messages(), (std::vector<std::string>{"Parsing query"}));
}

// Everything a failed query must leave as it was: ids, labels and properties in order, each
// node's relationship lists in order, and the index and constraint lookups.
std::string snapshot(const GraphBackend& g) {
  // Extends the store text with the label lookups for A, B and P and the index lookup on P.k for k
  // from 0 to 3.
  std::string out = test_support::store_text(g);
  for (const char* label : {"A", "B", "P"}) {
    out += label;
    for (const GraphNode* n : g.nodes_with_label(label)) out += " " + std::to_string(n->id);
    out += "\n";
  }
  for (int64_t k = 0; k < 4; ++k) {
    out += "k=" + std::to_string(k) + ":";
    // Goes through the P.k index that the atomicity test creates, so an index not restored after a
    // rollback would show.
    for (const GraphNode* n : g.nodes_with_property("P", "k", Value::integer(k))) {
      out += " " + std::to_string(n->id);
    }
    out += "\n";
  }
  return out;
}

struct AtomicCase {
  const char* script;
  const char* message;
};

class FailedQueriesChangeNothing : public testing::TestWithParam<AtomicCase> {};

TEST_P(FailedQueriesChangeNothing, LeaveTheStoreExactlyAsBefore) {
  PropertyGraph g;
  // The index and the unique constraint exist before any data, so every write in the cases below
  // must keep them in step.
  g.create_index("P", "k");
  g.create_unique_constraint("A", "u");
  // Nodes a, b and c get ids 1, 2 and 3 in creation order, which is why the delete case's message
  // names node 3.
  run(g, "CREATE (a:A:P {u: 1, k: 1, name: 'a'})-[:R {w: 1}]->(b:B:P {k: 2}), (a)-[:S]->(b), "
         "(b)-[:R]->(c:P {k: 3}), (c)-[:T]->(a)");
  std::string before = snapshot(g);
  // The message's first words: the full texts belong to the stages that raise them.
  std::string message = error_of(g, GetParam().script);
  // A prefix match, as for the parse error.
  EXPECT_EQ(message.rfind(GetParam().message, 0), 0u) << message;
  EXPECT_EQ(snapshot(g), before);
  // Ids are not handed out again.
  QueryResult r = run(g, "CREATE (n) RETURN id(n) AS id");
  // Only three nodes exist, so any id above 3 shows the failed queries' ids were not given out
  // again.
  EXPECT_GT(r.rows.at(0).value_at(0).as_int(), 3);
}

// Each case fails after earlier work in the same query. The work may be whole statements, earlier
// UNWIND rows, a chain of SET, REMOVE, DETACH DELETE and CREATE, a plain DELETE of a connected
// node, or a second CREATE that breaks the A.u constraint.
INSTANTIATE_TEST_SUITE_P(
    Atomicity, FailedQueriesChangeNothing,
    testing::Values(
        AtomicCase{"CREATE (:A); CREATE (:B); RETURN nosuchfn()", "Unknown function: nosuchfn"},
        AtomicCase{"UNWIND [1, 2, 0] AS x CREATE (:N {v: CASE x WHEN 0 THEN x - 'a' ELSE x END})",
                   "Type error: Cannot subtract STRING from INTEGER"},
        AtomicCase{"MATCH (a:A) SET a.name = 'z', a.k = 0, a:Extra REMOVE a:P, a.u "
                   "WITH a MATCH (b:B) DETACH DELETE b WITH a CREATE (a)-[:NEW]->(:P {k: 1}) "
                   "SET a = {k: 2} WITH a UNWIND 5 AS x RETURN x",
                   "Type error: UNWIND requires a list, got INTEGER"},
        AtomicCase{"MATCH (c {k: 3}) DELETE c",
                   "Constraint violation: Cannot delete node 3 because it still has relationships. "
                   "Use DETACH DELETE to remove relationships."},
        AtomicCase{"CREATE (:A {u: 2}); CREATE (:A {u: 1})",
                   "Constraint violation:"}));

TEST(QueryEntry, AFailingCommitHookUndoesTheQuery) {
  PropertyGraph g;
  // The commit hook gets the finished result, and its throw must turn the whole query into a
  // failure.
  QueryOutcome out = execute_with_params(g, "CREATE (:N)", {}, [](const QueryResult& r) {
    EXPECT_EQ(r.effects.nodes_created, 1u);
    throw Error::Internal("log append failed");
  });
  ASSERT_FALSE(out.ok());
  // The hook's error is reported as the query's error.
  EXPECT_EQ(out.error()->message(), "Internal error: log append failed");
  // The node created before the hook threw must be gone.
  EXPECT_TRUE(run(g, "MATCH (n) RETURN n").rows.empty());
}

TEST(StatementCacheTest, KeepsTheMostRecentlyUsedTexts) {
  // Holds at most two entries.
  StatementCache cache(2);
  auto script = std::make_shared<const BoundScript>();
  cache.insert("a", script);
  cache.insert("b", script);
  // A lookup counts as a use, so "a" moves ahead of "b".
  EXPECT_NE(cache.find("a"), nullptr);  // a is now the most recent
  // Inserting a third entry evicts the least recently used one, "b".
  cache.insert("c", script);            // b goes
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_NE(cache.find("a"), nullptr);
  EXPECT_NE(cache.find("c"), nullptr);
  // After the eviction, exactly two entries remain.
  EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace zub
