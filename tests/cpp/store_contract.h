// The GraphBackend contract, written once against the interface: every store runs it through
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyStore, StoreContractTest, testing::Types<MyStore>);
// A store must be default-constructible. Orders are checked against the store's own list reads,
// so a store with a different relationship order still passes; schema checks apply only where
// create_unique_constraint reports that the store enforces constraints.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graph/storage/graph_backend.h"
#include "result/error.h"

namespace zub::contract {

// Builds a PropertyMap from the pairs with insert_or_assign, so a key given twice keeps the value
// of its last entry.
inline PropertyMap Props(std::initializer_list<std::pair<std::string, PropertyValue>> entries) {
  PropertyMap m;
  for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
  return m;
}

// Keeps the order of the list read, so comparing two of these checks the order as well as which
// nodes came back.
inline std::vector<NodeId> NodeIds(const std::vector<const GraphNode*>& nodes) {
  std::vector<NodeId> out;
  for (const GraphNode* n : nodes) out.push_back(n->id);
  return out;
}

// Drains the cursor until next() returns null and takes ownership of it, so the cursor is gone
// when the ids come back.
inline std::vector<NodeId> CursorIds(std::unique_ptr<NodeCursor> c) {
  std::vector<NodeId> out;
  while (const GraphNode* n = c->next()) out.push_back(n->id);
  return out;
}

// (id, start, end) of each relationship of a list read or a walk.
using RelKey = std::tuple<RelationshipId, NodeId, NodeId>;
// The id is read through the view's arrow operator, while the ends are read from the view itself.
inline std::vector<RelKey> Keys(const std::vector<RelationshipView>& rels) {
  std::vector<RelKey> out;
  for (const RelationshipView& r : rels) out.emplace_back(r->id, r.start, r.end);
  return out;
}
using WalkFn = bool (GraphBackend::*)(NodeId, RelationshipVisitor) const;
// The visitor always returns true, so the walk is never stopped early, and the walk's own return
// value is dropped; an id with nothing to walk gives an empty list.
inline std::vector<RelKey> Walked(const GraphBackend& g, WalkFn walk, NodeId id) {
  std::vector<RelKey> out;
  (g.*walk)(id, [&](const RelationshipView& r) {
    out.emplace_back(r->id, r.start, r.end);
    return true;
  });
  return out;
}

// Returns the message of an Error thrown by op, or an empty string when op returns normally, so
// callers compare against "" to mean success; other exception types pass through.
inline std::string ErrorText(const std::function<void()>& op) {
  try {
    op();
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

// The labels, keys and values the randomised tests draw from, and the probes they look up.
inline const std::vector<std::string> kLabels = {"A", "B", "C"};
// Property keys drawn by the randomised tests and probed by Fingerprint.
inline const std::vector<std::string> kKeys = {"k", "m", "n"};
// Relationship types drawn by the randomised tests.
inline const std::vector<std::string> kTypes = {"R", "S"};
// The probes set integers beside equal floats (0 beside -0.0, 1 beside 1.0) and beside the string
// "1", so a fingerprint records whether a lookup treats them as equal or apart.
inline std::vector<Value> Probes() {
  return {Value::integer(0),  Value::integer(1),  Value::floating(1.0), Value::floating(-0.0),
          Value::string("1"), Value::string("x"), Value::boolean(true)};
}
// Draws small values that overlap the probes (integers 0 to 2, 1.0 or -0.0, "1" or "x", booleans),
// so random writes often land on values the lookups find; null and a one-element list add values
// that no probe matches.
inline PropertyValue RandomValue(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0:
      return PropertyValue::integer(rng() % 3);
    case 1:
      return PropertyValue::floating(rng() % 2 ? 1.0 : -0.0);
    case 2:
      return PropertyValue::string(rng() % 2 ? "1" : "x");
    case 3:
      return PropertyValue::boolean(rng() % 2);
    case 4:
      return PropertyValue::null();
    default:
      return PropertyValue::list({PropertyValue::integer(rng() % 2)});
  }
}

// Everything a caller of the interface can observe: the nodes in store order with labels and
// properties in order, each node's relationship walks, the relationships in store order, the
// label lookups and the property lookups for every probe.
inline std::string Fingerprint(const GraphBackend& g) {
  std::string out;
  auto nodes = g.all_nodes();
  while (const GraphNode* n = nodes->next()) {
    out += std::to_string(n->id) + "[";
    for (const std::string& l : n->labels) out += l + ",";
    out += "]" + PropertyValue::map(n->properties).debug_text() + " out:";
    // The walks record only relationship ids, in walk order, so a change of walk order shows up as
    // a different fingerprint.
    for (const RelKey& r : Walked(g, &GraphBackend::for_each_outgoing, n->id))
      out += std::to_string(std::get<0>(r)) + ",";
    out += " in:";
    for (const RelKey& r : Walked(g, &GraphBackend::for_each_incoming, n->id))
      out += std::to_string(std::get<0>(r)) + ",";
    out += "\n";
  }
  // Each relationship is written with its ends, type and properties, in the order the store lists
  // them.
  auto rels = g.all_relationships();
  while (auto r = rels->next()) {
    out += std::to_string((*r)->id) + ":" + std::to_string(r->start) + "-" + (*r)->rel_type + "->" +
           std::to_string(r->end) + PropertyValue::map((*r)->properties).debug_text() + "\n";
  }
  // For each label comes the label list, then, for each key and probe, the ids the property lookup
  // returns.
  for (const std::string& l : kLabels) {
    out += "label " + l + ":";
    for (NodeId id : NodeIds(g.nodes_with_label(l))) out += std::to_string(id) + ",";
    out += "\n";
    for (const std::string& k : kKeys) {
      for (const Value& v : Probes()) {
        out += " " + k + "=" + v.debug_text() + ":";
        for (NodeId id : NodeIds(g.nodes_with_property(l, k, v))) out += std::to_string(id) + ",";
        // A "!" marks a probe that check_unique_constraints refuses for a node with label l and
        // that single property, so constraint state is part of the fingerprint; the message itself
        // is not recorded.
        out += ErrorText([&] {
                 g.check_unique_constraints({l}, Props({{k, value_to_property(v)}}));
               }).empty()
                   ? ""
                   : "!";
      }
      out += "\n";
    }
  }
  return out;
}

// The refusal of delete_node for a node that still has relationships; a store with its own text
// specialises this.
template <class Store>
struct DeleteRefusal {
  // The text is built around the node id, so the same id gives the same expected message in every
  // test.
  static std::string text(NodeId id) {
    return "Constraint violation: Cannot delete node " + std::to_string(id) +
           " because it still has relationships. Use DETACH DELETE to remove relationships.";
  }
};

// gtest builds a fresh default-constructed Store for each test; g() gives tests only the
// GraphBackend interface.
template <class Store>
class StoreContractTest : public testing::Test {
 protected:
  Store store_;
  GraphBackend& g() { return store_; }
};

// Declares the parameterised suite; every TYPED_TEST_P below must be named again in
// REGISTER_TYPED_TEST_SUITE_P at the end.
TYPED_TEST_SUITE_P(StoreContractTest);

TYPED_TEST_P(StoreContractTest, IdsAreHandedOutOnceAndFailuresMoveNoCounter) {
  GraphBackend& g = this->g();
  // Node ids start at 1.
  EXPECT_EQ(g.create_node({}, {}), 1u);
  // A label given twice is stored once, as the next line checks.
  EXPECT_EQ(g.create_node({"L", "L"}, {}), 2u);
  EXPECT_EQ(g.get_node(2)->labels, std::vector<std::string>{"L"});
  g.delete_node(2);
  EXPECT_EQ(g.get_node(2), nullptr);
  // Id 2 was freed by the delete, yet the next node gets 3: a deleted id is not handed out again.
  EXPECT_EQ(g.create_node({}, {}), 3u);
  // With both ends missing, the start end is the one reported.
  EXPECT_EQ(ErrorText([&] { g.create_relationship(98, 99, "R", {}); }), "Node not found: 98");
  EXPECT_EQ(ErrorText([&] { g.create_relationship(1, 99, "R", {}); }), "Node not found: 99");
  const RelationshipId r = g.create_relationship(1, 3, "R", {});
  // The two refused creations come before r, and the next successful creation gets exactly r + 1.
  EXPECT_EQ(g.create_relationship(1, 3, "R", {}), r + 1);
  // Node 3 still has the two relationships from node 1, so the delete is refused with the store's
  // own text.
  EXPECT_EQ(ErrorText([&] { g.delete_node(3); }), DeleteRefusal<TypeParam>::text(3));
  // The take operations throw on a missing record instead of returning an empty result.
  EXPECT_EQ(ErrorText([&] { g.take_node_property(42, "k"); }), "Node not found: 42");
  EXPECT_EQ(ErrorText([&] { g.take_relationship_property(42, "k"); }),
            "Relationship not found: 42");
  EXPECT_EQ(ErrorText([&] { g.take_label(42, "L"); }), "Node not found: 42");
}

// The walks hand out exactly the list reads, in their order, and stop when asked.
TYPED_TEST_P(StoreContractTest, WalksMatchTheListReads) {
  GraphBackend& g = this->g();
  // Node 4 gets no relationships and serves as the empty case below.
  for (int i = 0; i < 4; ++i) g.create_node({}, {});
  // The list mixes repeated edges (1 to 2 twice) with self-loops on 3, 2 and 1, so the reads are
  // compared over duplicates and loops.
  const std::vector<std::pair<NodeId, NodeId>> edges = {{1, 2}, {1, 2}, {2, 1}, {3, 3},
                                                        {1, 3}, {3, 1}, {2, 2}, {1, 1}};
  for (auto [a, b] : edges) g.create_relationship(a, b, "R", {});
  // Removes relationship 2 before the reads, so the comparisons below also run after a removal.
  g.delete_relationship(2);
  // Id 99 names no node; the walks and the list reads must agree on it without throwing.
  for (NodeId id : {1, 2, 3, 4, 99}) {
    EXPECT_EQ(Walked(g, &GraphBackend::for_each_outgoing, id), Keys(g.outgoing_relationships(id)));
    EXPECT_EQ(Walked(g, &GraphBackend::for_each_incoming, id), Keys(g.incoming_relationships(id)));
    EXPECT_EQ(Walked(g, &GraphBackend::for_each_relationship, id), Keys(g.node_relationships(id)));
    // relationship_count matches the combined walk, so a self-loop counts twice.
    EXPECT_EQ(Walked(g, &GraphBackend::for_each_relationship, id).size(), g.relationship_count(id));
  }
  // A self-loop is listed by both walks.
  EXPECT_EQ(Walked(g, &GraphBackend::for_each_relationship, 3).size(), 4u);
  int seen = 0;
  // The visitor returns true on the first call (seen 1) and false on the second (seen 2), so the
  // walk must return false and make no third call.
  EXPECT_FALSE(g.for_each_relationship(1, [&](const RelationshipView&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
  // With nothing to hand out the visitor is never called, and the walk reports that it ran to the
  // end by returning true.
  EXPECT_TRUE(g.for_each_outgoing(4, [&](const RelationshipView&) { return false; }));
}

// Lists longer than a batch: a walk hands out every relationship across the batches and stops
// where asked, and an append adds the list after what the vector held.
TYPED_TEST_P(StoreContractTest, LongListsWalkAndAppendWhole) {
  GraphBackend& g = this->g();
  // Node 1 is the one with long lists; nodes 2 and 3 are the far ends.
  for (int i = 0; i < 3; ++i) g.create_node({}, {});
  std::vector<RelKey> out, in;  // of node 1, in creation order
  for (int i = 0; i < 150; ++i) {
    // Every fifth i gives a self-loop on node 1 (30 of the 150); the others alternate between 3
    // for odd i and 2 for even i, e.g. i = 1 gives 3 and i = 2 gives 2.
    const NodeId far = i % 5 == 0 ? 1 : 2 + i % 2;  // some self-loops
    out.emplace_back(g.create_relationship(1, far, "R", {}), 1, far);
    // The first 70 rounds also add a 3 to 1 relationship, so node 1 ends with 150 outgoing and 70
    // + 30 = 100 incoming.
    if (i < 70) in.emplace_back(g.create_relationship(3, 1, "R", {}), 3, 1);
    // At i = 0 the self-loop is created before the 3 to 1 relationship yet pushed into in after
    // it, so in is not in creation order; the reads below are compared with it only after sorting.
    if (far == 1) in.push_back(out.back());
  }
  // Takes its argument by value, so the vector it sorts is a copy.
  auto sorted = [](std::vector<RelKey> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  struct Read {
    PathDirection direction;
    WalkFn walk;
    const std::vector<RelKey>* expected;
  };
  // Outgoing then incoming, so each self-loop appears twice, once from each side: 250 entries in
  // all.
  const std::vector<RelKey> both = [&] {
    std::vector<RelKey> v = out;
    v.insert(v.end(), in.begin(), in.end());
    return v;
  }();
  for (const Read& read :
       {Read{PathDirection::Outgoing, &GraphBackend::for_each_outgoing, &out},
        Read{PathDirection::Incoming, &GraphBackend::for_each_incoming, &in},
        Read{PathDirection::Both, &GraphBackend::for_each_relationship, &both}}) {
    // Tags any failure in this loop with the direction's integer value.
    SCOPED_TRACE(static_cast<int>(read.direction));
    const std::vector<RelKey> walked = Walked(g, read.walk, 1);
    // Checks the entries with their repeats but not their order; the order is checked against the
    // list read just below.
    EXPECT_EQ(sorted(walked), sorted(*read.expected));
    std::vector<RelationshipView> listed =
        read.direction == PathDirection::Outgoing   ? g.outgoing_relationships(1)
        : read.direction == PathDirection::Incoming ? g.incoming_relationships(1)
                                                    : g.node_relationships(1);
    EXPECT_EQ(Keys(listed), walked);
    // Stopped past the first batch, the walk reports it and hands out no more.
    size_t seen = 0;
    // The visitor returns false on its 100th call; all three lists have at least 100 entries (150,
    // 100, 250), and incoming has exactly 100, so the walk must report a stop even when the stop
    // falls on its last entry.
    EXPECT_FALSE((g.*read.walk)(1, [&](const RelationshipView&) { return ++seen < 100; }));
    EXPECT_EQ(seen, 100u);
  }
  // Appends keep what the vector held, twice over (the second grows it past its room).
  for (bool outgoing : {true, false}) {
    // Three default views with null edges sit in front, standing for what the vector held before
    // the append.
    std::vector<RelationshipView> views(3, RelationshipView{});
    const std::vector<RelKey>& list = outgoing ? out : in;
    for (int round = 1; round <= 2; ++round) {
      if (outgoing) {
        g.append_outgoing(1, views);
      } else {
        g.append_incoming(1, views);
      }
      // Each round adds the whole list after the previous contents: for outgoing, 3 + 150 = 153
      // after round 1 and 303 after round 2.
      ASSERT_EQ(views.size(), 3 + round * list.size());
      // The three views that were there before each append keep their null edges.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(views[k].edge, nullptr);
      // Points at the first entry this round added, just past the previous 3 + (round - 1) * size
      // entries.
      const auto from = views.begin() + static_cast<std::ptrdiff_t>(3 + (round - 1) * list.size());
      const std::vector<RelKey> keys = Keys(
          std::vector<RelationshipView>(from, from + static_cast<std::ptrdiff_t>(list.size())));
      // The appended block must come in the walk's order.
      EXPECT_EQ(
          keys,
          Walked(g, outgoing ? &GraphBackend::for_each_outgoing : &GraphBackend::for_each_incoming,
                 1));
    }
  }
}

TYPED_TEST_P(StoreContractTest, LabelCursorMatchesTheLabelList) {
  GraphBackend& g = this->g();
  // Odd i gives {A, B} and even i gives {B}: nodes 2, 4 and 6 carry A and B, nodes 1, 3 and 5
  // carry only B.
  for (int i = 0; i < 6; ++i)
    g.create_node(i % 2 ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"B"}, {});
  g.delete_node(2);
  // Gets id 7, since node ids are not reused.
  g.create_node({"A"}, {});
  // After the delete of 2 and this removal, A is left on nodes 6 and 7, hence the count of 2
  // below.
  g.remove_label(4, "A");
  // "Missing" is on no node, so the cursor, the list and the count must all be empty.
  for (std::string l : {"A", "B", "Missing"}) {
    EXPECT_EQ(CursorIds(g.label_cursor(l)), NodeIds(g.nodes_with_label(l))) << l;
    EXPECT_EQ(g.label_count(l), g.nodes_with_label(l).size()) << l;
  }
  EXPECT_EQ(g.label_count("A"), 2u);
}

// One lookup check: the value stored under k, the value probed, and whether the probe must find
// the holder node.
struct LookupCase {
  const char* name;
  PropertyValue stored;
  Value probe;
  bool found;
};

// Which stored values a property lookup finds: the query language's equality, with and without an
// index or unique constraint on the pair.
TYPED_TEST_P(StoreContractTest, PropertyLookupFollowsQueryEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // HugeIntFindsFloat expects a match: 2^60 + 1 has no exact double and rounds to 2^60, so an
  // equality that compares the integer after turning it into a double finds the stored float.
  const std::vector<LookupCase> cases = {
      {"IntFindsFloat", PropertyValue::floating(30.0), Value::integer(30), true},
      {"FloatFindsInt", PropertyValue::integer(30), Value::floating(30.0), true},
      {"IntFindsInt", PropertyValue::integer(30), Value::integer(30), true},
      {"OtherInt", PropertyValue::integer(31), Value::integer(30), false},
      {"FractionFindsNoInt", PropertyValue::integer(30), Value::floating(30.5), false},
      {"ZeroFindsNegativeZero", PropertyValue::floating(-0.0), Value::integer(0), true},
      {"NegativeZeroFindsZero", PropertyValue::integer(0), Value::floating(-0.0), true},
      {"HugeFloatFindsInt", PropertyValue::integer(int64_t(1) << 60),
       Value::floating(std::ldexp(1.0, 60)), true},
      {"HugeIntFindsFloat", PropertyValue::floating(std::ldexp(1.0, 60)),
       Value::integer((int64_t(1) << 60) + 1), true},
      {"NanFindsNothing", PropertyValue::floating(nan), Value::floating(nan), false},
      {"NullFindsNothing", PropertyValue::null(), Value::null(), false},
      {"StringIsNotANumber", PropertyValue::string("30"), Value::integer(30), false},
      {"String", PropertyValue::string("x"), Value::string("x"), true},
      {"Bool", PropertyValue::boolean(true), Value::boolean(true), true},
      {"BoolIsNotAnInt", PropertyValue::boolean(true), Value::integer(1), false},
      {"ListByElements", PropertyValue::list({PropertyValue::integer(1)}),
       Value::list({Value::floating(1.0)}), true},
      {"MapInAnyOrder",
       PropertyValue::map(Props({{"a", PropertyValue::integer(1)}, {"b", PropertyValue::null()}})),
       Value::map(ValueMap{{"b", Value::null()}, {"a", Value::integer(1)}}), true},
  };
  // Schema 0 runs with no schema, 1 with an index made before the nodes exist, 2 with a unique
  // constraint added after they are written.
  for (int schema = 0; schema < 3; ++schema) {
    for (const LookupCase& c : cases) {
      // A fresh store for each case and schema, so every case sees the same ids.
      TypeParam store;
      GraphBackend& g = store;
      if (schema == 1) g.create_index("L", "k");
      // The value 7 matches no probe in the table, so this node must never be found.
      g.create_node({"L"}, Props({{"k", PropertyValue::integer(7)}}));
      const NodeId holder =
          g.create_node({"L", "M"}, Props({{"j", PropertyValue::integer(1)}, {"k", c.stored}}));
      g.create_node({"M"}, Props({{"k", c.stored}}));  // another label: never found
      // A node with the label but no k must not be found.
      g.create_node({"L"}, {});
      // The stored values under L.k are 7 and c.stored, and node 4 has no k, so adding the
      // constraint here meets no existing duplicate.
      if (schema == 2) g.create_unique_constraint("L", "k");
      const std::vector<NodeId> expected =
          c.found ? std::vector<NodeId>{holder} : std::vector<NodeId>{};
      EXPECT_EQ(NodeIds(g.nodes_with_property("L", "k", c.probe)), expected)
          << c.name << " schema " << schema;
      // An unknown label gives an empty result rather than an error.
      EXPECT_TRUE(g.nodes_with_property("Missing", "k", c.probe).empty()) << c.name;
    }
  }
}

// Every match comes back in label order, also after writes move values around.
TYPED_TEST_P(StoreContractTest, PropertyLookupFollowsWritesInLabelOrder) {
  for (bool indexed : {false, true}) {
    TypeParam store;
    GraphBackend& g = store;
    if (indexed) g.create_index("L", "k");
    // Odd i gets integer 1 and even i gets float 1.0, so nodes 1, 3, 5 and 7 hold 1.0 and nodes 2,
    // 4, 6 and 8 hold 1.
    for (int i = 0; i < 8; ++i)
      g.create_node(
          {"L"}, Props({{"k", i % 2 ? PropertyValue::integer(1) : PropertyValue::floating(1.0)}}));
    // Node 3 goes.
    g.delete_node(3);
    // Gets id 9.
    g.create_node({"L"}, Props({{"k", PropertyValue::integer(1)}}));  // takes 3's place
    // Node 5 now holds 2, so it moves from the probe for 1 to the probe for 2.
    g.set_node_property(5, "k", PropertyValue::integer(2));
    // Node 6 loses k, node 7 loses L, and node 8 ends up with the string "1", which equals no
    // integer.
    g.remove_node_property(6, "k");
    g.remove_label(7, "L");
    g.replace_node_properties(8, Props({{"k", PropertyValue::string("1")}}));
    // The expected order is taken from the label list itself, so wherever node 9 lands in the
    // list, the lookup must follow that order.
    std::vector<NodeId> expected;
    for (NodeId id : NodeIds(g.nodes_with_label("L")))
      if (id == 1 || id == 2 || id == 4 || id == 9) expected.push_back(id);
    // The survivors are 1, 2, 4 and 9.
    EXPECT_EQ(expected.size(), 4u);
    EXPECT_EQ(NodeIds(g.nodes_with_property("L", "k", Value::integer(1))), expected) << indexed;
    EXPECT_EQ(NodeIds(g.nodes_with_property("L", "k", Value::integer(2))), std::vector<NodeId>{5});
  }
}

TYPED_TEST_P(StoreContractTest, CheckedCreationRefusesADuplicateAndCreatesNothing) {
  GraphBackend& g = this->g();
  // The return value says whether this store enforces unique constraints; the rest of the test
  // branches on it.
  const bool enforced = g.create_unique_constraint("P", "email");
  g.create_node_checked({"P"}, Props({{"email", PropertyValue::string("x")}}));
  // The snapshot is taken after the first node, so it is what a refused creation must leave
  // behind.
  const std::string before = Fingerprint(g);
  const std::string error = ErrorText([&] {
    // The duplicate comes with P as the second label, beside a label with no constraint.
    g.create_node_checked({"Q", "P"}, Props({{"email", PropertyValue::string("x")}}));
  });
  if (enforced) {
    EXPECT_EQ(error,
              "Constraint violation: Unique constraint on (:P {email}) violated: value "
              "String(\"x\") already exists");
    EXPECT_EQ(Fingerprint(g), before);
  } else {
    // A store that does not enforce constraints accepts the duplicate.
    EXPECT_EQ(error, "");
  }
  // A different value passes whether or not constraints are enforced.
  EXPECT_EQ(ErrorText([&] {
              g.create_node_checked({"P"}, Props({{"email", PropertyValue::string("y")}}));
            }),
            "");
}

TYPED_TEST_P(StoreContractTest, TakenKeysAndLabelsReportTheirPosition) {
  GraphBackend& g = this->g();
  const NodeId n = g.create_node({"A", "B", "C"}, Props({{"a", PropertyValue::integer(1)},
                                                         {"b", PropertyValue::integer(2)},
                                                         {"c", PropertyValue::integer(3)}}));
  const RelationshipId r = g.create_relationship(
      n, n, "R", Props({{"x", PropertyValue::integer(1)}, {"y", PropertyValue::integer(2)}}));
  // Snapshot for the check that the restores below rebuild the node and relationship exactly.
  const std::string before = Fingerprint(g);
  std::optional<RemovedProperty> b = g.take_node_property(n, "b");
  ASSERT_TRUE(b);
  // The keys were given as a, b, c, so b sits at position 1.
  EXPECT_EQ(b->position, 1u);
  EXPECT_EQ(b->value.debug_text(), "Integer(2)");
  // Taking a key that is already gone returns empty and does not throw.
  EXPECT_FALSE(g.take_node_property(n, "b"));
  std::optional<RemovedProperty> x = g.take_relationship_property(r, "x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->position, 0u);
  EXPECT_FALSE(g.take_relationship_property(r, "zz"));
  // Labels were given as A, B, C, so B is at position 1; the second take finds nothing.
  EXPECT_EQ(g.take_label(n, "B"), std::optional<size_t>(1));
  EXPECT_EQ(g.take_label(n, "B"), std::nullopt);
  EXPECT_EQ(g.get_node(n)->labels, (std::vector<std::string>{"A", "C"}));
  // The restores run in reverse order of the takes and hand back the positions that were reported,
  // so keys and labels return to their old places.
  g.restore_label(n, "B", 1);
  g.restore_relationship_property(r, "x", std::move(x->value), x->position);
  g.restore_node_property(n, "b", std::move(b->value), b->position);
  EXPECT_EQ(Fingerprint(g), before);
}

// Random sequences of changes, each undone newest first with what the change handed back, leave
// the store exactly as an untouched twin built the same way: the same records in the same order,
// the same walks, lookups and constraint checks, and the next records land in the same places.
TYPED_TEST_P(StoreContractTest, UndoingRandomChangesRestoresTheStore) {
  constexpr int kSequences = 2000;
  // A fixed seed, so a failing sequence number always names the same sequence.
  std::mt19937 rng(20261212);
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  // Uses its own generator seeded from seed, so the twin and the store get identical contents
  // whatever the outer generator has drawn.
  auto build = [&](GraphBackend& g, uint32_t seed) {
    std::mt19937 r(seed);
    g.create_unique_constraint("C", "k");
    g.create_index("A", "k");
    for (int i = 0; i < 8; ++i) {
      std::vector<std::string> labels;
      for (const std::string& l : kLabels)
        if (r() % 2) labels.push_back(l);
      PropertyMap props;
      for (const std::string& k : kKeys)
        if (r() % 2) props.insert_or_assign(k, RandomValue(r));
      // Nodes with label C get distinct k values 100 + i, so the build never breaks the unique
      // constraint on C.k.
      if (std::find(labels.begin(), labels.end(), "C") != labels.end())
        props.insert_or_assign("k", PropertyValue::integer(100 + i));
      g.create_node(labels, std::move(props));
    }
    // Ends are drawn from 1 to 8, the ids of the nodes just built, since node ids start at 1.
    for (int i = 0; i < 12; ++i)
      g.create_relationship(r() % 8 + 1, r() % 8 + 1, r() % 2 ? "R" : "S",
                            r() % 2 ? Props({{"w", PropertyValue::integer(i)}}) : PropertyMap{});
  };
  for (int seq = 0; seq < kSequences; ++seq) {
    const uint32_t seed = rng();
    TypeParam twin_store, store;
    GraphBackend& twin = twin_store;
    GraphBackend& g = store;
    build(twin, seed);
    build(g, seed);
    std::vector<std::function<void()>> undo;
    // Picks a live node; with none left it returns 99, which names no node, so the change is
    // refused.
    auto some_node = [&]() -> NodeId {
      std::vector<NodeId> ids = CursorIds(g.all_nodes());
      return ids.empty() ? 99 : ids[rng() % ids.size()];
    };
    auto some_rel = [&]() -> RelationshipId {
      std::vector<RelationshipId> ids;
      auto c = g.all_relationships();
      while (auto r = c->next()) ids.push_back((*r)->id);
      return ids.empty() ? 99 : ids[rng() % ids.size()];
    };
    // Between 1 and 12 changes per sequence.
    const int steps = 1 + static_cast<int>(rng() % 12);
    for (int step = 0; step < steps; ++step) {
      try {
        switch (rng() % 12) {
          case 0: {
            // The two labels picked may be the same; a checked creation that would break the
            // constraint on C.k throws and leaves nothing to undo.
            const NodeId id = g.create_node_checked({pick(kLabels), pick(kLabels)},
                                                    Props({{pick(kKeys), RandomValue(rng)}}));
            undo.push_back([&g, id] { g.delete_node(id); });
            break;
          }
          case 1: {
            const RelationshipId id =
                g.create_relationship(some_node(), some_node(), pick(kTypes), {});
            undo.push_back([&g, id] { g.delete_relationship(id); });
            break;
          }
          case 2: {
            // shared_ptr lets the lambda be copied into std::function while the record is still
            // moved out at undo time.
            auto removed = std::make_shared<RemovedRelationship>(g.delete_relationship(some_rel()));
            undo.push_back([&g, removed] { g.restore_removed_relationship(std::move(*removed)); });
            break;
          }
          case 3: {
            // A detach delete also removes the node's relationships, and restoring the RemovedNode
            // must bring back all of them.
            auto removed = std::make_shared<RemovedNode>(g.detach_delete_node(some_node()));
            undo.push_back([&g, removed] { g.restore_removed_node(std::move(*removed)); });
            break;
          }
          case 4: {
            // A plain delete throws when the node still has relationships, so this step is often
            // refused.
            auto removed = std::make_shared<RemovedNode>(g.delete_node(some_node()));
            undo.push_back([&g, removed] { g.restore_removed_node(std::move(*removed)); });
            break;
          }
          case 5: {
            const NodeId id = some_node();
            const std::string key = pick(kKeys);
            // When the key existed, the old value is written back through restore_node_property;
            // when it did not, the undo takes the key off again.
            std::optional<PropertyValue> old = g.set_node_property(id, key, RandomValue(rng));
            if (old) {
              undo.push_back([&g, id, key, old] { g.restore_node_property(id, key, *old, 0); });
            } else {
              undo.push_back([&g, id, key] { g.take_node_property(id, key); });
            }
            break;
          }
          case 6: {
            const NodeId id = some_node();
            const std::string key = pick(kKeys);
            // An undo entry is kept only when a key was actually taken.
            if (auto removed = g.take_node_property(id, key)) {
              undo.push_back([&g, id, key, removed] {
                g.restore_node_property(id, key, removed->value, removed->position);
              });
            }
            break;
          }
          case 7: {
            const NodeId id = some_node();
            // The old map comes back from the replace and is moved back in at undo time.
            auto old = std::make_shared<PropertyMap>(g.replace_node_properties(
                id, Props({{pick(kKeys), RandomValue(rng)}, {pick(kKeys), RandomValue(rng)}})));
            undo.push_back([&g, id, old] { g.restore_node_properties(id, std::move(*old)); });
            break;
          }
          case 8: {
            const NodeId id = some_node();
            const std::string label = pick(kLabels);
            // add_label reports whether the label was newly added; if the node already had it
            // there is nothing to undo.
            if (g.add_label(id, label))
              undo.push_back([&g, id, label] { g.take_label(id, label); });
            break;
          }
          case 9: {
            const NodeId id = some_node();
            const std::string label = pick(kLabels);
            if (std::optional<size_t> pos = g.take_label(id, label))
              undo.push_back([&g, id, label, pos] { g.restore_label(id, label, *pos); });
            break;
          }
          case 10: {
            const RelationshipId id = some_rel();
            // Builds give relationships only key w, so v is a key no relationship holds yet.
            const std::string key = rng() % 2 ? "w" : "v";
            if (rng() % 2) {
              std::optional<PropertyValue> old =
                  g.set_relationship_property(id, key, RandomValue(rng));
              if (old) {
                undo.push_back(
                    [&g, id, key, old] { g.restore_relationship_property(id, key, *old, 0); });
              } else {
                undo.push_back([&g, id, key] { g.take_relationship_property(id, key); });
              }
            } else if (auto removed = g.take_relationship_property(id, key)) {
              undo.push_back([&g, id, key, removed] {
                g.restore_relationship_property(id, key, removed->value, removed->position);
              });
            }
            break;
          }
          // Picks 11: replaces every property of a relationship with a single key z.
          default: {
            const RelationshipId id = some_rel();
            auto old = std::make_shared<PropertyMap>(
                g.replace_relationship_properties(id, Props({{"z", RandomValue(rng)}})));
            undo.push_back(
                [&g, id, old] { g.restore_relationship_properties(id, std::move(*old)); });
            break;
          }
        }
      } catch (const Error&) {
        // A refused change (missing id, relationships left, constraint) changed nothing.
      }
    }
    // Undo runs newest first, so each entry meets the store in the state its change left it.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
    // Compared before any new creations, since after undoing the store's id counters may stand
    // ahead of the twin's.
    ASSERT_EQ(Fingerprint(g), Fingerprint(twin)) << "sequence " << seq;
    // The next records take the places they take in the twin.
    for (GraphBackend* s : {&g, &twin}) {
      // Nodes 1 and 2 exist in both after the undo, so this relationship can be created in either
      // store.
      s->create_node({"A"}, {});
      s->create_relationship(1, 2, "R", {});
    }
    // Returns a flag for each node, then for each relationship, set where the id is the highest;
    // the new records are compared by their place in store order, not by their ids.
    auto positions = [](const GraphBackend& s) {
      std::vector<bool> newest;
      NodeId top = 0;
      std::vector<NodeId> ids = CursorIds(s.all_nodes());
      for (NodeId id : ids) top = std::max(top, id);
      for (NodeId id : ids) newest.push_back(id == top);
      RelationshipId rtop = 0;
      std::vector<RelationshipId> rids;
      auto rc = s.all_relationships();
      while (auto r = rc->next()) rids.push_back((*r)->id);
      for (RelationshipId id : rids) rtop = std::max(rtop, id);
      for (RelationshipId id : rids) newest.push_back(id == rtop);
      return newest;
    };
    ASSERT_EQ(positions(g), positions(twin)) << "sequence " << seq;
  }
}

// Bulk creation makes what one create_relationship per entry makes, in the same order, and stops
// at the first failure (a missing node, or a payload that cannot be given) keeping what came
// before. Missing ids stand far enough ahead of the failure to be read ahead.
TYPED_TEST_P(StoreContractTest, BulkRelationshipsMatchOneByOneCreation) {
  // A type outside Error, thrown by the payload callback to make a payload fail.
  struct Stop {};
  for (int seq = 0; seq < 20; ++seq) {
    // Seeded by seq, so each sequence number always draws the same values.
    std::mt19937 rng(static_cast<unsigned>(seq));
    TypeParam bulk_store, twin_store;
    GraphBackend& bulk = bulk_store;
    GraphBackend& twin = twin_store;
    for (GraphBackend* g : {&bulk, &twin}) {
      // Nodes 1 to 30 with labels cycling through A, B and C.
      for (int i = 0; i < 30; ++i) g->create_node({kLabels[size_t(i) % 3]}, {});
      for (NodeId gone : {NodeId{4}, NodeId{17}}) g->delete_node(gone);
      // This node gets id 31, which is why 31 is one of the ends picked below.
      g->create_node({}, {});  // takes a vacated place where a store reuses them
    }
    // Either an id that was deleted or one never handed out.
    const NodeId missing = rng() % 2 ? 17 : (NodeId{1} << 40);
    // Some runs make lists long enough to leave the pool.
    const size_t n = seq % 4 == 1 ? 1500 : 60;
    // seq % 3 == 0 gives no failure; otherwise the failure falls at n - 40 plus 0 to 29, e.g. 20
    // to 49 when n is 60.
    const size_t fail_at = seq % 3 == 0 ? n : n - 40 + rng() % 30;  // seq % 3 == 0: no failure
    // seq % 3 == 2 fails through the payload; seq % 3 == 1 fails through a missing end node.
    const bool payload_fails = seq % 3 == 2;
    std::vector<RelationshipEnds> ends(n);
    for (size_t i = 0; i < n; ++i) {
      // Every pick (1, 2, 3, 31, or 5 to 14) names a live node, so the only missing node is the
      // one placed at fail_at.
      const NodeId pick[] = {1, 2, 3, 31, NodeId(5 + rng() % 10)};
      ends[i] = {pick[rng() % 5], pick[rng() % 5]};
      // Only the end is replaced, so the expected error names missing.
      if (i == fail_at && !payload_fails) ends[i].end = missing;
    }
    auto payload = [&](size_t i) -> RelationshipPayload {
      if (payload_fails && i == fail_at) throw Stop{};
      return {kTypes[i % 2], Props({{"i", PropertyValue::integer(int64_t(i))}})};
    };
    std::vector<RelationshipId> made, twin_made;
    std::string error;
    bool stopped = false;
    try {
      // The callback collects the ids that were created, up to the failure.
      bulk.create_relationships(ends, payload, [&](RelationshipId id) { made.push_back(id); });
    } catch (const Error& e) {
      error = e.message();
    } catch (const Stop&) {
      stopped = true;
    }
    // The twin gets one create_relationship for each entry before the failure, or for all entries
    // when there is none.
    for (size_t i = 0; i < std::min(n, fail_at); ++i) {
      RelationshipPayload p = payload(i);
      twin_made.push_back(
          twin.create_relationship(ends[i].start, ends[i].end, p.type, std::move(p.properties)));
    }
    // The ids reported by the bulk call must be exactly the ones the twin got one by one.
    EXPECT_EQ(made, twin_made) << "sequence " << seq;
    EXPECT_EQ(Fingerprint(bulk), Fingerprint(twin)) << "sequence " << seq;
    // Nodes left without relationships (some meant to get them after the failure) go, and their
    // places serve new nodes and relationships alike.
    for (GraphBackend* g : {&bulk, &twin}) {
      // CursorIds drains the cursor before any delete runs, so nodes are deleted only after the
      // iteration is over.
      for (NodeId id : CursorIds(g->all_nodes()))
        if (g->relationship_count(id) == 0) g->delete_node(id);
      // Both stores then create the same nodes and relationships, and the fingerprint below checks
      // that the freed places are filled the same way.
      const NodeId a = g->create_node({}, {}), b = g->create_node({}, {});
      for (int i = 0; i < 3; ++i) g->create_relationship(a, b, kTypes[0], {});
    }
    EXPECT_EQ(Fingerprint(bulk), Fingerprint(twin)) << "sequence " << seq;
    // The payload's Stop must pass out of create_relationships unchanged; fail_at is always below
    // n when payload_fails holds.
    EXPECT_EQ(stopped, payload_fails && fail_at < n) << "sequence " << seq;
    EXPECT_EQ(error,
              fail_at < n && !payload_fails ? "Node not found: " + std::to_string(missing) : "")
        << "sequence " << seq;
  }
}

// Each TYPED_TEST_P above is named here, and a store's instantiation runs this whole list.
REGISTER_TYPED_TEST_SUITE_P(StoreContractTest, IdsAreHandedOutOnceAndFailuresMoveNoCounter,
                            WalksMatchTheListReads, LongListsWalkAndAppendWhole,
                            LabelCursorMatchesTheLabelList, PropertyLookupFollowsQueryEquality,
                            PropertyLookupFollowsWritesInLabelOrder,
                            CheckedCreationRefusesADuplicateAndCreatesNothing,
                            TakenKeysAndLabelsReportTheirPosition,
                            UndoingRandomChangesRestoresTheStore,
                            BulkRelationshipsMatchOneByOneCreation);

}  // namespace zub::contract
