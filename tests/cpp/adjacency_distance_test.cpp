#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/backends/adjacency/algorithms/heap.h"

namespace zub::adjacency {
namespace {

using testing::make_graph;
using testing::optionals;
using Path = std::vector<NodeIndex>;

struct Item {
  double cost;
  int id;
};

std::vector<int> pop_all(std::vector<Item> items, bool larger_id_first) {
  auto before = [larger_id_first](const Item& a, const Item& b) {
    if (a.cost < b.cost) return true;
    if (b.cost < a.cost) return false;
    return larger_id_first && a.id > b.id;
  };
  BinaryHeap<Item, decltype(before)> heap(before);
  for (const Item& i : items) heap.push(i);
  std::vector<int> order;
  while (auto x = heap.pop()) order.push_back(x->id);
  return order;
}

TEST(BinaryHeap, PopOrderFollowsTheFixedDiscipline) {
  // Smaller cost first; among equal ones the sink-to-bottom rule decides.
  EXPECT_EQ(pop_all({{3, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}}, true),
            (std::vector<int>{4, 3, 1, 2, 0}));
  EXPECT_EQ(pop_all({{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}, false),
            (std::vector<int>{0, 2, 4, 1, 3}));
  EXPECT_EQ(pop_all({{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}, true),
            (std::vector<int>{4, 3, 2, 1, 0}));
  // NaN compares as equal to everything and must not break the heap.
  EXPECT_EQ(pop_all({{2, 0}, {std::nan(""), 1}, {1, 2}}, false), (std::vector<int>{2, 1, 0}));
}

ShortestPathTree bfs(const AdjacencyGraph& g, NodeIndex s, std::optional<NodeIndex> t) {
  return bfs_shortest_paths({t, &g, s, true});
}
ShortestPathTree dijkstra(const AdjacencyGraph& g, NodeIndex s, std::optional<NodeIndex> t) {
  return dijkstra_shortest_paths({t, &g, s, true});
}

struct SearchCase {
  std::string name;
  AdjacencyGraph graph;
  NodeIndex source, target;
  std::optional<Path> bfs_path;
  std::optional<Path> dijkstra_path;
  std::optional<double> dijkstra_cost;
};

std::vector<SearchCase> search_cases() {
  std::vector<SearchCase> c;
  c.push_back({"SourceIsTarget", make_graph(2, {{0, 1}}), 0, 0, Path{0}, Path{0}, 0.0});
  c.push_back({"Unreachable", make_graph(3, {{0, 1}, {2, 0}}), 0, 2, std::nullopt, std::nullopt,
               std::nullopt});
  // Two routes of two hops: the node discovered first (1) is the predecessor.
  c.push_back({"FirstDiscoveryWins", make_graph(4, {{0, 1}, {0, 2}, {2, 3}, {1, 3}}), 0, 3,
               Path{0, 1, 3}, Path{0, 2, 3}, 2.0});
  // Hops versus weights: the direct edge is one hop but costs 10.
  c.push_back({"WeightsVersusHops", make_graph(3, {{0, 2, 10.0}, {0, 1, 2.0}, {1, 2, 3.0}}), 0, 2,
               Path{0, 2}, Path{0, 1, 2}, 5.0});
  // Equal-cost routes: 1 and 2 both reach 3 at cost 2; the larger index 2 is popped first and
  // keeps the predecessor because a later route replaces it only when strictly shorter.
  c.push_back({"EqualCostLargerIndexFirst",
               make_graph(4, {{0, 1, 1.0}, {0, 2, 1.0}, {1, 3, 1.0}, {2, 3, 1.0}}), 0, 3,
               Path{0, 1, 3}, Path{0, 2, 3}, 2.0});
  // A negative edge that pays off: 0 -> 1 (5) -> 2 (-4) beats 0 -> 2 (2).
  c.push_back({"NegativeWeightWithoutCycle",
               make_graph(4, {{0, 2, 2.0}, {0, 1, 5.0}, {1, 2, -4.0}, {2, 3, 1.0}}), 0, 3,
               Path{0, 2, 3}, Path{0, 1, 2, 3}, 2.0});
  // A reachable negative cycle 1 -> 2 -> 1: no distance is meaningful, the search still ends.
  c.push_back({"NegativeCycle",
               make_graph(4, {{0, 1, 1.0}, {1, 2, -3.0}, {2, 1, 1.0}, {2, 3, 1.0}}), 0, 3,
               Path{0, 1, 2, 3}, std::nullopt, std::nullopt});
  return c;
}

class Search : public ::testing::TestWithParam<size_t> {};

TEST_P(Search, PathsAndCosts) {
  const SearchCase c = std::move(search_cases()[GetParam()]);
  ShortestPathTree b = bfs(c.graph, c.source, c.target);
  EXPECT_EQ(b.target_reached, c.bfs_path.has_value());
  EXPECT_EQ(reconstruct_path(b, c.target), c.bfs_path);
  ShortestPathTree d = dijkstra(c.graph, c.source, c.target);
  EXPECT_EQ(reconstruct_path(d, c.target), c.dijkstra_path);
  if (c.dijkstra_cost) {
    ASSERT_TRUE(d.distances[c.target].has_value());
    EXPECT_DOUBLE_EQ(*d.distances[c.target], *c.dijkstra_cost);
  } else {
    EXPECT_FALSE(d.target_reached);
  }
}

INSTANTIATE_TEST_SUITE_P(Adjacency, Search, ::testing::Range<size_t>(0, 7),
                         [](const auto& info) { return search_cases()[info.param].name; });

TEST(BfsShortestPaths, StopsWhenTheTargetIsTakenNotWhenFound) {
  // 0 -> 1, 0 -> 2, 1 -> 3: searching for 1 has already discovered 2 but not 3.
  AdjacencyGraph g = make_graph(4, {{0, 1}, {0, 2}, {1, 3}});
  ShortestPathTree t = bfs(g, 0, 1);
  EXPECT_TRUE(t.target_reached);
  EXPECT_EQ(t.distances[2], 1.0);
  EXPECT_FALSE(t.distances[3].has_value());
  ShortestPathTree all = bfs(g, 0, std::nullopt);
  EXPECT_TRUE(all.target_reached);
  EXPECT_EQ(all.distances[3], 2.0);
}

TEST(DijkstraShortestPaths, UnweightedDistancesAreHopCounts) {
  AdjacencyGraph g = make_graph(5, {{0, 1}, {1, 2}, {0, 3}, {3, 2}, {2, 4}, {4, 0}});
  ShortestPathTree b = bfs(g, 0, std::nullopt);
  ShortestPathTree d = dijkstra(g, 0, std::nullopt);
  EXPECT_EQ(optionals(b.distances), optionals(d.distances));
}

TEST(ReconstructPath, ToleratesTreesWithoutPredecessorsAndBadTargets) {
  AdjacencyGraph g = make_graph(3, {{0, 1}, {1, 2}});
  ShortestPathTree t = bfs_shortest_paths({std::nullopt, &g, 0, false});
  EXPECT_EQ(reconstruct_path(t, 2), Path{2});
  EXPECT_EQ(reconstruct_path(t, 7), std::nullopt);
  ShortestPathTree bad = bfs(g, 0, std::nullopt);
  bad.predecessors.set(0, 2);  // a cycle in a corrupted tree must not hang the walk
  EXPECT_TRUE(reconstruct_path(bad, 2).has_value());
}

}  // namespace
}  // namespace zub::adjacency
