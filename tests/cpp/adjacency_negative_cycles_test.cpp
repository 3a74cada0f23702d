#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/backends/adjacency/algorithms/negative_cycles.h"
#include "graph/backends/adjacency/algorithms/path.h"

namespace zub::adjacency {
namespace {

using testing::make_graph;
using testing::optionals;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kBig = 1e308;
constexpr double kHuge = 0x1p54;  // 2^54: odd integers near it are not doubles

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

struct AmongCase {
  std::string name;
  AdjacencyGraph graph;
  std::vector<uint32_t> nodes;
  bool negative;
};

TEST(NegativeCycleAmong, ReadsTheCyclesOwnTotals) {
  std::vector<AmongCase> cases;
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
  // What leads into a cycle does not count: -3 - 2^54 rounds to -(2^54 + 4), so a running sum
  // from 0 would come back lower round the cycle of total 0; -1 beside -1e20 would round away.
  cases.push_back({"a cycle of total 0 behind a weight that rounds",
                   make_graph(3, {{0, 1, -3.0}, {1, 2, -kHuge}, {2, 1, kHuge}}),
                   {0, 1, 2},
                   false});
  cases.push_back({"a negative self-loop behind a huge weight",
                   make_graph(2, {{0, 1, -1e20}, {1, 1, -1.0}}),
                   {0, 1},
                   true});
  cases.push_back({"a cycle of total -1 behind a huge weight",
                   make_graph(3, {{0, 1, -1e20}, {1, 2, 1.0}, {2, 1, -2.0}}),
                   {0, 1, 2},
                   true});
  // Inside one part the search itself adds: going round from 0 gives -3, -(2^54 + 4), -4, -1,
  // below 0, yet the cycle adds up to 0.
  cases.push_back({"a cycle of total 0 that rounding lowers inside it",
                   make_graph(4, {{0, 1, -3.0}, {1, 2, -kHuge}, {2, 3, kHuge}, {3, 0, 3.0}}),
                   {0, 1, 2, 3},
                   false});
  cases.push_back({"a negative cycle beside a positive one in the same part",
                   make_graph(3, {{0, 1, 2.0}, {1, 0, 2.0}, {1, 2, 1.0}, {2, 1, -1.5}}),
                   {2, 0, 1},
                   true});
  for (const AmongCase& c : cases) {
    EXPECT_EQ(negative_cycle_among(c.graph, c.nodes), c.negative) << c.name;
  }
}

// A long chain before a cycle that adds up to 0, which rounding makes look negative from the
// chain's end (199 + 1e20 - 1e20 is 0): the lower label is refused, so the path stays simple and
// the distance stays that of the chain.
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

// Plain relaxation passes over every edge until one changes nothing: the distances (none where
// unreached) or, when the passes never settle, none at all (a negative cycle). Exact for small
// integer weights; -inf stays -inf, and a sum of +inf or NaN reaches nothing.
std::optional<std::vector<std::optional<double>>> relaxation_passes(const AdjacencyGraph& g,
                                                                    NodeIndex source) {
  const uint64_t n = g.upper_node_bound();
  std::vector<std::optional<double>> d(n);
  d[source] = 0.0;
  for (uint64_t pass = 0; pass <= n; ++pass) {
    bool changed = false;
    for (NodeIndex u = 0; u < n; ++u) {
      if (!d[u]) continue;
      for (const AdjacencyEntry& e : g.out_entries(u)) {
        const double c = *d[u] + e.weight_or_one();
        if (!(c < kInf)) continue;  // +inf and NaN lead nowhere
        if (!d[e.target] || c < *d[e.target]) {
          d[e.target] = c;
          changed = true;
        }
      }
    }
    if (!changed) return d;
  }
  return std::nullopt;
}

// Every node in the tree stands at its predecessor's distance plus the weight of a relationship
// between them, along a simple path that starts at the source.
void expect_paths_along_the_tree(const AdjacencyGraph& g, const ShortestPathTree& tree,
                                 NodeIndex source, int round) {
  const uint64_t n = g.upper_node_bound();
  for (NodeIndex v = 0; v < n; ++v) {
    if (!tree.distances[v] || v == source) continue;
    const NodeIndex p = tree.predecessors[v].value();
    bool joined = false;
    for (const AdjacencyEntry& e : g.out_entries(p))
      joined |= e.target == v && *tree.distances[p] + e.weight_or_one() == *tree.distances[v];
    EXPECT_TRUE(joined) << "round " << round << ", node " << v;
    const auto path = reconstruct_path(tree, v);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->front(), source) << "round " << round << ", node " << v;
    std::vector<bool> seen(n, false);
    for (NodeIndex x : *path) {
      EXPECT_FALSE(seen[x]) << "round " << round << ", a path that repeats " << x;
      seen[x] = true;
    }
  }
}

// Deeper trees than the Python tests build, where labels are lowered below whole subtrees: the
// distances are the passes' own, and every node stands at its predecessor's distance plus the
// weight of a relationship between them, along a path that ends at the source. Every other round
// has few weights below 0, so the Dijkstra search settles many nodes before it meets one and the
// label-correcting search goes on from its tree (with and without predecessors kept). Every
// third round is a few nodes with many parallel relationships, so out-lists run past the blocks
// of 64 that a scan takes its relationships in.
TEST(LabelCorrecting, GivesThePassesDistancesAlongItsOwnTree) {
  std::mt19937_64 rng(63);
  int long_lists = 0;
  for (int round = 0; round < 300; ++round) {
    const bool dense = round % 3 == 2;
    const uint64_t n = dense ? 2 + rng() % 6 : 2 + rng() % 60;
    AdjacencyGraph g;
    for (uint64_t i = 0; i < n; ++i) g.add_node();
    // Reduced costs keep most rounds free of negative cycles; a few get a weight made cheaper.
    std::vector<int> potential(n);
    for (int& p : potential) p = static_cast<int>(rng() % 40);
    const uint64_t edges = dense ? 70 * n + rng() % (20 * n) : rng() % (4 * n);
    for (uint64_t k = 0; k < edges; ++k) {
      const NodeIndex u = rng() % n;
      const NodeIndex v = rng() % n;
      int w = 1 + static_cast<int>(rng() % 20);
      if (round % 2 == 0) {
        w += potential[u] - potential[v];
        if (!dense && rng() % 50 == 0) w -= 30;
      } else if (rng() % 25 == 0) {
        w = -1 - static_cast<int>(rng() % 8);
      }
      g.add_edge(u, v, static_cast<double>(w));
    }
    const NodeIndex source = rng() % n;
    const auto expected = relaxation_passes(g, source);
    const ShortestPathTree tree = dijkstra_shortest_paths({std::nullopt, &g, source, true, true});
    ASSERT_EQ(tree.negative_cycle, !expected.has_value()) << "round " << round;
    const ShortestPathTree bare = dijkstra_shortest_paths({std::nullopt, &g, source, false, true});
    ASSERT_EQ(bare.negative_cycle, !expected.has_value()) << "round " << round;
    if (!expected) continue;
    ASSERT_EQ(optionals(tree.distances), *expected) << "round " << round;
    ASSERT_EQ(optionals(bare.distances), *expected) << "round " << round;
    expect_paths_along_the_tree(g, tree, source, round);
    bool long_list = false;
    for (NodeIndex u = 0; u < n; ++u) long_list |= g.out_entries(u).size() > 64;
    long_lists += long_list ? 1 : 0;
  }
  // Rounds with distances to check hold lists longer than a block.
  EXPECT_GT(long_lists, 30);
}

// Where some weights are -inf, the nodes they reach stand at -inf and their cycles are judged as
// the search falls through them. Checked against plain passes (which settle at -inf) and the
// cycles the graph holds among the nodes the passes left at -inf, read from the graph on their
// own. Small integer weights, so every finite sum is exact.
TEST(LabelCorrecting, JudgesTheCyclesAmongNodesAtMinusInfinityAsTheGraphDoes) {
  std::mt19937_64 rng(64);
  int negative = 0;
  int minus_infinite = 0;
  for (int round = 0; round < 400; ++round) {
    const uint64_t n = 2 + rng() % 40;
    AdjacencyGraph g;
    for (uint64_t i = 0; i < n; ++i) g.add_node();
    const uint64_t edges = rng() % (3 * n);
    for (uint64_t k = 0; k < edges; ++k) {
      const NodeIndex u = rng() % n;
      const NodeIndex v = rng() % 8 == 0 ? u : rng() % n;  // self-loops are cycles too
      const uint64_t pick = rng() % 20;
      const double w = pick == 0 ? -kInf : pick == 1 ? kInf : static_cast<double>(rng() % 9) - 2;
      g.add_edge(u, v, w);
    }
    const NodeIndex source = rng() % n;
    auto expected = relaxation_passes(g, source);
    if (expected) {
      std::vector<uint32_t> at_minus_inf;
      for (NodeIndex u = 0; u < n; ++u) {
        if ((*expected)[u] == -kInf) at_minus_inf.push_back(static_cast<uint32_t>(u));
      }
      minus_infinite += at_minus_inf.empty() ? 0 : 1;
      if (negative_cycle_among(g, at_minus_inf)) expected.reset();
    }
    negative += expected ? 0 : 1;
    const ShortestPathTree tree = dijkstra_shortest_paths({std::nullopt, &g, source, true, true});
    ASSERT_EQ(tree.negative_cycle, !expected.has_value()) << "round " << round;
    // All pairs runs every source on one set of arrays, cleared between them: each row is what
    // a search of its own gives, and there is a table exactly when no search meets a cycle.
    const auto all = all_pairs_driver(g, 0, n);
    bool every_source_answers = true;
    for (NodeIndex u = 0; u < n; ++u) {
      const auto own = dijkstra_distances(g, u);
      every_source_answers &= own.has_value();
      if (all && own) {
        EXPECT_EQ((*all)[u].second, *own) << "round " << round << ", source " << u;
      }
    }
    ASSERT_EQ(all.has_value(), every_source_answers) << "round " << round;
    if (!expected) continue;
    ASSERT_EQ(optionals(tree.distances), *expected) << "round " << round;
    expect_paths_along_the_tree(g, tree, source, round);
  }
  // The rounds hold both kinds of answer, and regions at -inf.
  EXPECT_GT(negative, 20);
  EXPECT_GT(minus_infinite, 40);
}

}  // namespace
}  // namespace zub::adjacency
