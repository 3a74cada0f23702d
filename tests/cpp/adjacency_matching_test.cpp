// Maximum-cardinality and maximum-weight matchings on small graphs.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/algorithms/matching.h"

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

void expect_valid(const Matching& m) {
  std::set<NodeIndex> used;
  for (const auto& [a, b] : m) {
    EXPECT_LT(a, b);
    EXPECT_TRUE(used.insert(a).second) << a << " matched twice";
    EXPECT_TRUE(used.insert(b).second) << b << " matched twice";
  }
}

struct CardinalityCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  Matching expected;
};

class CardinalityMatchingTest : public testing::TestWithParam<CardinalityCase> {};

TEST_P(CardinalityMatchingTest, Pairs) {
  const CardinalityCase& c = GetParam();
  Matching m = max_cardinality_matching(make(c.n, c.edges));
  expect_valid(m);
  EXPECT_EQ(m, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardinalityMatchingTest,
    testing::Values(
        CardinalityCase{"Empty", 0, {}, {}}, CardinalityCase{"SelfLoopIsNoPair", 1, {{0, 0}}, {}},
        CardinalityCase{"Path", 4, {{0, 1}, {1, 2}, {2, 3}}, {{0, 1}, {2, 3}}},
        CardinalityCase{"Augments", 4, {{0, 1}, {2, 1}, {0, 3}}, {{0, 3}, {1, 2}}},
        CardinalityCase{"InListOnlyNodeMatched", 2, {{1, 0}}, {{0, 1}}},
        CardinalityCase{"TriangleOnePair", 3, {{0, 1}, {1, 2}, {2, 0}}, {{0, 1}}},
        // A bipartite augmenting search over out-lists puts 0 and 1 in two pairs each here; 4 and 5
        // both hang on 1, so two pairs is the maximum.
        CardinalityCase{
            "GeneralGraph", 6, {{0, 1}, {0, 3}, {1, 5}, {2, 3}, {2, 0}, {4, 1}}, {{0, 1}, {2, 3}}},
        // The greedy start leaves 4, 5 and 6 exposed; the search from 4 meets the odd cycle
        // 0-1-2-3-4, contracts it and leaves it through 1 towards 5.
        CardinalityCase{"NeedsBlossom",
                        7,
                        {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {1, 5}, {3, 6}},
                        {{0, 4}, {1, 5}, {2, 3}}}),
    [](const auto& info) { return info.param.name; });

struct WeightCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  Matching expected;
};

class WeightMatchingTest : public testing::TestWithParam<WeightCase> {};

