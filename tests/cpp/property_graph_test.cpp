// PropertyGraph: ids and slots, relationship chains, refusals that change nothing, label order,
// undo of every change, property indexes and unique constraints, shortest paths.
#include "graph/storage/property_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "result/error.h"

namespace zub {
namespace {

// Builds a string property value.
PropertyValue Str(const std::string& s) {
  return PropertyValue::string(s);
}
// Builds an integer property value.
PropertyValue Int(int64_t i) {
  return PropertyValue::integer(i);
}
// Builds a map from the entries in the order given. Several tests compare key order, so that order
// matters.
PropertyMap Props(std::initializer_list<std::pair<std::string, PropertyValue>> entries) {
  PropertyMap m;
  for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
  return m;
}

// Writes the id, the labels in stored order and the properties as map debug text, so label and key
// order both show up in comparisons.
std::string NodeText(const GraphNode& n) {
  std::string out = std::to_string(n.id) + "[";
  for (const auto& l : n.labels) out += l + ",";
  out += "]" + PropertyValue::map(n.properties).debug_text();
  return out;
}

// Written as "id:start-type->end" followed by the property map.
std::string RelText(const RelationshipView& r) {
  return std::to_string(r->id) + ":" + std::to_string(r.start) + "-" + r->rel_type + "->" +
         std::to_string(r.end) + PropertyValue::map(r->properties).debug_text();
}

// Relationship ids in the order the list gives them, which is chain or slot order.
std::vector<uint64_t> Ids(const std::vector<RelationshipView>& rels) {
  std::vector<uint64_t> out;
  for (const auto& r : rels) out.push_back(r->id);
  return out;
}

// Reads the cursor until it returns null, which lists ids in store (slot) order rather than id
// order.
std::vector<uint64_t> AllNodeIds(const PropertyGraph& g) {
  std::vector<uint64_t> out;
  auto c = g.all_nodes();
  while (const GraphNode* n = c->next()) out.push_back(n->id);
  return out;
}

// Ids in the order the label index walks them.
std::vector<uint64_t> LabelIds(const PropertyGraph& g, const std::string& label) {
  std::vector<uint64_t> out;
  for (const GraphNode* n : g.nodes_with_label(label)) out.push_back(n->id);
  return out;
}

// Everything a caller can observe: nodes in store order with labels and properties in order,
// every relationship chain in order, the label and type indexes, and both counters.
std::string Fingerprint(const PropertyGraph& g) {
  // Each node line holds the full outgoing chain, but only ids for the incoming chain; each
  // relationship's full text already shows up in its start node's outgoing list.
  std::string out;
  std::vector<std::string> labels;
  auto c = g.all_nodes();
  // Walks nodes in slot order, so a record that comes back in a different slot changes the
  // fingerprint.
  while (const GraphNode* n = c->next()) {
    out += NodeText(*n) + " out:";
    for (const auto& r : g.outgoing_relationships(n->id)) out += RelText(r) + ";";
    out += " in:";
    for (const auto& r : g.incoming_relationships(n->id)) out += std::to_string(r->id) + ";";
    out += "\n";
    // A label is collected once per node that carries it, so its index line repeats. Both
    // fingerprints repeat it the same way, so comparisons still hold.
    for (const auto& l : n->labels) labels.push_back(l);
  }
  auto rc = g.all_relationships();
  std::vector<std::string> types;
  // Lists every relationship in store order and collects its type, again once per relationship.
  while (auto r = rc->next()) {
    out += RelText(*r) + "\n";
    types.push_back((*r)->rel_type);
  }
  for (const auto& l : labels) {
    out += "label " + l + ":";
    for (uint64_t id : LabelIds(g, l)) out += std::to_string(id) + ",";
    out += "\n";
  }
  for (const auto& t : types)
    out += "type " + t + ":" + std::to_string(g.relationships_with_type(t).size()) + "\n";
  // The counters come last so that tests can cut them off at "next" when they are not meant to be
  // compared.
  out +=
      "next " + std::to_string(g.next_node_id()) + " " + std::to_string(g.next_relationship_id());
  return out;
}

// ---- ids, slots and chains ---------------------------------------------------------------------

TEST(PropertyGraphSlots, VacatedSlotIsReusedAndIdsAreNot) {
  // Deleting node 1 frees slot 0. D gets the new id 4 but sits in slot 0, so the store order
  // becomes 4, 2, 3. A deleted id is never handed out again, and looking it up returns null.
  PropertyGraph g;
  EXPECT_EQ(g.create_node({}, Props({{"name", Str("A")}})), 1u);
  EXPECT_EQ(g.create_node({}, Props({{"name", Str("B")}})), 2u);
  EXPECT_EQ(g.create_node({}, Props({{"name", Str("C")}})), 3u);
  g.delete_node(1);
  EXPECT_EQ(g.create_node({}, Props({{"name", Str("D")}})), 4u);
  EXPECT_EQ(AllNodeIds(g), (std::vector<uint64_t>{4, 2, 3}));
  g.delete_node(3);
  EXPECT_EQ(g.create_node({}, {}), 5u);
  EXPECT_EQ(g.get_node(3), nullptr);
}

// Two relationships with the same ends both show up, newest first.
TEST(PropertyGraphSlots, ChainsListNewestFirstAndSelfLoopsTwice) {
  PropertyGraph g;
  NodeId a = g.create_node({}, {}), b = g.create_node({}, {});
  RelationshipId r1 = g.create_relationship(a, b, "R", {});
  RelationshipId r2 = g.create_relationship(a, b, "R", {});
  EXPECT_EQ(Ids(g.outgoing_relationships(a)), (std::vector<uint64_t>{r2, r1}));
  EXPECT_EQ(Ids(g.incoming_relationships(b)), (std::vector<uint64_t>{r2, r1}));
  RelationshipId loop = g.create_relationship(b, b, "L", {});
  // A self-loop is listed twice, once as outgoing and once as incoming, so b counts 4: the loop
  // twice, then r2 and r1.
  EXPECT_EQ(Ids(g.node_relationships(b)), (std::vector<uint64_t>{loop, loop, r2, r1}));
  EXPECT_EQ(g.relationship_count(b), 4u);
  NodeId c = g.create_node({}, {});
  RelationshipId only = g.create_relationship(c, c, "L", {});
  EXPECT_EQ(Ids(g.node_relationships(c)), (std::vector<uint64_t>{only, only}));
  EXPECT_EQ(g.relationship_count(c), 2u);
  // An unknown node id gives a count of zero and an empty chain, without an error.
  EXPECT_EQ(g.relationship_count(99), 0u);
  EXPECT_TRUE(g.outgoing_relationships(99).empty());
  auto rel = g.get_relationship(r1);
  ASSERT_TRUE(rel);
  EXPECT_EQ(rel->start, a);
  EXPECT_EQ(rel->end, b);
}

// A bulk run counts what each node's lists will take before it makes anything, and may count
// ends that name deleted nodes (the run then stops there). A vacant slot keeps the stack of vacant
// slots in its lists' spare fields: no room may be made in them, or the next nodes created land
// in slots that are not vacant.
TEST(PropertyGraphSlots, BulkRunNamingDeletedNodesLeavesTheirSlotsVacant) {
  // Eight nodes fill slots 0 to 7, and then slots 1 and 5 become vacant.
  PropertyGraph g;
  for (int i = 0; i < 8; ++i) g.create_node({}, {});
  g.delete_node(2);
  g.delete_node(6);  // its slot's spare field names slot 1, which a count of 6 ends exceeds
  // Six relationships name deleted nodes 6 and 2. The bulk run counts list space for them before
  // it makes anything.
  std::vector<RelationshipEnds> ends;
  for (int i = 0; i < 6; ++i) ends.push_back({NodeId{6}, NodeId{2}});
  // A valid relationship is placed first, so the run makes it before reaching the deleted ends.
  ends.insert(ends.begin(), RelationshipEnds{NodeId{1}, NodeId{3}});
  std::vector<RelationshipId> made;
  // The run fails at the first end that names a deleted node.
  EXPECT_THROW(g.create_relationships(
                   ends, [](size_t) { return RelationshipPayload{"R", {}}; },
                   [&](RelationshipId id) { made.push_back(id); }),
               Error);
  // Only the relationship made before the refusal was reported, and it has id 1.
  EXPECT_EQ(made, (std::vector<RelationshipId>{1}));
  // Vacant slots are reused last-freed first: x takes 6's slot (slot 5), y takes 2's slot (slot
  // 1), and z goes after all the others.
  const NodeId x = g.create_node({}, {}), y = g.create_node({}, {}), z = g.create_node({}, {});
  // If the run had made room in the vacant slots, x and y would not have landed in 6's and 2's
  // slots.
  EXPECT_EQ(AllNodeIds(g), (std::vector<uint64_t>{1, y, 3, 4, 5, x, 7, 8, z}));
  g.create_relationship(x, y, "R", {});
  // Each new node holds only what was made for it; no leftover list entries from the refused run
  // are counted.
  EXPECT_EQ(g.relationship_count(x), 1u);
  EXPECT_EQ(g.relationship_count(y), 1u);
  EXPECT_EQ(g.relationship_count(z), 0u);
}

// The self-loop is on both of a's chains, but it must be removed and reported only once.
TEST(PropertyGraphSlots, DetachDeleteTakesEachRelationshipOnce) {
  PropertyGraph g;
  NodeId a = g.create_node({}, {}), b = g.create_node({}, {});
  RelationshipId loop = g.create_relationship(a, a, "L", {});
  RelationshipId out = g.create_relationship(a, b, "R", {});
  RemovedNode removed = g.detach_delete_node(a);
  EXPECT_EQ(removed.record.id, a);
  std::vector<uint64_t> ids;
  for (const RemovedRelationship& r : removed.relationships) ids.push_back(r.record.id);
  // Removed relationships come back in a's chain order, newest first: the outgoing one, then the
  // loop.
  EXPECT_EQ(ids, (std::vector<uint64_t>{out, loop}));
  EXPECT_FALSE(g.get_relationship(loop));
  EXPECT_FALSE(g.get_relationship(out));
  EXPECT_TRUE(g.incoming_relationships(b).empty());
  EXPECT_EQ(g.relationship_total(), 0u);
}

// Deleting node 1 frees slot 0, so d, created last, comes first in the label walk.
TEST(PropertyGraphSlots, LabelAndTypeIndexesWalkInSlotOrder) {
  PropertyGraph g;
  for (int i = 0; i < 3; ++i) g.create_node({"L"}, {});
  g.delete_node(1);
  NodeId d = g.create_node({"L"}, {});  // takes slot 0
  EXPECT_EQ(LabelIds(g, "L"), (std::vector<uint64_t>{d, 2, 3}));
  EXPECT_TRUE(LabelIds(g, "Missing").empty());
  // Deleting r1 frees its slot for r3, so the type walk lists r3 before r2 although r3 is newer.
  RelationshipId r1 = g.create_relationship(2, 3, "T", {});
  RelationshipId r2 = g.create_relationship(3, 2, "T", {});
  g.delete_relationship(r1);
  RelationshipId r3 = g.create_relationship(2, 2, "T", {});  // takes r1's slot
  EXPECT_EQ(Ids(g.relationships_with_type("T")), (std::vector<uint64_t>{r3, r2}));
}

// A label or type whose last member goes leaves its index; creating it again must file the new
// member under the new entry (creation keeps the sets it filed into last at hand).
TEST(PropertyGraphSlots, IndexesRefillAfterTheirLastMemberGoes) {
  // Every label and the type empty out here: the relationship goes first, then the node, since
  // delete_node refuses while relationships remain.
  PropertyGraph g;
  const NodeId a = g.create_node({"L", "M"}, {});
  const RelationshipId r = g.create_relationship(a, a, "T", {});
  g.delete_relationship(r);
  g.delete_node(a);
  // Same labels and type as before, so creation files under sets that have just been emptied.
  const NodeId b = g.create_node({"L", "M"}, {});
  const RelationshipId s = g.create_relationship(b, b, "T", {});
  EXPECT_EQ(LabelIds(g, "L"), (std::vector<uint64_t>{b}));
  EXPECT_EQ(LabelIds(g, "M"), (std::vector<uint64_t>{b}));
  EXPECT_EQ(Ids(g.relationships_with_type("T")), (std::vector<uint64_t>{s}));
  // Emptied by a label removal rather than a deletion.
  g.remove_label(b, "M");
  // M was emptied by removing a label, while L still holds b, so c is filed after b under L and
  // alone under M.
  const NodeId c = g.create_node({"L", "M"}, {});
  EXPECT_EQ(LabelIds(g, "L"), (std::vector<uint64_t>{b, c}));
  EXPECT_EQ(LabelIds(g, "M"), (std::vector<uint64_t>{c}));
  // The count for M sees only c, not b, which lost the label.
  EXPECT_EQ(g.label_count("M"), 1u);
}

// Each read hands out a pointer into the store, not a copy.
TEST(PropertyGraphSlots, ReadsLendStoredRecords) {
  PropertyGraph g;
  NodeId a = g.create_node({"L"}, Props({{"k", Str("a long property value, not copied")}}));
  RelationshipId r = g.create_relationship(a, a, "T", {});
  // Pointer equality shows the label walk, the id lookup and the cursor all reach the same stored
  // record.
  EXPECT_EQ(g.nodes_with_label("L").at(0), g.get_node(a));
  // A relationship view points at the stored edge, so views obtained in two different ways share
  // that pointer.
  EXPECT_EQ(g.outgoing_relationships(a).at(0).edge, g.get_relationship(r)->edge);
  auto c = g.all_nodes();
  EXPECT_EQ(c->next(), g.get_node(a));
  // The cursor returns nullptr after the last node.
  EXPECT_EQ(c->next(), nullptr);
}

// Restoring id 10 moves the next id to 11, and a new node takes 11.
TEST(PropertyGraphSlots, RestoredIdsRaiseTheCounterOnly) {
  PropertyGraph g;
  GraphNode ten;
  ten.id = 10;
  g.restore_node_with_id(ten);
  EXPECT_EQ(g.next_node_id(), 11u);
  EXPECT_EQ(g.create_node({}, {}), 11u);
  GraphNode five;
  five.id = 5;
  // Restoring a lower id (5) leaves the counter at 12; restores only raise it.
  g.restore_node_with_id(five);
  EXPECT_EQ(g.next_node_id(), 12u);
  // Restoring a relationship under id 40 pushes the next created relationship to id 41.
  EXPECT_EQ(g.restore_relationship_with_id(40, 5, 10, "T", {}), 40u);
  EXPECT_EQ(g.create_relationship(5, 10, "T", {}), 41u);
}

// A record created in order sits in slot id - 1. A slot reused by a later record, vacant, or not
// yet opened must never answer for an id it does not hold: with few records out of place and with
// most of them out of place.
TEST(PropertyGraphSlots, EveryIdFindsItsOwnRecordAfterSlotsAreReused) {
  // For example, {9, 6} deletes ids 9, 19, 29 and 39, then creates 4 nodes into those slots and 2
  // after them. {1, 30} keeps only 10, 20, 30 and 40, so all 30 new nodes go into vacated slots.
  struct Case {
    int kept_of_ten;   // of each ten nodes and relationships created first, those kept
    int created_after;  // nodes created after the deletions, first into the vacated slots
  };
  for (const Case c : {Case{9, 6}, Case{1, 30}}) {
    SCOPED_TRACE(c.kept_of_ten);
    const int kept_of_ten = c.kept_of_ten;
    PropertyGraph g;
    // A plain map that mirrors what the store should hold, which makes each lookup easy to check.
    std::map<NodeId, std::string> nodes;                      // id -> its "n" property
    std::map<RelationshipId, std::pair<NodeId, NodeId>> rels;  // id -> its ends
    // Each created node must get the counter's current value, and it carries "n<id>" so a lookup
    // can tell which record answered.
    auto add_node = [&] {
      const NodeId id = g.next_node_id();
      EXPECT_EQ(g.create_node({}, Props({{"n", Str("n" + std::to_string(id))}})), id);
      nodes[id] = "n" + std::to_string(id);
    };
    // Records the ends of each relationship under its returned id.
    auto add_rel = [&](NodeId a, NodeId b) { rels[g.create_relationship(a, b, "R", {})] = {a, b}; };
    for (int i = 0; i < 40; ++i) add_node();
    // A ring: each node points to the next, and node 40 points back to node 1.
    for (NodeId a = 1; a <= 40; ++a) add_rel(a, a % 40 + 1);
    // Deleting relationships and nodes out of order, then creating into the vacated slots.
    for (RelationshipId r = 1; r <= 40; ++r) {
      if (static_cast<int>(r % 10) >= kept_of_ten) {
        g.delete_relationship(r);
        rels.erase(r);
      }
    }
    // Detach deletion also takes the node's remaining ring relationships, so the mirror drops
    // every entry that touches the deleted id.
    for (NodeId id = 1; id <= 40; ++id) {
      if (static_cast<int>(id % 10) >= kept_of_ten) {
        g.detach_delete_node(id);
        nodes.erase(id);
        std::erase_if(rels, [&](const auto& r) { return r.second.first == id || r.second.second == id; });
      }
    }
    for (int i = 0; i < c.created_after; ++i) add_node();
    // An id far past the used slots, restored with no "n" property, so the mirror expects an empty
    // string for it.
    GraphNode far;
    far.id = 1000;
    g.restore_node_with_id(far);
    nodes[1000] = "";
    // The live ids in ascending order, because std::map keeps its keys sorted.
    const std::vector<NodeId> live = [&] {
      std::vector<NodeId> ids;
      for (const auto& n : nodes) ids.push_back(n.first);
      return ids;
    }();
    // New relationships link neighbouring live ids, pointing from the higher to the lower. Some of
    // them land in vacated relationship slots.
    for (size_t i = 0; i + 1 < live.size(); ++i) add_rel(live[i + 1], live[i]);

    // Probes from 0 to just past the counter, so unopened slots and ids beyond the counter must
    // also answer with nothing.
    for (NodeId id = 0; id <= g.next_node_id() + 1; ++id) {
      const GraphNode* n = g.get_node(id);
      auto it = nodes.find(id);
      ASSERT_EQ(n != nullptr, it != nodes.end()) << id;
      if (n == nullptr) continue;
      ASSERT_EQ(n->id, id);
      const PropertyValue* p = n->properties.find("n");
      // A node without "n" (the restored id 1000) compares as the empty string.
      ASSERT_EQ(p ? p->as_string() : "", it->second);
    }
    // Each relationship lookup must report its own id and the ends recorded for it.
    for (RelationshipId id = 0; id <= g.next_relationship_id() + 1; ++id) {
      const std::optional<RelationshipView> r = g.get_relationship(id);
      auto it = rels.find(id);
      ASSERT_EQ(r.has_value(), it != rels.end()) << id;
      if (!r) continue;
      ASSERT_EQ((*r)->id, id);
      ASSERT_EQ(std::make_pair(r->start, r->end), it->second);
    }
    // Writes land on the record of the id they name.
    for (NodeId id : live) g.set_node_property(id, "w", PropertyValue::integer(static_cast<int64_t>(id)));
    for (NodeId id : live) ASSERT_EQ(g.get_node(id)->properties.find("w")->as_int(), static_cast<int64_t>(id));
  }
}

// Random creations, deletions, restores of what was deleted (in any order, so records land in
// whatever slot is free) and records restored under ids far ahead, against a plain map of what
// lives: after every step each id finds its own record or nothing, and each node's chains hold
// exactly its relationships, naming the right far ends.
TEST(PropertyGraphSlots, IdsFindTheirRecordsThroughRandomDeletionsAndRestores) {
  // Sixty seeded runs with different random step sequences.
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    PropertyGraph g;
    std::set<NodeId> nodes;
    std::map<RelationshipId, std::pair<NodeId, NodeId>> rels;
    std::vector<RemovedNode> removed_nodes;
    std::vector<RemovedRelationship> removed_rels;
    // Returns a random element of a non-empty container by walking from its start.
    auto some = [&](const auto& live) {
      auto it = live.begin();
      std::advance(it, static_cast<std::ptrdiff_t>(rng() % live.size()));
      return it;
    };
    // `coming` is a node about to be restored and counts as live. Passing 0 means no such node,
    // since node ids start at 1 here.
    auto ends_live = [&](const RemovedRelationship& r, NodeId coming) {
      return (r.start == coming || nodes.count(r.start)) && (r.end == coming || nodes.count(r.end));
    };
    // Compares the store with the mirror after every step: lookups, then each live node's chains
    // as multisets, then the appended lists against the walks.
    auto check = [&](int step) {
      for (NodeId id = 0; id <= g.next_node_id() + 1; ++id) {
        const GraphNode* n = g.get_node(id);
        ASSERT_EQ(n != nullptr, nodes.count(id) == 1) << "node " << id << " step " << step;
        if (n) {
          ASSERT_EQ(n->id, id);
        }
      }
      for (RelationshipId id = 0; id <= g.next_relationship_id() + 1; ++id) {
        const std::optional<RelationshipView> r = g.get_relationship(id);
        auto it = rels.find(id);
        ASSERT_EQ(r.has_value(), it != rels.end()) << "relationship " << id << " step " << step;
        if (r) {
          ASSERT_EQ(std::make_pair(r->start, r->end), it->second) << id;
        }
      }
      // The multisets ignore chain order; the walk-versus-append check below compares order.
      for (NodeId id : nodes) {
        using Ends = std::multiset<std::tuple<RelationshipId, NodeId, NodeId>>;
        Ends out, in, expected_out, expected_in;
        auto into = [](Ends& set) {
          return [&set](const RelationshipView& r) {
            set.insert({r->id, r.start, r.end});
            return true;
          };
        };
        g.for_each_outgoing(id, into(out));
        g.for_each_incoming(id, into(in));
        for (const auto& [rid, ends] : rels) {
          if (ends.first == id) expected_out.insert({rid, ends.first, ends.second});
          if (ends.second == id) expected_in.insert({rid, ends.first, ends.second});
        }
        ASSERT_EQ(out, expected_out) << "outgoing of " << id << " step " << step;
        ASSERT_EQ(in, expected_in) << "incoming of " << id << " step " << step;
        // The lists appended in one call are the walks', in the walks' order.
        for (bool outgoing : {true, false}) {
          std::vector<std::tuple<const GraphEdge*, NodeId, NodeId>> walked, appended;
          auto record = [&](const RelationshipView& r) {
            walked.emplace_back(r.edge, r.start, r.end);
            return true;
          };
          // One default view is already in the list, so the appended views must come after it
          // rather than replacing it.
          std::vector<RelationshipView> views = {RelationshipView{}};  // appended after this
          if (outgoing) {
            g.for_each_outgoing(id, record);
            g.append_outgoing(id, views);
          } else {
            g.for_each_incoming(id, record);
            g.append_incoming(id, views);
          }
          for (size_t i = 1; i < views.size(); ++i)
            appended.emplace_back(views[i].edge, views[i].start, views[i].end);
          ASSERT_EQ(appended, walked) << (outgoing ? "out" : "in") << " of " << id;
        }
      }
    };
    // Each run takes between 20 and 79 steps.
    const int steps = 20 + static_cast<int>(rng() % 60);
    for (int step = 0; step < steps; ++step) {
      // With fewer than two nodes only creation runs, because the other steps need nodes to pick
      // from. Creation has two of the nine choices.
      switch (nodes.size() < 2 ? 0 : rng() % 9) {
        case 0:
        case 1:
          nodes.insert(g.create_node({}, {}));
          break;
        case 2: {
          // a and b may be the same node, which makes self-loops.
          const NodeId a = *some(nodes), b = *some(nodes);
          rels[g.create_relationship(a, b, "R", {})] = {a, b};
          break;
        }
        case 3: {
          const NodeId id = *some(nodes);
          // Detach deletion returns the node with its relationships; they are kept for a later
          // restore.
          removed_nodes.push_back(g.detach_delete_node(id));
          nodes.erase(id);
          std::erase_if(rels, [&](const auto& r) { return r.second.first == id || r.second.second == id; });
          break;
        }
        case 4:
          if (!rels.empty()) {
            auto it = some(rels);
            removed_rels.push_back(g.delete_relationship(it->first));
            rels.erase(it);
          }
          break;
        case 5:
          // A removed node comes back only if every removed relationship's other end is still live
          // or is this node itself. A restore that names missing ends is not exercised.
          if (!removed_nodes.empty()) {
            const size_t k = rng() % removed_nodes.size();
            RemovedNode& r = removed_nodes[k];
            const NodeId id = r.record.id;
            if (!std::all_of(r.relationships.begin(), r.relationships.end(),
                             [&](const RemovedRelationship& e) { return ends_live(e, id); }))
              break;
            // The node's relationships come back with it, so the mirror takes them back too.
            for (const RemovedRelationship& e : r.relationships) rels[e.record.id] = {e.start, e.end};
            g.restore_removed_node(std::move(r));
            removed_nodes.erase(removed_nodes.begin() + static_cast<std::ptrdiff_t>(k));
            nodes.insert(id);
          }
          break;
        case 6:
          if (!removed_rels.empty()) {
            const size_t k = rng() % removed_rels.size();
            // A lone relationship can come back only when both of its ends are live.
            if (!ends_live(removed_rels[k], 0)) break;
            rels[removed_rels[k].record.id] = {removed_rels[k].start, removed_rels[k].end};
            g.restore_removed_relationship(std::move(removed_rels[k]));
            removed_rels.erase(removed_rels.begin() + static_cast<std::ptrdiff_t>(k));
          }
          break;
        case 7: {
          GraphNode far;
          // Restores a node up to 4 ids past the counter, leaving gaps in the ids.
          far.id = g.next_node_id() + rng() % 5;
          g.restore_node_with_id(far);
          nodes.insert(far.id);
          break;
        }
        case 8: {
          // A relationship restored ahead of the counter, between random live nodes.
          const RelationshipId id = g.next_relationship_id() + rng() % 5;
          const NodeId a = *some(nodes), b = *some(nodes);
          g.restore_relationship_with_id(id, a, b, "R", {});
          rels[id] = {a, b};
          break;
        }
      }
      check(step);
      // ASSERT inside the check lambda only leaves the lambda, so the run is stopped here.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// ---- records: labels and property order --------------------------------------------------------

TEST(PropertyGraphRecords, LabelsKeepInsertionOrderAndCountOnce) {
  // The repeated "B" is stored once, and first-seen order is kept.
  PropertyGraph g;
  NodeId n = g.create_node({"B", "A", "B"}, {});
  EXPECT_EQ(g.get_node(n)->labels, (std::vector<std::string>{"B", "A"}));
  // add_label returns true only for a new label; remove_label returns false for a label the node
  // lacks.
  EXPECT_TRUE(g.add_label(n, "C"));
  EXPECT_FALSE(g.add_label(n, "A"));
  EXPECT_FALSE(g.remove_label(n, "Z"));
  EXPECT_TRUE(g.remove_label(n, "B"));
  // Removing B keeps A and C in their order, and the B index becomes empty.
  EXPECT_EQ(g.get_node(n)->labels, (std::vector<std::string>{"A", "C"}));
  EXPECT_TRUE(LabelIds(g, "B").empty());
  EXPECT_EQ(LabelIds(g, "C"), (std::vector<uint64_t>{n}));
}

TEST(PropertyGraphRecords, PropertyWritesKeepKeyOrder) {
  // The keys start as a, b, c.
  PropertyGraph g;
  NodeId n = g.create_node({}, Props({{"a", Int(1)}, {"b", Int(2)}, {"c", Int(3)}}));
  // Overwriting returns the old value and keeps b in its position.
  EXPECT_EQ(g.set_node_property(n, "b", Int(9))->debug_text(), "Integer(2)");
  // Setting a new key to null gives no old value, yet it stores d with a Null value, as the text
  // below shows.
  EXPECT_FALSE(g.set_node_property(n, "d", PropertyValue::null()).has_value());
  // Removing a key returns its value, and removing an absent key returns nothing.
  EXPECT_EQ(g.remove_node_property(n, "a")->debug_text(), "Integer(1)");
  EXPECT_FALSE(g.remove_node_property(n, "zz").has_value());
  EXPECT_EQ(NodeText(*g.get_node(n)),
            "1[]Map({\"b\": Integer(9), \"c\": Integer(3), \"d\": Null})");
  // Replacing the map returns the whole old map; the new keys take the order given (c before a).
  PropertyMap old = g.replace_node_properties(n, Props({{"c", Int(0)}, {"a", Int(1)}}));
  EXPECT_EQ(PropertyValue::map(old).debug_text(),
            "Map({\"b\": Integer(9), \"c\": Integer(3), \"d\": Null})");
  EXPECT_EQ(NodeText(*g.get_node(n)), "1[]Map({\"c\": Integer(0), \"a\": Integer(1)})");
}

// Node, relationship and path values are built before the record changes and keep the old
// properties.
TEST(PropertyGraphRecords, ValuesBuiltFromRecordsAreDetached) {
  PropertyGraph g;
  NodeId a = g.create_node({"P"}, Props({{"name", Str("x")}}));
  NodeId b = g.create_node({}, {});
  RelationshipId r = g.create_relationship(a, b, "KNOWS", Props({{"w", Int(2)}}));
  NodeValue nv = to_node_value(*g.get_node(a));
  RelationshipValue rv = to_relationship_value(*g.get_relationship(r));
  std::optional<GraphPath> p = g.shortest_path(a, b);
  ASSERT_TRUE(p);
  g.set_node_property(a, "name", Str("changed"));
  g.set_relationship_property(r, "w", Int(3));
  EXPECT_EQ(Value::node(nv).debug_text(),
            "Node(NodeValue { id: 1, labels: [\"P\"], properties: {\"name\": String(\"x\")} })");
  EXPECT_EQ(Value::relationship(rv).debug_text(),
            "Relationship(RelationshipValue { id: 1, rel_type: \"KNOWS\", start_node_id: 1, "
            "end_node_id: 2, properties: {\"w\": Integer(2)} })");
  EXPECT_EQ(Value::path(to_path_value(*p)).debug_text(),
            "Path(PathValue { nodes: [NodeValue { id: 1, labels: [\"P\"], properties: {\"name\": "
            "String(\"x\")} }, NodeValue { id: 2, labels: [], properties: {} }], relationships: "
            "[RelationshipValue { id: 1, rel_type: \"KNOWS\", start_node_id: 1, end_node_id: 2, "
            "properties: {\"w\": Integer(2)} }] })");
}

// ---- refusals change nothing -------------------------------------------------------------------

// Fixture: nodes 1 (Person, email x), 2 (Person), 3; relationship 1 from 1 to 2, 2 from 3 to 3.
void Populate(PropertyGraph& g) {
  // Nodes 1 and 2 are Persons with distinct emails, so the constraint added last is accepted.
  g.create_node({"Person"}, Props({{"email", Str("x")}}));
  g.create_node({"Person"}, Props({{"email", Str("y")}}));
  g.create_node({}, {});
  g.create_relationship(1, 2, "KNOWS", {});
  g.create_relationship(3, 3, "SELF", {});
  g.create_unique_constraint("Person", "email");
}

// `prepare` runs before the fingerprint is taken, so its changes belong to the expected state.
struct RefusalCase {
  std::string name;
  std::function<void(PropertyGraph&)> op;
  std::string message;
  std::function<void(PropertyGraph&)> prepare = [](PropertyGraph&) {};
};

class PropertyGraphRefusalTest : public testing::TestWithParam<RefusalCase> {};

// The fingerprint includes the counters, so a refused operation must not move an id counter
// either.
TEST_P(PropertyGraphRefusalTest, FailsWithTheMessageAndChangesNothing) {
  PropertyGraph g;
  Populate(g);
  GetParam().prepare(g);
  const std::string before = Fingerprint(g);
  try {
    GetParam().op(g);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), GetParam().message);
  }
  EXPECT_EQ(Fingerprint(g), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyGraphRefusalTest,
    testing::Values(
        RefusalCase{"DeleteWithIncomingRelationship", [](PropertyGraph& g) { g.delete_node(2); },
                    "Constraint violation: Cannot delete node 2 because it still has "
                    "relationships. Use DETACH DELETE to remove relationships."},
        RefusalCase{"DeleteWithSelfLoop", [](PropertyGraph& g) { g.delete_node(3); },
                    "Constraint violation: Cannot delete node 3 because it still has "
                    "relationships. Use DETACH DELETE to remove relationships."},
        RefusalCase{"DeleteMissingNode", [](PropertyGraph& g) { g.delete_node(42); },
                    "Node not found: 42"},
        RefusalCase{"DetachDeleteMissingNode", [](PropertyGraph& g) { g.detach_delete_node(42); },
                    "Node not found: 42"},
        RefusalCase{"BothEndpointsMissingReportsStart",
                    [](PropertyGraph& g) { g.create_relationship(99, 98, "R", {}); },
                    "Node not found: 99"},
        RefusalCase{"EndpointMissing",
                    [](PropertyGraph& g) { g.create_relationship(1, 98, "R", {}); },
                    "Node not found: 98"},
        RefusalCase{"DeleteMissingRelationship",
                    [](PropertyGraph& g) { g.delete_relationship(42); },
                    "Relationship not found: 42"},
        RefusalCase{"SetOnMissingNode",
                    [](PropertyGraph& g) { g.set_node_property(42, "k", Int(1)); },
                    "Node not found: 42"},
        RefusalCase{"SetOnMissingRelationship",
                    [](PropertyGraph& g) { g.set_relationship_property(42, "k", Int(1)); },
                    "Relationship not found: 42"},
        RefusalCase{"RemoveLabelOnMissingNode",
                    [](PropertyGraph& g) { g.remove_label(42, "Person"); }, "Node not found: 42"},
        RefusalCase{"RestoreUsedNodeId",
                    [](PropertyGraph& g) {
                      // Id 2 belongs to a live node from Populate.
                      GraphNode n;
                      n.id = 2;
                      g.restore_node_with_id(n);
                    },
                    "Graph operation failed: node id 2 is already in use"},
        RefusalCase{"RestoreUsedRelationshipId",
                    [](PropertyGraph& g) { g.restore_relationship_with_id(1, 3, 3, "R", {}); },
                    "Graph operation failed: relationship id 1 is already in use"},
        RefusalCase{"RestoreLargestId",
                    [](PropertyGraph& g) {
                      // UINT64_MAX itself is refused as out of range, so the counter cannot pass
                      // it.
                      GraphNode n;
                      n.id = UINT64_MAX;
                      g.restore_node_with_id(n);
                    },
                    "Graph operation failed: node id 18446744073709551615 is beyond the id range"},
        RefusalCase{"NodeIdsExhausted", [](PropertyGraph& g) { g.create_node({}, {}); },
                    "Graph operation failed: node ids exhausted",
                    [](PropertyGraph& g) {
                      // Restoring UINT64_MAX - 1 sets the next id to UINT64_MAX, which creation
                      // refuses.
                      GraphNode n;
                      n.id = UINT64_MAX - 1;
                      g.restore_node_with_id(n);
                    }},
        RefusalCase{"RelationshipIdsExhausted",
                    [](PropertyGraph& g) { g.create_relationship(1, 2, "R", {}); },
                    "Graph operation failed: relationship ids exhausted",
                    [](PropertyGraph& g) {
                      // Likewise pushes the relationship counter to UINT64_MAX.
                      g.restore_relationship_with_id(UINT64_MAX - 1, 1, 2, "R", {});
                    }},
        RefusalCase{"SetDuplicateUnderConstraint",
                    [](PropertyGraph& g) { g.set_node_property(2, "email", Str("x")); },
                    "Constraint violation: Unique constraint on (:Person {email}) violated: value "
                    "String(\"x\") already exists"},
        RefusalCase{"ReplaceMapWithDuplicate",
                    [](PropertyGraph& g) {
                      // The map holds the value "x", which node 1 already has, so it is refused
                      // before anything is replaced.
                      g.replace_node_properties(2, Props({{"a", Int(1)}, {"email", Str("x")}}));
                    },
                    "Constraint violation: Unique constraint on (:Person {email}) violated: value "
                    "String(\"x\") already exists"},
        RefusalCase{"LabelThatMakesADuplicate", [](PropertyGraph& g) { g.add_label(3, "Person"); },
                    "Constraint violation: Unique constraint on (:Person {email}) violated: value "
                    "String(\"y\") already exists",
                    [](PropertyGraph& g) { g.set_node_property(3, "email", Str("y")); }},
        RefusalCase{"ConstraintOverDuplicates",
                    [](PropertyGraph& g) { g.create_unique_constraint("Person", "name"); },
                    "Constraint violation: Unique constraint on (:Person {name}) violated: value "
                    "String(\"n\") already exists",
                    [](PropertyGraph& g) {
                      // The second "n" duplicates the first, and the error names the duplicated
                      // value.
                      g.create_node({"Person"}, Props({{"name", Str("m")}}));
                      g.create_node({"Person"}, Props({{"name", Str("n")}}));
                      g.create_node({"Person"}, Props({{"name", Str("n")}}));
                    }}),
    [](const auto& info) { return info.param.name; });

// The refusal cases that first change the store must still leave no constraint or index behind.
TEST(PropertyGraphRefusal, FailedConstraintLeavesNoIndex) {
  // A constraint refused over duplicate values leaves no index behind.
  PropertyGraph g;
  g.create_node({"P"}, Props({{"k", Int(1)}}));
  g.create_node({"P"}, Props({{"k", Int(1)}}));
  EXPECT_THROW(g.create_unique_constraint("P", "k"), Error);
  EXPECT_FALSE(g.has_unique_constraint("P", "k"));
  EXPECT_FALSE(g.has_index("P", "k"));
  // If an index already existed, the refused constraint leaves that index in place.
  g.create_index("P", "k");
  EXPECT_THROW(g.create_unique_constraint("P", "k"), Error);
  EXPECT_TRUE(g.has_index("P", "k"));
  EXPECT_FALSE(g.has_unique_constraint("P", "k"));
}

// Node 99 is missing, so no relationship is made and the counter stays at 1.
TEST(PropertyGraphRefusal, FailedCreateMovesNoCounter) {
  PropertyGraph g;
  g.create_node({}, {});
  EXPECT_THROW(g.create_relationship(99, 98, "R", {}), Error);
  EXPECT_EQ(g.next_relationship_id(), 1u);
  EXPECT_EQ(g.create_relationship(1, 1, "R", {}), 1u);
}

// A batch takes the same road as creating its nodes one by one: labels kept once, runs of equal
// label lists, the unique constraint checked against the nodes made earlier in the batch, and
// the nodes before a refused one kept (with the same error).
TEST(PropertyGraphBatch, CreatesAsOneByOneUpToTheFirstRefusal) {
  using Labels = std::vector<std::string>;
  // The new Ps take u values 1, 2, 3 and 9. The seventh node (Q, P with u 2) collides with the
  // second, so six nodes are made. The Q-only node with u 2, the unlabelled one and the P without
  // u are not checked against the constraint.
  const std::vector<std::pair<Labels, PropertyMap>> nodes = {
      {{"P"}, Props({{"u", Int(1)}})},
      {{"P"}, Props({{"u", Int(2)}})},
      {{"Q", "P", "Q"}, Props({{"u", Int(3)}})},
      {{"Q"}, Props({{"u", Int(2)}})},
      {{}, Props({{"u", Int(1)}})},
      {{"P", "P"}, Props({{"v", Int(1)}})},
      {{"Q", "P"}, Props({{"u", Int(2)}})},
      {{"P"}, Props({{"u", Int(9)}})},
  };
  PropertyGraph batch;
  PropertyGraph single;
  std::vector<NodeId> batch_ids;
  std::vector<NodeId> single_ids;
  std::string batch_error;
  std::string single_error;
  // Both stores get the same start: a constraint, a P with u 0, and a vacant slot left by the node
  // created and deleted here.
  for (PropertyGraph* g : {&batch, &single}) {
    g->create_unique_constraint("P", "u");
    g->create_node({"P"}, Props({{"u", Int(0)}}));
    g->delete_node(g->create_node({}, {}));  // a vacant slot for the first new node
  }
  try {
    batch.create_nodes(
        nodes.size(),
        [&](size_t i) {
          return NodePayload{nodes[i].first, nodes[i].second};
        },
        [&](NodeId id) { batch_ids.push_back(id); });
  } catch (const Error& e) {
    batch_error = e.message();
  }
  try {
    for (const auto& [labels, props] : nodes) {
      // One by one, stopping at the first error.
      single_ids.push_back(single.create_node_checked(labels, props));
    }
  } catch (const Error& e) {
    single_error = e.message();
  }
  EXPECT_EQ(batch_ids, single_ids);
  EXPECT_EQ(batch_ids.size(), 6u);
  EXPECT_EQ(batch_error, single_error);
  EXPECT_NE(batch_error, "");
  // Compares each id up to the last one made, including the deleted id 2, which must be absent in
  // both.
  for (NodeId id = 1; id <= batch_ids.back(); ++id) {
    const GraphNode* a = batch.get_node(id);
    const GraphNode* b = single.get_node(id);
    ASSERT_EQ(a == nullptr, b == nullptr) << id;
    if (a) {
      EXPECT_EQ(NodeText(*a), NodeText(*b));
    }
  }
  for (const char* label : {"P", "Q"}) EXPECT_EQ(LabelIds(batch, label), LabelIds(single, label));
  // The refused node consumed no id in either store.
  EXPECT_EQ(batch.next_node_id(), single.next_node_id());
}

// ---- unique constraints ------------------------------------------------------------------------

struct UniqueCase {
  // Names the instantiated case.
  std::string name;
  // Runs on a graph with a constraint on (Person, email) and one Person with email "x"; returns
  // the labels and properties of the node to test.
  std::function<std::pair<std::vector<std::string>, PropertyMap>(PropertyGraph&)> setup;
  // The expected error message.
  std::string message;  // empty: accepted
};

class UniqueConstraintTest : public testing::TestWithParam<UniqueCase> {};

// Only checks the labels and properties; it creates nothing.
TEST_P(UniqueConstraintTest, ChecksTheNewNode) {
  PropertyGraph g;
  g.create_unique_constraint("Person", "email");
  g.create_node({"Person"}, Props({{"email", Str("x")}}));
  auto [labels, props] = GetParam().setup(g);
  std::string got;
  try {
    g.check_unique_constraints(labels, props);
  } catch (const Error& e) {
    got = e.message();
  }
  EXPECT_EQ(got, GetParam().message);
}

// The error for the email "x" held by node 1.
const std::string kDupX =
    "Constraint violation: Unique constraint on (:Person {email}) violated: value String(\"x\") "
    "already exists";

using Labels = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueConstraintTest,
    testing::Values(
        UniqueCase{"Duplicate",
                   [](PropertyGraph&) {
                     // Same label and email as node 1.
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   kDupX},
        UniqueCase{"NoEmail",
                   [](PropertyGraph&) {
                     // A node without the constrained key is never in conflict.
                     return std::make_pair(Labels{"Person"}, Props({{"name", Str("x")}}));
                   },
                   ""},
        UniqueCase{"OtherValue",
                   [](PropertyGraph&) {
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("y")}}));
                   },
                   ""},
        UniqueCase{"OtherLabel",
                   [](PropertyGraph&) {
                     return std::make_pair(Labels{"Customer"}, Props({{"email", Str("x")}}));
                   },
                   ""},
        UniqueCase{"KindIsPartOfTheValue",
                   [](PropertyGraph& g) {
                     // The integer 1 and the string "1" are different values to the constraint.
                     g.create_node({"Person"}, Props({{"email", Int(1)}}));
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("1")}}));
                   },
                   ""},
        UniqueCase{"FirstLabelInGivenOrderIsNamed",
                   [](PropertyGraph& g) {
                     // Both Admin and Person now hold "x", and the error names the first label in
                     // the order given.
                     g.create_unique_constraint("Admin", "email");
                     g.create_node({"Admin"}, Props({{"email", Str("x")}}));
                     return std::make_pair(Labels{"Admin", "Person"}, Props({{"email", Str("x")}}));
                   },
                   "Constraint violation: Unique constraint on (:Admin {email}) violated: value "
                   "String(\"x\") already exists"},
        UniqueCase{"AfterDeletingTheHolder",
                   [](PropertyGraph& g) {
                     // Node 1 has no relationships, so delete_node succeeds and frees "x".
                     g.delete_node(1);
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   ""},
        UniqueCase{"OldValueFreeAfterSet",
                   [](PropertyGraph& g) {
                     // Once "x" is overwritten it is free again.
                     g.set_node_property(1, "email", Str("y"));
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   ""},
        UniqueCase{"NewValueTakenAfterSet",
                   [](PropertyGraph& g) {
                     // The value just set is taken.
                     g.set_node_property(1, "email", Str("y"));
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("y")}}));
                   },
                   "Constraint violation: Unique constraint on (:Person {email}) violated: value "
                   "String(\"y\") already exists"},
        UniqueCase{"FreeAfterRemovingTheProperty",
                   [](PropertyGraph& g) {
                     // Removing the key frees its value.
                     g.remove_node_property(1, "email");
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   ""},
        UniqueCase{"FreeAfterRemovingTheLabel",
                   [](PropertyGraph& g) {
                     // Without the label, node 1 no longer counts under the constraint.
                     g.remove_label(1, "Person");
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   ""},
        UniqueCase{"TakenAfterAddingTheLabel",
                   [](PropertyGraph& g) {
                     // The node starts without Person, so "z" is not held under the constraint
                     // until the label is added.
                     NodeId n = g.create_node({}, Props({{"email", Str("z")}}));
                     g.add_label(n, "Person");
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("z")}}));
                   },
                   "Constraint violation: Unique constraint on (:Person {email}) violated: value "
                   "String(\"z\") already exists"},
        UniqueCase{"TakenAfterReplacingTheMap",
                   [](PropertyGraph& g) {
                     // Replacing the whole map registers the new value.
                     g.replace_node_properties(1, Props({{"email", Str("w")}}));
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("w")}}));
                   },
                   "Constraint violation: Unique constraint on (:Person {email}) violated: value "
                   "String(\"w\") already exists"},
        UniqueCase{"StillEnforcedAfterDroppingTheIndex",
                   [](PropertyGraph& g) {
                     // drop_index reports true here, yet the constraint still holds.
                     EXPECT_TRUE(g.drop_index("Person", "email"));
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   kDupX},
        UniqueCase{"GoneAfterDroppingTheConstraint",
                   [](PropertyGraph& g) {
                     // Dropping the constraint leaves the index.
                     EXPECT_TRUE(g.drop_unique_constraint("Person", "email"));
                     EXPECT_TRUE(g.has_index("Person", "email"));
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   ""},
        UniqueCase{"DroppingWhatIsNotThereIsNoError",
                   [](PropertyGraph& g) {
                     // Dropping something absent returns false, and adding an existing constraint
                     // returns false; none of these throw.
                     EXPECT_FALSE(g.drop_index("X", "k"));
                     EXPECT_FALSE(g.drop_unique_constraint("X", "k"));
                     EXPECT_FALSE(g.create_unique_constraint("Person", "email"));
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   kDupX},
        UniqueCase{"SettingTheSameValueAgainIsAccepted",
                   [](PropertyGraph& g) {
                     // Setting a node's key to the value it already has is no conflict with
                     // itself, and "x" stays taken.
                     g.set_node_property(1, "email", Str("x"));
                     return std::make_pair(Labels{"Person"}, Props({{"email", Str("x")}}));
                   },
                   kDupX}),
    [](const auto& info) { return info.param.name; });

// ---- property lookups ---------------------------------------------------------------------------

// A lookup finds the nodes whose value `=` finds equal to the key, in slot order, whatever serves
// it: a walk of the label, an index or a unique constraint probing the values a key can equal (a
// float far from zero equals hundreds of integers), or a walk where the label has fewer nodes than
// that. The unique constraint holds 2^53 + 1 and 2.0^53 as two values.
class PropertyLookupTest : public testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(PropertyLookupTest, FindsTheValuesEqualToTheKey) {
  // Access is the plain label walk, an index or a unique constraint; `others` adds nodes so the
  // label can outgrow what a probe would list.
  const auto [access, others] = GetParam();
  PropertyGraph g;
  if (access == std::string("index")) g.create_index("P", "k");
  if (access == std::string("unique")) g.create_unique_constraint("P", "k");
  constexpr int64_t k53 = int64_t(1) << 53, k62 = int64_t(1) << 62;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  std::vector<PropertyValue> keys;
  // Integers on both sides of the float boundaries the probes cover, including the ends of int64
  // and 0.
  for (int64_t i : {k53, k53 + 1, k53 + 2, -k53 - 1, k62 - 257, k62 - 256, k62 + 512, k62 + 513,
                    kMax, kMax - 511, kMax - 512, kMin, kMin + 512, kMin + 513, int64_t(0)})
    keys.push_back(PropertyValue::integer(i));
  // Floats from 2^53 up to 2^64 in magnitude, plus -0.0. Under the unique constraint they may sit
  // beside integers that compare equal to them.
  for (double d : {9007199254740992.0, -9007199254740992.0, 4611686018427387904.0,
                   9223372036854775808.0, -9223372036854775808.0, 1.8446744073709552e19, -0.0})
    keys.push_back(PropertyValue::floating(d));
  for (const PropertyValue& key : keys) g.create_node({"P"}, Props({{"k", key}}));
  // 1100 small-integer nodes. With them the label holds more nodes than a float key beyond 2^53
  // can equal, so the walk is no longer the cheaper way.
  for (int i = 1; i <= others; ++i) g.create_node({"P"}, Props({{"k", Int(i)}}));
  // The expected result is query equality applied to every node in label (slot) order, which is
  // the order nodes_with_property must return.
  for (const PropertyValue& key : keys) {
    const Value probe = value_from_property(key);
    std::vector<uint64_t> expected;
    for (const GraphNode* n : g.nodes_with_label("P"))
      if (value_from_property(*n->properties.find("k")).eq(probe)) expected.push_back(n->id);
    std::vector<uint64_t> found;
    for (const GraphNode* n : g.nodes_with_property("P", "k", probe)) found.push_back(n->id);
    EXPECT_EQ(found, expected) << key.debug_text();
  }
}

// All three access modes, each with and without the extra nodes: six runs.
INSTANTIATE_TEST_SUITE_P(WalkedOrProbed, PropertyLookupTest,
                         testing::Combine(testing::Values("none", "index", "unique"),
                                          testing::Values(0, 1100)));

// ---- undo: every change put back exactly -------------------------------------------------------

TEST(PropertyGraphUndo, RestoredRelationshipIsFoundEverywhere) {
  PropertyGraph g;
  NodeId a = g.create_node({}, {}), b = g.create_node({}, {});
  RelationshipId r1 = g.create_relationship(a, b, "T", Props({{"w", Int(1)}}));
  RelationshipId r2 = g.create_relationship(a, b, "T", Props({{"since", Int(2020)}}));
  RelationshipId r3 = g.create_relationship(a, b, "U", {});
  const std::string before = Fingerprint(g);
  // Deletion hands back the record and its ends, which is what a restore needs.
  RemovedRelationship removed = g.delete_relationship(r2);
  EXPECT_FALSE(g.get_relationship(r2));
  // While r2 is gone, the type walk holds only r1.
  EXPECT_EQ(Ids(g.relationships_with_type("T")), (std::vector<uint64_t>{r1}));
  g.restore_removed_relationship(std::move(removed));
  auto back = g.get_relationship(r2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->start, a);
  EXPECT_EQ(back->end, b);
  EXPECT_EQ(PropertyValue::map(back->edge->properties).debug_text(),
            "Map({\"since\": Integer(2020)})");
  // r2 goes back to its old place between r3 and r1 in both chains, not to the front.
  EXPECT_EQ(Ids(g.outgoing_relationships(a)), (std::vector<uint64_t>{r3, r2, r1}));
  EXPECT_EQ(Ids(g.incoming_relationships(b)), (std::vector<uint64_t>{r3, r2, r1}));
  // The type walk is in slot order, and r2 is back in its own slot.
  EXPECT_EQ(Ids(g.relationships_with_type("T")), (std::vector<uint64_t>{r1, r2}));
  // Nothing was created, so even the counters match.
  EXPECT_EQ(Fingerprint(g), before);
  // Restoring id r2 again while it is live is refused.
  RemovedRelationship again;
  again.record = GraphEdge{r2, "T", {}};
  again.start = a;
  again.end = b;
  EXPECT_THROW(g.restore_removed_relationship(std::move(again)), Error);
}

TEST(PropertyGraphUndo, RestoredNodeReturnsToThePropertyIndex) {
  PropertyGraph g;
  g.create_unique_constraint("Person", "email");
  NodeId n = g.create_node({"Person"}, Props({{"email", Str("x")}}));
  // delete_node returns the removed node, and its email leaves the constraint.
  RemovedNode removed = g.delete_node(n);
  // Between the delete and the restore the value "x" is free.
  g.check_unique_constraints({"Person"}, Props({{"email", Str("x")}}));
  g.restore_removed_node(std::move(removed));
  // Once restored, the node holds "x" again under the constraint and is back in the label index.
  EXPECT_THROW(g.check_unique_constraints({"Person"}, Props({{"email", Str("x")}})), Error);
  EXPECT_EQ(LabelIds(g, "Person"), (std::vector<uint64_t>{n}));
}

// One change of each kind, undone newest first with what each change handed back, returns the
// store to exactly its earlier state: same slots, chain orders, label and key orders, indexes.
TEST(PropertyGraphUndo, UndoingEveryKindOfChangeRestoresTheStore) {
  // Under the constraint each node takes a distinct k, 0 to 4.
  PropertyGraph g;
  g.create_unique_constraint("P", "k");
  std::vector<NodeId> n;
  for (int i = 0; i < 5; ++i)
    n.push_back(g.create_node({"P", "Q"}, Props({{"k", Int(i)}, {"a", Str("v")}, {"b", Int(0)}})));
  std::vector<RelationshipId> r;
  // For each i: T from n[0], U into n[0], and V from n[1], at r[3i], r[3i+1] and r[3i+2]. So r[7]
  // is n[2]->n[0] and r[8] is n[1]->n[2].
  for (int i = 0; i < 5; ++i) {
    r.push_back(g.create_relationship(n[0], n[static_cast<size_t>(i)], "T", {}));
    r.push_back(g.create_relationship(n[static_cast<size_t>(i)], n[0], "U", {}));
    r.push_back(g.create_relationship(n[1], n[static_cast<size_t>(i)], "V", {}));
  }
  const std::string before = Fingerprint(g);

  std::vector<std::function<void()>> undo;
  {
    // A shared pointer lets the copyable std::function own the record, which it moves out when
    // called.
    auto removed = std::make_shared<RemovedRelationship>(g.delete_relationship(r[7]));
    undo.push_back([&g, removed] { g.restore_removed_relationship(std::move(*removed)); });
  }
  {
    // Also takes every T and U relationship and the V from n[1] to n[0], all of which touch n[0].
    auto removed = std::make_shared<RemovedNode>(g.detach_delete_node(n[0]));
    undo.push_back([&g, removed] { g.restore_removed_node(std::move(*removed)); });
  }
  {
    // k 0 is free because n[0] is gone, and this node takes n[0]'s slot. It is deleted before n[0]
    // returns.
    NodeId created = g.create_node({"P"}, Props({{"k", Int(0)}}));  // reuses n[0]'s slot
    undo.push_back([&g, created] { g.delete_node(created); });
  }
  {
    // The old value "v" is kept for the undo.
    std::optional<PropertyValue> old = g.set_node_property(n[2], "a", Str("w"));
    undo.push_back([&g, &n, old] { g.restore_node_property(n[2], "a", *old, 0); });
  }
  {
    // The key's position is read before removal, so the undo can put k back in its place.
    size_t pos = g.get_node(n[3])->properties.position("k");
    std::optional<PropertyValue> old = g.remove_node_property(n[3], "k");
    undo.push_back([&g, &n, old, pos] { g.restore_node_property(n[3], "k", *old, pos); });
  }
  {
    // Same for the label position.
    size_t pos = g.get_node(n[4])->label_position("P");
    g.remove_label(n[4], "P");
    undo.push_back([&g, &n, pos] { g.restore_label(n[4], "P", pos); });
  }
  {
    // The old map is kept whole for the undo.
    auto old =
        std::make_shared<PropertyMap>(g.replace_node_properties(n[1], Props({{"z", Int(1)}})));
    undo.push_back([&g, &n, old] { g.restore_node_properties(n[1], std::move(*old)); });
  }
  {
    RelationshipId rel = r[8];  // n[1] -> n[2], untouched by the deletions above
    // Trace: set w gives {w:1}; set x gives {w:1,x:2}; remove w gives {x:2}; replace gives {y:3}.
    // Undoing in reverse: {x:2}, then {w:1,x:2}, then {w:1}, then {}.
    std::optional<PropertyValue> none = g.set_relationship_property(rel, "w", Int(1));
    EXPECT_FALSE(none.has_value());
    undo.push_back([&g, rel] { g.remove_relationship_property(rel, "w"); });
    g.set_relationship_property(rel, "x", Int(2));
    undo.push_back([&g, rel] { g.remove_relationship_property(rel, "x"); });
    std::optional<PropertyValue> old = g.remove_relationship_property(rel, "w");
    undo.push_back([&g, rel, old] { g.restore_relationship_property(rel, "w", *old, 0); });
    auto map = std::make_shared<PropertyMap>(
        g.replace_relationship_properties(rel, Props({{"y", Int(3)}})));
    undo.push_back([&g, rel, map] { g.restore_relationship_properties(rel, std::move(*map)); });
  }
  {
    // New is a label nothing else carries, so removing it empties its index.
    g.add_label(n[2], "New");
    undo.push_back([&g, &n] { g.remove_label(n[2], "New"); });
  }
  // The changes are visible before they are undone.
  EXPECT_NE(Fingerprint(g), before);
  // Newest first, so each undo finds the state its change left.
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
  // Node and relationship creation moved the counters, so only the text before "next" is compared.
  const std::string after = Fingerprint(g);
  // The counters are not rewound; everything else is as it was.
  EXPECT_EQ(after.substr(0, after.rfind("next")), before.substr(0, before.rfind("next")));
  // The index is current again: k = 3 (restored on n[3]) and k = 0 (restored node) are taken.
  EXPECT_THROW(g.check_unique_constraints({"P"}, Props({{"k", Int(3)}})), Error);
  // k 0 belongs to n[0] again, not to the created node that was deleted.
  EXPECT_THROW(g.check_unique_constraints({"P"}, Props({{"k", Int(0)}})), Error);
  // The next node takes the slot it would have taken before.
  NodeId next = g.create_node({}, {});
  // Before the changes no slot was vacant, and the undos refill every slot they freed.
  EXPECT_EQ(AllNodeIds(g).back(), next);
}

// ---- shortest paths ----------------------------------------------------------------------------

std::string PathText(const GraphPath& p) {
  // Written as "start -rel-> node ..."; a zero-length path is just the start id.
  std::string out = std::to_string(p.nodes[0].id);
  for (size_t i = 0; i < p.relationships.size(); ++i)
    out += " -" + std::to_string(p.relationships[i].id) + "-> " + std::to_string(p.nodes[i + 1].id);
  return out;
}

// Names the instantiated case.
struct PathCase {
  std::string name;
  // Builds the graph; returns (start, end).
  std::function<std::pair<NodeId, NodeId>(PropertyGraph&)> build;
  // Expected text of the first shortest path.
  std::string shortest;  // "" when none
  // Expected texts of all shortest paths, in the order returned.
  std::vector<std::string> all;
};

class ShortestPathTest : public testing::TestWithParam<PathCase> {};

// Checks the single shortest path and the full list on the same graph.
TEST_P(ShortestPathTest, FindsThePathsInOrder) {
  PropertyGraph g;
  auto [s, t] = GetParam().build(g);
  std::optional<GraphPath> one = g.shortest_path(s, t);
  EXPECT_EQ(one ? PathText(*one) : "", GetParam().shortest);
  std::vector<std::string> all;
  for (const GraphPath& p : g.all_shortest_paths(s, t)) all.push_back(PathText(p));
  EXPECT_EQ(all, GetParam().all);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortestPathTest,
    testing::Values(
        // s=1, a=2, b=3, t=4; r1 s->a, r2 s->b, r3 a->t, r4 b->t.
        PathCase{"TieGoesToTheNewerRelationship",
                 [](PropertyGraph& g) {
                   // s is 1, a is 2, b is 3, t is 4. Both routes have two hops, and the one
                   // through the newer relationship 2 is found first.
                   for (int i = 0; i < 4; ++i) g.create_node({}, {});
                   g.create_relationship(1, 2, "R", {});
                   g.create_relationship(1, 3, "R", {});
                   g.create_relationship(2, 4, "R", {});
                   g.create_relationship(3, 4, "R", {});
                   return std::make_pair(NodeId{1}, NodeId{4});
                 },
                 "1 -2-> 3 -4-> 4",
                 {"1 -2-> 3 -4-> 4", "1 -1-> 2 -3-> 4"}},
        PathCase{"ParallelRelationships",
                 [](PropertyGraph& g) {
                   // Two relationships join the same pair; the newer one (id 2) wins the tie and
                   // is listed first.
                   g.create_node({}, {});
                   g.create_node({}, {});
                   g.create_relationship(1, 2, "P", {});
                   g.create_relationship(1, 2, "Q", {});
                   return std::make_pair(NodeId{1}, NodeId{2});
                 },
                 "1 -2-> 2",
                 {"1 -2-> 2", "1 -1-> 2"}},
        PathCase{"SameNodeIgnoresItsSelfLoop",
                 [](PropertyGraph& g) {
                   // Start and end coincide: the answer is the zero-length path, and the loop is
                   // left out.
                   g.create_node({}, {});
                   g.create_relationship(1, 1, "L", {});
                   return std::make_pair(NodeId{1}, NodeId{1});
                 },
                 "1",
                 {"1"}},
        PathCase{"OnlyAgainstTheDirection",
                 [](PropertyGraph& g) {
                   // The only relationship runs from 2 to 1, so no directed path leads from 1 to
                   // 2.
                   g.create_node({}, {});
                   g.create_node({}, {});
                   g.create_relationship(2, 1, "R", {});
                   return std::make_pair(NodeId{1}, NodeId{2});
                 },
                 "",
                 {}},
        PathCase{"UnknownId",
                 [](PropertyGraph& g) {
                   // An end id that names no node gives no path rather than an error.
                   g.create_node({}, {});
                   return std::make_pair(NodeId{1}, NodeId{9});
                 },
                 "",
                 {}},
        // 1->2->3->4 and 1->4 directly, with a longer detour found before 4 leaves the queue.
        PathCase{"LongerRouteIsLeftOut",
                 [](PropertyGraph& g) {
                   // The route through 3 and 5 takes three hops against two through 2, so it is
                   // left out of the shortest paths.
                   for (int i = 0; i < 5; ++i) g.create_node({}, {});
                   g.create_relationship(1, 2, "R", {});
                   g.create_relationship(2, 4, "R", {});
                   g.create_relationship(1, 3, "R", {});
                   g.create_relationship(3, 5, "R", {});
                   g.create_relationship(5, 4, "R", {});
                   return std::make_pair(NodeId{1}, NodeId{4});
                 },
                 "1 -1-> 2 -2-> 4",
                 {"1 -1-> 2 -2-> 4"}}),
    [](const auto& info) { return info.param.name; });

TEST(ShortestPathSize, LongChainNeedsNoRecursion) {
  // 200000 nodes in a chain joined by 199999 relationships.
  constexpr int kNodes = 200000;
  PropertyGraph g;
  for (int i = 0; i < kNodes; ++i) g.create_node({}, {});
  for (int i = 1; i < kNodes; ++i) g.create_relationship(NodeId(i), NodeId(i + 1), "N", {});
  std::optional<GraphPath> one = g.shortest_path(1, kNodes);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->relationships.size(), size_t(kNodes - 1));
  std::vector<GraphPath> all = g.all_shortest_paths(1, kNodes);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].nodes.back().id, NodeId(kNodes));
}

TEST(ShortestPathSize, EveryPathThroughALadderOfDiamonds) {
  // Ten diamonds in a row: 2^10 shortest paths, each listed once.
  PropertyGraph g;
  // The start node, which has id 1.
  NodeId at = g.create_node({}, {});
  // Each diamond offers two routes of two hops, so ten diamonds give 2^10 = 1024 paths of 20
  // relationships each.
  for (int i = 0; i < 10; ++i) {
    NodeId up = g.create_node({}, {}), down = g.create_node({}, {}), join = g.create_node({}, {});
    g.create_relationship(at, up, "R", {});
    g.create_relationship(at, down, "R", {});
    g.create_relationship(up, join, "R", {});
    g.create_relationship(down, join, "R", {});
    at = join;
  }
  std::vector<GraphPath> all = g.all_shortest_paths(1, at);
  ASSERT_EQ(all.size(), 1024u);
  // The set confirms that no path is listed twice.
  std::set<std::string> distinct;
  for (const GraphPath& p : all) {
    EXPECT_EQ(p.relationships.size(), 20u);
    distinct.insert(PathText(p));
  }
  EXPECT_EQ(distinct.size(), 1024u);
}

}  // namespace
}  // namespace zub
