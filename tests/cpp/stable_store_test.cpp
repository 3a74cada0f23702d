// The stores behind RustworkxGraph and GraphrsGraph: the store contract, slot reuse, newest-first
// relationship lists, refusals, path searches and their tie rules, and schema commands that are
// ignored without ever reading as enforced.
#include "graph/backends/stable/stable_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/query_entry.h"
#include "store_contract.h"

namespace zub::contract {

// Runs the shared store contract once per store, each under its own suite prefix.
INSTANTIATE_TYPED_TEST_SUITE_P(RustworkxBackend, StoreContractTest,
                               testing::Types<RustworkxBackend>);
INSTANTIATE_TYPED_TEST_SUITE_P(GraphrsBackend, StoreContractTest, testing::Types<GraphrsBackend>);

}  // namespace zub::contract

namespace zub {
namespace {

using contract::CursorIds;
using contract::ErrorText;
using contract::Keys;
using contract::NodeIds;
using contract::Props;
using contract::RelKey;

std::vector<RelationshipId> RelIds(const std::vector<RelationshipView>& rels) {
  std::vector<RelationshipId> out;
  for (const RelationshipView& r : rels) out.push_back(r->id);
  return out;
}

// Drains the cursor until next() returns nothing. The ids come in the cursor's walk order, which
// is slot order, as the tests below show.
std::vector<RelationshipId> AllRelIds(const GraphBackend& g) {
  std::vector<RelationshipId> out;
  auto c = g.all_relationships();
  while (auto r = c->next()) out.push_back((*r)->id);
  return out;
}

// "n1 -r3-> n2 -r4-> n5": the ids along a path.
std::string PathText(const GraphPath& p) {
  // Only relationship ids appear between the nodes, so "n1 -r3-> n2" says nothing about direction
  // on its own.
  std::string out = "n" + std::to_string(p.nodes[0].id);
  for (size_t i = 0; i < p.relationships.size(); ++i) {
    out += " -r" + std::to_string(p.relationships[i].id) + "-> n" +
           std::to_string(p.nodes[i + 1].id);
  }
  return out;
}

// Each test gets a fresh store_, and everything goes through the GraphBackend interface, so both
// stores face the same calls.
template <class Store>
class StableStoreTest : public testing::Test {
 protected:
  Store store_;
  GraphBackend& g() { return store_; }
  NodeId node(std::vector<std::string> labels = {}) { return g().create_node(labels, {}); }
  RelationshipId rel(NodeId a, NodeId b, const char* type = "R") {
    return g().create_relationship(a, b, type, {});
  }
};

using Stores = testing::Types<RustworkxBackend, GraphrsBackend>;
TYPED_TEST_SUITE(StableStoreTest, Stores);

// ---- ids and slots -------------------------------------------------------------------------------

TYPED_TEST(StableStoreTest, FirstIdsAreOneAndIdsAreNeverReused) {
  GraphBackend& g = this->g();
  EXPECT_EQ(this->node(), 1u);
  EXPECT_EQ(this->node(), 2u);
  EXPECT_EQ(this->node(), 3u);
  EXPECT_EQ(this->rel(1, 2), 1u);
  // The relationship is removed before node 3 is deleted. Node 3 has no relationships, so its
  // deletion is not refused.
  g.delete_relationship(1);
  g.delete_node(3);
  // Node 4 takes the slot node 3 left, so it walks where 3 stood; relationship 2 takes slot 0.
  EXPECT_EQ(this->node(), 4u);
  EXPECT_EQ(CursorIds(g.all_nodes()), (std::vector<NodeId>{1, 2, 4}));
  // Slot 0 is free again, but relationship ids keep counting: the new one is 2, not 1.
  EXPECT_EQ(this->rel(2, 1), 2u);
}

TYPED_TEST(StableStoreTest, VacatedSlotsAreFilledLastVacatedFirst) {
  GraphBackend& g = this->g();
  for (int i = 0; i < 3; ++i) this->node();  // ids 1, 2, 3 in slots 0, 1, 2
  g.delete_node(1);                          // slot 0 vacated
  g.delete_node(2);                          // slot 1 vacated last
  EXPECT_EQ(this->node(), 4u);               // slot 1
  EXPECT_EQ(this->node(), 5u);               // slot 0
  // all_nodes walks slots in ascending order: slot 0 holds 5, slot 1 holds 4, slot 2 holds 3.
  EXPECT_EQ(CursorIds(g.all_nodes()), (std::vector<NodeId>{5, 4, 3}));
}

// ---- relationship lists ------------------------------------------------------------------------

TYPED_TEST(StableStoreTest, ListsComeNewestFirstWhateverSlotsTheyHold) {
  GraphBackend& g = this->g();
  const NodeId a = this->node(), b = this->node();
  const RelationshipId r1 = this->rel(a, b), r2 = this->rel(a, b);
  EXPECT_EQ(RelIds(g.outgoing_relationships(a)), (std::vector<RelationshipId>{r2, r1}));
  g.delete_relationship(r1);
  const RelationshipId r3 = this->rel(a, b);  // fills r1's slot 0
  // r3 sits in the lower slot but is newest, so the adjacency lists put it first, while AllRelIds,
  // which walks slots, also gives r3 first because slot 0 comes before slot 1.
  EXPECT_EQ(RelIds(g.outgoing_relationships(a)), (std::vector<RelationshipId>{r3, r2}));
  EXPECT_EQ(RelIds(g.incoming_relationships(b)), (std::vector<RelationshipId>{r3, r2}));
  EXPECT_EQ(AllRelIds(g), (std::vector<RelationshipId>{r3, r2}));
  EXPECT_EQ(Keys(g.node_relationships(b)), (std::vector<RelKey>{{r3, a, b}, {r2, a, b}}));
}

TYPED_TEST(StableStoreTest, SelfLoopIsListedTwiceAndDetachedOnce) {
  GraphBackend& g = this->g();
  const NodeId a = this->node(), b = this->node();
  const RelationshipId into = this->rel(b, a), loop = this->rel(a, a);
  // The loop appears in a's outgoing list and in its incoming list, so it is listed, and counted
  // below, twice.
  EXPECT_EQ(Keys(g.node_relationships(a)),
            (std::vector<RelKey>{{loop, a, a}, {loop, a, a}, {into, b, a}}));
  EXPECT_EQ(g.relationship_count(a), 3u);
  RemovedNode removed = g.detach_delete_node(a);
  // Detaching removes the loop once: two removals, the loop and then into.
  ASSERT_EQ(removed.relationships.size(), 2u);
  EXPECT_EQ(removed.relationships[0].record.id, loop);
  EXPECT_EQ(removed.relationships[1].record.id, into);
  EXPECT_EQ(AllRelIds(g), std::vector<RelationshipId>{});
  EXPECT_EQ(g.relationship_count(b), 0u);
  // The last relationship removed (slot 0) is the first slot filled, the loop's slot 1 next.
  const RelationshipId r3 = this->rel(b, b), r4 = this->rel(b, b);
  EXPECT_EQ(AllRelIds(g), (std::vector<RelationshipId>{r3, r4}));
}

// An absent id reads as empty, null or zero rather than raising an error.
TYPED_TEST(StableStoreTest, AbsentIdsReadAsNothing) {
  GraphBackend& g = this->g();
  const NodeId a = this->node({"A"});
  const RelationshipId r = this->rel(a, a);
  g.delete_relationship(r);
  EXPECT_FALSE(g.get_relationship(r).has_value());
  EXPECT_EQ(g.get_node(99), nullptr);
  EXPECT_TRUE(g.outgoing_relationships(99).empty());
  EXPECT_TRUE(g.node_relationships(99).empty());
  EXPECT_EQ(g.relationship_count(99), 0u);
  EXPECT_TRUE(g.nodes_with_label("Never").empty());
  g.remove_label(a, "A");
  // Removing a node's last label also takes the node out of that label's lookup.
  EXPECT_TRUE(g.nodes_with_label("A").empty());
  EXPECT_EQ(g.label_count("A"), 0u);
}

// ---- refusals ----------------------------------------------------------------------------------

TYPED_TEST(StableStoreTest, RefusalsNameTheIdAndChangeNothing) {
  GraphBackend& g = this->g();
  const NodeId a = this->node(), b = this->node();
  // Neither end exists, and the start is the one named.
  EXPECT_EQ(ErrorText([&] { this->rel(7, 8); }), "Node not found: 7");
  EXPECT_EQ(ErrorText([&] { this->rel(a, 8); }), "Node not found: 8");
  const RelationshipId r = this->rel(a, b);
  EXPECT_EQ(r, 1u);  // the failed calls took no id
  const std::string refusal =
      "Constraint violation: Cannot delete node 2 because it still has relationships. Use DETACH "
      "DELETE to remove relationships.";
  // An incoming relationship is enough for the refusal.
  EXPECT_EQ(ErrorText([&] { g.delete_node(b); }), refusal);  // its only relationship comes in
  EXPECT_NE(g.get_node(b), nullptr);
  EXPECT_EQ(g.delete_relationship(r).record.id, r);
  // A second delete of the same relationship is refused, naming its id.
  EXPECT_EQ(ErrorText([&] { g.delete_relationship(r); }), "Relationship not found: 1");
  EXPECT_EQ(g.delete_node(b).record.id, b);
  EXPECT_EQ(ErrorText([&] { g.delete_node(b); }), "Node not found: 2");
}

// ---- records -----------------------------------------------------------------------------------

TYPED_TEST(StableStoreTest, RepeatedLabelIsStoredOnce) {
  GraphBackend& g = this->g();
  // A repeated label is dropped and first-seen order is kept.
  const NodeId a = g.create_node({"A", "B", "A"}, {});
  EXPECT_EQ(g.get_node(a)->labels, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(NodeIds(g.nodes_with_label("A")), std::vector<NodeId>{a});
  EXPECT_FALSE(g.remove_label(a, "C"));
  g.add_label(a, "A");
  EXPECT_EQ(g.get_node(a)->labels, (std::vector<std::string>{"A", "B"}));
}

TYPED_TEST(StableStoreTest, PropertiesKeepInsertionOrder) {
  GraphBackend& g = this->g();
  const NodeId a = this->node();
  for (const char* k : {"a", "b", "c"}) g.set_node_property(a, k, PropertyValue::integer(1));
  // Overwriting a keeps its first position, and removing b closes the gap.
  g.set_node_property(a, "a", PropertyValue::integer(2));
  g.remove_node_property(a, "b");
  EXPECT_EQ(PropertyValue::map(g.get_node(a)->properties).debug_text(),
            PropertyValue::map(Props({{"a", PropertyValue::integer(2)},
                                      {"c", PropertyValue::integer(1)}}))
                .debug_text());
}

// Restoring with no id given takes the counter's next id, just as creating does.
TYPED_TEST(StableStoreTest, RestoredNodeTakesTheNextCounterId) {
  GraphBackend& g = this->g();
  EXPECT_EQ(g.restore_node({"A"}, {}), 1u);
  EXPECT_EQ(g.restore_node({"A"}, {}), 2u);
}

// ---- schema commands ---------------------------------------------------------------------------

// Nothing is indexed or constrained, and no caller is told otherwise: duplicates are stored.
TYPED_TEST(StableStoreTest, SchemaCommandsAreIgnoredAndNeverReadAsEnforced) {
  GraphBackend& g = this->g();
  // Each schema call answers false, and nothing is recorded for has_index or has_unique_constraint
  // to find.
  EXPECT_FALSE(g.create_index("P", "k"));
  EXPECT_FALSE(g.create_unique_constraint("P", "k"));
  EXPECT_FALSE(g.has_index("P", "k"));
  EXPECT_FALSE(g.has_unique_constraint("P", "k"));
  const NodeId a = g.create_node_checked({"P"}, Props({{"k", PropertyValue::integer(1)}}));
  const NodeId b = g.create_node_checked({"P"}, Props({{"k", PropertyValue::integer(1)}}));
  const NodeId c = g.create_node_checked({"P"}, {});
  g.set_node_property(c, "k", PropertyValue::integer(1));
  // The lookup with float 1.0 finds all three nodes, including c, whose k was set after creation.
  EXPECT_EQ(NodeIds(g.nodes_with_property("P", "k", Value::floating(1.0))),
            (std::vector<NodeId>{a, b, c}));
  EXPECT_FALSE(g.drop_unique_constraint("P", "k"));
  EXPECT_FALSE(g.drop_index("P", "k"));
}

TYPED_TEST(StableStoreTest, SchemaStatementsRunAndQueriesStillFindEverything) {
  GraphBackend& g = this->g();
  // The index statement runs without error and nothing is recorded; the filtered MATCH still
  // counts both k = 1 nodes.
  QueryOutcome made = execute_with_params(
      g, "CREATE INDEX ON :P(k); CREATE (:P {k: 1}), (:P {k: 1}), (:P {k: 2})", {});
  ASSERT_TRUE(made.ok()) << made.error()->message();
  EXPECT_FALSE(g.has_index("P", "k"));
  QueryOutcome found = execute_with_params(g, "MATCH (n:P {k: 1}) RETURN count(n) AS c", {});
  ASSERT_TRUE(found.ok()) << found.error()->message();
  EXPECT_EQ(found.result().rows.at(0).value_at(0).debug_text(), "Integer(2)");
}

// A failed query leaves the store exactly as it was: records, slots, lists and counters.
TYPED_TEST(StableStoreTest, FailedQueryIsUndone) {
  GraphBackend& g = this->g();
  ASSERT_TRUE(execute_with_params(g, "CREATE (a:A {x: 1})-[:R]->(b:B), (b)-[:R]->(b)", {}).ok());
  const std::string before = contract::Fingerprint(g);
  // The division fails only at RETURN, after the detach delete, the property set, the label
  // removal and the creates have all run, so each of these must be undone.
  QueryOutcome out = execute_with_params(
      g, "MATCH (a:A) DETACH DELETE a WITH 1 AS one MATCH (b:B) SET b.y = 2 REMOVE b:B "
         "CREATE (:C)-[:S]->(:C) RETURN 'a' / 2",
      {});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(contract::Fingerprint(g), before);
}

// ---- path searches -----------------------------------------------------------------------------

struct PathCase {
  const char* name;
  int nodes;                               // ids 1 .. nodes
  std::vector<std::pair<int, int>> rels;   // created in this order: ids 1, 2, ...
  std::vector<int> deleted;                // relationships deleted afterwards
  NodeId from, to;
  std::string shortest;                    // "" for none
  std::vector<std::string> all;
};

// Relationship ids follow the order of rels, starting at 1. Lists are newest first, so in the
// diamond r2 (1 -> 3) is tried before r1 and its branch is the single shortest path. In two
// diamonds the first diamond's branch changes fastest in the list of all paths.
const PathCase kPathCases[] = {
    {"diamond_takes_the_newer_branch",
     4, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}, {}, 1, 4,
     "n1 -r2-> n3 -r4-> n4", {"n1 -r2-> n3 -r4-> n4", "n1 -r1-> n2 -r3-> n4"}},
    {"parallel_relationships_newer_first",
     2, {{1, 2}, {1, 2}}, {}, 1, 2,
     "n1 -r2-> n2", {"n1 -r2-> n2", "n1 -r1-> n2"}},
    {"never_walked_backwards", 2, {{1, 2}}, {}, 2, 1, "", {}},
    {"to_itself_despite_a_self_loop", 1, {{1, 1}}, {}, 1, 1, "n1", {"n1"}},
    {"absent_end", 2, {{1, 2}}, {}, 1, 9, "", {}},
    {"absent_start", 2, {{1, 2}}, {}, 9, 1, "", {}},
    // The older relationships form a long route; the one shorter route wins on distance.
    {"distance_before_tie_rules",
     5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 5}}, {}, 1, 5,
     "n1 -r5-> n5", {"n1 -r5-> n5"}},
    {"deleted_relationship_is_not_walked",
     3, {{1, 2}, {2, 3}, {1, 3}}, {3}, 1, 3,
     "n1 -r1-> n2 -r2-> n3", {"n1 -r1-> n2 -r2-> n3"}},
    // Two diamonds in a row: predecessors of the end first, then of those.
    {"chain_of_two_diamonds",
     7, {{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}, {4, 6}, {5, 7}, {6, 7}}, {}, 1, 7,
     "n1 -r2-> n3 -r4-> n4 -r6-> n6 -r8-> n7",
     {"n1 -r2-> n3 -r4-> n4 -r6-> n6 -r8-> n7", "n1 -r1-> n2 -r3-> n4 -r6-> n6 -r8-> n7",
      "n1 -r2-> n3 -r4-> n4 -r5-> n5 -r7-> n7", "n1 -r1-> n2 -r3-> n4 -r5-> n5 -r7-> n7"}},
};

