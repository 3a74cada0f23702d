// MutationEffects: merging unites the sets in insertion order and adds the counters in full;
// the derived counters are written by finish() alone.
#include "graph/changes/mutation_effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zub {
namespace {

// Copies a set into a vector in its iteration order, so one EXPECT_EQ compares both content and
// order.
template <class Set>
std::vector<typename Set::value_type> Items(const Set& s) {
  return {s.begin(), s.end()};
}

using IdKey = std::pair<uint64_t, std::string>;

TEST(MutationEffects, MergeOfOverlappingSetsKeepsEachElementOnceInFirstSeenOrder) {
  MutationEffects self, other;
  self.created_nodes.insert(1);
  self.created_nodes.insert(2);
  other.created_nodes.insert(3);
  // 2 is already on this side, so the merge keeps it at its first position; 0 landing after 3
  // shows the order is insertion order, not sorted order.
  other.created_nodes.insert(2);
  other.created_nodes.insert(0);
  self.added_label_names.insert("B");
  other.added_label_names.insert("A");
  other.added_label_names.insert("B");
  self.node_property_changes.insert({1, "k"});
  other.node_property_changes.insert({1, "k"});
  other.node_property_changes.insert({2, "k"});
  // Keys are whole (id, name) pairs: {1, "j"} differs from {1, "k"} and is added as a new element.
  other.node_property_changes.insert({1, "j"});
  // removed_labels is empty on this side, so after the merge it holds exactly the other record's
  // set.
  other.removed_labels.insert({5, "L"});

  self.merge(other);
  EXPECT_EQ(Items(self.created_nodes), (std::vector<uint64_t>{1, 2, 3, 0}));
  EXPECT_EQ(Items(self.added_label_names), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(Items(self.node_property_changes), (std::vector<IdKey>{{1, "k"}, {2, "k"}, {1, "j"}}));
  EXPECT_EQ(Items(self.removed_labels), (std::vector<IdKey>{{5, "L"}}));
  // The other record is only read.
  EXPECT_EQ(Items(other.created_nodes), (std::vector<uint64_t>{3, 2, 0}));
}

TEST(MutationEffects, MergingATemporaryGivesWhatCopyingGives) {
  // Sets empty on this side are taken over, the others united; counters add either way.
  auto make = [] {
    MutationEffects self, other;
    self.created_nodes.insert(1);
    self.nodes_created = 1;
    other.created_nodes.insert(3);
    other.created_nodes.insert(1);
    other.nodes_created = 2;
    other.node_property_changes.insert({3, "k"});
    other.node_property_removals.insert({3, "j"});
    other.added_label_names.insert("A");
    return std::pair{self, other};
  };
  // make() is called twice so both merges start from identical records; the first merge takes an
  // lvalue, the second an rvalue.
  auto [copied, source] = make();
  copied.merge(source);
  auto [moved, temporary] = make();
  moved.merge(std::move(temporary));
  EXPECT_EQ(Items(moved.created_nodes), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(Items(moved.created_nodes), Items(copied.created_nodes));
  EXPECT_EQ(Items(moved.node_property_changes), Items(copied.node_property_changes));
  EXPECT_EQ(Items(moved.node_property_removals), (std::vector<IdKey>{{3, "j"}}));
  EXPECT_EQ(Items(moved.added_label_names), (std::vector<std::string>{"A"}));
  // 1 + 2 = 3: the counter adds in full even though id 1 is in both sets.
  EXPECT_EQ(moved.nodes_created, 3u);
  // A record filled by a taken-over set goes on uniting.
  MutationEffects more;
  more.node_property_changes.insert({4, "k"});
  // A later rvalue merge into a set that was taken over must still append {4, "k"} rather than
  // replace the set.
  moved.merge(std::move(more));
  EXPECT_EQ(Items(moved.node_property_changes), (std::vector<IdKey>{{3, "k"}, {4, "k"}}));
}

// Node 7 is in both sets, so the set holds one id, yet nodes_created becomes 1 + 1 = 2 and
// relationships_deleted 2 + 5 = 7; counters that are zero on this side simply take the other
// side's value.
TEST(MutationEffects, CountersAddInFullEvenWhenTheIdsOverlap) {
  MutationEffects self, other;
  self.created_nodes.insert(7);
  self.nodes_created = 1;
  self.relationships_deleted = 2;
  other.created_nodes.insert(7);
  other.nodes_created = 1;
  other.nodes_deleted = 3;
  other.relationships_created = 4;
  other.relationships_deleted = 5;
  other.reserved_count = 6;
  self.merge(other);
  EXPECT_EQ(self.created_nodes.size(), 1u);
  EXPECT_EQ(self.nodes_created, 2u);
  EXPECT_EQ(self.nodes_deleted, 3u);
  EXPECT_EQ(self.relationships_created, 4u);
  EXPECT_EQ(self.relationships_deleted, 7u);
  EXPECT_EQ(self.reserved_count, 6u);
}

TEST(MutationEffects, DerivedCountersChangeOnlyWhenFinished) {
  MutationEffects clause;
  // Three nodes carrying the same single label: one label name.
  for (uint64_t id : {1, 2, 3}) {
    clause.created_nodes.insert(id);
    clause.added_label_names.insert("Person");
    clause.node_property_changes.insert({id, "name"});
  }
  clause.node_property_changes.insert({1, "name"});  // written twice: counted once
  clause.relationship_property_changes.insert({9, "w"});
  clause.removed_label_names.insert("Old");
  clause.removed_label_names.insert("Older");

  MutationEffects query;
  // merge copies the sets but writes none of the derived counters, which therefore stay at zero.
  query.merge(clause);
  EXPECT_EQ(query.properties_set, 0u);
  EXPECT_EQ(query.labels_added, 0u);
  EXPECT_EQ(query.labels_removed, 0u);

  query.finish();
  // 4 is the three distinct node (id, property) pairs plus the one relationship pair; the repeated
  // {1, "name"} adds nothing.
  EXPECT_EQ(query.properties_set, 4u);
  EXPECT_EQ(query.labels_added, 1u);
  EXPECT_EQ(query.labels_removed, 2u);

  // A later merge leaves the written values alone until the next finish().
  MutationEffects more;
  more.added_label_names.insert("Other");
  query.merge(more);
  EXPECT_EQ(query.labels_added, 1u);
  query.finish();
  // finish() recomputes from the set, which now holds Person and Other, rather than adding to the
  // earlier 1.
  EXPECT_EQ(query.labels_added, 2u);
}

// empty() looks at counters as well as sets: one nonzero counter or one set element is enough to
// make it false.
TEST(MutationEffects, EmptyUntilSomethingIsRecorded) {
  EXPECT_TRUE(MutationEffects{}.empty());
  MutationEffects only_counter;
  only_counter.relationships_deleted = 1;
  EXPECT_FALSE(only_counter.empty());
  MutationEffects only_set;
  only_set.removed_labels.insert({1, "L"});
  EXPECT_FALSE(only_set.empty());
}

}  // namespace
}  // namespace zub
