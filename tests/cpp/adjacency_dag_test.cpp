// Topological order, longest paths, transitive closure and cycle listing on small graphs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/algorithms/dag.h"

namespace zub::adjacency {
namespace {

struct E {
  NodeIndex u, v;
  std::optional<double> w = std::nullopt;
};

AdjacencyGraph make(uint64_t n, const std::vector<E>& edges) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < n; ++i) g.add_node();
  for (const E& e : edges) g.add_edge(e.u, e.v, e.w);
  return g;
}

using Nodes = std::vector<NodeIndex>;

struct TopoCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  Nodes order;      // expected on success
  Nodes left_over;  // expected on failure (ascending)
};

class TopologicalSortTest : public testing::TestWithParam<TopoCase> {};

TEST_P(TopologicalSortTest, OrderOrLeftOver) {
  const TopoCase& c = GetParam();
  TopologicalSortResult r = topological_sort(make(c.n, c.edges));
  EXPECT_EQ(r.order, c.order);
  EXPECT_EQ(r.left_over, c.left_over);
  EXPECT_EQ(r.succeeded(), c.left_over.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopologicalSortTest,
    testing::Values(TopoCase{"Empty", 0, {}, {}, {}},
                    TopoCase{"TwoIntoOne", 3, {{2, 0}, {1, 0}}, {1, 2, 0}, {}},
                    TopoCase{"IsolatedJoinInitialQueue", 4, {{3, 0}}, {1, 2, 3, 0}, {}},
                    TopoCase{
                        "SuccessorsReadyAscending", 4, {{0, 3}, {0, 1}, {1, 2}}, {0, 1, 3, 2}, {}},
                    TopoCase{"LaterReadyKeepReadyOrder", 4, {{1, 0}, {2, 3}}, {1, 2, 0, 3}, {}},
                    TopoCase{"ParallelEdges", 2, {{0, 1}, {0, 1}}, {0, 1}, {}},
                    TopoCase{"CycleAndDownstream", 4, {{0, 1}, {1, 0}, {1, 3}}, {}, {0, 1, 3}},
                    TopoCase{"SelfLoopAndReach", 3, {{1, 1}, {1, 2}}, {}, {1, 2}}),
    [](const auto& info) { return info.param.name; });

TEST(TopologicalSort, FreeIndexesNeverListed) {
  AdjacencyGraph g = make(4, {{3, 0}, {2, 3}});
  ASSERT_TRUE(g.remove_node(1));
  EXPECT_EQ(topological_sort(g).order, (Nodes{2, 3, 0}));
}

struct LongestCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  std::optional<std::pair<uint64_t, Nodes>> unweighted;
  std::optional<std::pair<double, Nodes>> weighted;
};

class LongestPathTest : public testing::TestWithParam<LongestCase> {};

TEST_P(LongestPathTest, LengthCostAndPath) {
  const LongestCase& c = GetParam();
  AdjacencyGraph g = make(c.n, c.edges);
  auto u = dag_longest_path(g);
  ASSERT_EQ(u.has_value(), c.unweighted.has_value());
  if (u) {
    EXPECT_EQ(u->length, c.unweighted->first);
    EXPECT_EQ(u->path, c.unweighted->second);
  }
  auto w = dag_longest_path_weighted(g);
  ASSERT_EQ(w.has_value(), c.weighted.has_value());
  if (w) {
    EXPECT_EQ(w->cost, c.weighted->first);
    EXPECT_EQ(w->path, c.weighted->second);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongestPathTest,
    testing::Values(
        LongestCase{"Empty", 0, {}, std::nullopt, std::nullopt},
        LongestCase{"Cyclic", 2, {{0, 1}, {1, 0}}, std::nullopt, std::nullopt},
        LongestCase{"NoEdgesLowestIndex", 3, {}, {{0, {0}}}, {{0.0, {0}}}},
        LongestCase{"Triangle", 3, {{0, 1}, {1, 2}, {0, 2}}, {{2, {0, 1, 2}}}, {{2.0, {0, 1, 2}}}},
        LongestCase{"HeavyShortcut",
                    3,
                    {{0, 1, 5.0}, {0, 2, 1.0}, {2, 1, 1.0}},
                    {{2, {0, 2, 1}}},
                    {{5.0, {0, 1}}}},
        LongestCase{"NegativeNeverLowers", 2, {{0, 1, -2.0}}, {{1, {0, 1}}}, {{0.0, {0}}}},
        LongestCase{"HeavierParallelDecides",
                    2,
                    {{0, 1, 2.0}, {0, 1, 7.0}},
                    {{1, {0, 1}}},
                    {{7.0, {0, 1}}}},
        LongestCase{"FirstPredecessorKeepsTie",
                    4,
                    {{0, 2}, {1, 2}, {2, 3}},
                    {{2, {0, 2, 3}}},
                    {{2.0, {0, 2, 3}}}}),
    [](const auto& info) { return info.param.name; });

struct ClosureCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  std::vector<std::pair<NodeIndex, NodeIndex>> pairs;
};

