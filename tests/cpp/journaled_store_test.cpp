// JournaledStore: every change recorded and undone newest first leaves the store exactly as it was
// (ids, slots, chain order, label and key order, schema, constraint lookups); refused changes leave
// no entry; failures while undoing are reported, never dropped.
#include "executor/context/journaled_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../support/store_text.h"
#include "graph/storage/property_graph.h"
#include "result/error.h"

namespace zub {
namespace {

using test_support::id_text;

PropertyValue Int(int64_t i) {
  return PropertyValue::integer(i);
}
PropertyValue Str(const std::string& s) {
  return PropertyValue::string(s);
}
PropertyMap Props(std::initializer_list<std::pair<std::string, PropertyValue>> entries) {
  PropertyMap m;
  for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
  return m;
}

const std::vector<std::string> kLabels = {"P", "Q", "R"};
const std::vector<std::string> kTypes = {"T", "U"};
const std::vector<std::string> kKeys = {"u", "k", "a", "name"};

std::vector<PropertyValue> ValueUniverse() {
  return {Int(0),
          Int(1),
          Int(2),
          Int(3),
          Str("a"),
          Str("b"),
          PropertyValue::floating(1.0),
          PropertyValue::floating(1.5)};
}

// Everything observable through the public reads: nodes and relationships in slot order with
// labels and properties in order, every chain in order, the label and type indexes, the schema,
// the property lookups (index-served where an index covers the pair) and which values each unique
// constraint holds.
std::string Snapshot(const PropertyGraph& g, uint64_t fresh_node = UINT64_MAX,
                     uint64_t fresh_rel = UINT64_MAX) {
  std::string out = test_support::store_text(g, fresh_node, fresh_rel);
  auto rel_ids = [&](const std::vector<RelationshipView>& rels) {
    std::string s;
    for (const auto& r : rels) s += id_text(r->id, fresh_rel) + ",";
    return s;
  };
  auto rels = g.all_relationships();
  while (auto r = rels->next()) {
    out += "rel " + id_text((*r)->id, fresh_rel) + " " + id_text(r->start, fresh_node) + "-" +
           (*r)->rel_type + "->" + id_text(r->end, fresh_node) + " " +
           PropertyValue::map((*r)->properties).debug_text() + "\n";
  }
  for (const auto& l : kLabels) {
    out += "label " + l + " " + std::to_string(g.label_count(l)) + ":";
    for (const GraphNode* n : g.nodes_with_label(l)) out += id_text(n->id, fresh_node) + ",";
    out += "\n";
    for (const auto& k : kKeys) {
      for (const PropertyValue& v : ValueUniverse()) {
        std::string found;
        for (const GraphNode* n : g.nodes_with_property(l, k, Value::from_property(v)))
          found += id_text(n->id, fresh_node) + ",";
        if (!found.empty()) out += " " + k + "=" + v.debug_text() + ":" + found;
      }
    }
    out += "\n";
  }
  for (const auto& t : kTypes)
    out += "type " + t + ":" + rel_ids(g.relationships_with_type(t)) + "\n";
  for (const auto& l : kLabels) {
    for (const auto& k : kKeys) {
      if (g.has_index(l, k)) out += "index " + l + "." + k + "\n";
      if (!g.has_unique_constraint(l, k)) continue;
      out += "unique " + l + "." + k + ":";
      for (const PropertyValue& v : ValueUniverse()) {
        PropertyMap probe;
        probe.insert_or_assign(k, v);
        try {
          g.check_unique_constraints({l}, probe);
          out += "0";
        } catch (const Error&) {
          out += "1";
        }
      }
      out += "\n";
    }
  }
  out += "counts " + std::to_string(g.node_count()) + " " + std::to_string(g.relationship_total());
  return out;
}

// Creates the same few records in a store and its twin, then compares them slot by slot: equal
// only when both hand out the same vacant slots in the same order.
void ExpectSameSlotsAhead(PropertyGraph& a, PropertyGraph& b) {
  const uint64_t fa = a.next_node_id(), fb = b.next_node_id();
  const uint64_t ra = a.next_relationship_id(), rb = b.next_relationship_id();
  for (PropertyGraph* g : {&a, &b}) {
    const NodeId first = g->next_node_id();
    for (int i = 0; i < 4; ++i) g->create_node({"R"}, {});
    for (NodeId i = 0; i < 4; ++i) g->create_relationship(first + i, first + (i + 1) % 4, "T", {});
  }
  EXPECT_EQ(Snapshot(a, fa, ra), Snapshot(b, fb, rb));
}

class Rng {
 public:
  explicit Rng(uint64_t seed) : gen_(seed) {}
  size_t below(size_t n) { return static_cast<size_t>(gen_() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }

 private:
  std::mt19937_64 gen_;
};

std::vector<NodeId> NodeIds(const GraphBackend& g) {
  std::vector<NodeId> out;
  auto c = g.all_nodes();
  while (const GraphNode* n = c->next()) out.push_back(n->id);
  return out;
}

std::vector<RelationshipId> RelIds(const GraphBackend& g) {
  std::vector<RelationshipId> out;
  auto c = g.all_relationships();
  while (auto r = c->next()) out.push_back((*r)->id);
  return out;
}

PropertyMap RandomProps(Rng& rng) {
  PropertyMap m;
  const size_t n = rng.below(4);
  for (size_t i = 0; i < n; ++i) m.insert_or_assign(rng.pick(kKeys), rng.pick(ValueUniverse()));
  return m;
}

std::vector<std::string> RandomLabels(Rng& rng) {
  std::vector<std::string> out;
  const size_t n = rng.below(3);
  for (size_t i = 0; i < n; ++i) out.push_back(rng.pick(kLabels));
  return out;
}

// A node id that mostly exists; now and then one that does not.
NodeId SomeNode(const GraphBackend& g, Rng& rng) {
  std::vector<NodeId> ids = NodeIds(g);
  if (ids.empty() || rng.chance(5)) return 999999;
  return rng.pick(ids);
}

RelationshipId SomeRel(const GraphBackend& g, Rng& rng) {
  std::vector<RelationshipId> ids = RelIds(g);
  if (ids.empty() || rng.chance(5)) return 999999;
  return rng.pick(ids);
}

// One random change of any kind, as the clause handlers would make it. Refusals are expected and
// must leave no entry.
void RandomChange(GraphBackend& g, Rng& rng) {
  switch (rng.below(20)) {
    case 0:
    case 1: {
      auto labels = RandomLabels(rng);
      auto props = RandomProps(rng);
      g.create_node_checked(std::move(labels), std::move(props));
      break;
    }
    case 2:
    case 3:
      g.create_relationship(SomeNode(g, rng), SomeNode(g, rng), rng.pick(kTypes), RandomProps(rng));
      break;
    case 4:
      g.delete_node(SomeNode(g, rng));
      break;
    case 5:
      g.detach_delete_node(SomeNode(g, rng));
      break;
    case 6:
      g.delete_relationship(SomeRel(g, rng));
      break;
    case 7:
    case 8:
      g.set_node_property(SomeNode(g, rng), rng.pick(kKeys), rng.pick(ValueUniverse()));
      break;
    case 9:
      if (rng.chance(50)) {
        g.remove_node_property(SomeNode(g, rng), rng.pick(kKeys));
      } else {
        g.take_node_property(SomeNode(g, rng), rng.pick(kKeys));
      }
      break;
    case 10:
      g.replace_node_properties(SomeNode(g, rng), RandomProps(rng));
      break;
    case 11:
      g.set_relationship_property(SomeRel(g, rng), rng.pick(kKeys), rng.pick(ValueUniverse()));
      break;
    case 12:
      if (rng.chance(50)) {
        g.remove_relationship_property(SomeRel(g, rng), rng.pick(kKeys));
      } else {
        g.take_relationship_property(SomeRel(g, rng), rng.pick(kKeys));
      }
      break;
    case 13:
      g.replace_relationship_properties(SomeRel(g, rng), RandomProps(rng));
      break;
    case 14:
      g.add_label(SomeNode(g, rng), rng.pick(kLabels));
      break;
    case 15:
      if (rng.chance(50)) {
        g.remove_label(SomeNode(g, rng), rng.pick(kLabels));
      } else {
        g.take_label(SomeNode(g, rng), rng.pick(kLabels));
      }
      break;
    case 16: {
      // A deletion put back through the store's own undo operations, itself journaled.
      if (rng.chance(50)) {
        g.restore_removed_node(g.detach_delete_node(SomeNode(g, rng)));
      } else {
        g.restore_removed_relationship(g.delete_relationship(SomeRel(g, rng)));
      }
      break;
    }
    case 17: {
      // As case 16 for a key or a label. (Restores skip the constraint check, so putting back
      // anything else could leave duplicates under a constraint that a later undo of a dropped
      // constraint would rightly refuse to recreate.)
      const NodeId n = SomeNode(g, rng);
      if (rng.chance(50)) {
        const std::string key = rng.pick(kKeys);
        if (auto taken = g.take_node_property(n, key))
          g.restore_node_property(n, key, std::move(taken->value), taken->position);
      } else {
        const std::string label = rng.pick(kLabels);
        if (auto position = g.take_label(n, label)) g.restore_label(n, label, *position);
      }
      break;
    }
    case 18:
      if (rng.chance(50)) {
        g.create_index(rng.pick(kLabels), rng.pick(kKeys));
      } else {
        g.drop_index(rng.pick(kLabels), rng.pick(kKeys));
      }
      break;
    case 19:
      if (rng.chance(50)) {
        g.create_unique_constraint(rng.pick(kLabels), rng.pick(kKeys));
      } else {
        g.drop_unique_constraint(rng.pick(kLabels), rng.pick(kKeys));
      }
      break;
  }
}

// A store with a unique constraint, an index, some relationships and some vacant slots.
void BuildBase(PropertyGraph& g, Rng& rng) {
  g.create_unique_constraint("P", "u");
  g.create_index("Q", "k");
  const size_t nodes = 4 + rng.below(8);
  for (size_t i = 0; i < nodes; ++i) {
    auto labels = RandomLabels(rng);
    auto props = RandomProps(rng);
    try {
      g.check_unique_constraints(labels, props);
      g.create_node(std::move(labels), std::move(props));
    } catch (const Error&) {
    }
  }
  const size_t rels = rng.below(16);
  for (size_t i = 0; i < rels; ++i) {
    std::vector<NodeId> ids = NodeIds(g);
    g.create_relationship(rng.pick(ids), rng.pick(ids), rng.pick(kTypes), RandomProps(rng));
  }
  for (size_t i = rng.below(3); i > 0 && !RelIds(g).empty(); --i)
    g.delete_relationship(rng.pick(RelIds(g)));
  for (size_t i = rng.below(3); i > 0 && NodeIds(g).size() > 2; --i)
    g.detach_delete_node(rng.pick(NodeIds(g)));
}

// Runs `steps` random changes through the journal; a refused change must add no entry.
void RandomChanges(JournaledStore& j, Rng& rng, size_t steps) {
  for (size_t i = 0; i < steps; ++i) {
    const size_t before = j.size();
    try {
      RandomChange(j, rng);
    } catch (const Error&) {
      // A refusal that changed nothing records nothing; the deletion half of a case-16 pair
      // may have gone through before its restore was refused.
      ASSERT_LE(j.size(), before + 1);
    }
  }
}

// ---- the randomised round trip -----------------------------------------------------------------

TEST(JournaledStoreRandom, MixedChangesUndoneLeaveTheStoreIdentical) {
  for (uint64_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PropertyGraph store, twin;
    {
      Rng a(seed), b(seed);
      BuildBase(store, a);
      BuildBase(twin, b);
    }
    Rng rng(seed * 7919);
    const std::string start = Snapshot(store);
    ASSERT_EQ(start, Snapshot(twin));

    JournaledStore j(store);
    RandomChanges(j, rng, 1 + rng.below(15));
    // A later statement's changes undone alone leave the earlier ones in place.
    const size_t mark = j.mark();
    const std::string at_mark = Snapshot(store);
    RandomChanges(j, rng, rng.below(15));
    if (HasFatalFailure()) return;
    j.undo_to(mark);
    ASSERT_EQ(Snapshot(store), at_mark);
    ASSERT_EQ(j.size(), mark);

    j.undo_all();
    ASSERT_EQ(j.size(), 0u);
    ASSERT_EQ(Snapshot(store), start);
    ExpectSameSlotsAhead(store, twin);
    if (HasFailure()) return;
  }
}

// A journal far longer than one storage chunk, undone in two steps from a mark inside a chunk
// (refused changes fall on chunk boundaries too), then reused on the chunks it gave back.
TEST(JournaledStoreRandom, LongJournalsUndoAcrossChunks) {
  PropertyGraph store;
  Rng build(99);
  BuildBase(store, build);
  const std::string start = Snapshot(store);
  JournaledStore j(store);
  Rng rng(4242);
  for (int round = 0; round < 2; ++round) {
    RandomChanges(j, rng, 700);
    const size_t mark = j.mark();
    const std::string at_mark = Snapshot(store);
    RandomChanges(j, rng, 700);
    ASSERT_GT(j.size(), mark + 2 * UndoLog::kChunk);
    j.undo_to(mark);
    ASSERT_EQ(Snapshot(store), at_mark);
    j.undo_all();
    ASSERT_EQ(Snapshot(store), start);
  }
  // Changes kept by clear() are beyond undo.
  RandomChanges(j, rng, 300);
  const std::string kept = Snapshot(store);
  j.clear();
  j.undo_all();
  EXPECT_EQ(Snapshot(store), kept);
}

// ---- the edge cases of a failing script --------------------------------------------------------

struct ScriptCase {
  std::string name;
  friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
  // Runs "earlier statements" through the journal; the failing statement follows.
  std::function<void(GraphBackend&, PropertyGraph& raw)> earlier;
  std::function<void(GraphBackend&, PropertyGraph& raw)> failing;
};

class JournaledStoreScriptTest : public ::testing::TestWithParam<ScriptCase> {};

// Whatever the statements did, earlier ones and the failing one alike, undoing the journal puts the
// store back as it was before the script.
TEST_P(JournaledStoreScriptTest, FailedScriptLeavesNoTrace) {
  PropertyGraph g;
  NodeId a = g.create_node({"P"}, Props({{"name", Str("a")}, {"age", Int(3)}}));
  NodeId b = g.create_node({"P", "Q"}, Props({{"name", Str("b")}}));
  g.create_relationship(a, b, "T", Props({{"w", Int(1)}}));
  g.create_relationship(b, a, "U", {});
  g.create_relationship(a, a, "T", {});
  g.create_unique_constraint("P", "name");
  const std::string before = Snapshot(g);

  JournaledStore j(g);
  GetParam().earlier(j, g);
  const size_t statement = j.mark();
  EXPECT_THROW(GetParam().failing(j, g), Error);
  // The failing statement's own partial changes go first, then the earlier statements'.
  j.undo_to(statement);
  j.undo_all();
  EXPECT_EQ(Snapshot(g), before);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, JournaledStoreScriptTest,
    ::testing::Values(
        ScriptCase{"FirstStatementFailsAfterChanging", [](GraphBackend&, PropertyGraph&) {},
                   [](GraphBackend& s, PropertyGraph&) {
                     s.set_node_property(1, "age", Int(4));
                     s.create_node({"Q"}, {});
                     throw Error::UnknownFunction("nosuchfn");
                   }},
        ScriptCase{"CreatedNodesAndTheFailingStatementsRelationshipToANewNode",
                   [](GraphBackend& s, PropertyGraph&) {
                     NodeId x = s.create_node({"Q"}, {}), y = s.create_node({"Q"}, {});
                     s.create_relationship(x, y, "T", {});
                   },
                   [](GraphBackend& s, PropertyGraph& g) {
                     NodeId z = s.create_node({"R"}, {});
                     s.create_relationship(g.next_node_id() - 3, z, "T", {});
                     throw Error::UnknownFunction("nosuchfn");
                   }},
        ScriptCase{"NodeCreatedThenDeletedByALaterStatement",
                   [](GraphBackend& s, PropertyGraph&) {
                     NodeId x = s.create_node({"Q"}, Props({{"k", Int(1)}}));
                     s.create_relationship(x, 1, "T", {});
                     s.detach_delete_node(x);
                   },
                   [](GraphBackend&, PropertyGraph&) { throw Error::DivisionByZero(); }},
        ScriptCase{"PropertySetAndRelationshipCreatedEarlier",
                   [](GraphBackend& s, PropertyGraph&) {
                     s.set_node_property(1, "age", Int(40));
                     s.create_relationship(1, 2, "U", {});
                   },
                   [](GraphBackend&, PropertyGraph&) { throw Error::DivisionByZero(); }},
        ScriptCase{"DeletionsOfExistingRecordsComeBackUnderTheirIds",
                   [](GraphBackend& s, PropertyGraph&) {
                     s.delete_relationship(1);
                     s.detach_delete_node(2);
                   },
                   [](GraphBackend& s, PropertyGraph&) {
                     s.detach_delete_node(1);
                     s.create_node({"P"}, Props({{"name", Str("b")}}));  // reuses a slot
                     throw Error::DivisionByZero();
                   }},
        ScriptCase{"LabelsAndKeysGoBackToTheirPlaces",
                   [](GraphBackend& s, PropertyGraph&) {
                     s.remove_label(2, "P");
                     s.remove_node_property(1, "name");
                     s.add_label(1, "R");
                   },
                   [](GraphBackend& s, PropertyGraph&) {
                     s.replace_node_properties(2, Props({{"z", Int(1)}}));
                     s.replace_relationship_properties(1, {});
                     s.remove_relationship_property(1, "w");
                     s.add_label(2, "P");
                     s.set_node_property(1, "name", Str("c"));
                     s.set_node_property(2, "name", Str("c"));  // refused: taken by node 1
                   }},
        ScriptCase{"SchemaCommands",
                   [](GraphBackend& s, PropertyGraph&) {
                     s.drop_unique_constraint("P", "name");
                     s.create_index("Q", "name");
                   },
                   [](GraphBackend& s, PropertyGraph&) {
                     s.create_unique_constraint("Q", "name");
                     s.set_node_property(1, "name", Str("b"));  // allowed: the constraint is gone
                     s.create_unique_constraint("P", "name");   // refused: duplicates
                   }}),
    [](const auto& info) { return info.param.name; });

// ---- what the journal records ------------------------------------------------------------------

struct RefusalCase {
  std::string name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(GraphBackend&)> change;  // throws or changes nothing
};

class JournaledStoreRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(JournaledStoreRefusalTest, LeavesNoEntry) {
  PropertyGraph g;
  NodeId a = g.create_node({"P"}, Props({{"u", Int(1)}}));
  NodeId b = g.create_node({"P"}, Props({{"u", Int(2)}}));
  g.create_node({"Q"}, Props({{"u", Int(1)}}));
  g.create_relationship(a, b, "T", {});
  g.create_unique_constraint("P", "u");
  const std::string before = Snapshot(g);
  JournaledStore j(g);
  try {
    GetParam().change(j);
  } catch (const Error&) {
  }
  EXPECT_EQ(j.size(), 0u);
  EXPECT_EQ(Snapshot(g), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, JournaledStoreRefusalTest,
    ::testing::Values(
        RefusalCase{"DeleteNodeWithRelationships", [](GraphBackend& s) { s.delete_node(1); }},
        RefusalCase{"UnknownNode", [](GraphBackend& s) { s.set_node_property(9, "k", Int(1)); }},
        RefusalCase{"UnknownRelationship", [](GraphBackend& s) { s.delete_relationship(9); }},
        RefusalCase{"RelationshipToUnknownNode",
                    [](GraphBackend& s) { s.create_relationship(1, 9, "T", {}); }},
        RefusalCase{"CheckedCreationOfADuplicate",
                    [](GraphBackend& s) {
                      s.create_node_checked({"P"}, Props({{"u", Int(1)}}));
                    }},
        RefusalCase{"DuplicateUniqueValue",
                    [](GraphBackend& s) { s.set_node_property(1, "u", Int(2)); }},
        RefusalCase{"DuplicateByLabel", [](GraphBackend& s) { s.add_label(3, "P"); }},
        RefusalCase{"RemoveAbsentLabel", [](GraphBackend& s) { s.remove_label(2, "Q"); }},
        RefusalCase{"RemoveAbsentProperty",
                    [](GraphBackend& s) { s.remove_node_property(1, "nope"); }},
        RefusalCase{"RemoveAbsentRelationshipProperty",
                    [](GraphBackend& s) { s.remove_relationship_property(1, "nope"); }},
        RefusalCase{"AddLabelAlreadyCarried", [](GraphBackend& s) { s.add_label(1, "P"); }},
        RefusalCase{"RestoreLabelAlreadyCarried",
                    [](GraphBackend& s) { s.restore_label(1, "P", 0); }},
        RefusalCase{"CreateConstraintTwice",
                    [](GraphBackend& s) { s.create_unique_constraint("P", "u"); }},
        RefusalCase{"DropWhatIsNotThere", [](GraphBackend& s) { s.drop_index("Q", "k"); }},
        RefusalCase{"RestoreRelationshipUnderATakenId",
                    [](GraphBackend& s) {
                      RemovedRelationship r;
                      r.record = GraphEdge{1, "T", {}};
                      r.start = 1;
                      r.end = 2;
                      s.restore_removed_relationship(std::move(r));
                    }}),
    [](const auto& info) { return info.param.name; });

// The caller sees what the store itself would hand back.
TEST(JournaledStore, ChangesReturnWhatTheStoreReturns) {
  PropertyGraph g;
  JournaledStore j(g);
  NodeId a = j.create_node({"P"}, Props({{"k", Int(1)}, {"s", Str("long enough to allocate")}}));
  NodeId b = j.create_node({}, {});
  RelationshipId r = j.create_relationship(a, b, "T", Props({{"w", Int(2)}}));
  EXPECT_EQ(j.set_node_property(a, "k", Int(5))->debug_text(), "Integer(1)");
  EXPECT_FALSE(j.set_node_property(a, "new", Int(5)));
  EXPECT_EQ(j.remove_node_property(a, "s")->debug_text(), "String(\"long enough to allocate\")");
  EXPECT_EQ(j.set_relationship_property(r, "w", Int(3))->debug_text(), "Integer(2)");
  EXPECT_EQ(PropertyValue::map(j.replace_node_properties(b, Props({{"z", Int(1)}}))).debug_text(),
            "Map({})");
  EXPECT_TRUE(j.add_label(b, "Q"));
  EXPECT_TRUE(j.remove_label(b, "Q"));
  RemovedNode removed = j.detach_delete_node(a);
  EXPECT_EQ(removed.record.id, a);
  ASSERT_EQ(removed.relationships.size(), 1u);
  EXPECT_EQ(removed.relationships[0].record.id, r);
  EXPECT_EQ(removed.relationships[0].end, b);
  // Reads go to the store.
  EXPECT_EQ(j.get_node(a), nullptr);
  EXPECT_EQ(j.get_node(b), g.get_node(b));
  // The two node creations are one entry.
  EXPECT_EQ(j.size(), 10u);
}

// A relationship holding only numbers takes wide values (boxed strings, lists, date-times,
// durations) beside them and in their place; undone, it is exactly as it was, entry order
// included.
TEST(JournaledStore, WideValuesOnANumbersOnlyRelationshipUndoExactly) {
  const std::vector<PropertyValue> wide = {
      Str("a string too long for any inline buffer"),
      PropertyValue::list({Int(1), Str("x")}),
      PropertyValue::duration(DurationValue{14, 0, 90, 500000000}),
      PropertyValue::local_datetime(LocalDateTimeValue{
          LocalDateTime{*CalendarDate::from_ymd(2024, 3, 1), *TimeOfDay::from_hms(9, 15, 0, 0)}}),
  };
  for (const PropertyValue& value : wide) {
    SCOPED_TRACE(value.debug_text());
    PropertyGraph g;
    const NodeId a = g.create_node({"P"}, {});
    const NodeId b = g.create_node({"P"}, {});
    const RelationshipId r = g.create_relationship(
        a, b, "T", Props({{"w", PropertyValue::floating(0.25)}, {"n", Int(2)}}));
    const std::string start = Snapshot(g);
    JournaledStore j(g);
    j.set_relationship_property(r, "extra", value);
    EXPECT_EQ(
        PropertyValue::map((*g.get_relationship(r))->properties).debug_text(),
        "Map({\"w\": Float(0.25), \"n\": Integer(2), \"extra\": " + value.debug_text() + "})");
    j.take_relationship_property(r, "extra");
    j.set_relationship_property(r, "w", value);
    j.take_relationship_property(r, "n");
    EXPECT_EQ(PropertyValue::map((*g.get_relationship(r))->properties).debug_text(),
              "Map({\"w\": " + value.debug_text() + "})");
    j.undo_all();
    EXPECT_EQ(Snapshot(g), start);
  }
}

// Texts on both sides of the 15 bytes a stored value holds in place, replacing one another on an
// indexed and an unindexed label: each reads back whole, is found by the equal query string
// (index hash and scan equality alike), and the undo brings the first text back exactly.
TEST(JournaledStore, StoredTextsAcrossTheInPlaceBoundUndoExactly) {
  const std::vector<std::string> texts = {
      "",
      std::string(15, 'a'),
      std::string(16, 'b'),
      std::string(17, 'c'),
      std::string("sixteen\0bytes\0\0x", 16),
      std::string("nul\0", 4),
      std::string(1 << 20, 'm') + std::string(1, '\0') + "end",
  };
  auto found = [](const PropertyGraph& g, const char* label, const std::string& text) {
    std::vector<NodeId> ids;
    for (const GraphNode* n : g.nodes_with_property(label, "s", Value::string(text)))
      ids.push_back(n->id);
    return ids;
  };
  for (const std::string& before : texts) {
    for (const std::string& after : texts) {
      SCOPED_TRACE(std::to_string(before.size()) + " bytes, then " + std::to_string(after.size()));
      PropertyGraph g;
      g.create_index("I", "s");
      const NodeId indexed = g.create_node({"I"}, Props({{"s", Str(before)}}));
      const NodeId scanned = g.create_node({"U"}, Props({{"s", Str(before)}}));
      const std::string start = Snapshot(g);
      JournaledStore j(g);
      for (NodeId id : {indexed, scanned})
        EXPECT_EQ(j.set_node_property(id, "s", Str(after)).value().as_string(), before);
      for (NodeId id : {indexed, scanned})
        EXPECT_EQ(g.get_node(id)->properties.find("s")->as_string(), after);
      EXPECT_EQ(found(g, "I", after), std::vector<NodeId>{indexed});
      EXPECT_EQ(found(g, "U", after), std::vector<NodeId>{scanned});
      if (before != after) {
        EXPECT_TRUE(found(g, "I", before).empty());
      }
      j.undo_all();
      EXPECT_EQ(Snapshot(g), start);
      for (NodeId id : {indexed, scanned})
        EXPECT_EQ(g.get_node(id)->properties.find("s")->as_string(), before);
      EXPECT_EQ(found(g, "I", before), std::vector<NodeId>{indexed});
      EXPECT_EQ(found(g, "U", before), std::vector<NodeId>{scanned});
    }
  }
}

TEST(JournaledStore, ReadsRecordNothing) {
  PropertyGraph g;
  NodeId a = g.create_node({"P"}, {});
  g.create_relationship(a, a, "T", {});
  JournaledStore j(g);
  j.get_node(a);
  j.nodes_with_label("P");
  j.node_relationships(a);
  j.relationship_count(a);
  j.shortest_path(a, a);
  j.check_unique_constraints({"P"}, {});
  EXPECT_EQ(j.size(), 0u);
}

TEST(JournaledStore, ClearKeepsTheChangesAndForgetsTheEntries) {
  PropertyGraph g;
  JournaledStore j(g);
  NodeId a = j.create_node({"P"}, {});
  j.clear();
  EXPECT_EQ(j.size(), 0u);
  j.undo_all();
  EXPECT_NE(g.get_node(a), nullptr);
}

TEST(JournaledStore, RecordingOffGoesStraightToTheStore) {
  PropertyGraph g;
  JournaledStore j(g);
  j.set_recording(false);
  NodeId a = j.create_node({"P"}, {});
  j.set_node_property(a, "k", Int(1));
  j.detach_delete_node(j.create_node({}, {}));
  EXPECT_EQ(j.size(), 0u);
  j.set_recording(true);
  j.add_label(a, "Q");
  EXPECT_EQ(j.size(), 1u);
  j.undo_all();
  EXPECT_EQ(g.get_node(a)->labels, (std::vector<std::string>{"P"}));
  EXPECT_EQ(g.get_node(a)->properties.size(), 1u);
}

// ---- runs of creations -------------------------------------------------------------------------

// Consecutive creations of one kind share an entry; anything else, or a mark, ends the run, and
// undoing to a mark taken inside a run keeps the creations before it.
struct CreationRunCase {
  const char* name;
  const char* before_mark;  // n: create a node, r: a relationship, d: detach-delete the newest node
  const char* after_mark;
  size_t entries;
};

void RunSteps(JournaledStore& j, const char* steps, std::vector<NodeId>& nodes) {
  for (const char* c = steps; *c != '\0'; ++c) {
    switch (*c) {
      case 'n':
        nodes.push_back(j.create_node({"L"}, {}));
        break;
      case 'r':
        j.create_relationship(nodes[0], nodes.back(), "T", {});
        break;
      case 'd':
        j.detach_delete_node(nodes.back());
        nodes.pop_back();
        break;
    }
  }
}

const std::string kLongRun(3000, 'n');

class JournaledStoreRunTest : public ::testing::TestWithParam<CreationRunCase> {};

TEST_P(JournaledStoreRunTest, UndoesToTheMarkInsideARun) {
  const CreationRunCase& c = GetParam();
  PropertyGraph g;
  std::vector<NodeId> nodes{g.create_node({}, {}), g.create_node({}, {})};
  const std::string start = Snapshot(g);
  JournaledStore j(g);
  RunSteps(j, c.before_mark, nodes);
  const size_t mark = j.mark();
  const std::string at_mark = Snapshot(g);
  RunSteps(j, c.after_mark, nodes);
  EXPECT_EQ(j.size(), c.entries);
  j.undo_to(mark);
  EXPECT_EQ(Snapshot(g), at_mark);
  j.undo_all();
  EXPECT_EQ(Snapshot(g), start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournaledStoreRunTest,
    ::testing::Values(CreationRunCase{"NodesAcrossTheMark", "nnn", "nnnn", 2},
                      CreationRunCase{"RelationshipsAcrossTheMark", "nnrr", "rrr", 3},
                      CreationRunCase{"KindsTakingTurns", "nrn", "rnr", 6},
                      CreationRunCase{"DeletionEndsARun", "nn", "dnn", 3},
                      CreationRunCase{"NothingAfterTheMark", "nnnnn", "", 1},
                      CreationRunCase{"ThousandsOfNodes", "", kLongRun.c_str(), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failures while undoing --------------------------------------------------------------------

TEST(JournaledStoreUndoFailure, IsReportedWithWhatWasBeingUndone) {
  PropertyGraph g;
  NodeId a = g.create_node({}, Props({{"k", Int(1)}}));
  JournaledStore j(g);
  j.set_node_property(a, "k", Int(2));
  NodeId x = j.create_node({}, {});
  g.delete_node(x);  // behind the journal's back
  try {
    j.undo_all();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::Internal);
    EXPECT_EQ(e.message(), "Internal error: rollback failed while undoing the creation of node " +
                               std::to_string(x) + ": Node not found: " + std::to_string(x));
  }
  // The walk went on: the older change is undone and the journal is empty.
  EXPECT_EQ(g.get_node(a)->properties.find("k")->as_int(), 1);
  EXPECT_EQ(j.size(), 0u);
}

TEST(JournaledStoreUndoFailure, CountsTheFurtherFailures) {
  PropertyGraph g;
  NodeId a = g.create_node({}, {});
  JournaledStore j(g);
  j.add_label(a, "L");
  j.set_node_property(a, "k", Int(2));
  NodeId x = j.create_node({}, {});
  g.delete_node(x);
  g.remove_node_property(a, "k");
  g.remove_label(a, "L");
  try {
    j.undo_all();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Internal error: rollback failed while undoing the creation of node " +
                               std::to_string(x) + ": Node not found: " + std::to_string(x) +
                               " (and 2 more changes not undone)");
  }
}

// A failure inside a run of creations names that creation and counts the rest one by one.
TEST(JournaledStoreUndoFailure, InsideARunNamesTheCreation) {
  PropertyGraph g;
  JournaledStore j(g);
  std::vector<NodeId> run;
  for (int i = 0; i < 5; ++i) run.push_back(j.create_node({}, {}));
  ASSERT_EQ(j.size(), 1u);
  g.delete_node(run[3]);
  g.delete_node(run[1]);
  try {
    j.undo_all();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Internal error: rollback failed while undoing the creation of node " +
                               std::to_string(run[3]) + ": Node not found: " +
                               std::to_string(run[3]) + " (and 1 more change not undone)");
  }
  for (NodeId id : run) EXPECT_EQ(g.get_node(id), nullptr);
  EXPECT_EQ(j.size(), 0u);
}

TEST(JournaledStoreUndoFailure, MarkBeyondTheJournalIsRefused) {
  PropertyGraph g;
  JournaledStore j(g);
  j.create_node({}, {});
  EXPECT_THROW(j.undo_to(2), Error);
  EXPECT_EQ(j.size(), 1u);
}

}  // namespace
}  // namespace zub