TEST_P(WeightMatchingTest, Pairs) {
  const WeightCase& c = GetParam();
  Matching m = max_weight_matching(make(c.n, c.edges), false);
  expect_valid(m);
  EXPECT_EQ(m, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeightMatchingTest,
    testing::Values(
        WeightCase{"Empty", 0, {}, {}}, WeightCase{"SelfLoopIsNoPair", 1, {{0, 0, 5.0}}, {}},
        // Greedy takes the middle edge (3); the two outer ones weigh 4.
        WeightCase{"BeatsGreedy", 4, {{0, 1, 2.0}, {1, 2, 3.0}, {2, 3, 2.0}}, {{0, 1}, {2, 3}}},
        WeightCase{"HeavierEdgeWins", 3, {{0, 1, 1.0}, {1, 2, 4.0}}, {{1, 2}}},
        WeightCase{
            "HeaviestOfOppositeEdgesCounts", 3, {{0, 1, 1.0}, {1, 0, 5.0}, {1, 2, 4.0}}, {{0, 1}}},
        WeightCase{"NonPositiveWeightsNeverTaken", 2, {{0, 1, -1.0}}, {}},
        WeightCase{"AbsentWeightIsOne", 4, {{0, 1}, {1, 2, 1.5}, {2, 3}}, {{0, 1}, {2, 3}}},
        // The heavy odd cycle 0-1-2 forms a blossom that must later be entered through 2.
        WeightCase{"WeightedBlossom",
                   6,
                   {{0, 1, 8.0}, {1, 2, 9.0}, {2, 0, 10.0}, {0, 3, 7.0}, {2, 4, 4.0}, {3, 5, 1.0}},
                   {{0, 3}, {1, 2}}}),
    [](const auto& info) { return info.param.name; });

TEST(WeightMatching, MaxCardinalityFlagGivesCardinalityMatching) {
  AdjacencyGraph g = make(4, {{0, 1, 1.0}, {1, 2, 10.0}, {2, 3, 1.0}});
  EXPECT_EQ(max_weight_matching(g, false), (Matching{{1, 2}}));
  EXPECT_EQ(max_weight_matching(g, true), max_cardinality_matching(g));
  EXPECT_EQ(max_weight_matching(g, true).size(), 2u);
}

// The size of a maximum matching, independently of any search: half the rank of the Tutte matrix
// (x_uv above the diagonal, -x_uv below, x random) over a large prime field, which is right
// except with negligible chance.
size_t tutte_rank_half(uint64_t n, const std::vector<std::pair<NodeIndex, NodeIndex>>& edges) {
  constexpr uint64_t kPrime = 2147483647;  // 2^31 - 1
  auto mul = [](uint64_t a, uint64_t b) { return a * b % kPrime; };
  auto power = [&](uint64_t a, uint64_t e) {
    uint64_t r = 1;
    for (; e; e >>= 1, a = mul(a, a)) {
      if (e & 1) r = mul(r, a);
    }
    return r;
  };
  std::mt19937_64 random(99);
  std::vector<std::vector<uint64_t>> t(n, std::vector<uint64_t>(n, 0));
  for (auto [u, v] : edges) {
    if (u == v) continue;
    const uint64_t x = random() % (kPrime - 1) + 1;
    t[u][v] = x;
    t[v][u] = kPrime - x;
  }
  size_t rank = 0;
  for (uint64_t col = 0; col < n && rank < n; ++col) {
    uint64_t pivot = rank;
    while (pivot < n && t[pivot][col] == 0) ++pivot;
    if (pivot == n) continue;
    std::swap(t[pivot], t[rank]);
    const uint64_t inverse = power(t[rank][col], kPrime - 2);
    for (uint64_t r = rank + 1; r < n; ++r) {
      if (t[r][col] == 0) continue;
      const uint64_t f = mul(t[r][col], inverse);
      for (uint64_t c = col; c < n; ++c) t[r][c] = (t[r][c] + kPrime - mul(f, t[rank][c])) % kPrime;
    }
    ++rank;
  }
  return rank / 2;
}

// Random graphs, sparse to dense, with blossoms within blossoms and searches of hundreds of
// vertices: the matching uses only edges of the graph, no node twice, and is as large as a
// maximum matching is.
TEST(CardinalityMatching, MaximumOnRandomGraphs) {
  std::mt19937_64 random(3);
  for (int round = 0; round < 60; ++round) {
    // Every tenth graph has a thousand vertices or more and two or three edges each: searches of
    // hundreds of vertices that contract blossoms of a few.
    const uint64_t n = round % 10 == 9 ? 1000 + random() % 300 : 2 + random() % 300;
    const uint64_t m = round % 10 == 9 ? n * (round % 20 == 9 ? 2 : 3) : n * (1 + round % 6) / 2;
    std::vector<std::pair<NodeIndex, NodeIndex>> edges;
    std::set<std::pair<NodeIndex, NodeIndex>> joined;
    for (uint64_t i = 0; i < m; ++i) {
      const NodeIndex u = random() % n, v = random() % n;
      edges.emplace_back(u, v);
      joined.emplace(std::min(u, v), std::max(u, v));
    }
    std::vector<E> listed;
    for (auto [u, v] : edges) listed.push_back({u, v});
    const Matching matching = max_cardinality_matching(make(n, listed));
    expect_valid(matching);
    for (const auto& pair : matching)
      EXPECT_TRUE(joined.count(pair)) << pair.first << " " << pair.second;
    EXPECT_EQ(matching.size(), tutte_rank_half(n, edges)) << "round " << round;
  }
}

TEST(Matching, FreeIndexesNeverMatched) {
  AdjacencyGraph g = make(4, {{0, 1}, {2, 3}, {1, 2}});
  ASSERT_TRUE(g.remove_node(0));
  EXPECT_EQ(max_cardinality_matching(g), (Matching{{1, 2}}));
  EXPECT_EQ(max_weight_matching(g, false), (Matching{{1, 2}}));
}

}  // namespace
}  // namespace zub::adjacency
