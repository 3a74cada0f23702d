// Node and edge colourings and the chromatic-number estimate.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graph/backends/adjacency/algorithms/coloring.h"

namespace zub::adjacency {
namespace {

// An edge given as source u and target v; the order sets the direction that add_edge stores.
struct E {
  NodeIndex u, v;
};

// Adds n nodes and then each edge in the order listed; the cases rely on the nodes taking indexes
// 0 to n-1.
AdjacencyGraph make(uint64_t n, const std::vector<E>& edges) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < n; ++i) g.add_node();
  for (const E& e : edges) g.add_edge(e.u, e.v);
  return g;
}

// The expected colouring holds one (node, colour) pair per node in index order, so the test below
// can read a node's colour as colour[node].second.
struct NodeColoringCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  ColoringStrategy strategy;
  NodeColoring expected;
};

class NodeColoringTest : public testing::TestWithParam<NodeColoringCase> {};

TEST_P(NodeColoringTest, Colours) {
  const NodeColoringCase& c = GetParam();
  AdjacencyGraph g = make(c.n, c.edges);
  EXPECT_EQ(greedy_coloring(g, c.strategy), c.expected);
  // Only strategy 0 is also checked through node_coloring, so these cases pin node_coloring to the
  // same result as strategy 0.
  if (c.strategy == 0) {
    EXPECT_EQ(node_coloring(g), c.expected);
  }
}

// For the crown in index order: 0 takes 0, 1 (no coloured neighbour) takes 0, 2 next to 1 takes 1,
// 3 next to 0 takes 1, 4 next to 1 and 3 takes 2, 5 next to 0 and 2 takes 2. InNeighboursCount
// shows that 1 avoids the colour of 0 although 0 reaches it only through an in-edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeColoringTest,
    testing::Values(
        NodeColoringCase{"Empty", 0, {}, 0, {}},
        NodeColoringCase{"IsolatedGetZero", 3, {}, 2, {{0, 0}, {1, 0}, {2, 0}}},
        NodeColoringCase{"InNeighboursCount", 3, {{0, 1}, {1, 2}}, 0, {{0, 0}, {1, 1}, {2, 0}}},
        NodeColoringCase{"SelfLoopAddsNothing", 1, {{0, 0}}, 0, {{0, 0}}},
        NodeColoringCase{
            "LargestFirst", 4, {{3, 0}, {3, 1}, {3, 2}}, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 0}}},
        // A crown graph (u_i = 2i joined to v_j = 2j + 1 for i != j): index order needs three
        // colours, smallest-last finds two.
        NodeColoringCase{"IndexOrderOnCrown",
                         6,
                         {{0, 3}, {0, 5}, {2, 1}, {2, 5}, {4, 1}, {4, 3}},
                         0,
                         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        NodeColoringCase{"SmallestLastOnCrown",
                         6,
                         {{0, 3}, {0, 5}, {2, 1}, {2, 5}, {4, 1}, {4, 3}},
                         2,
                         {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}}}),
    [](const auto& info) { return info.param.name; });

// Strategy 9 is run alongside 0, 1 and 2 and must still give a proper colouring; self-loops are
// skipped because a node cannot differ from itself.
TEST(NodeColoring, EveryStrategyIsProperIgnoringDirection) {
  std::mt19937_64 rng(7);
  AdjacencyGraph g;
  for (int i = 0; i < 60; ++i) g.add_node();
  for (int i = 0; i < 240; ++i) g.add_edge(rng() % 60, rng() % 60);
  for (ColoringStrategy s : {0, 1, 2, 9}) {
    NodeColoring colour = greedy_coloring(g, s);
    ASSERT_EQ(colour.size(), 60u);
    auto walk = g.edges();
    while (auto e = walk.next()) {
      if (e->source != e->target) {
        EXPECT_NE(colour[e->source].second, colour[e->target].second) << int(s);
      }
    }
  }
}

struct ChromaticCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  uint64_t expected;
};

class ChromaticNumberTest : public testing::TestWithParam<ChromaticCase> {};

TEST_P(ChromaticNumberTest, Estimate) {
  const ChromaticCase& c = GetParam();
  EXPECT_EQ(chromatic_number(make(c.n, c.edges)), c.expected);
}

// Any node gives at least 1; only a graph with no nodes gives 0, and the odd cycle needs one more
// colour than the even one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChromaticNumberTest,
    testing::Values(ChromaticCase{"EmptyGraphIsZero", 0, {}, 0},
                    ChromaticCase{"IsolatedNodes", 3, {}, 1},
                    ChromaticCase{"Triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, 3},
                    ChromaticCase{"EvenCycle", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, 2},
                    ChromaticCase{"OddCycle", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, 3}),
    [](const auto& info) { return info.param.name; });

struct EdgeColoringCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  EdgeColoring expected;
};

class EdgeColoringTest : public testing::TestWithParam<EdgeColoringCase> {};

TEST_P(EdgeColoringTest, Colours) {
  const EdgeColoringCase& c = GetParam();
  EXPECT_EQ(edge_coloring(make(c.n, c.edges)), c.expected);
}

// TwoCycle shows that 0 -> 1 and 1 -> 0 are separate keys with different colours, while
// ParallelReplace leaves a single 0 -> 1 entry, with colour 1, for two parallel edges.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeColoringTest,
    testing::Values(EdgeColoringCase{"Empty", 0, {}, {}},
                    EdgeColoringCase{"TwoCycle", 2, {{0, 1}, {1, 0}}, {{{0, 1}, 0}, {{1, 0}, 1}}},
                    EdgeColoringCase{"ParallelReplace", 2, {{0, 1}, {0, 1}}, {{{0, 1}, 1}}},
                    EdgeColoringCase{"SelfLoop", 1, {{0, 0}}, {{{0, 0}, 0}}},
                    EdgeColoringCase{"SharedEndsDiffer",
                                     3,
                                     {{0, 1}, {1, 2}, {0, 2}},
                                     {{{0, 1}, 0}, {{0, 2}, 1}, {{1, 2}, 2}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zub::adjacency
