// The adjacency-list store: ids, adjacency order under deletion, the refusal to delete a node with
// relationships, shortest paths, undo back to the same graph indexes, and queries end to end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "graph/backends/networkit/networkit_backend.h"
#include "lib/query_entry.h"
#include "result/error.h"

namespace zub {
namespace {

// Runs op and returns the message of the Error it throws, or an empty string when it throws none;
// exceptions of other types are not caught.
std::string error_text(const std::function<void()>& op) {
  try {
    op();
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

// Maps relationship views to their ids in list order, so order assertions can compare plain
// vectors.
std::vector<RelationshipId> ids_of(const std::vector<RelationshipView>& rels) {
  std::vector<RelationshipId> out;
  for (const RelationshipView& r : rels) out.push_back(r->id);
  return out;
}

// Every node with its graph index and both adjacency lists (edge ids), in index order.
std::string graph_text(const NetworKitBackend& s) {
  std::string out;
  // Indexes come from node_indices(), so the text changes if a node lands at another index, not
  // only if its id or edges change.
  for (adjacency::NodeIndex i : s.graph().node_indices()) {
    out += std::to_string(i) + "=" + std::to_string(s.id_of(i)) + " out:";
    for (const auto& e : s.graph().out_entries(i)) out += std::to_string(*e.edge_id) + ",";
    out += " in:";
    for (const auto& e : s.graph().in_entries(i)) out += std::to_string(*e.edge_id) + ",";
    out += "\n";
  }
  return out;
}

// Each entry's twin field names where its copy stands at the other end.
bool twins_agree(const NetworKitBackend& s) {
  const adjacency::AdjacencyGraph& g = s.graph();
  for (adjacency::NodeIndex u : g.node_indices()) {
    const auto out = g.out_entries(u);
    for (size_t p = 0; p < out.size(); ++p) {
      const auto in = g.in_entries(out[p].target);
      // The bound is checked before indexing, so a twin past the end fails the check instead of
      // reading out of range.
      if (out[p].twin >= in.size()) return false;
      const adjacency::AdjacencyEntry& copy = in[out[p].twin];
      // The copy must carry the same edge id, point back at position p and lead back to u; for a
      // self-loop, u's own in list holds the copy.
      if (copy.edge_id != out[p].edge_id || copy.twin != p || copy.target != u) return false;
    }
  }
  return true;
}

// Random deletions undone newest first give back the same graph, indexes, lists and twins, and
// the graph stays consistent for the deletions that follow.
TEST(NetworKitStore, RandomDeletionsUndoneLeaveTheSameGraph) {
  // The fixed seed 7 makes every round reproducible from its round number.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    NetworKitBackend s;
    // Gives 2 to 8 nodes and 0 to 15 relationships with random ends, so self-loops and parallel
    // relationships occur.
    const int n = 2 + int(rng() % 7);
    for (int i = 0; i < n; ++i) s.create_node({}, {});
    for (int i = 0, m = int(rng() % 16); i < m; ++i)
      s.create_relationship(1 + rng() % n, 1 + rng() % n, "R", {});
    const std::string before = graph_text(s);
    std::vector<std::function<void()>> undo;
    for (int step = 0, steps = 1 + int(rng() % 6); step < steps; ++step) {
      // Node ids start at 1, so 1 + rng() % n picks a node that either exists or was deleted in an
      // earlier step.
      const NodeId id = 1 + rng() % n;
      try {
        if (rng() % 2) {
          // The record is held by shared_ptr so the undo lambda stays copyable, as std::function
          // requires.
          auto removed = std::make_shared<RemovedNode>(s.detach_delete_node(id));
          undo.push_back([&s, removed] { s.restore_removed_node(*removed); });
        } else {
          const std::vector<RelationshipView> rels = s.node_relationships(id);
          // A node without relationships offers nothing to delete, so the step is skipped.
          if (rels.empty()) continue;
          auto removed = std::make_shared<RemovedRelationship>(
              s.delete_relationship(rels[rng() % rels.size()]->id));
          undo.push_back([&s, removed] { s.restore_removed_relationship(*removed); });
        }
      } catch (const Error&) {
      }
      ASSERT_TRUE(twins_agree(s)) << "round " << round;
    }
    // Restores run newest first, the reverse of the deletions, and the comparison with before
    // relies on that order.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
    ASSERT_EQ(graph_text(s), before) << "round " << round;
    ASSERT_TRUE(twins_agree(s)) << "round " << round;
    // Detach-deleting every node must then leave no relationships and no node indexes, showing the
    // restored graph stays usable.
    for (NodeId id = 1; id <= NodeId(n); ++id) s.detach_delete_node(id);
    EXPECT_EQ(s.relationship_total(), 0u);
    EXPECT_TRUE(s.graph().node_indices().empty());
  }
}

// get_node(0) is null because node ids begin at 1, while the first relationship gets id 0.
TEST(NetworKitStore, NodeIdsStartAtOneRelationshipIdsAtZero) {
  NetworKitBackend s;
  EXPECT_EQ(s.get_node(0), nullptr);
  const NodeId a = s.create_node({}, {});
  const NodeId b = s.create_node({}, {});
  const NodeId c = s.create_node({}, {});
  EXPECT_EQ((std::vector<NodeId>{a, b, c}), (std::vector<NodeId>{1, 2, 3}));
  EXPECT_EQ(s.create_relationship(a, b, "R", {}), 0u);
  ASSERT_TRUE(s.get_relationship(0));
  EXPECT_EQ((*s.get_relationship(0))->rel_type, "R");
  // A failed creation uses up no id; the start id is reported when both ends are missing.
  EXPECT_EQ(error_text([&] { s.create_relationship(8, 9, "R", {}); }), "Node not found: 8");
  EXPECT_EQ(error_text([&] { s.create_relationship(a, 9, "R", {}); }), "Node not found: 9");
  // Deleting b also removes relationship 0, yet the next relationship gets id 1, so relationship
  // ids are not reused.
  s.detach_delete_node(b);
  EXPECT_EQ(s.create_relationship(a, c, "R", {}), 1u);
  // The freed index goes to the next node; its id is new.
  EXPECT_EQ(s.create_node({}, {}), 4u);
  EXPECT_EQ(s.index_of(4), std::optional<adjacency::NodeIndex>(1));
  // Three nodes remain (a, c and the new node 4) and one relationship, id 1.
  EXPECT_EQ(s.node_count(), 3u);
  EXPECT_EQ(s.relationship_total(), 1u);
}

// One deletion scenario: the ids deleted in order from three parallel relationships 0, 1 and 2
// from a to b, and the outgoing order expected afterwards.
struct OrderCase {
  const char* name;
  std::vector<RelationshipId> deleted;
  std::vector<RelationshipId> outgoing;  // of the shared start, after the deletions
};

// A deletion moves the list's last entry into the deleted entry's place.
TEST(NetworKitStore, DeletionMovesTheLastEntryIntoThePlace) {
  // Tracing from [0, 1, 2]: deleting 1 moves 2 into its place, giving [0, 2]; deleting 0 gives [2,
  // 1]; deleting the last entry moves nothing; deleting 0 and then 1 gives [2, 1] and then [2].
  const std::vector<OrderCase> cases = {
      {"Middle", {1}, {0, 2}},
      {"First", {0}, {2, 1}},
      {"Last", {2}, {0, 1}},
      {"FirstThenLast", {0, 1}, {2}},
  };
  for (const OrderCase& c : cases) {
    NetworKitBackend s;
    const NodeId a = s.create_node({}, {});
    const NodeId b = s.create_node({}, {});
    for (int i = 0; i < 3; ++i) s.create_relationship(a, b, "R", {});
    for (RelationshipId r : c.deleted) s.delete_relationship(r);
    EXPECT_EQ(ids_of(s.outgoing_relationships(a)), c.outgoing) << c.name;
    // b's incoming list holds the same relationships at the same positions, so it must reorder the
    // same way.
    EXPECT_EQ(ids_of(s.incoming_relationships(b)), c.outgoing) << c.name;
    // Deleting an already deleted id is refused, with that id in the message.
    EXPECT_EQ(error_text([&] { s.delete_relationship(c.deleted[0]); }),
              "Relationship not found: " + std::to_string(c.deleted[0]))
        << c.name;
  }
}

struct RefusalCase {
  const char* name;
  std::vector<std::pair<NodeId, NodeId>> edges;
};

// An incoming relationship, an outgoing one or a self-loop, each on its own, blocks plain
// deletion.
TEST(NetworKitStore, ANodeWithRelationshipsIsNotDeleted) {
  const std::vector<RefusalCase> cases = {
      {"OnlyIncoming", {{2, 1}}},
      {"OnlyOutgoing", {{1, 2}}},
      {"OnlySelfLoop", {{1, 1}}},
  };
  for (const RefusalCase& c : cases) {
    NetworKitBackend s;
    s.create_node({"L"}, {});
    s.create_node({}, {});
    for (auto [x, y] : c.edges) s.create_relationship(x, y, "R", {});
    const std::string before = graph_text(s);
    EXPECT_EQ(error_text([&] { s.delete_node(1); }),
              "Delete error: Cannot delete node 1 because it still has relationships. Use DETACH "
              "DELETE.")
        << c.name;
    // The refusal must leave adjacency, indexes and the label index untouched.
    EXPECT_EQ(graph_text(s), before) << c.name;
    EXPECT_EQ(s.nodes_with_label("L").size(), 1u) << c.name;
  }
}

// Node 1 has a self-loop (id 1), two outgoing relationships (2 and 3) and one incoming (4);
// relationship 0, between nodes 2 and 3, must survive.
TEST(NetworKitStore, DetachDeleteRemovesASelfLoopAndEveryOtherRelationship) {
  NetworKitBackend s;
  for (int i = 0; i < 4; ++i) s.create_node({}, {});
  s.create_relationship(2, 3, "KEEP", {});
  s.create_relationship(1, 1, "R", {});
  s.create_relationship(1, 2, "R", {});
  s.create_relationship(1, 3, "R", {});
  s.create_relationship(4, 1, "R", {});
  RemovedNode removed = s.detach_delete_node(1);
  EXPECT_EQ(removed.record.id, 1u);
  // The self-loop is counted once, giving four relationships, not five.
  EXPECT_EQ(removed.relationships.size(), 4u);
  EXPECT_EQ(s.relationship_total(), 1u);
  // Node 2 keeps only its outgoing relationship 0; its incoming relationship 2 from node 1 is
  // gone.
  EXPECT_EQ(ids_of(s.outgoing_relationships(2)), std::vector<RelationshipId>{0});
  EXPECT_TRUE(s.incoming_relationships(2).empty());
  EXPECT_EQ(ids_of(s.incoming_relationships(3)), std::vector<RelationshipId>{0});
  EXPECT_TRUE(s.outgoing_relationships(4).empty());
  EXPECT_EQ(s.relationship_count(1), 0u);
  EXPECT_EQ(error_text([&] { s.detach_delete_node(1); }), "Node not found: 1");
}

TEST(NetworKitStore, ShortestPathFollowsOutgoingRelationshipsAndTakesTheFirstParallelOne) {
  NetworKitBackend s;
  for (int i = 0; i < 4; ++i) s.create_node({}, {});
  s.create_relationship(1, 2, "FIRST", {});
  s.create_relationship(1, 2, "SECOND", {});
  s.create_relationship(2, 3, "R", {});
  // Interleaves node ids with 100 + relationship id so a relationship cannot be mistaken for a
  // node in the same vector; no path gives an empty vector.
  auto ids = [&](NodeId a, NodeId b) {
    std::vector<uint64_t> out;
    std::optional<GraphPath> p = s.shortest_path(a, b);
    if (!p) return out;
    for (size_t i = 0; i < p->nodes.size(); ++i) {
      out.push_back(p->nodes[i].id);
      if (i < p->relationships.size()) out.push_back(100 + p->relationships[i].id);
    }
    return out;
  };
  // The path from 1 to 3 goes through relationship 0 (FIRST) and then 2, so the first of the two
  // parallel relationships is taken.
  EXPECT_EQ(ids(1, 3), (std::vector<uint64_t>{1, 100, 2, 102, 3}));
  // A path from a node to itself holds that node and no relationship.
  EXPECT_EQ(ids(2, 2), std::vector<uint64_t>{2});
  EXPECT_TRUE(ids(3, 1).empty());  // against the direction
  EXPECT_TRUE(ids(1, 4).empty());
  // A missing end node gives no path rather than an error.
  EXPECT_TRUE(ids(1, 99).empty());
  s.delete_relationship(0);
  // With relationship 0 gone, SECOND (id 1) carries the path.
  EXPECT_EQ(ids(1, 2), (std::vector<uint64_t>{1, 101, 2}));
}

// Undoing deletions newest first gives every node its index back and every list its order, so
// algorithms see the very graph they saw before.
TEST(NetworKitStore, UndoPutsNodesBackAtTheirIndexes) {
  NetworKitBackend s;
  for (int i = 0; i < 5; ++i) s.create_node({"L"}, {});
  // The edges include a self-loop on 2 and cycles, so the three deletions remove overlapping
  // relationship sets.
  const std::vector<std::pair<NodeId, NodeId>> edges = {{1, 2}, {2, 3}, {3, 1}, {2, 2},
                                                        {4, 2}, {2, 5}, {5, 4}, {2, 4}};
  for (auto [a, b] : edges) s.create_relationship(a, b, "R", {});
  const std::string before = graph_text(s);
  std::vector<RemovedNode> removed;
  removed.push_back(s.detach_delete_node(1));
  removed.push_back(s.detach_delete_node(4));
  removed.push_back(s.detach_delete_node(2));
  // Restoring in reverse deletion order lets each node reclaim the index it had.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) s.restore_removed_node(*it);
  EXPECT_EQ(graph_text(s), before);
  // The label index is rebuilt as well: all five nodes carry L again.
  EXPECT_EQ(s.nodes_with_label("L").size(), 5u);
  // A node restored again is refused and changes nothing.
  EXPECT_EQ(error_text([&] { s.restore_removed_node(removed[0]); }), "Graph operation failed: node id 1 is already in use");
  EXPECT_EQ(graph_text(s), before);
}

// Runs a query with no parameters; on error it records a test failure and returns an empty result
// so the test can go on.
QueryResult run(GraphBackend& g, const std::string& text) {
  QueryOutcome out = execute_with_params(g, text, {});
  if (const QueryError* e = out.error()) {
    ADD_FAILURE() << text << " failed: " << e->message();
    return {};
  }
  return std::move(out.result());
}

// Returns the error message, or "(no error)" so that a success shows up in the comparison.
std::string error_of(GraphBackend& g, const std::string& text) {
  QueryOutcome out = execute_with_params(g, text, {});
  return out.ok() ? "(no error)" : out.error()->message();
}

TEST(NetworKitStoreQuery, CreatedIdsAndRefusedDelete) {
  NetworKitBackend s;
  QueryResult r = run(s, "CREATE (a)-[r:R]->(b) RETURN id(a) AS a, id(r) AS r, id(b) AS b");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].value_at(0).debug_text(), "Integer(1)");
  EXPECT_EQ(r.rows[0].value_at(1).debug_text(), "Integer(0)");
  // Through a query, node ids start at 1 and relationship ids at 0, as they do through the store's
  // own calls.
  EXPECT_EQ(r.rows[0].value_at(2).debug_text(), "Integer(2)");
  const std::string before = graph_text(s);
  // Node 1 still has relationship 0, so plain DELETE is refused and the graph stays as it was.
  EXPECT_EQ(error_of(s, "MATCH (n) WHERE id(n) = 1 DELETE n"),
            "Delete error: Cannot delete node 1 because it still has relationships. Use DETACH "
            "DELETE.");
  EXPECT_EQ(graph_text(s), before);
}

// A failing query leaves the graph as it was: same indexes, same adjacency order, same labels.
TEST(NetworKitStoreQuery, AFailedQueryLeavesTheGraphAsItWas) {
  NetworKitBackend s;
  run(s,
      "CREATE (a:P {i: 1}), (b:P {i: 2}), (c:P {i: 3}), (a)-[:R]->(b), (b)-[:R]->(c), "
      "(c)-[:R]->(a), (b)-[:R]->(b), (a)-[:R]->(c)");
  const std::string before = graph_text(s);
  // Nodes with i equal to 1 and 2 are detach-deleted first, and the failure comes later, from
  // subtracting 1 from the string 'a'. The deletions and anything created before the failure must
  // therefore be rolled back.
  EXPECT_NE(error_of(s,
                     "MATCH (n:P) WHERE n.i < 3 DETACH DELETE n WITH count(*) AS x "
                     "UNWIND [1, 'a'] AS y CREATE (:P {i: y - 1})"),
            "(no error)");
  EXPECT_EQ(graph_text(s), before);
  // All three P nodes are back and are found through the label index.
  EXPECT_EQ(run(s, "MATCH (n:P) RETURN count(n) AS c").rows[0].value_at(0).debug_text(),
            "Integer(3)");
}

}  // namespace
}  // namespace zub
