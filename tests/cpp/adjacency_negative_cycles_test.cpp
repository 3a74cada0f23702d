#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/backends/adjacency/algorithms/negative_cycles.h"

namespace zub::adjacency {
namespace {

using testing::make_graph;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kBig = 1e308;

struct TotalCase {
  std::string name;
  std::vector<double> weights;
  bool negative;
};

TEST(CycleTotal, IsWhatTheWeightsAddUpTo) {
  const std::vector<TotalCase> cases = {
      {"a negative total", {2.0, -3.0}, true},
      {"zero is not negative", {1.0, -1.0}, false},
      {"-inf", {5.0, -kInf}, true},
      {"-inf beside +inf is NaN", {-kInf, kInf}, false},
      {"NaN", {-1.0, std::nan("")}, false},
      {"+inf", {-kBig, kInf}, false},
      {"an overflowing negative sum", {-kBig, -kBig}, true},
      {"an overflowing positive sum", {kBig, kBig, -1.0}, false},
      // Summed in this order without care the partial sum overflows to +inf, or 1e20 swallows
      // the 5; the total is what counts.
      {"large terms cancel, whichever comes first", {kBig, kBig, -kBig, -kBig, -1.0}, true},
      {"large terms cancel around a small one", {1e20, 5.0, -1e20}, false},
      {"large terms cancel around a small negative one", {1e20, -5.0, -1e20}, true},
      {"tiny weights keep their sign", {5e-324, -1e-323}, true},
      {"tiny weights beside huge ones", {kBig, -kBig, -5e-324}, true},
      {"-0.0", {-0.0}, false},
  };
  for (const TotalCase& c : cases) {
    EXPECT_EQ(cycle_total_is_negative(c.weights), c.negative) << c.name;
    // Where the cycle is entered does not matter.
    std::vector<double> turned(c.weights.begin() + 1, c.weights.end());
    turned.push_back(c.weights.front());
    EXPECT_EQ(cycle_total_is_negative(turned), c.negative) << c.name << ", entered later";
  }
}

struct StuckCase {
  std::string name;
  AdjacencyGraph graph;
  std::vector<NodeIndex> at_minus_infinity;
  bool negative;
};

TEST(NegativeCycleAtMinusInfinity, ReadsTheCyclesTotalsNotTheDistances) {
  std::vector<StuckCase> cases;
  cases.push_back(
      {"a -inf weight on a cycle", make_graph(3, {{1, 2, 1.0}, {2, 1, -kInf}}), {1, 2}, true});
  cases.push_back({"a positive cycle", make_graph(3, {{1, 2, 1.0}, {2, 1, 1.0}}), {1, 2}, false});
  cases.push_back({"a negative self-loop", make_graph(2, {{1, 1, -1.0}}), {1}, true});
  cases.push_back(
      {"an overflowing cycle", make_graph(3, {{1, 2, -kBig}, {2, 1, -kBig}}), {1, 2}, true});
  cases.push_back({"a positive cycle with huge weights",
                   make_graph(3, {{1, 2, -kBig}, {2, 1, 1.5e308}}),
                   {1, 2},
                   false});
  cases.push_back({"a -inf cycle that +inf joins is NaN",
                   make_graph(3, {{1, 2, -kInf}, {2, 1, kInf}}),
                   {1, 2},
                   false});
  cases.push_back({"a NaN weight closes nothing",
                   make_graph(3, {{1, 2, -kInf}, {2, 1, std::nan("")}}),
                   {1, 2},
                   false});
  // The cycle passes through node 0, which is not at -inf: it is not among these nodes.
  cases.push_back({"a cycle through a node outside",
                   make_graph(3, {{1, 2, -kInf}, {2, 0, 1.0}, {0, 1, 1.0}}),
                   {1, 2},
                   false});
  cases.push_back(
      {"a -inf chain", make_graph(3, {{0, 1, -kInf}, {1, 2, -kInf}}), {0, 1, 2}, false});
  for (const StuckCase& c : cases) {
    EXPECT_EQ(negative_cycle_at_minus_infinity(c.graph, c.at_minus_infinity), c.negative) << c.name;
  }
}

// A long chain before a cycle that adds up to 0, which rounding makes look negative from the
// chain's end (199 + 1e20 - 1e20 is 0): the careful road refuses the lower label, so the path
// stays simple and the distance stays that of the chain.
TEST(LabelCorrecting, RefusesALabelThatRoundingBringsRoundACycle) {
  AdjacencyGraph g;
  const NodeIndex chain = 200;
  for (NodeIndex i = 0; i < chain + 2; ++i) g.add_node();
  for (NodeIndex i = 0; i + 1 < chain; ++i) g.add_edge(i, i + 1, 1.0);
  g.add_edge(chain - 1, chain, 1e20);
  g.add_edge(chain, chain - 1, -1e20);
  g.add_edge(chain, chain + 1, 1.0);
  const ShortestPathTree tree = dijkstra_shortest_paths({chain + 1, &g, 0, true});
  ASSERT_FALSE(tree.negative_cycle);
  EXPECT_EQ(*tree.distances[chain - 1], static_cast<double>(chain - 1));
  const auto path = reconstruct_path(tree, chain + 1);
  ASSERT_TRUE(path.has_value());
  std::vector<NodeIndex> expected;
  for (NodeIndex i = 0; i < chain + 2; ++i) expected.push_back(i);
  EXPECT_EQ(*path, expected);
}

}  // namespace
}  // namespace zub::adjacency
