// Shared type names and label lists: equal values share one copy, read like the strings they
// stand for, and survive any order of holders letting go, across threads.
#include "base/interned.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graph/storage/property_graph.h"

namespace zub::storage {
namespace {

TEST(Interned, EqualValuesShareOneCopyAndReadAsStrings) {
  const std::string text = "KNOWS";
  Name a(text), b("KNOWS"), c("LIKES"), none;
  EXPECT_EQ(a.identity(), b.identity());
  EXPECT_NE(a.identity(), c.identity());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a == text);
  EXPECT_TRUE(a == std::string_view("KNOWS"));
  EXPECT_TRUE("KNOWS" == a);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.str(), "");
  EXPECT_EQ(fmt::format("[{}]", a), "[KNOWS]");
  std::string copy = a;
  EXPECT_EQ(copy, "KNOWS");

  LabelList l1(std::vector<std::string>{"A", "B"}), l2{"A", "B"}, l3{"B", "A"}, empty;
  EXPECT_TRUE(l1 == l2);
  EXPECT_FALSE(l1 == l3);  // order is part of the list
  EXPECT_TRUE(l1 == (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.size(), 0u);
  std::vector<std::string> seen(l3.begin(), l3.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "A"}));
  l3.push_back("C");
  EXPECT_EQ(l3.vector(), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(l1.vector(), (std::vector<std::string>{"A", "B"}));  // the shared copy is untouched
}

TEST(Interned, CopiesOutliveTheHoldersTheyCameFrom) {
  GraphNode kept;
  GraphEdge kept_edge;
  {
    auto g = std::make_unique<PropertyGraph>();
    const NodeId a = g->create_node({"Rare-label-1", "Rare-label-2"}, {});
    const RelationshipId r = g->create_relationship(a, a, "RARE_TYPE", {});
    kept = *g->get_node(a);
    kept_edge = **g->get_relationship(r);
  }
  EXPECT_EQ(kept.labels.vector(), (std::vector<std::string>{"Rare-label-1", "Rare-label-2"}));
  EXPECT_EQ(kept_edge.rel_type.str(), "RARE_TYPE");
}

// Holders of the same few names come and go on several threads at once; under the sanitizers a
// copy freed while still held, or a count lost, shows.
TEST(Interned, HoldersOnSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20000; ++i) {
        const std::string text = "name-" + std::to_string((i + t) % 3);
        Name n(text);
        Name copy = n;
        LabelList labels{text};
        ASSERT_EQ(copy.str(), text);
        ASSERT_EQ(labels[0], text);
      }
    });
  }
  for (std::thread& th : threads) th.join();
}

}  // namespace
}  // namespace zub::storage
