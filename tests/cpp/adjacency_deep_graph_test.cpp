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

const AdjacencyGraph& long_path() {
  static const AdjacencyGraph g = testing::make_path(kLong);
  return g;
}

struct DeepCase {
  const char* name;
  void (*check)(const AdjacencyGraph& g);
};

constexpr NodeIndex kLast = kLong - 1;

const DeepCase kDeepCases[] = {
    {"StrongComponents",
     [](const AdjacencyGraph& g) {
       EXPECT_EQ(strongly_connected_components(g).component_count, kLong);
     }},
    {"WeakComponents",
     [](const AdjacencyGraph& g) { EXPECT_EQ(connected_components(g).component_count, 1u); }},
    {"SpanningTree",
     [](const AdjacencyGraph& g) { EXPECT_EQ(spanning_tree(g, false).size(), kLong - 1); }},
    {"BreadthFirst",
     [](const AdjacencyGraph& g) {
       ShortestPathTree b = bfs_shortest_paths({kLast, &g, 0, true});
       EXPECT_EQ(b.distances[kLast], static_cast<double>(kLast));
       EXPECT_EQ(reconstruct_path(b, kLast)->size(), kLong);
     }},
    {"Dijkstra",
     [](const AdjacencyGraph& g) {
       ShortestPathTree d = dijkstra_shortest_paths({kLast, &g, 0, true});
       EXPECT_EQ(reconstruct_path(d, kLast)->size(), kLong);
       EXPECT_EQ(dijkstra_distances(g, 0)->size(), kLong);
     }},
    {"Astar",
     [](const AdjacencyGraph& g) {
       EXPECT_EQ(astar_search(g, 0, kLast, nullptr)->path.size(), kLong);
     }},
    {"BellmanFord",
     [](const AdjacencyGraph& g) {
       EXPECT_EQ(bellman_ford(g, 0)->back().second, static_cast<double>(kLast));
     }},
    {"DegreeAndPageRank",
     [](const AdjacencyGraph& g) {
       EXPECT_EQ(degree_centrality(g, true)[0], 1.0 / static_cast<double>(kLast));
       auto rank = pagerank(g, {});
       ASSERT_EQ(rank.size(), kLong);
       EXPECT_LT(rank[0], rank[1]);
     }},
};

class DeepPath : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepPath, RunsWithoutRecursion) {
  GetParam().check(long_path());
}

INSTANTIATE_TEST_SUITE_P(DeepGraph, DeepPath, ::testing::ValuesIn(kDeepCases),
                         [](const auto& info) { return info.param.name; });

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
  const uint64_t n = 800;
  const AdjacencyGraph g = testing::make_path(n);
  EXPECT_DOUBLE_EQ(betweenness_centrality(g, false)[n / 2], (n / 2) * (n - n / 2 - 1.0));
  EXPECT_GT(closeness_centrality(g, {true, false})[0], 0.0);
  const AdjacencyGraph small = testing::make_path(200);
  EXPECT_EQ(floyd_warshall(small).at(0, 199), 199.0);
  EXPECT_EQ(all_pairs_driver(small, 0, 200)->size(), 200u);
}

}  // namespace
}  // namespace zub::adjacency
