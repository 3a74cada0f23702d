// SET, REMOVE, DELETE and FOREACH.
#include "clauses_test_support.h"

namespace zub::testing_clauses {
namespace {

// ---- SET ----

class SetTest : public ClauseTest {
 protected:
  // Creates one N node with a = 1, b = 2, c = 3 in that key order and returns its id.
  NodeId abc() {
    return store.create_node(
        {"N"}, PropertyMap{{"a", PropertyValue::integer(1)}, {"b", PropertyValue::integer(2)},
                           {"c", PropertyValue::integer(3)}});
  }
};

struct KeyOrderCase {
  const char* name;
  // SET items appended after "MATCH (n:N) SET ".
  const char* set;
  // Expected property key order after the write.
  Texts keys;
  // Expected debug text of c after the write.
  const char* c;
};

class SetKeyOrder : public SetTest, public testing::WithParamInterface<KeyOrderCase> {};

// Applies the case's SET to the single node, then compares its stored key order and c with the
// case.
TEST_P(SetKeyOrder, FollowsTheWriteKind) {
  const NodeId id = abc();
  run(std::string("MATCH (n:N) SET ") + GetParam().set);
  EXPECT_EQ(keys(id), GetParam().keys);
  EXPECT_EQ(store.get_node(id)->properties.find("c")->debug_text(), GetParam().c);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SetKeyOrder,
    testing::Values(KeyOrderCase{"existing_key", "n.b = 9", {"a", "b", "c"}, "Integer(3)"},
                    KeyOrderCase{"new_key", "n.d = 4", {"a", "b", "c", "d"}, "Integer(3)"},
                    KeyOrderCase{"null_keeps_key", "n.c = null", {"a", "b", "c"}, "Null"},
                    KeyOrderCase{"replace", "n = {c: 0, a: 1}", {"c", "a"}, "Integer(0)"},
                    KeyOrderCase{"merge", "n += {c: 0, e: 5}", {"a", "b", "c", "e"}, "Integer(0)"},
                    KeyOrderCase{"then_replace", "n.x = 1, n = {c: 2}", {"c"}, "Integer(2)"},
                    KeyOrderCase{"replace_then", "n = {c: 2}, n.a = 1", {"c", "a"}, "Integer(2)"},
                    KeyOrderCase{"not_a_map", "n = 5, n += 'x', n = null", {"a", "b", "c"},
                                 "Integer(3)"}),
    [](const testing::TestParamInfo<KeyOrderCase>& info) { return info.param.name; });

// Both UNWIND rows hold the same node, so the second row reads the first row's write: c goes 3 → 4
// → 5.
TEST_F(SetTest, RowsSeeEarlierRowsWrites) {
  const NodeId id = abc();
  QueryResult r = run("MATCH (n:N) UNWIND [1, 2] AS i SET n.c = n.c + 1 RETURN i, n.c AS c");
  EXPECT_EQ(store.get_node(id)->properties.find("c")->debug_text(), "Integer(5)");
  // Every row shows the node as the clause left it.
  EXPECT_EQ(column(r, "c"), (Texts{"Integer(5)", "Integer(5)"}));
  // Within one SET, n.b = n.a reads the 10 written by the item before it.
  r = run("MATCH (n:N) SET n.a = 10, n.b = n.a RETURN n.b AS b");
  EXPECT_EQ(column(r, "b"), (Texts{"Integer(10)"}));
}

// Replacing {a, b, c} with {c, z} records every key touched, removed ones included, in the order
// a, b, c, z. properties_set counts those same four.
TEST_F(SetTest, ReplacementRecordsTheKeysItRemoves) {
  const NodeId id = abc();
  QueryResult r = run("MATCH (n:N) SET n = {c: 0, z: 1}");
  Texts recorded;
  for (const auto& [node, key] : r.effects.node_property_changes) {
    EXPECT_EQ(node, id);
    recorded.push_back(key);
  }
  EXPECT_EQ(recorded, (Texts{"a", "b", "c", "z"}));
  EXPECT_EQ(r.effects.properties_set, 4u);
}

// A listed twice in one SET item is added once per node, so each node's labels are N then A. The
// test expects two added_labels entries (one per node), labels_added of 1 and two nodes labelled
// A.
TEST_F(SetTest, LabelsAreAddedOnceAndRecorded) {
  abc();
  abc();
  QueryResult r = run("MATCH (n:N) SET n:A:A RETURN labels(n) AS ls");
  EXPECT_EQ(column(r, "ls"), (Texts{"List([String(\"N\"), String(\"A\")])",
                                    "List([String(\"N\"), String(\"A\")])"}));
  EXPECT_EQ(r.effects.added_labels.size(), 2u);
  EXPECT_EQ(r.effects.labels_added, 1u);
  EXPECT_EQ(store.label_count("A"), 2u);
}

// Both SET items act on the relationship and each is recorded as a relationship property change: w
// becomes 1 + 1 = 2 and x is added.
TEST_F(SetTest, RelationshipProperties) {
  run("CREATE (:A)-[:R {w: 1}]->(:B)");
  QueryResult r = run("MATCH (a)-[r:R]->(b) SET r.w = r.w + 1, r += {x: 'y'} RETURN r.w AS w, r.x AS x");
  EXPECT_EQ(column(r, "w"), (Texts{"Integer(2)"}));
  EXPECT_EQ(column(r, "x"), (Texts{"String(\"y\")"}));
  EXPECT_EQ(r.effects.relationship_property_changes.size(), 2u);
}

struct StorableCase {
  const char* name;
  // Cypher expression appended after "SET n.k = ".
  const char* value;
  const char* message;  // empty: stored
};

class SetStorable : public SetTest, public testing::WithParamInterface<StorableCase> {};

// A refused value must fail the whole query and leave n.k unset, so it reads back as Null. An
// accepted value must be stored, so it reads back as something other than Null.
TEST_P(SetStorable, PropertyValues) {
  abc();
  const std::string q = std::string("MATCH (n:N) SET n.k = ") + GetParam().value;
  if (*GetParam().message) {
    EXPECT_EQ(error(q), GetParam().message);
    EXPECT_EQ(run("MATCH (n:N) RETURN n.k AS k").rows.size(), 1u);
    EXPECT_EQ(column(run("MATCH (n:N) RETURN n.k AS k"), "k"), (Texts{"Null"}));
  } else {
    run(q);
    EXPECT_NE(column(run("MATCH (n:N) RETURN n.k AS k"), "k"), (Texts{"Null"}));
  }
}

// Lists are storable whether flat, empty or nested. A map or a node is refused at any depth inside
// a list, and when a list holds both, the node is reported because it comes first.
INSTANTIATE_TEST_SUITE_P(
    Values, SetStorable,
    testing::Values(
        StorableCase{"list", "[1, 'a', 2.5]", ""}, StorableCase{"empty_list", "[]", ""},
        StorableCase{"nested_list", "[[1], [2, [3]]]", ""},
        StorableCase{"map", "{a: 1}", "Type error: Cannot store map as property value"},
        StorableCase{"map_in_list", "[1, {a: 1}]", "Type error: Cannot store map as property value"},
        StorableCase{"node", "n", "Type error: Cannot store NODE as property value"},
        StorableCase{"node_deep_in_list", "[[n]]", "Type error: Cannot store NODE as property value"},
        StorableCase{"first_refusal_wins", "[[n], {a: 1}]",
                     "Type error: Cannot store NODE as property value"}),
    [](const testing::TestParamInfo<StorableCase>& info) { return info.param.name; });

// With n null from OPTIONAL MATCH, every kind of SET item is skipped and no effects are recorded.
// The value is still checked, so a map still fails, and an unknown variable is an error.
TEST_F(SetTest, NullAndUnboundTargets) {
  abc();
  QueryResult r = run("OPTIONAL MATCH (n:Missing) SET n.k = 1, n = {a: 1}, n += {a: 1}, n:L RETURN n");
  EXPECT_EQ(column(r, "n"), (Texts{"Null"}));
  EXPECT_TRUE(r.effects.empty());
  EXPECT_EQ(error("OPTIONAL MATCH (n:Missing) SET n.k = {a: 1}"),
            "Type error: Cannot store map as property value");
  EXPECT_EQ(error("MATCH (n:N) SET x.k = 1"), "Variable not found: x");
}

// The index on N.k follows each write: after n.k = 5 the lookup finds 5 and no longer finds 1.
// Replacing the map with {j: 1} removes the node from the entry for 5.
TEST_F(SetTest, IndexesFollowTheWrite) {
  store.create_index("N", "k");
  store.create_node({"N"}, PropertyMap{{"k", PropertyValue::integer(1)}});
  run("MATCH (n:N) SET n.k = 5");
  EXPECT_EQ(store.nodes_with_property("N", "k", Value::integer(5)).size(), 1u);
  EXPECT_TRUE(store.nodes_with_property("N", "k", Value::integer(1)).empty());
  run("MATCH (n:N) SET n = {j: 1}");
  EXPECT_TRUE(store.nodes_with_property("N", "k", Value::integer(5)).empty());
}

// Uniqueness of P.id is enforced for single-key SET, replacement, merge, and for adding label P to
// a node whose id is already used under P. rfind(prefix, 0) == 0 checks that the message starts
// with the prefix. After all four failures the stored ids are still 1 and 2.
TEST_F(SetTest, UniqueConstraintsHoldForEveryKindOfWrite) {
  store.create_unique_constraint("P", "id");
  run("CREATE (:P {id: 1}), (:P {id: 2}), (:Q {id: 1})");
  const char* prefix = "Constraint violation: Unique constraint on (:P {id}) violated";
  EXPECT_EQ(error("MATCH (n:P {id: 2}) SET n.id = 1").rfind(prefix, 0), 0u);
  EXPECT_EQ(error("MATCH (n:P {id: 2}) SET n = {id: 1}").rfind(prefix, 0), 0u);
  EXPECT_EQ(error("MATCH (n:P {id: 2}) SET n += {id: 1}").rfind(prefix, 0), 0u);
  EXPECT_EQ(error("MATCH (n:Q) SET n:P").rfind(prefix, 0), 0u);
  EXPECT_EQ(column(run("MATCH (n:P) RETURN n.id AS id"), "id"), (Texts{"Integer(1)", "Integer(2)"}));
}

// SET on a node already removed by DETACH DELETE fails with Node not found, and the query is
// undone, so the node still exists.
TEST_F(SetTest, ADeletedNodeCannotBeWritten) {
  const NodeId id = abc();
  EXPECT_EQ(error("MATCH (n:N) DETACH DELETE n SET n.k = 1"),
            "Node not found: " + std::to_string(id));
  EXPECT_EQ(nodes(), 1u);
}

// ---- REMOVE ----

using RemoveTest = SetTest;

// The node appears in two UNWIND rows and b is listed twice, yet b is removed and recorded once.
// The absent zz and label B cause nothing, and A is removed once. Every returned row shows the
// node without A and without b.
TEST_F(RemoveTest, PropertiesAndLabelsOnceEach) {
  const NodeId id = abc();
  store.add_label(id, "A");
  QueryResult r = run("MATCH (n:N) UNWIND [1, 2] AS i REMOVE n.b, n.b, n.zz, n:A:B RETURN n");
  EXPECT_EQ(keys(id), (Texts{"a", "c"}));
  EXPECT_EQ(r.effects.node_property_changes.size(), 1u);
  EXPECT_EQ(Texts(r.effects.removed_label_names.begin(), r.effects.removed_label_names.end()),
            (Texts{"A"}));
  EXPECT_EQ(r.effects.removed_labels.size(), 1u);
  for (const Record& row : r.rows) {
    const NodeValue& n = row.get("n")->as_node();
    EXPECT_EQ(n.labels, (Texts{"N"}));
    EXPECT_FALSE(n.properties.contains("b"));
  }
}

// A null target is skipped. Removing a label from an unbound x is not an error and records
// nothing, while removing a property of unbound x is an error.
TEST_F(RemoveTest, NullAndUnboundTargets) {
  abc();
  QueryResult r = run("OPTIONAL MATCH (n:Missing) REMOVE n.x, n:L RETURN n");
  EXPECT_TRUE(r.effects.empty());
  EXPECT_EQ(run("MATCH (n:N) REMOVE x:L").effects.removed_labels.size(), 0u);
  EXPECT_EQ(error("MATCH (n:N) REMOVE x.p"), "Variable not found: x");
}

// ---- keys taken off, recorded for the log ----

struct RemovalCase {
  // Suffix of the generated test name.
  const char* name;
  const char* query;     // runs on a node :N {a, b, c} and a relationship :R {w, x} to it
  Texts node_keys;       // node_property_removals, in order
  // relationship_property_removals keys, in order.
  Texts relationship_keys;
};

class RemovalRecords : public SetTest, public testing::WithParamInterface<RemovalCase> {};

// The relationship is a self-loop from the node to itself carrying w and x, so (n:N)-[r:R]->()
// finds both n and r.
TEST_P(RemovalRecords, NameEveryKeyTakenOff) {
  const NodeId id = abc();
  const RelationshipId rel = store.create_relationship(
      id, id, "R", PropertyMap{{"w", PropertyValue::integer(1)}, {"x", PropertyValue::integer(2)}});
  QueryResult r = run(GetParam().query);
  Texts node_keys, relationship_keys;
  for (const auto& [node, key] : r.effects.node_property_removals) {
    EXPECT_EQ(node, id);
    node_keys.push_back(key);
  }
  for (const auto& [relationship, key] : r.effects.relationship_property_removals) {
    EXPECT_EQ(relationship, rel);
    relationship_keys.push_back(key);
  }
  EXPECT_EQ(node_keys, GetParam().node_keys);
  EXPECT_EQ(relationship_keys, GetParam().relationship_keys);
}

// Only keys actually taken off are recorded: the missing zz never is, and REMOVE then SET still
// records a. A replacement records every old key, c included though it is rewritten, whether it
// comes from a map literal, from another node (here the same node), in ON MATCH or inside nested
// FOREACH. += and setting b to null record none.
INSTANTIATE_TEST_SUITE_P(
    Clauses, RemovalRecords,
    testing::Values(
        RemovalCase{"remove", "MATCH (n:N)-[r:R]->() REMOVE n.b, n.zz, r.x", {"b"}, {"x"}},
        RemovalCase{"remove_then_set", "MATCH (n:N) REMOVE n.a SET n.a = 5", {"a"}, {}},
        RemovalCase{"replace", "MATCH (n:N)-[r:R]->() SET n = {c: 0, z: 1}, r = {}",
                    {"a", "b", "c"}, {"w", "x"}},
        RemovalCase{"replace_by_node", "MATCH (n:N), (m:N) SET n = m", {"a", "b", "c"}, {}},
        RemovalCase{"merge_and_single_set_remove_nothing",
                    "MATCH (n:N) SET n += {a: 7, q: 1}, n.b = null", {}, {}},
        RemovalCase{"on_match", "MERGE (n:N {a: 1}) ON MATCH SET n = {a: 1} REMOVE n.zz",
                    {"a", "b", "c"}, {}},
        RemovalCase{"foreach", "MATCH (n:N) FOREACH (x IN [n] | REMOVE x.c)", {"c"}, {}},
        RemovalCase{"nested_foreach",
                    "MATCH (n:N)-[r:R]->() FOREACH (x IN [1] | FOREACH (y IN [r] | SET y = {}))",
                    {}, {"w", "x"}}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

// ---- DELETE ----

using DeleteTest = ClauseTest;

TEST_F(DeleteTest, ANodeThatKeepsARelationshipIsRefusedAndNothingIsDeleted) {
  run("CREATE (:X {k: 1})-[:R]->(:Y), (:X {k: 2})");
  // Finds the id of the X node with k = 1 to build the expected message.
  const uint64_t x1 = store.nodes_with_property("X", "k", Value::integer(1)).front()->id;
  // MATCH finds both X nodes, but the one with a relationship refuses plain DELETE and the whole
  // query is undone: all three nodes and the relationship remain.
  EXPECT_EQ(error("MATCH (n:X) DELETE n"),
            "Constraint violation: Cannot delete node " + std::to_string(x1) +
                " because it still has relationships. Use DETACH DELETE to remove relationships.");
  EXPECT_EQ(nodes(), 3u);
  EXPECT_EQ(relationships(), 1u);
  // Named with its relationship, it goes.
  QueryResult r = run("MATCH (n:X)-[r]->(y) DELETE n, r, y");
  EXPECT_EQ(r.effects.nodes_deleted, 2u);
  EXPECT_EQ(r.effects.relationships_deleted, 1u);
}

// Only nodes, relationships, paths and null may be deleted. A list is refused even when it holds a
// node, and a null from OPTIONAL MATCH deletes nothing.
TEST_F(DeleteTest, OnlyNodesRelationshipsPathsAndNull) {
  EXPECT_EQ(error("DELETE 1"), "Delete error: Cannot delete INTEGER");
  EXPECT_EQ(error("WITH {a: 1} AS m DELETE m"), "Delete error: Cannot delete MAP");
  run("CREATE (:X)");
  EXPECT_EQ(error("MATCH (n:X) DELETE [n]"), "Delete error: Cannot delete LIST");
  EXPECT_TRUE(run("OPTIONAL MATCH (n:Missing) DELETE n").effects.empty());
  EXPECT_EQ(nodes(), 1u);
}

// n and m name the same node, and two UNWIND rows repeat it, yet it is deleted once and its label
// recorded once. The returned rows still show the node's labels as they were when matched.
TEST_F(DeleteTest, ReturnsTheNodeAsMatchedAndDeletesItOnce) {
  run("CREATE (:X {k: 1})");
  QueryResult r = run("MATCH (n:X) WITH n, n AS m UNWIND [1, 2] AS i DELETE n, m RETURN n");
  EXPECT_EQ(r.effects.nodes_deleted, 1u);
  EXPECT_EQ(Texts(r.effects.removed_label_names.begin(), r.effects.removed_label_names.end()),
            (Texts{"X"}));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].get("n")->as_node().labels, (Texts{"X"}));
  EXPECT_EQ(nodes(), 0u);
}

// The variable-length path holds three nodes and two relationships. Removing its relationships
// before its nodes lets plain DELETE succeed without DETACH.
TEST_F(DeleteTest, APathGoesRelationshipsFirst) {
  run("CREATE (:A)-[:R]->(:B)-[:S]->(:C)");
  QueryResult r = run("MATCH p = (:A)-[*]->(:C) DELETE p");
  EXPECT_EQ(r.effects.nodes_deleted, 3u);
  EXPECT_EQ(r.effects.relationships_deleted, 2u);
  EXPECT_EQ(nodes(), 0u);
}

// The self-loop R touches a at both ends but is counted once, so the R, S and T relationships make
// 3 deletions and 3 records.
TEST_F(DeleteTest, DetachCountsEachRelationshipOnce) {
  run("CREATE (a:A)-[:R]->(a), (a)-[:S]->(:B), (:C)-[:T]->(a)");
  QueryResult r = run("MATCH (a:A) DETACH DELETE a");
  EXPECT_EQ(r.effects.relationships_deleted, 3u);
  EXPECT_EQ(r.effects.deleted_relationships.size(), 3u);
  EXPECT_EQ(relationships(), 0u);
}

// The nodes and relationship created and then deleted in the same query cancel out, so the effects
// show neither a creation nor a deletion.
TEST_F(DeleteTest, DeletingWhatTheQueryCreatedTakesTheCreationBack) {
  QueryResult r = run("CREATE (n:T)-[:R]->(m) WITH n, m DETACH DELETE n, m");
  EXPECT_EQ(r.effects.nodes_created, 0u);
  EXPECT_EQ(r.effects.nodes_deleted, 0u);
  EXPECT_EQ(r.effects.relationships_created, 0u);
  EXPECT_EQ(r.effects.relationships_deleted, 0u);
  EXPECT_TRUE(r.effects.created_nodes.empty());
  EXPECT_TRUE(r.effects.removed_label_names.empty());
  EXPECT_EQ(nodes(), 0u);
}

// ---- FOREACH ----

using ForeachTest = ClauseTest;

// created_nodes lists ids in creation order, which follows the outer x first and the inner y
// second.
TEST_F(ForeachTest, NestedLoopsCreateInOrder) {
  QueryResult r =
      run("FOREACH (x IN [1, 2] | FOREACH (y IN [10, 20] | CREATE (:P {a: x, b: y})))");
  EXPECT_EQ(r.effects.nodes_created, 4u);
  Texts pairs;
  for (uint64_t id : r.effects.created_nodes) {
    const GraphNode* n = store.get_node(id);
    pairs.push_back(n->properties.find("a")->debug_text() + "," +
                    n->properties.find("b")->debug_text());
  }
  EXPECT_EQ(pairs, (Texts{"Integer(1),Integer(10)", "Integer(1),Integer(20)",
                          "Integer(2),Integer(10)", "Integer(2),Integer(20)"}));
}

// In the body, SET sees the n from the CREATE before it, and the second MERGE sees the p bound by
// the first. Two iterations give two P-R->Q paths.
TEST_F(ForeachTest, BodyClausesSeeEarlierBodyVariables) {
  run("FOREACH (x IN [1] | CREATE (n:N) SET n.v = x)");
  EXPECT_EQ(column(run("MATCH (n:N) RETURN n.v AS v"), "v"), (Texts{"Integer(1)"}));
  run("FOREACH (x IN [1, 2] | MERGE (p:P {id: x}) MERGE (p)-[:R]->(:Q))");
  EXPECT_EQ(run("MATCH (:P)-[:R]->(:Q) RETURN 1 AS one").rows.size(), 2u);
}

// The body's x shadows the row's x only inside FOREACH. Each of the 2 rows runs 3 iterations,
// creating 6 nodes, and returns its own x.
TEST_F(ForeachTest, RowsPassOnUnchanged) {
  QueryResult r = run("UNWIND [1, 2] AS x FOREACH (x IN [7, 8, 9] | CREATE (:N {v: x})) RETURN x");
  EXPECT_EQ(column(r, "x"), (Texts{"Integer(1)", "Integer(2)"}));
  EXPECT_EQ(r.effects.nodes_created, 6u);
}

// Later elements, later input rows and the clauses after FOREACH see the entities as the body left
// them (the rows used to keep the values read before the body ran).
TEST_F(ForeachTest, LaterElementsRowsAndClausesSeeTheBodysWrites) {
  // One P-R->Q pattern is shared by every case, so later cases start from properties earlier cases
  // stored.
  run("CREATE (:P)-[:R]->(:Q)");
  struct Case {
    const char* query;
    Texts values;
  };
  // The first case sums 0 + 1 + 2 = 3. The second starts from that stored 3, reaching 4 and then 6
  // over its two rows, and both rows show 6. The third sums 2 + 3 into w before the outer body
  // copies it to u.
  for (const Case& c : {
           Case{"MATCH (n:P) FOREACH (x IN [1, 2] | SET n.v = coalesce(n.v, 0) + x) RETURN n.v AS v",
                {"Integer(3)"}},
           Case{"MATCH (n:P) UNWIND [1, 2] AS k FOREACH (x IN [k] | SET n.v = coalesce(n.v, 0) + x) "
                "RETURN n.v AS v",
                {"Integer(6)", "Integer(6)"}},
           Case{"MATCH (n:P) FOREACH (x IN [1] | FOREACH (y IN [2, 3] | SET n.w = coalesce(n.w, 0) + y) "
                "SET n.u = n.w) RETURN n.u AS v",
                {"Integer(5)"}},
           Case{"MATCH (:P)-[r]->() FOREACH (x IN [1, 2] | SET r.c = coalesce(r.c, 0) + 1) "
                "WITH r RETURN r.c AS v",
                {"Integer(2)"}},
           Case{"MATCH (n:P) FOREACH (x IN [n] | REMOVE x:P SET x:Z) RETURN labels(n) AS v",
                {"List([String(\"Z\")])"}},
       }) {
    EXPECT_EQ(column(run(c.query), "v"), c.values) << c.query;
  }
}

// FOREACH over null, a number, a string or a map runs no iterations and raises no error, just like
// an empty list.
TEST_F(ForeachTest, NotAListMeansNoIterations) {
  for (const char* list : {"null", "5", "'abc'", "{a: 1}", "[]"}) {
    EXPECT_TRUE(run(std::string("FOREACH (x IN ") + list + " | CREATE (:N))").effects.empty())
        << list;
  }
}

// The second element 'a' makes x - 1 fail, and the node already created for 1 is undone with it.
TEST_F(ForeachTest, ABodyFailureUndoesEveryIteration) {
  EXPECT_EQ(error("FOREACH (x IN [1, 'a'] | CREATE (:N {v: x - 1}))"),
            "Type error: Cannot subtract INTEGER from STRING");
  EXPECT_EQ(nodes(), 0u);
}

// In each iteration REMOVE and then DELETE act on the same element. Neither node has
// relationships, so both are deleted.
TEST_F(ForeachTest, DeleteAndRemoveInTheBody) {
  run("CREATE (:N {k: 1}), (:N {k: 2})");
  QueryResult r =
      run("MATCH (a:N {k: 1}), (b:N {k: 2}) FOREACH (n IN [a, b] | REMOVE n.k DELETE n)");
  EXPECT_EQ(r.effects.nodes_deleted, 2u);
  EXPECT_EQ(nodes(), 0u);
}

}  // namespace
}  // namespace zub::testing_clauses