template <class Store>
class StablePathTest : public testing::Test {};
TYPED_TEST_SUITE(StablePathTest, Stores);

TYPED_TEST(StablePathTest, FindsThePathsOfTheTieRules) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh store, so its node ids run from 1 to nodes.
    TypeParam store;
    GraphBackend& g = store;
    for (int i = 0; i < c.nodes; ++i) g.create_node({}, {});
    for (auto [a, b] : c.rels) g.create_relationship(a, b, "R", {});
    // The numbers in deleted are relationship ids from the creation order above.
    for (int r : c.deleted) g.delete_relationship(r);
    std::optional<GraphPath> one = g.shortest_path(c.from, c.to);
    EXPECT_EQ(one ? PathText(*one) : "", c.shortest);
    std::vector<std::string> all;
    for (const GraphPath& p : g.all_shortest_paths(c.from, c.to)) all.push_back(PathText(p));
    EXPECT_EQ(all, c.all);
  }
}

// Paths are copies: a later change to the store does not reach them.
TYPED_TEST(StablePathTest, PathsAreDetachedCopies) {
  TypeParam store;
  GraphBackend& g = store;
  const NodeId a = g.create_node({}, Props({{"x", PropertyValue::integer(1)}}));
  const NodeId b = g.create_node({}, {});
  g.create_relationship(a, b, "R", {});
  std::optional<GraphPath> p = g.shortest_path(a, b);
  g.set_node_property(a, "x", PropertyValue::integer(2));
  // Both the property change and the detach delete happen after the path was taken.
  g.detach_delete_node(a);
  ASSERT_TRUE(p.has_value());
  // The path still holds x = 1, so its node records were copied, not shared with the store.
  EXPECT_EQ(p->nodes[0].properties.find("x")->debug_text(), "Integer(1)");
}

}  // namespace
}  // namespace zub
