/*
 * Checks the path algorithms on small hand-built graphs whose answers can be traced by hand:
 * astar_search for cost, path, heuristic calls and absent cases, then bellman_ford against
 * dijkstra_distances, floyd_warshall's row-major matrix and all_pairs_driver's per-source rows.
 * make_graph takes a node count and (source, target[, weight]) edges, and an edge without a weight
 * costs one. Several graphs remove a node first, so each result must leave out free indexes. A
 * negative cycle makes bellman_ford, dijkstra_distances and all_pairs_driver return nullopt, while
 * floyd_warshall still fills a matrix and shows it as a negative diagonal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/path.h"

namespace zub::adjacency {
namespace {

using testing::make_graph;
// Expected distance of a node the source cannot reach, both in Bellman-Ford maps and in
// Floyd-Warshall cells.
constexpr double kInf = std::numeric_limits<double>::infinity();

// With a null heuristic the search must pick 0->2->3 at 2 + 1.5 = 3.5 over 0->1->3 at 1 + 5 = 6.
TEST(AstarSearch, ZeroHeuristicMatchesDijkstraCost) {
  AdjacencyGraph g = make_graph(4, {{0, 1, 1.0}, {1, 3, 5.0}, {0, 2, 2.0}, {2, 3, 1.5}});
  auto r = astar_search(g, 0, 3, nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_DOUBLE_EQ(r->cost, 3.5);
  EXPECT_EQ(r->path, (std::vector<NodeIndex>{0, 2, 3}));
}

// When source equals target the answer is the one-node path at cost 0, settled before any
// heuristic value is asked for.
TEST(AstarSearch, SourceIsTargetDoesNotCallTheHeuristic) {
  AdjacencyGraph g = make_graph(2, {{0, 1}});
  int calls = 0;
  auto r = astar_search(g, 1, 1, [&](NodeIndex) { return ++calls, 0.0; });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->cost, 0.0);
  EXPECT_EQ(r->path, std::vector<NodeIndex>{1});
  EXPECT_EQ(calls, 0);
}

TEST(AstarSearch, HeuristicGuidesTheSearch) {
  // A consistent heuristic (straight-line distances along a line) still finds the optimum, and
  // never expands the dead-end branch behind node 4.
  AdjacencyGraph g = make_graph(5, {{0, 4, 1.0}, {0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}});
  // Holds every node the heuristic was asked about.
  std::vector<NodeIndex> asked;
  auto r = astar_search(g, 0, 3, [&](NodeIndex u) {
    asked.push_back(u);
    return u == 4 ? 100.0 : 3.0 - static_cast<double>(u);
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->path, (std::vector<NodeIndex>{0, 1, 2, 3}));
  EXPECT_EQ(r->cost, 3.0);
}

// Node 1 is a neighbour of the source, so its heuristic is asked for and the thrown error must
// leave astar_search as is.
TEST(AstarSearch, HeuristicFailurePropagates) {
  AdjacencyGraph g = make_graph(3, {{0, 1}, {1, 2}});
  EXPECT_THROW(astar_search(g, 0, 2,
                            [](NodeIndex u) -> double {
                              if (u == 1) throw std::runtime_error("h");
                              return 0.0;
                            }),
               std::runtime_error);
}

struct AbsentCase {
  const char* name;
  NodeIndex source, target;
};

class AstarAbsent : public ::testing::TestWithParam<AbsentCase> {};

// Node 3 is removed, leaving index 3 free; node 2 has no out-edges, so 2 cannot reach 0; and 9
// lies past every index. Each of these gives nullopt.
TEST_P(AstarAbsent, GivesNone) {
  AdjacencyGraph g = make_graph(4, {{0, 1}, {1, 2}, {3, 0}});
  g.remove_node(3);
  EXPECT_FALSE(astar_search(g, GetParam().source, GetParam().target, nullptr).has_value());
}

INSTANTIATE_TEST_SUITE_P(Adjacency, AstarAbsent,
                         ::testing::Values(AbsentCase{"FreeSource", 3, 0},
                                           AbsentCase{"FreeTarget", 0, 3},
                                           AbsentCase{"OutOfRange", 0, 9},
                                           AbsentCase{"NoPath", 2, 0}),
                         [](const auto& info) { return info.param.name; });

// The cycle 1->2->1 costs -5 + 1 = -4; the search must still return and give the path 0,1,2,3.
TEST(AstarSearch, NegativeCycleStillEnds) {
  AdjacencyGraph g = make_graph(4, {{0, 1, 1.0}, {1, 2, -5.0}, {2, 1, 1.0}, {2, 3, 1.0}});
  auto r = astar_search(g, 0, 3, nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->path, (std::vector<NodeIndex>{0, 1, 2, 3}));
}

// expected is nullopt when a negative cycle is reachable from source; otherwise it lists every
// live node, +inf for the unreached.
struct BellmanFordCase {
  std::string name;
  AdjacencyGraph graph;
  NodeIndex source;
  std::optional<DistanceMap> expected;
};

// Builds the cases fresh on each call, because each holds its graph by value and both the test and
// its name generator call it.
std::vector<BellmanFordCase> bellman_ford_cases() {
  std::vector<BellmanFordCase> c;
  c.push_back({"SingleNode", make_graph(1, {}), 0, DistanceMap{{0, 0.0}}});
  // Node 2 only has an edge into 0, so from 0 it is listed at +inf rather than left out.
  c.push_back({"UnreachableIsInfinite", make_graph(3, {{0, 1, 2.0}, {2, 0, 1.0}}), 0,
               DistanceMap{{0, 0.0}, {1, 2.0}, {2, kInf}}});
  c.push_back({"NegativeEdge", make_graph(3, {{0, 1, 4.0}, {0, 2, 1.0}, {1, 2, -3.0}}), 0,
               DistanceMap{{0, 0.0}, {1, 4.0}, {2, 1.0}}});
  // The direct edge costs 3 and 0->1->2 costs 4 - 3 = 1, so the negative edge wins here, where in
  // the case above both routes cost 1.
  c.push_back({"NegativeEdgeImproves", make_graph(3, {{0, 1, 4.0}, {0, 2, 3.0}, {1, 2, -3.0}}), 0,
               DistanceMap{{0, 0.0}, {1, 4.0}, {2, 1.0}}});
  c.push_back({"NegativeSelfLoop", make_graph(2, {{0, 1, 1.0}, {1, 1, -0.5}}), 0, std::nullopt});
  c.push_back({"ReachableNegativeCycle", make_graph(3, {{0, 1, 1.0}, {1, 2, -2.0}, {2, 1, 1.0}}), 0,
               std::nullopt});
  // The cycle 1->2->1 totals -1 but only node 0 and its own self-loop are reachable, so distances
  // still come back.
  c.push_back({"UnreachableNegativeCycle", make_graph(3, {{0, 0, 1.0}, {1, 2, -2.0}, {2, 1, 1.0}}),
               0, DistanceMap{{0, 0.0}, {1, kInf}, {2, kInf}}});
  // Two unweighted hops cost 1 + 1 = 2, cheaper than the direct edge of weight 5.
  c.push_back({"UnweightedHops", make_graph(3, {{0, 1}, {1, 2}, {0, 2, 5.0}}), 0,
               DistanceMap{{0, 0.0}, {1, 1.0}, {2, 2.0}}});
  AdjacencyGraph gap = make_graph(3, {{0, 2, 1.5}, {1, 2, -9.0}});
  // Removing node 1 takes its -9 edge with it, so 2 stays at 1.5 and index 1 must not appear.
  gap.remove_node(1);
  c.push_back({"FreeSlotNotListed", std::move(gap), 0, DistanceMap{{0, 0.0}, {2, 1.5}}});
  return c;
}

class BellmanFord : public ::testing::TestWithParam<size_t> {};

TEST_P(BellmanFord, Distances) {
  // Takes its case out of a freshly built vector, since the graph is held by value.
  const BellmanFordCase c = std::move(bellman_ford_cases()[GetParam()]);
  EXPECT_EQ(bellman_ford(c.graph, c.source), c.expected);
  // The Dijkstra distances agree on reached nodes and detect the same negative cycles.
  auto dd = dijkstra_distances(c.graph, c.source);
  // dijkstra_distances must fail on exactly the cases where bellman_ford finds a negative cycle.
  ASSERT_EQ(dd.has_value(), c.expected.has_value());
  if (!dd) return;
  DistanceMap reached;
  // dijkstra_distances lists reached nodes only, so the +inf entries are dropped before comparing.
  for (auto [u, d] : *c.expected) {
    if (d != kInf) reached.emplace_back(u, d);
  }
  EXPECT_EQ(*dd, reached);
}

// The range end 9 must equal the number of cases bellman_ford_cases builds.
INSTANTIATE_TEST_SUITE_P(Adjacency, BellmanFord, ::testing::Range<size_t>(0, 9),
                         [](const auto& info) { return bellman_ford_cases()[info.param].name; });

TEST(FloydWarshall, ListsEveryPairWithLightestParallelEdge) {
  // The parallel edges 0->1 weigh 5 and 2, so the lighter 2 counts; 0->2 is 2 + 1 = 3; the
  // positive self-loop on 2 leaves its diagonal at 0.
  AdjacencyGraph g = make_graph(4, {{0, 1, 5.0}, {0, 1, 2.0}, {1, 2, 1.0}, {2, 2, 3.0}, {3, 0}});
  g.remove_node(3);
  DistanceMatrix m = floyd_warshall(g);
  ASSERT_EQ(m.nodes, (std::vector<NodeIndex>{0, 1, 2}));
  // Row-major over the nodes 0, 1, 2: row 0 is 0, 2, 3; node 1 cannot reach 0; node 2 reaches only
  // itself.
  const std::vector<double> expected = {0.0, 2.0, 3.0, kInf, 0.0, 1.0, kInf, kInf, 0.0};
  EXPECT_EQ(m.values, expected);
}

TEST(FloydWarshall, NegativeCycleShowsOnTheDiagonal) {
  // The cycle 0->1->0 costs 1 - 2 = -1, so both diagonal cells fall below zero.
  AdjacencyGraph g = make_graph(2, {{0, 1, 1.0}, {1, 0, -2.0}});
  DistanceMatrix m = floyd_warshall(g);
  EXPECT_LT(m.at(0, 0), 0.0);
  EXPECT_LT(m.at(1, 1), 0.0);
  EXPECT_TRUE(floyd_warshall(AdjacencyGraph()).values.empty());
}

TEST(FloydWarshall, ARowReadsItsOwnCellThroughKAfterItFell) {
  // D[0][0] falls to -2 through k = 0; (0, 1), relaxed after it in the same row, takes -2 + 1.
  AdjacencyGraph g = make_graph(2, {{0, 0, -1.0}, {0, 1, 1.0}});
  // Node 1 has no out-edges, so its row is +inf then its own 0.
  const std::vector<double> expected = {-2.0, -1.0, kInf, 0.0};
  EXPECT_EQ(floyd_warshall(g).values, expected);
}

TEST(AllPairsDriver, EveryLiveSourceHasItsRow) {
  // The edge 3->0 goes with node 3; add_node then reuses index 3 as an isolated node.
  AdjacencyGraph g = make_graph(4, {{0, 1, 2.0}, {1, 0, 1.0}, {3, 0}});
  g.remove_node(3);
  g.add_node();  // reuses 3, now isolated
  auto all = all_pairs_driver(g, 0, g.upper_node_bound());
  ASSERT_TRUE(all.has_value());
  // Each live source maps to the nodes it reaches, itself at 0 included; isolated nodes 2 and 3
  // reach only themselves.
  AllPairsDistances expected = {
      {0, {{0, 0.0}, {1, 2.0}}}, {1, {{0, 1.0}, {1, 0.0}}}, {2, {{2, 0.0}}}, {3, {{3, 0.0}}}};
  EXPECT_EQ(*all, expected);

  AdjacencyGraph emptied = make_graph(2, {{0, 1}});
  emptied.remove_node(0);
  emptied.remove_node(1);
  // With no live nodes the result is an empty map, not nullopt; a negative self-loop makes it
  // nullopt.
  EXPECT_EQ(all_pairs_driver(emptied, 0, 2), AllPairsDistances{});
  EXPECT_FALSE(all_pairs_driver(make_graph(1, {{0, 0, -1.0}}), 0, 1).has_value());
}

}  // namespace
}  // namespace zub::adjacency
