#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {
namespace {

using Edge = std::tuple<NodeIndex, NodeIndex, std::optional<uint64_t>>;

std::vector<NodeIndex> targets(std::span<const AdjacencyEntry> list) {
  std::vector<NodeIndex> out;
  for (const auto& e : list) out.push_back(e.target);
  return out;
}

std::vector<Edge> walk(const AdjacencyGraph& g) {
  std::vector<Edge> out;
  auto w = g.edges();
  while (auto e = w.next()) out.emplace_back(e->source, e->target, e->edge_id);
  return out;
}

// Every entry must point at a live node and have its twin at the other end (directed graphs).
void expect_consistent(const AdjacencyGraph& g) {
  uint64_t out_total = 0, in_total = 0;
  for (NodeIndex u = 0; u < g.upper_node_bound(); ++u) {
    if (!g.has_node(u)) {
      EXPECT_TRUE(g.out_entries(u).empty());
      EXPECT_TRUE(g.in_entries(u).empty());
      continue;
    }
    for (const auto& e : g.out_entries(u)) {
      ASSERT_TRUE(g.has_node(e.target));
      auto in = g.in_entries(e.target);
      EXPECT_TRUE(std::any_of(in.begin(), in.end(), [&](const AdjacencyEntry& c) {
        return c.target == u && c.edge_id == e.edge_id && c.weight == e.weight && c.flag;
      }));
      EXPECT_FALSE(e.flag);
      ++out_total;
    }
    in_total += g.in_entries(u).size();
  }
  EXPECT_EQ(out_total, g.adjacency_count());
  EXPECT_EQ(in_total, g.adjacency_count());
  EXPECT_EQ(g.node_count(), g.upper_node_bound() - g.free_node_ids().size());
}

TEST(AdjacencyGraph, NodesAreHandedOutInTurnAndFreedIndexesReused) {
  AdjacencyGraph g;
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_TRUE(g.node_indices().empty());
  EXPECT_EQ(g.add_node(), 0u);
  EXPECT_EQ(g.add_node(), 1u);
  EXPECT_EQ(g.add_node(), 2u);
  ASSERT_TRUE(g.remove_node(1));
  EXPECT_FALSE(g.has_node(1));
  EXPECT_EQ(g.node_indices(), (std::vector<NodeIndex>{0, 2}));
  EXPECT_EQ(g.add_node(), 1u);
  EXPECT_EQ(g.node_count(), 3u);
  EXPECT_EQ(g.upper_node_bound(), 3u);

  // Two free indexes: both come back (lowest first) before the bound grows.
  ASSERT_TRUE(g.remove_node(2));
  ASSERT_TRUE(g.remove_node(1));
  EXPECT_EQ(g.add_node(), 1u);
  EXPECT_EQ(g.add_node(), 2u);
  EXPECT_EQ(g.add_node(), 3u);
  EXPECT_EQ(g.upper_node_bound(), 4u);
}

struct RefusedEdgeCase {
  const char* name;
  NodeIndex u, v;
};

class RefusedEdge : public ::testing::TestWithParam<RefusedEdgeCase> {};

TEST_P(RefusedEdge, ChangesNothingAndUsesNoEdgeId) {
  AdjacencyGraph g;
  for (int i = 0; i < 3; ++i) g.add_node();
  ASSERT_TRUE(g.remove_node(1));
  ASSERT_TRUE(g.add_edge(0, 2));
  EXPECT_FALSE(g.add_edge(GetParam().u, GetParam().v, 1.0));
  EXPECT_EQ(g.next_edge_id(), 1u);
  EXPECT_EQ(g.adjacency_count(), 1u);
  EXPECT_FALSE(g.remove_edge(GetParam().u, GetParam().v, 0));
  EXPECT_EQ(g.adjacency_count(), 1u);
  ASSERT_TRUE(g.add_edge(2, 0));
  EXPECT_EQ(walk(g), (std::vector<Edge>{{0, 2, 0}, {2, 0, 1}}));
}

INSTANTIATE_TEST_SUITE_P(AdjacencyGraph, RefusedEdge,
                         ::testing::Values(RefusedEdgeCase{"SourceAtBound", 3, 0},
                                           RefusedEdgeCase{"TargetAtBound", 0, 3},
                                           RefusedEdgeCase{"SourceRemoved", 1, 0},
                                           RefusedEdgeCase{"TargetRemoved", 0, 1},
                                           RefusedEdgeCase{"FarAbove", 0, 1u << 30}),
                         [](const auto& info) { return info.param.name; });

TEST(AdjacencyGraph, ParallelEdgesAreRemovedByTheirOwnId) {
  AdjacencyGraph g;
  g.add_node();
  g.add_node();
  ASSERT_TRUE(g.add_edge(0, 1));
  ASSERT_TRUE(g.add_edge(0, 1, 4.0));
  EXPECT_EQ(g.out_entries(0)[0].edge_id, 0u);
  EXPECT_EQ(g.out_entries(0)[1].edge_id, 1u);
  EXPECT_EQ(g.out_entries(0)[0].weight_or_one(), 1.0);
  EXPECT_FALSE(g.remove_edge(0, 1, 7));  // no such id
  EXPECT_FALSE(g.remove_edge(1, 0, 1));  // wrong direction
  ASSERT_TRUE(g.remove_edge(0, 1, 1));
  ASSERT_EQ(g.out_entries(0).size(), 1u);
  ASSERT_EQ(g.in_entries(1).size(), 1u);
  EXPECT_EQ(g.out_entries(0)[0].edge_id, 0u);
  EXPECT_EQ(g.in_entries(1)[0].edge_id, 0u);
  EXPECT_FALSE(g.out_entries(0)[0].weight.has_value());
  EXPECT_EQ(g.adjacency_count(), 1u);
  // Ids are never given back.
  ASSERT_TRUE(g.add_edge(0, 1));
  EXPECT_EQ(g.out_entries(0)[1].edge_id, 2u);
  expect_consistent(g);
}

TEST(AdjacencyGraph, RemovingAnEntryMovesTheLastIntoItsPlace) {
  AdjacencyGraph g;
  for (int i = 0; i < 4; ++i) g.add_node();
  g.add_edge(0, 1);  // a
  g.add_edge(0, 2);  // b
  g.add_edge(0, 3);  // c
  ASSERT_TRUE(g.remove_edge(0, 1, 0));
  EXPECT_EQ(targets(g.out_entries(0)), (std::vector<NodeIndex>{3, 2}));
  expect_consistent(g);
}

TEST(AdjacencyGraph, SelfLoopIsOneEdge) {
  AdjacencyGraph g;
  for (int i = 0; i < 3; ++i) g.add_node();
  ASSERT_TRUE(g.add_edge(2, 2));
  EXPECT_EQ(g.out_entries(2).size(), 1u);
  EXPECT_EQ(g.in_entries(2).size(), 1u);
  EXPECT_TRUE(g.in_entries(2)[0].flag);
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(walk(g), (std::vector<Edge>{{2, 2, 0}}));
  expect_consistent(g);
  ASSERT_TRUE(g.add_edge(2, 0));
  ASSERT_TRUE(g.remove_node(2));
  EXPECT_EQ(g.adjacency_count(), 0u);
  expect_consistent(g);
}

TEST(AdjacencyGraph, RemoveNodeLeavesNoEntryReferringToIt) {
  AdjacencyGraph g;
  for (int i = 0; i < 4; ++i) g.add_node();
  g.add_edge(0, 1);
  g.add_edge(1, 2);
  g.add_edge(2, 1);
  g.add_edge(1, 1);
  g.add_edge(3, 1);
  g.add_edge(1, 3, 2.0);
  g.add_edge(0, 3);
  ASSERT_TRUE(g.remove_node(1));
  EXPECT_FALSE(g.remove_node(1));
  EXPECT_EQ(g.adjacency_count(), 1u);
  EXPECT_EQ(walk(g), (std::vector<Edge>{{0, 3, 6}}));
  expect_consistent(g);
}

TEST(AdjacencyGraph, ReadsOutsideTheBoundAreEmpty) {
  AdjacencyGraph g;
  g.add_node();
  g.add_edge(0, 0);
  EXPECT_TRUE(g.out_entries(1).empty());
  EXPECT_TRUE(g.in_entries(5).empty());
  EXPECT_FALSE(g.has_node(1));
  ASSERT_TRUE(g.remove_node(0));
  auto w = g.edges();
  EXPECT_FALSE(w.next().has_value());
  EXPECT_FALSE(w.next().has_value());
}

TEST(AdjacencyGraph, EdgeWalkSkipsFreeIndexesAndKeepsListOrder) {
  AdjacencyGraph g;
  for (int i = 0; i < 5; ++i) g.add_node();
  g.add_edge(4, 0);
  g.add_edge(0, 4);
  g.add_edge(0, 2);
  g.add_edge(2, 3);
  g.add_edge(1, 3);
  g.remove_node(1);
  EXPECT_EQ(walk(g), (std::vector<Edge>{{0, 4, 1}, {0, 2, 2}, {2, 3, 3}, {4, 0, 0}}));
}

TEST(AdjacencyGraph, UndirectedGraphKeepsBothEntriesInOutLists) {
  GraphConfig config;
  config.directed = false;
  AdjacencyGraph g(config);
  for (int i = 0; i < 3; ++i) g.add_node();
  ASSERT_TRUE(g.add_edge(0, 1));
  ASSERT_TRUE(g.add_edge(2, 2));
  EXPECT_EQ(g.adjacency_count(), 4u);
  EXPECT_EQ(g.edge_count(), 2u);
  EXPECT_EQ(targets(g.out_entries(1)), (std::vector<NodeIndex>{0}));
  EXPECT_EQ(targets(g.out_entries(2)), (std::vector<NodeIndex>{2, 2}));
  EXPECT_TRUE(g.in_entries(0).empty());
  // Each edge is walked from both ends.
  EXPECT_EQ(walk(g), (std::vector<Edge>{{0, 1, 0}, {1, 0, 0}, {2, 2, 1}, {2, 2, 1}}));
  ASSERT_TRUE(g.remove_edge(2, 2, 1));
  EXPECT_TRUE(g.out_entries(2).empty());
  ASSERT_TRUE(g.remove_node(0));
  EXPECT_TRUE(g.out_entries(1).empty());
  EXPECT_EQ(g.adjacency_count(), 0u);
}

TEST(AdjacencyGraph, GraphWithoutEdgeIdsRemovesFirstMatchingEntry) {
  GraphConfig config;
  config.edges_indexed = false;
  AdjacencyGraph g(config);
  g.add_node();
  g.add_node();
  g.add_edge(0, 1, 1.0);
  g.add_edge(0, 1, 2.0);
  EXPECT_FALSE(g.out_entries(0)[0].edge_id.has_value());
  EXPECT_FALSE(g.in_entries(1)[0].flag);  // no id, no flag
  ASSERT_TRUE(g.remove_edge(0, 1, std::nullopt));
  ASSERT_EQ(g.out_entries(0).size(), 1u);
  EXPECT_EQ(g.out_entries(0)[0].weight, 2.0);
  EXPECT_EQ(g.in_entries(1).size(), 1u);
  EXPECT_EQ(g.next_edge_id(), 0u);
}

TEST(AdjacencyGraph, SizeHintsCreateNoNodes) {
  AdjacencyGraph g(GraphConfig{.initial_nodes = 10, .adjacency_capacity = 4});
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_EQ(g.upper_node_bound(), 0u);
  EXPECT_EQ(g.add_node(), 0u);
}

}  // namespace
}  // namespace zub::adjacency
