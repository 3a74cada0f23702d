// Very long paths must not exhaust the call stack: every search keeps its own explicit stack or
// queue. The linear-time algorithms run on a 100,000-node path; the quadratic ones (closeness,
// betweenness, the all-pairs tables) have nothing deeper than a loop, so a shorter path serves.
#include <gtest/gtest.h>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/centrality.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/backends/adjacency/algorithms/path.h"
#include "graph/backends/adjacency/algorithms/spanning_tree.h"

namespace zub::adjacency {
namespace {

constexpr uint64_t kLong = 100000;

TEST(DeepGraph, LinearAlgorithmsOnALongPath) {
  const AdjacencyGraph g = testing::make_path(kLong);
  const NodeIndex last = kLong - 1;

  EXPECT_EQ(strongly_connected_components(g).component_count, kLong);
  EXPECT_EQ(connected_components(g).component_count, 1u);
  EXPECT_EQ(spanning_tree(g, false).size(), kLong - 1);

  ShortestPathTree b = bfs_shortest_paths({last, &g, 0, true});
  EXPECT_EQ(b.distances[last], static_cast<double>(last));
  EXPECT_EQ(reconstruct_path(b, last)->size(), kLong);
  ShortestPathTree d = dijkstra_shortest_paths({last, &g, 0, true});
  EXPECT_EQ(reconstruct_path(d, last)->size(), kLong);
  EXPECT_EQ(astar_search(g, 0, last, nullptr)->path.size(), kLong);
  EXPECT_EQ(bellman_ford(g, 0)->back().second, static_cast<double>(last));
  EXPECT_EQ(dijkstra_distances(g, 0)->size(), kLong);

  EXPECT_EQ(degree_centrality(g, true)[0], 1.0 / static_cast<double>(last));
  EXPECT_EQ(pagerank(g, {}).size(), kLong);
}

TEST(DeepGraph, TarjanAndUnionFindOnALongCycle) {
  AdjacencyGraph g = testing::make_path(kLong);
  g.add_edge(kLong - 1, 0, 1.0);  // one strong component whose search is 100,000 deep
  ComponentResult strong = strongly_connected_components(g);
  EXPECT_EQ(strong.component_count, 1u);
  EXPECT_EQ(strong.component_sizes[0], kLong);
  // A maximal chain of parents, found and compressed without recursion.
  std::vector<uint64_t> parent(kLong);
  parent[0] = 0;
  for (uint64_t i = 1; i < kLong; ++i) parent[i] = i - 1;
  EXPECT_EQ(union_find_find(parent, kLong - 1), 0u);
  EXPECT_EQ(parent[kLong / 2], 0u);
}

TEST(DeepGraph, QuadraticAlgorithmsOnAShorterPath) {
  const uint64_t n = 1500;
  const AdjacencyGraph g = testing::make_path(n);
  EXPECT_DOUBLE_EQ(betweenness_centrality(g, false)[n / 2], (n / 2) * (n - n / 2 - 1.0));
  EXPECT_GT(closeness_centrality(g, {true, false})[0], 0.0);
  const AdjacencyGraph small = testing::make_path(200);
  EXPECT_EQ(floyd_warshall(small).at(0, 199), 199.0);
  EXPECT_EQ(all_pairs_driver(small, 0, 200)->size(), 200u);
}

}  // namespace
}  // namespace zub::adjacency
