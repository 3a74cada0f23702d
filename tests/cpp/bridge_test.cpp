// The algorithm bridge: the copy's indexes and weights, id mapping after deletions, and the
// operations' absent results.
#include "graph/backends/algorithm_bridge/algorithm_bridge.h"
#include "graph/backends/algorithm_bridge/operations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "graph/storage/property_graph.h"

namespace zub {
namespace {

PropertyMap Weight(PropertyValue v, const std::string& key = "weight") {
  PropertyMap m;
  m.insert_or_assign(key, std::move(v));
  return m;
}

TEST(BridgeWeight, OnlyNumericWeightPropertyCounts) {
  struct Case {
    PropertyMap props;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {Weight(PropertyValue::integer(3)), 3.0},
      {Weight(PropertyValue::floating(2.5)), 2.5},
      {Weight(PropertyValue::floating(-1.0)), -1.0},
      {Weight(PropertyValue::integer(0)), 0.0},
      {Weight(PropertyValue::string("5")), std::nullopt},
      {Weight(PropertyValue::boolean(true)), std::nullopt},
      {Weight(PropertyValue::integer(4), "Weight"), std::nullopt},
      {PropertyMap{}, std::nullopt},
  };
  for (const auto& c : cases) {
    GraphEdge e;
    e.properties = c.props;
    EXPECT_EQ(bridge::edge_weight(e), c.expected);
  }
}

TEST(BridgeCopy, DenseIndexesAfterDeletionsAndOneEdgePerRelationship) {
  PropertyGraph g;
  std::vector<NodeId> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(g.create_node({}, {}));
  g.delete_node(ids[0]);
  g.delete_node(ids[2]);
  g.create_relationship(ids[1], ids[3], "R", Weight(PropertyValue::integer(7)));
  g.create_relationship(ids[1], ids[3], "R", {});
  g.create_relationship(ids[4], ids[4], "R", {});
  bridge::AlgorithmBridge b(g.container());
  ASSERT_EQ(b.node_count(), 3u);
  EXPECT_EQ(b.graph().upper_node_bound(), 3u);
  EXPECT_EQ(b.graph().edge_count(), 3u);
  for (NodeId id : {ids[1], ids[3], ids[4]}) {
    auto i = b.index_of(id);
    ASSERT_TRUE(i);
    EXPECT_EQ(b.id_of(*i), id);
  }
  EXPECT_FALSE(b.index_of(ids[0]));
  const auto out = b.graph().out_entries(*b.index_of(ids[1]));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].weight, 7.0);
  EXPECT_EQ(out[1].weight, std::nullopt);
  EXPECT_EQ(b.graph().in_entries(*b.index_of(ids[4])).size(), 1u);

  // A copy for an algorithm that reads no weights has the same lists, without weights.
  bridge::AlgorithmBridge unweighted(g.container(), bridge::EdgeWeights::Skip);
  ASSERT_EQ(unweighted.node_count(), 3u);
  const auto plain = unweighted.graph().out_entries(*unweighted.index_of(ids[1]));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].weight, std::nullopt);
  EXPECT_EQ(plain[0].target, out[0].target);
  EXPECT_EQ(unweighted.graph().edge_count(), 3u);
}

TEST(BridgeOperations, AbsentResultsAndOrder) {
  PropertyGraph g;
  const NodeId a = g.create_node({}, {}), b = g.create_node({}, {}), c = g.create_node({}, {});
  g.create_relationship(a, b, "R", Weight(PropertyValue::integer(5)));
  g.create_relationship(b, c, "R", Weight(PropertyValue::integer(5)));
  const bridge::AlgorithmBridge s(g.container());
  auto path = bridge::dijkstra_path(s, a, c);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->cost, 10.0);
  EXPECT_EQ(path->path, (std::vector<NodeId>{a, b, c}));
  EXPECT_FALSE(bridge::dijkstra_path(s, c, a));
  EXPECT_FALSE(bridge::dijkstra_path(s, 99, a));
  EXPECT_FALSE(bridge::bfs_path(s, a, 99));
  const auto pr = bridge::pagerank(s, 0.85, 0);
  ASSERT_EQ(pr.size(), 3u);
  for (const auto& [id, score] : pr) EXPECT_DOUBLE_EQ(score, 1.0 / 3);
  EXPECT_EQ(bridge::connected_components(s), (bridge::Groups{{a, b, c}}));
  EXPECT_EQ(bridge::strongly_connected_components(s), (bridge::Groups{{a}, {b}, {c}}));
  g.create_relationship(c, b, "R", {});
  const auto topo = bridge::topological_sort(bridge::AlgorithmBridge(g.container()));
  EXPECT_FALSE(topo.acyclic);
  EXPECT_EQ(topo.nodes, (std::vector<NodeId>{b, c}));
}

TEST(BridgeOperations, EmptyStore) {
  PropertyGraph g;
  const bridge::AlgorithmBridge b(g.container());
  EXPECT_TRUE(bridge::pagerank(b, 0.85, 100).empty());
  EXPECT_TRUE(bridge::connected_components(b).empty());
  EXPECT_TRUE(bridge::is_dag(b));
  EXPECT_FALSE(bridge::bfs_path(b, 0, 0));
}

// A view over an AdjacencyGraph kept in place, with a hole where a node was removed: ids are
// index + 100. The operations must walk live indexes only and normalise by the live count.
struct HoleyView {
  using NodeIndex = adjacency::NodeIndex;
  adjacency::AdjacencyGraph g;
  const adjacency::AdjacencyGraph& graph() const { return g; }
  std::optional<NodeIndex> index_of(NodeId id) const {
    if (id < 100 || !g.has_node(id - 100)) return std::nullopt;
    return id - 100;
  }
  NodeId id_of(NodeIndex i) const { return i + 100; }
};

TEST(BridgeOperations, ViewWithRemovedIndexes) {
  HoleyView v;
  for (int i = 0; i < 4; ++i) v.g.add_node();
  v.g.add_edge(0, 2);
  v.g.add_edge(2, 3, 2.0);
  v.g.remove_node(1);
  EXPECT_EQ(bridge::pagerank(v, 0.85, 0), (bridge::Scores{{100, 1.0 / 3}, {102, 1.0 / 3}, {103, 1.0 / 3}}));
  EXPECT_EQ(bridge::connected_components(v), (bridge::Groups{{100, 102, 103}}));
  EXPECT_EQ(bridge::degree_centrality(v), (bridge::Scores{{100, 1.0}, {102, 1.0}, {103, 0.0}}));
  EXPECT_FALSE(bridge::bfs_path(v, 101, 103));
  auto path = bridge::dijkstra_path(v, 100, 103);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->cost, 3.0);
  EXPECT_EQ(path->path, (std::vector<NodeId>{100, 102, 103}));
  EXPECT_EQ(bridge::topological_sort(v).nodes, (std::vector<NodeId>{100, 102, 103}));
}

}  // namespace
}  // namespace zub
