// CREATE and MERGE.
#include "../support/store_text.h"
#include "ast/builder/builder.h"
#include "clauses_test_support.h"
#include "executor/binder/binder.h"
#include "executor/clauses/clauses.h"
#include "grammar/parser.h"
#include "result/storable_nesting.h"

namespace zub::testing_clauses {
namespace {

using CreateTest = ClauseTest;

// The single id in created_nodes is the node to check; keys() reads its stored property keys in
// the order they were written.
TEST_F(CreateTest, RecordsNodesPropertiesAndNewLabels) {
  QueryResult r = run("CREATE (a:Person {name: 'x', gone: null}) RETURN a");
  EXPECT_EQ(r.effects.nodes_created, 1u);
  ASSERT_EQ(r.effects.created_nodes.size(), 1u);
  const uint64_t id = *r.effects.created_nodes.begin();
  // A null value is stored with its key but is no property change.
  EXPECT_EQ(keys(id), (Texts{"name", "gone"}));
  // Only "name" is reported as changed, so the count is one even though two keys are stored.
  ASSERT_EQ(r.effects.node_property_changes.size(), 1u);
  EXPECT_EQ(r.effects.node_property_changes.begin()->second, "name");
  EXPECT_EQ(Texts(r.effects.added_label_names.begin(), r.effects.added_label_names.end()),
            (Texts{"Person"}));

  // The label is no longer new.
  QueryResult again = run("CREATE (a:Person:Extra:Extra) RETURN a");
  // Extra is written twice in the pattern but is reported once, and Person is not reported again
  // because the first query added it.
  EXPECT_EQ(Texts(again.effects.added_label_names.begin(), again.effects.added_label_names.end()),
            (Texts{"Extra"}));
}

TEST_F(CreateTest, RelationshipsTakeTheWrittenDirectionAndADefaultType) {
  // A relationship created without a type gets RELATED; column() renders each value in its typed
  // text form, such as String("...").
  QueryResult r = run("CREATE ()-[r]->() RETURN type(r) AS t");
  EXPECT_EQ(column(r, "t"), (Texts{"String(\"RELATED\")"}));

  // The left-pointing arrow makes b the start node and a the end node, whatever order the pattern
  // lists them in.
  r = run("CREATE (a {n: 'a'})<-[r:R]-(b {n: 'b'}) RETURN startNode(r).n AS s, endNode(r).n AS e");
  EXPECT_EQ(column(r, "s"), (Texts{"String(\"b\")"}));
  EXPECT_EQ(column(r, "e"), (Texts{"String(\"a\")"}));
  // The fixture's store persists across run() calls, so this counts one relationship from each of
  // the two queries.
  EXPECT_EQ(relationships(), 2u);
}

// Property changes of what CREATE makes are recorded alike whether or not a variable (or a path)
// binds the new node or relationship; null values are stored but are no change.
struct CreatedPropertiesCase {
  // Used as the test name through the naming lambda of the suite.
  const char* name;
  const char* query;
  // Expected node property changes; keys with null values are not counted.
  size_t node_changes;
  size_t relationship_changes;
};

class CreatedProperties : public ClauseTest,
                          public testing::WithParamInterface<CreatedPropertiesCase> {};

TEST_P(CreatedProperties, AreRecordedWhetherOrNotBound) {
  const CreatedPropertiesCase& c = GetParam();
  QueryResult r = run(c.query);
  EXPECT_EQ(r.effects.node_property_changes.size(), c.node_changes);
  EXPECT_EQ(r.effects.relationship_property_changes.size(), c.relationship_changes);
  // properties_set must equal the sum of both change lists, so a null value counts neither as a
  // change nor as a set property.
  EXPECT_EQ(r.effects.properties_set, c.node_changes + c.relationship_changes);
  EXPECT_EQ(r.effects.relationships_created, 1u);
}

// Example: "anonymous" stores b and z but reports only a and w, giving 1 and 1; "path" reports one
// node key and two relationship keys.
INSTANTIATE_TEST_SUITE_P(
    CreateTest, CreatedProperties,
    testing::Values(
        CreatedPropertiesCase{"anonymous", "CREATE ({a: 1, b: null})-[:R {w: 2, z: null}]->()", 1,
                              1},
        CreatedPropertiesCase{"bound", "CREATE (n {a: 1, b: 2})-[r:R {w: 2}]->(m) RETURN n, r", 2,
                              1},
        CreatedPropertiesCase{"path", "CREATE p = ({a: 1})-[:R {w: 2, v: 3}]->() RETURN p", 1, 2},
        CreatedPropertiesCase{"none", "CREATE ()-[:R]->()", 0, 0},
        CreatedPropertiesCase{"only_nulls", "CREATE ({a: null})-[:R {w: null}]->()", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateTest, LaterPartsReuseNodesCreatedEarlier) {
  // a is created by the first part and reused by the second and third, so only a and b are new;
  // (a)-[:R]->(a) is a self loop.
  QueryResult r = run("CREATE (a:A), (a)-[:R]->(b), (a)-[:R]->(a) RETURN a, b");
  EXPECT_EQ(r.effects.nodes_created, 2u);
  EXPECT_EQ(r.effects.relationships_created, 2u);
  EXPECT_EQ(nodes(), 2u);
}

TEST_F(CreateTest, MatchedNodesAreReusedAsTheyAre) {
  // Two A nodes give MATCH two rows, and each row creates its own b, so four nodes and two
  // relationships result.
  store.create_node({"A"}, {});
  store.create_node({"A"}, {});
  QueryResult r = run("MATCH (a:A) CREATE (a)-[:R]->(b:B) RETURN b");
  EXPECT_EQ(r.effects.nodes_created, 2u);
  EXPECT_EQ(nodes(), 4u);
  EXPECT_EQ(relationships(), 2u);
}

TEST_F(CreateTest, APathVariableIsBound) {
  QueryResult r =
      run("CREATE p = (a:A {k: 1})-[:R]->(b:B)<-[:S]-(c) "
          "RETURN length(p) AS len, [n IN nodes(p) | labels(n)] AS ls, "
          "[x IN relationships(p) | type(x)] AS ts");
  // The path has three nodes and two relationships; c has no label, so its labels are an empty
  // list.
  EXPECT_EQ(column(r, "len"), (Texts{"Integer(2)"}));
  EXPECT_EQ(column(r, "ls"),
            (Texts{"List([List([String(\"A\")]), List([String(\"B\")]), List([])])"}));
  // Types follow path order, R then S, even though S points back toward b.
  EXPECT_EQ(column(r, "ts"), (Texts{"List([String(\"R\"), String(\"S\")])"}));
}

TEST_F(CreateTest, PropertyMapsFromParameters) {
  ValueMap p;
  ValueMap props;
  props.insert_or_assign("b", Value::integer(2));
  props.insert_or_assign("a", Value::integer(1));
  p.insert_or_assign("p", Value::map(props));
  QueryResult r = run("CREATE (n $p) RETURN n", std::move(p));
  // Keys are stored in the parameter map's insertion order (b before a), not sorted.
  EXPECT_EQ(keys(*r.effects.created_nodes.begin()), (Texts{"b", "a"}));

  ValueMap list;
  list.insert_or_assign("p", Value::list({Value::integer(1)}));
  // A parameter that is not a map is refused with a type error naming the parameter and the type
  // it got.
  EXPECT_EQ(error("CREATE (n $p)", std::move(list)),
            "Type error: Property map parameter $p must be a MAP, got LIST");
}

struct RefusedCase {
  const char* name;
  const char* query;
  const char* message;
};

class CreateRefuses : public ClauseTest, public testing::WithParamInterface<RefusedCase> {};

// Each case starts from one A node; after the error no node or relationship may remain, so in
// "later_row" the node from the first row (v: 0) must be gone too.
TEST_P(CreateRefuses, APatternItCannotCreate) {
  store.create_node({"A"}, {});
  EXPECT_EQ(error(GetParam().query), GetParam().message);
  EXPECT_EQ(nodes(), 1u);
  EXPECT_EQ(relationships(), 0u);
}

// Case names become the test names through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Patterns, CreateRefuses,
    testing::Values(
        RefusedCase{"undirected", "CREATE (a)-[:R]-(b)",
                    "Invalid argument: CREATE needs a direction for every relationship: "
                    "(a)-[:R]->(b) or (a)<-[:R]-(b)"},
        RefusedCase{"variable_length", "CREATE (a)-[:R*2..3]->(b)",
                    "Invalid argument: CREATE cannot create a variable-length relationship"},
        RefusedCase{"two_types", "CREATE (a)-[:R|S]->(b)",
                    "Invalid argument: CREATE needs at most one type to create a relationship, "
                    "got 2"},
        RefusedCase{"shortest_path", "MATCH (a:A) CREATE p = shortestPath((a)-[:R*]->(b))",
                    "Invalid argument: CREATE cannot create a shortestPath pattern"},
        RefusedCase{"null_node", "OPTIONAL MATCH (a:Missing) CREATE (a)-[:R]->(b)",
                    "Type error: Cannot create with variable 'a': expected NODE, got NULL"},
        RefusedCase{"number_node", "WITH 1 AS a CREATE (a)-[:R]->(b)",
                    "Type error: Cannot create with variable 'a': expected NODE, got INTEGER"},
        RefusedCase{"later_row", "UNWIND [1, 'a'] AS i CREATE (:N {v: i - 1})",
                    "Type error: Cannot subtract INTEGER from STRING"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// ---- CREATE fed by the MATCH before it ----

// Whether a MATCH and the CREATE ending the query qualify to run as one.
struct FusedCase {
  const char* query;
  // Whether match_create_reads should yield a value for the query's last MATCH and CREATE.
  bool fused;
};

// Needs no store: it only parses and binds the query, then inspects the syntax tree.
class MatchIntoCreate : public testing::TestWithParam<FusedCase> {};

// Unfused cases include a WHERE reading a pattern, a non-deterministic rand(), a matched
// relationship or path, a new node in CREATE, a property read from a matched node, and more than
// one relationship type.
TEST_P(MatchIntoCreate, OnlyLoneNodesFoundByPlainValuesAndRelationshipsBetweenBoundNodes) {
  std::vector<ast::Statement> statements = ast::build_script(grammar::parse(GetParam().query));
  bind_statement(statements.at(0), FunctionRegistry::builtin());
  const auto& clauses = std::get<ast::Query>(statements[0].node).parts.at(0).clauses;
  // The MATCH is taken as the clause just before the final CREATE, so every case must end with
  // MATCH then CREATE in its first part.
  const auto& match = std::get<ast::MatchClause>(clauses.at(clauses.size() - 2).node);
  const auto& create = std::get<ast::CreateClause>(clauses.back().node);
  EXPECT_EQ(match_create_reads(match, create).has_value(), GetParam().fused) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    CreateTest, MatchIntoCreate,
    testing::Values(FusedCase{"UNWIND $rows AS row MATCH (a:P {id: row.s}), (b:P {id: row.t}) "
                              "CREATE (a)-[:K {w: row.w, t: $t, n: 1}]->(b)",
                              true},
                    FusedCase{"MATCH (a), (b $props) CREATE (a)<-[:R]-(b), p = (b)-[:S]->(a)",
                              true},
                    FusedCase{"MATCH (a {id: 1}), (b) WHERE b.id = 2 CREATE (a)-[:R]->(b)", true},
                    FusedCase{"MATCH (a), (b) WHERE exists((a)-->(b)) CREATE (a)-[:R]->(b)", false},
                    FusedCase{"MATCH (a) WHERE rand() < 2 CREATE (a)-[:R]->(a)", false},
                    FusedCase{"MATCH (a)-[:K]->(b) CREATE (a)-[:R]->(b)", false},
                    FusedCase{"MATCH p = (a) CREATE (a)-[:R]->(a)", false},
                    FusedCase{"MATCH (a {id: size([(a)-->() | 1])}) CREATE (a)-[:R]->(a)", false},
                    FusedCase{"MATCH (a) CREATE (a)-[:R]->(:New)", false},
                    FusedCase{"MATCH (a) CREATE (a)-[:R {n: size([(a)-->() | 1])}]->(a)", false},
                    FusedCase{"MATCH (a) CREATE (a)-[:R {n: a.n + 1}]->(a)", false},
                    FusedCase{"MATCH (a) CREATE (a)-[:R|S]->(a)", false}));

// A MATCH and the CREATE ending the query, run as one, against the same query with a WHERE that
// reads a pattern (always true) and so makes the MATCH gather its rows first: the same store,
// counters and changes in the same order, or the same error.
TEST(MatchIntoCreateRuns, LeaveWhatTheClausesRunInTurnLeave) {
  // Six P nodes with ids 0 to 5, where node 3 stores 3.0, plus two Q nodes without properties.
  auto build = [](PropertyGraph& g) {
    for (int64_t i = 0; i < 6; ++i) {
      PropertyMap p;
      // Node 3 holds its id as a float: the index answers 3 with it.
      p.append_unique("id", i == 3 ? PropertyValue::floating(3.0) : PropertyValue::integer(i));
      g.create_node({"P"}, std::move(p));
    }
    g.create_node({"Q"}, {});
    g.create_node({"Q"}, {});
  };
  // w defaults to a null Value, which CREATE stores without counting as a property change.
  auto row = [](Value s, Value t, Value w = Value()) {
    ValueMap m;
    m.append_unique("s", std::move(s));
    m.append_unique("t", std::move(t));
    m.append_unique("w", std::move(w));
    return Value::map(std::move(m));
  };
  Value deep = Value::integer(1);
  // The loop wraps the integer kMaxStoredNesting + 1 times, one level deeper than a property may
  // be stored, so creating with it fails.
  for (size_t i = 0; i <= kMaxStoredNesting; ++i) deep = Value::list({std::move(deep)});
  const Value I0 = Value::integer(0), I1 = Value::integer(1), I2 = Value::integer(2),
              I3 = Value::integer(3), I9 = Value::integer(9);
  struct Case {
    const char* query;
    ValueList rows;
    const char* outcome;  // how the outcome begins
  };
  const char* knows =
      "UNWIND $rows AS row MATCH (a:P {id: row.s}), (b:P {id: row.t}) "
      "CREATE (a)-[:KNOWS {w: row.w, tag: $tag}]->(b)";
  // First case: (0,1,9) creates w and tag; (3,3) finds the float node and makes a self loop; (9,1)
  // finds no node; (0,1) and (2.0,0) store only tag, giving four relationships and five
  // properties.
  const Case cases[] = {
      {knows,
       {row(I0, I1, I9), row(I3, I3), row(I9, I1), row(I0, I1), row(Value::floating(2.0), I0)},
       "rels +4 props 5:"},
      {"UNWIND $rows AS row MATCH (a:P {id: row.s}), (b:Q) CREATE (a)-[:R {s: row.s}]->(b), "
       "(b)-[:S]->(a)",
       {row(I1, I0), row(I2, I0)},
       "rels +8 props 4:"},
      {"UNWIND $rows AS row MATCH (a:P {id: row.s}), (b:P {id: row.t}) CREATE p = (a)<-[:R]-(b)",
       {row(I1, I2), row(I2, I1)},
       "rels +2 props 0:"},
      // One input row with 48 matches: the nodes each match reads come back over and over.
      {"UNWIND $rows AS row MATCH (a:P), (b) CREATE (a)-[:R {s: row.s}]->(b)",
       {row(I1, I0)},
       "rels +48 props 48:"},
      // The CREATE fails at the first row; the MATCH fails at the second, and comes first.
      {knows, {row(I0, I1, deep), row(I1, I2)}, "error: Invalid argument: property value nests"},
      {knows, {row(I0, I1, deep), I1}, "error: Type error: Cannot access property 's'"},
      {knows, {I1, row(I0, I1, deep)}, "error: Type error: Cannot access property 's'"},
  };
  // Each case runs twice on a fresh graph: written 0 in the form that may be fused, written 1 with
  // the WHERE that keeps the clauses apart.
  for (const Case& c : cases) {
    std::string outcomes[2];
    std::string stores[2];
    for (int written = 0; written < 2; ++written) {
      PropertyGraph g;
      build(g);
      // The index makes the id lookups go through it, which is how node 3 is found by the integer
      // 3.
      execute_with_params(g, "CREATE INDEX ON :P(id)", {});
      std::string query = c.query;
      // replace with a length of zero inserts the WHERE right before the first " CREATE", leaving
      // the rest of the query intact.
      if (written == 1) query.replace(query.find(" CREATE"), 0, " WHERE size([()-->() | 1]) >= 0");
      ValueMap parameters;
      parameters.append_unique("rows", Value::list(c.rows));
      parameters.append_unique("tag", Value::string("t"));
      QueryOutcome out = execute_with_params(g, query, std::move(parameters));
      // The outcome text lists the error, or the counters followed by created relationship ids and
      // each changed key in recorded order, so both runs must also agree on ordering.
      if (const QueryError* e = out.error()) {
        outcomes[written] = "error: " + e->message();
      } else {
        const MutationEffects& fx = out.result().effects;
        outcomes[written] = "rels +" + std::to_string(fx.relationships_created) + " props " +
                            std::to_string(fx.properties_set) + ":";
        for (uint64_t id : fx.created_relationships) outcomes[written] += " " + std::to_string(id);
        for (const auto& [id, key] : fx.relationship_property_changes)
          outcomes[written] += " " + std::to_string(id) + "." + key;
      }
      stores[written] = test_support::store_text(g);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << c.query;
    // rfind from position 0 returns 0 only if outcomes[0] begins with the expected prefix.
    EXPECT_EQ(outcomes[0].rfind(c.outcome, 0), 0u) << outcomes[0];
    // store_text renders the whole graph, so both runs must leave identical stores, including
    // after an error.
    EXPECT_EQ(stores[0], stores[1]) << c.query;
  }
}

TEST_F(CreateTest, AUniqueConstraintRefusesADuplicateAndCreatesNothing) {
  store.create_unique_constraint("Person", "email");
  run("CREATE (:Person {email: 'a@x'})");
  // The duplicate is in the second part of the pattern, yet the :Other node from the first part is
  // not kept either.
  EXPECT_EQ(error("CREATE (:Other), (:Person {email: 'a@x'})"),
            "Constraint violation: Unique constraint on (:Person {email}) violated: value "
            "String(\"a@x\") already exists");
  EXPECT_EQ(nodes(), 1u);
  // Within one clause, the second row meets the first row's node.
  EXPECT_NE(error("UNWIND [1, 2] AS i CREATE (:Person {email: 'b@x'})"), "");
  // The failing UNWIND leaves no Person node from its first row behind.
  EXPECT_EQ(nodes(), 1u);
}

// ---- MERGE ----

using MergeTest = ClauseTest;

TEST_F(MergeTest, CreatesOnceThenMatches) {
  // The first MERGE finds nothing and creates; the second finds that node and returns it without
  // creating.
  QueryResult first = run("MERGE (n:Person {name: 'A'}) RETURN n.name AS name");
  EXPECT_EQ(first.effects.nodes_created, 1u);
  QueryResult second = run("MERGE (n:Person {name: 'A'}) RETURN n.name AS name");
  EXPECT_EQ(second.effects.nodes_created, 0u);
  EXPECT_EQ(column(second, "name"), (Texts{"String(\"A\")"}));
  EXPECT_EQ(nodes(), 1u);
}

TEST_F(MergeTest, ALaterRowMatchesWhatAnEarlierRowCreated) {
  // The second row with x = 1 finds the node the first row created, so only two nodes are made for
  // three rows.
  QueryResult r = run("UNWIND [1, 1, 2] AS x MERGE (n:N {v: x}) RETURN n.v AS v");
  EXPECT_EQ(column(r, "v"), (Texts{"Integer(1)", "Integer(1)", "Integer(2)"}));
  EXPECT_EQ(r.effects.nodes_created, 2u);
  EXPECT_EQ(nodes(), 2u);
}

TEST_F(MergeTest, OnMatchRunsPerMatchAndOnCreateOnlyWhenCreated) {
  // Two matching nodes give MERGE two rows, and ON MATCH runs on each of them while ON CREATE runs
  // on neither.
  run("CREATE (:N {v: 1}), (:N {v: 1})");
  QueryResult r =
      run("MERGE (n:N {v: 1}) ON CREATE SET n.c = 1 ON MATCH SET n.m = 1 "
          "RETURN n.c AS c, n.m AS m");
  EXPECT_EQ(column(r, "c"), (Texts{"Null", "Null"}));
  EXPECT_EQ(column(r, "m"), (Texts{"Integer(1)", "Integer(1)"}));
  r =
      run("MERGE (n:N {v: 2}) ON CREATE SET n.c = 1 ON MATCH SET n.m = 1 "
          "RETURN n.c AS c, n.m AS m");
  EXPECT_EQ(column(r, "c"), (Texts{"Integer(1)"}));
  EXPECT_EQ(column(r, "m"), (Texts{"Null"}));
}

TEST_F(MergeTest, RelationshipsBetweenBoundNodesOnlyWhereMissing) {
  run("CREATE (:A {k: 1}), (:A {k: 2}), (:B)");
  run("MATCH (a:A {k: 1}), (b:B) CREATE (a)-[:R]->(b)");
  // Both A nodes are returned, but only the k: 2 node lacked the relationship, so one is created;
  // the repeat below creates none.
  QueryResult r = run("MATCH (a:A), (b:B) MERGE (a)-[r:R]->(b) RETURN a.k AS k, type(r) AS t");
  EXPECT_EQ(column(r, "k"), (Texts{"Integer(1)", "Integer(2)"}));
  EXPECT_EQ(r.effects.relationships_created, 1u);
  run("MATCH (a:A), (b:B) MERGE (a)-[r:R]->(b)");
  EXPECT_EQ(relationships(), 2u);
}

TEST_F(MergeTest, APathIsBoundWhetherFoundOrCreated) {
  const char* q =
      "MERGE p = (a:A {k: 1})-[:R]->(:B) "
      "RETURN length(p) AS len, [n IN nodes(p) | labels(n)[0]] AS ls";
  // Round 0 creates the path and round 1 finds it, and the path binds the same way both times.
  for (int round = 0; round < 2; ++round) {
    QueryResult r = run(q);
    EXPECT_EQ(column(r, "len"), (Texts{"Integer(1)"})) << round;
    EXPECT_EQ(column(r, "ls"), (Texts{"List([String(\"A\"), String(\"B\")])"})) << round;
  }
  EXPECT_EQ(nodes(), 2u);
}

struct NullCase {
  const char* name;
  const char* query;
  const char* message;
};

class MergeNullValues : public ClauseTest, public testing::WithParamInterface<NullCase> {};

// No node may exist after any case, including "second_row", whose first row alone would create
// one.
TEST_P(MergeNullValues, AreRefusedBeforeAnythingIsCreated) {
  EXPECT_EQ(error(GetParam().query), GetParam().message);
  EXPECT_EQ(nodes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, MergeNullValues,
    testing::Values(
        NullCase{"start_node", "MERGE (n:N {v: null})",
                 "Constraint violation: Semantic error: Cannot merge node with null property "
                 "value for key 'v'"},
        NullCase{"relationship", "MERGE (a:A)-[:R {w: null}]->(b:B)",
                 "Constraint violation: Semantic error: Cannot merge relationship with null "
                 "property value for key 'w'"},
        NullCase{"later_node", "MERGE (a:A)-[:R]->(b:B {v: null})",
                 "Constraint violation: Cannot merge node with null property value for key 'v'"},
        NullCase{"first_key_first", "MERGE (n:N {a: null, b: missing})",
                 "Constraint violation: Semantic error: Cannot merge node with null property "
                 "value for key 'a'"},
        NullCase{"second_row", "UNWIND [1, null] AS x MERGE (:N {v: x})",
                 "Constraint violation: Semantic error: Cannot merge node with null property "
                 "value for key 'v'"}),
    [](const testing::TestParamInfo<NullCase>& info) { return info.param.name; });

TEST_F(MergeTest, ANullInAParameterMapIsRefusedToo) {
  ValueMap props;
  props.insert_or_assign("v", Value());
  ValueMap p;
  p.insert_or_assign("p", Value::map(props));
  // A null inside a map parameter gives the same message as a null written in the query.
  EXPECT_EQ(error("MERGE (n:N $p)", std::move(p)),
            "Constraint violation: Semantic error: Cannot merge node with null property value "
            "for key 'v'");
}

TEST_F(MergeTest, PatternsItCannotCreateAreRefusedOnlyWhenCreating) {
  run("CREATE (:A)-[:R]->(:B)");
  // The existing A to B relationship satisfies the variable-length pattern, so matching succeeds;
  // the reversed pattern finds nothing and would have to create.
  EXPECT_EQ(run("MATCH (a:A), (b:B) MERGE (a)-[:R*1..2]->(b) RETURN a").rows.size(), 1u);
  EXPECT_EQ(error("MATCH (a:A), (b:B) MERGE (b)-[:R*1..2]->(a)"),
            "Invalid argument: MERGE cannot create a variable-length relationship");
  // Without a direction MERGE matches either way and creates left to right.
  EXPECT_EQ(run("MATCH (a:A), (b:B) MERGE (b)-[:R]-(a)").effects.relationships_created, 0u);
  // No S exists either way, so one is created from b to a, as the next query confirms.
  EXPECT_EQ(run("MATCH (a:A), (b:B) MERGE (b)-[:S]-(a)").effects.relationships_created, 1u);
  EXPECT_EQ(run("MATCH (b:B)-[:S]->(a:A) RETURN a").rows.size(), 1u);
}

TEST_F(MergeTest, ALoneNodeIsFoundByEveryLabelAndProperty) {
  store.create_index("P", "id");
  run("CREATE (:P {id: 1, k: 'a'}), (:P:Q {id: 1, k: 'b'}), (:P {id: 30.0})");
  // Only the node carrying both P and Q matches, so k is "b".
  EXPECT_EQ(column(run("MERGE (n:P:Q {id: 1}) RETURN n.k AS k"), "k"), (Texts{"String(\"b\")"}));
  EXPECT_EQ(column(run("MERGE (n:P {id: 1, k: 'a'}) RETURN n.k AS k"), "k"),
            (Texts{"String(\"a\")"}));
  EXPECT_EQ(column(run("MERGE (n:P {id: 1}) RETURN n.k AS k"), "k"),
            (Texts{"String(\"a\")", "String(\"b\")"}));
  // The integer 30 finds the node holding 30.0 through the index, so nothing is created.
  EXPECT_EQ(run("MERGE (n:P {id: 30}) RETURN n").effects.nodes_created, 0u);
  EXPECT_EQ(nodes(), 3u);
  // A path over a single created node still binds.
  EXPECT_EQ(run("MERGE p = (n:Q {id: 2}) RETURN length(p) AS len").effects.nodes_created, 1u);
  // An unknown parameter in a property map is reported as not found.
  EXPECT_EQ(error("MERGE (n:P $q)"), "Variable not found: parameter $q");
}

TEST_F(MergeTest, AUniqueConstraintStillHolds) {
  store.create_unique_constraint("P", "id");
  // The third row finds the node made by the first, so the constraint does not fire and two nodes
  // exist.
  run("UNWIND [1, 2, 1] AS i MERGE (:P {id: i})");
  EXPECT_EQ(nodes(), 2u);
  // Creating id 3 and then setting it to 1 breaks the constraint, and the new node is not kept.
  EXPECT_NE(error("MERGE (n:P {id: 3}) ON CREATE SET n.id = 1"), "");
  EXPECT_EQ(nodes(), 2u);
}

}  // namespace
}  // namespace zub::testing_clauses
