#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/centrality.h"

namespace zub::adjacency {
namespace {

using testing::make_graph;

struct CentralityCase {
  std::string name;
  AdjacencyGraph graph;
  std::vector<double> degree;
  std::vector<double> closeness_raw;
  std::vector<double> closeness_normalized;
  std::vector<double> harmonic_normalized;
  std::vector<double> betweenness_raw;
  std::vector<double> betweenness_normalized;
};

std::vector<CentralityCase> centrality_cases() {
  std::vector<CentralityCase> cases;
  cases.push_back({"Empty", AdjacencyGraph(), {}, {}, {}, {}, {}, {}});
  cases.push_back({"SingleNode", make_graph(1, {}), {0.0}, {0.0}, {0.0}, {0.0}, {0.0}, {0.0}});
  // a -> b -> c: a reaches b (1) and c (2); b reaches c.
  cases.push_back({"DirectedPath",
                   make_graph(3, {{0, 1}, {1, 2}}),
                   {1.0, 1.0, 0.0},
                   {2.0 / 3.0, 1.0, 0.0},
                   {(2.0 / 2.0) * (2.0 / 3.0), (1.0 / 2.0) * 1.0, 0.0},
                   {1.5 / 2.0, 1.0 / 2.0, 0.0},
                   {0.0, 1.0, 0.0},
                   {0.0, 0.5, 0.0}});
  // Parallel edges count as separate entries and paths; a self-loop counts for degree only.
  // 0 =2=> 1 -> 2, 0 -> 3 -> 2, 2 -> 2: two shortest 0~>2 routes via 1 (doubled) and one via 3.
  cases.push_back({"ParallelEdgesAndSelfLoop",
                   make_graph(4, {{0, 1}, {0, 1}, {1, 2}, {0, 3}, {3, 2}, {2, 2}}),
                   {3.0, 1.0, 1.0, 1.0},
                   {3.0 / 4.0, 1.0, 0.0, 1.0},
                   {(3.0 / 3.0) * (3.0 / 4.0), (1.0 / 3.0) * 1.0, 0.0, (1.0 / 3.0) * 1.0},
                   {2.5 / 3.0, 1.0 / 3.0, 0.0, 1.0 / 3.0},
                   {0.0, 2.0 / 3.0, 0.0, 1.0 / 3.0},
                   {0.0, (2.0 / 3.0) / 6.0, 0.0, (1.0 / 3.0) / 6.0}});
  // A removed node: its slot scores 0.0 and normalisers count the two live nodes.
  AdjacencyGraph with_gap = make_graph(3, {{0, 2}, {1, 0}});
  with_gap.remove_node(1);
  cases.push_back({"FreeSlot",
                   std::move(with_gap),
                   {1.0, 0.0, 0.0},
                   {1.0, 0.0, 0.0},
                   {1.0, 0.0, 0.0},
                   {1.0, 0.0, 0.0},
                   {0.0, 0.0, 0.0},
                   {0.0, 0.0, 0.0}});
  return cases;
}

class Centrality : public ::testing::TestWithParam<size_t> {
 protected:
  static const std::vector<CentralityCase>& all() {
    static const std::vector<CentralityCase> cases = centrality_cases();
    return cases;
  }
  const CentralityCase& c() const { return all()[GetParam()]; }
};

void expect_scores(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(actual[i], expected[i]) << i;
}

TEST_P(Centrality, Degree) {
  expect_scores(degree_centrality(c().graph, false), c().degree);
}

TEST_P(Centrality, Closeness) {
  expect_scores(closeness_centrality(c().graph, {false, false}), c().closeness_raw);
  expect_scores(closeness_centrality(c().graph, {true, false}), c().closeness_normalized);
  expect_scores(closeness_centrality(c().graph, {true, true}), c().harmonic_normalized);
}

TEST_P(Centrality, Betweenness) {
  expect_scores(betweenness_centrality(c().graph, false), c().betweenness_raw);
  expect_scores(betweenness_centrality(c().graph, true), c().betweenness_normalized);
}

INSTANTIATE_TEST_SUITE_P(Adjacency, Centrality, ::testing::Range<size_t>(0, 5),
                         [](const auto& info) { return centrality_cases()[info.param].name; });

TEST(DegreeCentrality, NormalizedByLiveNodesLessOne) {
  AdjacencyGraph g = make_graph(4, {{0, 1}, {0, 2}, {0, 3}, {3, 0}});
  g.remove_node(1);
  auto score = degree_centrality(g, true);
  EXPECT_DOUBLE_EQ(score[0], 2.0 / 2.0);
  EXPECT_DOUBLE_EQ(score[3], 1.0 / 2.0);
}

struct PageRankCase {
  std::string name;
  AdjacencyGraph graph;
  PageRankParams params;
  std::vector<double> expected;
};

std::vector<PageRankCase> pagerank_cases() {
  std::vector<PageRankCase> cases;
  cases.push_back({"Empty", AdjacencyGraph(), {}, {}});
  // 1.0 becomes 0.15 after one iteration; the second changes nothing and stops.
  cases.push_back({"SingleNode", make_graph(1, {}), {}, {1.0 - 0.85}});
  cases.push_back(
      {"NoIterations", make_graph(4, {{0, 1}}), {0.85, 1e-9, 0}, {0.25, 0.25, 0.25, 0.25}});
  // Two nodes pointing at each other stay at 1/2 (the first iteration already changes nothing).
  cases.push_back({"TwoCycle", make_graph(2, {{0, 1}, {1, 0}}), {}, {0.5, 0.5}});
  // A self-loop sends its share back: 0.15 + 0.85 * x = x gives x = 1.
  cases.push_back({"SelfLoop", make_graph(1, {{0, 0}}), {}, {1.0}});
  // One iteration on 0 -> 1 with damping 0.5: base 0.25; node 1 also gets 0.5 * 0.5.
  cases.push_back({"OneIteration", make_graph(2, {{0, 1}}), {0.5, 1e-9, 1}, {0.25, 0.5}});
  // Parallel entries each pass a share: 0 => 1 twice and 0 -> 2 once, then back.
  cases.push_back({"ParallelShares",
                   make_graph(3, {{0, 1}, {0, 1}, {0, 2}, {1, 0}, {2, 0}}),
                   {0.5, 1e-9, 1},
                   {0.5 / 3 + 2 * ((1.0 / 3) * 0.5 / 1), 0.5 / 3 + 2 * ((1.0 / 3) * 0.5 / 3),
                    0.5 / 3 + (1.0 / 3) * 0.5 / 3}});
  return cases;
}

class PageRank : public ::testing::TestWithParam<size_t> {};

TEST_P(PageRank, Scores) {
  const PageRankCase c = std::move(pagerank_cases()[GetParam()]);
  expect_scores(pagerank(c.graph, c.params), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Adjacency, PageRank, ::testing::Range<size_t>(0, 7),
                         [](const auto& info) { return pagerank_cases()[info.param].name; });

// The rounds against a plain reference that scatters each source's share along its out-list,
// sources ascending: on random multigraphs with self-loops, parallel edges, nodes without
// out-edges and removed indexes, every score is the same to the last bit.
std::vector<double> scattered_pagerank(const AdjacencyGraph& g, const PageRankParams& p) {
  const uint64_t n = g.upper_node_bound();
  const double count = static_cast<double>(g.node_count());
  std::vector<double> rank(n, 0.0), next(n, 0.0);
  for (NodeIndex u : g.node_indices()) rank[u] = 1.0 / count;
  for (uint64_t iter = 0; iter < p.max_iter; ++iter) {
    for (NodeIndex u : g.node_indices()) next[u] = (1.0 - p.damping) / count;
    for (NodeIndex j : g.node_indices()) {
      const auto out = g.out_entries(j);
      for (const AdjacencyEntry& e : out)
        next[e.target] += (rank[j] * p.damping) / static_cast<double>(out.size());
    }
    double diff = 0.0;
    for (NodeIndex u : g.node_indices()) diff += std::fabs(rank[u] - next[u]);
    rank.swap(next);
    if (diff < p.tolerance) break;
  }
  return rank;
}

TEST(PageRankRandom, SameBitsAsScatteringAlongOutLists) {
  std::mt19937 rng(41);
  // Thirty small graphs, then a few of several thousand nodes whose rounds read many blocks of
  // nodes, with a hub that gathers a good part of the in-edges.
  for (int round = 0; round < 36; ++round) {
    AdjacencyGraph g;
    const uint64_t n = 1 + rng() % (round < 30 ? 60 : 5000);
    for (uint64_t i = 0; i < n; ++i) g.add_node();
    const uint64_t m = rng() % (4 * n + 1);
    for (uint64_t i = 0; i < m; ++i) {
      // Skewed targets: a few nodes gather most in-edges, many have no out-edge.
      const uint64_t u = rng() % (n / 2 + 1), v = (rng() % n) * (rng() % 2) % n;
      g.add_edge(u, v, std::nullopt);
    }
    if (n > 3 && round % 3 == 0) g.remove_node(rng() % n);
    const PageRankParams p{round % 2 ? 0.85 : 0.6, round % 4 ? 1e-9 : 0.0, 1 + rng() % 120};
    const std::vector<double> got = pagerank(g, p), want = scattered_pagerank(g, p);
    ASSERT_EQ(got.size(), want.size());
    for (NodeIndex u = 0; u < g.upper_node_bound(); ++u)
      ASSERT_EQ(got[u], want[u]) << "round " << round << " index " << u;
  }
}

// Graphs of half a million nodes and more fetch shares ahead in their rounds (reading past the
// last list): a few rounds on one, laid out in one block as copies are, give the same bits too.
TEST(PageRankRandom, LargeGraphSameBitsAsScattering) {
  std::mt19937 rng(43);
  const uint64_t n = uint64_t{1} << 19, m = 3 * n;  // filled range by range
  PackedGraphBuilder builder(n, m, false, true);
  for (uint64_t i = 0; i < m; ++i) {
    // Sources spread out, targets gathered by a few: short in-lists and long ones.
    const uint64_t u = rng() % n, v = (rng() % n) * (rng() % 2) % (n / 64 + 1) * 61 % n;
    builder.add_edge(u, v);
  }
  const AdjacencyGraph g = std::move(builder).finish();
  const PageRankParams p{0.85, 0.0, 3};
  EXPECT_EQ(pagerank(g, p), scattered_pagerank(g, p));
}

TEST(PageRankFreeSlots, GetNoRankAndDoNotChangeTheOthers) {
  AdjacencyGraph compact = make_graph(3, {{0, 1}, {1, 2}, {2, 0}, {0, 2}});
  AdjacencyGraph gappy = make_graph(5, {{0, 2}, {2, 4}, {4, 0}, {0, 4}, {1, 0}, {3, 3}});
  gappy.remove_node(1);
  gappy.remove_node(3);
  auto a = pagerank(compact, {});
  auto b = pagerank(gappy, {});
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[1], 0.0);
  EXPECT_EQ(b[3], 0.0);
  EXPECT_EQ(a[0], b[0]);  // bit for bit: same sums in the same order
  EXPECT_EQ(a[1], b[2]);
  EXPECT_EQ(a[2], b[4]);
}

}  // namespace
}  // namespace zub::adjacency
