#include <gtest/gtest.h>

#include "executor/pattern_matcher/node_values.h"

namespace zub::matching {
namespace {

GraphNode record(NodeId id) {
  GraphNode n;
  n.id = id;
  n.labels = std::vector<std::string>{"P"};
  n.properties.insert_or_assign("k", PropertyValue::integer(int64_t(id) * 10));
  return n;
}

// Ids that collide in a small table, then enough of them to fill it and go past its limit.
TEST(MatcherNodeValues, EveryIdKeepsItsOwnValueThroughGrowthAndPastTheLimit) {
  NodeValues values;
  const size_t count = NodeValues::kMaxEntries + 100;
  std::vector<NodeRef> first(count);
  for (size_t i = 0; i < count; ++i) {
    const NodeId id = NodeId(i) * 64 + 1;
    first[i] = values.get(record(id));
    ASSERT_EQ(first[i]->id, id);
    ASSERT_EQ(first[i]->properties.find("k")->as_int(), int64_t(id) * 10);
  }
  for (size_t i = 0; i < count; ++i) {
    const NodeId id = NodeId(i) * 64 + 1;
    const NodeRef again = values.get(record(id));
    EXPECT_EQ(again->id, id);
    // Met again: the same value while the table took it; a fresh equal copy once it was full.
    if (i < NodeValues::kMaxEntries) {
      EXPECT_EQ(again.get(), first[i].get()) << i;
    } else {
      EXPECT_NE(again.get(), first[i].get()) << i;
      EXPECT_EQ(again->properties.find("k")->as_int(), int64_t(id) * 10);
    }
  }
}

}  // namespace
}  // namespace zub::matching