class TransitiveClosureTest : public testing::TestWithParam<ClosureCase> {};

TEST_P(TransitiveClosureTest, Pairs) {
  const ClosureCase& c = GetParam();
  EXPECT_EQ(transitive_closure(make(c.n, c.edges)), c.pairs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransitiveClosureTest,
    testing::Values(ClosureCase{"Empty", 0, {}, {}},
                    ClosureCase{"Chain", 3, {{0, 1}, {1, 2}}, {{0, 1}, {0, 2}, {1, 2}}},
                    ClosureCase{"TwoCycleNoSelfPairs", 2, {{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},
                    ClosureCase{"SelfLoopOnly", 1, {{0, 0}}, {}},
                    ClosureCase{"TargetsAscending",
                                4,
                                {{0, 3}, {3, 1}, {0, 2}},
                                {{0, 1}, {0, 2}, {0, 3}, {3, 1}}}),
    [](const auto& info) { return info.param.name; });

struct CycleCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  std::vector<Nodes> cycles;
};

class FindCyclesTest : public testing::TestWithParam<CycleCase> {};

TEST_P(FindCyclesTest, EachCycleOnceFromItsLowestIndex) {
  const CycleCase& c = GetParam();
  EXPECT_EQ(find_cycles(make(c.n, c.edges)), c.cycles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindCyclesTest,
    testing::Values(
        CycleCase{"Empty", 0, {}, {}}, CycleCase{"Acyclic", 3, {{0, 1}, {1, 2}, {0, 2}}, {}},
        CycleCase{"Triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {{0, 1, 2, 0}}},
        CycleCase{"SelfLoop", 1, {{0, 0}}, {{0, 0}}},
        CycleCase{"ParallelEdgesDoNotRepeat", 2, {{0, 1}, {0, 1}, {1, 0}}, {{0, 1, 0}}},
        CycleCase{
            "SharedNodeOutListOrder", 3, {{0, 2}, {2, 0}, {0, 1}, {1, 0}}, {{0, 2, 0}, {0, 1, 0}}},
        CycleCase{
            "GroupedByStart", 5, {{3, 4}, {4, 3}, {1, 2}, {2, 1}, {0, 1}}, {{1, 2, 1}, {3, 4, 3}}},
        CycleCase{"SelfLoopInsideLargerCycle", 2, {{0, 1}, {1, 1}, {1, 0}}, {{0, 1, 0}, {1, 1}}},
        CycleCase{"TwoRoutesAround",
                  4,
                  {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 0}},
                  {{0, 1, 3, 0}, {0, 2, 3, 0}}}),
    [](const auto& info) { return info.param.name; });

TEST(FindCycles, CompleteDigraphHasEveryCycleOnce) {
  // K4 with both directions: 6 two-cycles, 8 three-cycles, 6 four-cycles.
  std::vector<E> edges;
  for (NodeIndex u = 0; u < 4; ++u) {
    for (NodeIndex v = 0; v < 4; ++v) {
      if (u != v) edges.push_back({u, v});
    }
  }
  std::vector<Nodes> cycles = find_cycles(make(4, edges));
  EXPECT_EQ(cycles.size(), 20u);
  std::sort(cycles.begin(), cycles.end());
  EXPECT_EQ(std::adjacent_find(cycles.begin(), cycles.end()), cycles.end());
}

}  // namespace
}  // namespace zub::adjacency
