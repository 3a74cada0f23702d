// Maximum-cardinality and maximum-weight matchings on small graphs.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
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

TEST(Matching, FreeIndexesNeverMatched) {
  AdjacencyGraph g = make(4, {{0, 1}, {2, 3}, {1, 2}});
  ASSERT_TRUE(g.remove_node(0));
  EXPECT_EQ(max_cardinality_matching(g), (Matching{{1, 2}}));
  EXPECT_EQ(max_weight_matching(g, false), (Matching{{1, 2}}));
}

}  // namespace
}  // namespace zub::adjacency
