// Modularity, Louvain, label propagation and Girvan–Newman on small graphs.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "graph/backends/adjacency/algorithms/community.h"

namespace zub::adjacency {
namespace {

// An edge with an optional weight; an absent weight is passed to add_edge as nullopt.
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

using Groups = std::vector<std::vector<NodeIndex>>;

// Two directed 3-cycles with no edge between them; the joined set adds the single bridge 2 -> 3.
const std::vector<E> kTwoTriangles = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};
const std::vector<E> kJoinedTriangles = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {2, 3}};

// The directed cycle 0 -> 1 -> 2 -> 3 -> 0 with these weights in that order.
std::vector<E> cycle4(double a, double b, double c, double d) {
  // Each weight goes on one edge of the cycle, so the heavy edges decide which neighbours pair up.
  return {{0, 1, a}, {1, 2, b}, {2, 3, c}, {3, 0, d}};
}
// The pairs 0,1 and 2,3 lie on the edges 0 -> 1 and 2 -> 3; the pairs 0,3 and 1,2 lie on 1 -> 2
// and 3 -> 0.
const Groups kPairs0123 = {{0, 1}, {2, 3}};
const Groups kPairs1230 = {{0, 3}, {1, 2}};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The result is consistent with itself: numbering, membership and modularity agree.
void expect_consistent(const AdjacencyGraph& g, const CommunityResult& r) {
  // Each listed member must map back to the index of its own community; at() throws for a node
  // with no entry, which fails the test.
  for (size_t c = 0; c < r.communities.size(); ++c) {
    for (NodeIndex u : r.communities[c]) EXPECT_EQ(r.node_to_community.at(u), c);
  }
  // The reported modularity must equal a fresh computation on the reported membership.
  EXPECT_DOUBLE_EQ(r.modularity, modularity(g, r.node_to_community));
}

struct ModularityCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  // Labels need not be dense or start at 0 (AllInOne uses 7), and nodes left out take no part.
  std::map<NodeIndex, uint64_t> partition;
  double expected;
};

class ModularityTest : public testing::TestWithParam<ModularityCase> {};

TEST_P(ModularityTest, Value) {
  const ModularityCase& c = GetParam();
  EXPECT_NEAR(modularity(make(c.n, c.edges), c.partition), c.expected, 1e-15);
}

// TwoTriangles: every edge lies inside, giving 6/6; each triangle has out-total 3 and in-total 3
// over m = 6, so 2 * 9/36 = 0.5 is taken off, leaving 0.5. NoEdges gives 0.0 rather than dividing
// by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModularityTest,
    testing::Values(
        ModularityCase{"NoEdges", 2, {}, {{0, 0}, {1, 1}}, 0.0},
        ModularityCase{"TwoTriangles",
                       6,
                       kTwoTriangles,
                       {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}},
                       0.5},
        ModularityCase{"AllInOne", 3, {{0, 1}, {1, 2}, {2, 0}}, {{0, 7}, {1, 7}, {2, 7}}, 0.0},
        // Direction matters: out-degree of one end times in-degree of the other.
        ModularityCase{"SingleEdgeSplit", 2, {{0, 1}}, {{0, 0}, {1, 1}}, 0.0},
        // Both parallel edges count inside (2/3), balancing 3 * 2 / 9 exactly.
        ModularityCase{
            "ParallelEdgesCountEach", 3, {{0, 1}, {0, 1}, {1, 2}}, {{0, 0}, {1, 0}, {2, 1}}, 0.0},
        ModularityCase{"UnlabelledNodesTakeNoPart",
                       3,
                       {{0, 1}, {1, 2}, {2, 0}},
                       {{0, 0}, {1, 0}},
                       1.0 / 3 - 2.0 * 2 / 9}),
    [](const auto& info) { return info.param.name; });

// Each of the three algorithms returns empty communities, empty membership and modularity 0 for a
// graph with no nodes.
TEST(CommunityEmptyGraph, EveryAlgorithmGivesNoCommunities) {
  AdjacencyGraph g;
  for (const CommunityResult& r :
       {louvain(g, std::nullopt, 100), label_propagation(g, 50), girvan_newman(g, 2)}) {
    EXPECT_TRUE(r.communities.empty());
    EXPECT_TRUE(r.node_to_community.empty());
    EXPECT_EQ(r.modularity, 0.0);
  }
}

// Node 1 is removed and so gets no entry; the two live nodes are numbered 0 and 1 in ascending
// index order.
TEST(Louvain, WithoutEdgesEveryNodeAloneByRank) {
  AdjacencyGraph g = make(3, {});
  ASSERT_TRUE(g.remove_node(1));
  CommunityResult r = louvain(g, std::nullopt, 100);
  EXPECT_EQ(r.communities, (Groups{{0}, {2}}));
  EXPECT_EQ(r.node_to_community, (std::map<NodeIndex, uint64_t>{{0, 0}, {2, 1}}));
  EXPECT_EQ(r.modularity, 0.0);
}

struct LouvainCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  // nullopt leaves the resolution to louvain's default; the cases with 1.0 expect the same result
  // as that default.
  std::optional<double> resolution;
  uint64_t max_passes;
  Groups expected;
};

class LouvainTest : public testing::TestWithParam<LouvainCase> {};

TEST_P(LouvainTest, Communities) {
  const LouvainCase& c = GetParam();
  AdjacencyGraph g = make(c.n, c.edges);
  CommunityResult r = louvain(g, c.resolution, c.max_passes);
  EXPECT_EQ(r.communities, c.expected);
  expect_consistent(g, r);
  // Deterministic: a second run gives the same numbering.
  EXPECT_EQ(louvain(g, c.resolution, c.max_passes).node_to_community, r.node_to_community);
}

// ZeroResolutionMergesConnected adds an isolated node 6, which stays alone while the six connected
// nodes merge. In HugeWeights, SumBeyondDoubles and SubnormalWeights the expected pairs follow the
// heavy edges, unlike the 0,1 and 2,3 pairing that every edge weighing 1.0 gives; so weights
// beyond or below the normal doubles are read as given. AbsentWeightReadsOne pairs like
// HeavyPairs12And30, so an absent weight reads 1 next to the present weights of 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, LouvainTest,
    testing::Values(
        LouvainCase{"TwoTriangles", 6, kTwoTriangles, std::nullopt, 100, {{0, 1, 2}, {3, 4, 5}}},
        LouvainCase{"JoinedTriangles", 6, kJoinedTriangles, 1.0, 100, {{0, 1, 2}, {3, 4, 5}}},
        LouvainCase{"TriangleSettles", 3, {{0, 1}, {1, 2}, {2, 0}}, std::nullopt, 100, {{0, 1, 2}}},
        // Resolution weighs the null model: 0 merges whatever is connected, a large one keeps
        // every node alone.
        LouvainCase{"ZeroResolutionMergesConnected",
                    7,
                    kJoinedTriangles,
                    0.0,
                    100,
                    {{0, 1, 2, 3, 4, 5}, {6}}},
        LouvainCase{"LargeResolutionKeepsSingletons",
                    6,
                    kJoinedTriangles,
                    10.0,
                    100,
                    {{0}, {1}, {2}, {3}, {4}, {5}}},
        LouvainCase{
            "NoPassesNoMoves", 3, {{0, 1}, {1, 2}, {2, 0}}, std::nullopt, 0, {{0}, {1}, {2}}},
        LouvainCase{"SelfLoopOnlyStaysAlone",
                    4,
                    {{0, 1}, {1, 2}, {2, 0}, {3, 3}},
                    std::nullopt,
                    100,
                    {{0, 1, 2}, {3}}},
        // Two cliques of four joined by one edge: the second level must not merge them.
        LouvainCase{"TwoLevels",
                    8,
                    {{0, 1},
                     {1, 2},
                     {2, 3},
                     {3, 0},
                     {0, 2},
                     {1, 3},
                     {4, 5},
                     {5, 6},
                     {6, 7},
                     {7, 4},
                     {4, 6},
                     {5, 7},
                     {3, 4}},
                    std::nullopt,
                    100,
                    {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        // A directed 4-cycle: the heavy edges pair their ends. Where some weight is negative, NaN
        // or infinite, or every weight is 0, every edge weighs 1.0: then 0 joins 1, and 2 joins 3.
        LouvainCase{"HeavyPairs01And23", 4, cycle4(100, 1, 100, 1), std::nullopt, 100, kPairs0123},
        LouvainCase{"HeavyPairs12And30", 4, cycle4(1, 100, 1, 100), std::nullopt, 100, kPairs1230},
        LouvainCase{"AbsentWeightReadsOne",
                    4,
                    {{0, 1}, {1, 2, 100.0}, {2, 3}, {3, 0, 100.0}},
                    std::nullopt,
                    100,
                    kPairs1230},
        LouvainCase{"HugeWeights", 4, cycle4(1e300, 1e302, 1e300, 1e302), 1.0, 100, kPairs1230},
        LouvainCase{"SumBeyondDoubles", 4, cycle4(1, 1.5e308, 1, 1.5e308), 1.0, 100, kPairs1230},
        // Node 0's out-strength (two edges of 1e308) is beyond the doubles; read as it is, the
        // heavy triangle 0, 1, 2 stays whole, where weights of 1.0 would split it.
        LouvainCase{"StrengthBeyondDoubles",
                    5,
                    {{0, 1, 1e308},
                     {1, 0, 1e308},
                     {0, 2, 1e308},
                     {2, 0, 1e308},
                     {2, 3, 1e305},
                     {3, 4, 1e305},
                     {4, 2, 1e305},
                     {3, 2, 1e305}},
                    std::nullopt,
                    100,
                    {{0, 1, 2}, {3, 4}}},
        LouvainCase{"SubnormalWeights", 4, cycle4(5e-324, 1e-322, 5e-324, 1e-322), 1.0, 100,
                    kPairs1230},
        LouvainCase{"NegativeWeight", 4, cycle4(1, 100, -1, 100), std::nullopt, 100, kPairs0123},
        LouvainCase{"NaNWeight", 4, cycle4(1, 100, 1, kNaN), std::nullopt, 100, kPairs0123},
        LouvainCase{"InfiniteWeight", 4, cycle4(1, 100, 1, kInf), std::nullopt, 100, kPairs0123},
        LouvainCase{"ZeroTotal", 4, cycle4(0, 0, 0, 0), std::nullopt, 100, kPairs0123},
        // A self-loop counts in its node's strength: the heavy loop on 3 keeps it from 2.
        LouvainCase{"HeavySelfLoopKeepsNodeApart",
                    4,
                    {{0, 1, 1.0}, {1, 0, 1.0}, {2, 3, 1.0}, {3, 2, 1.0}, {1, 2, 1.0}, {3, 3, 50.0}},
                    std::nullopt,
                    100,
                    {{0, 1, 2}, {3}}}),
    [](const auto& info) { return info.param.name; });

struct LabelCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  // A max_iter of 0 runs no sweep, so every node keeps its own label.
  uint64_t max_iter;
  Groups expected;
};

class LabelPropagationTest : public testing::TestWithParam<LabelCase> {};

TEST_P(LabelPropagationTest, Communities) {
  const LabelCase& c = GetParam();
  AdjacencyGraph g = make(c.n, c.edges);
  CommunityResult r = label_propagation(g, c.max_iter);
  EXPECT_EQ(r.communities, c.expected);
  expect_consistent(g, r);
}

// In SelfLoopKeepsOwnLabel node 0 has no edge and node 1 only a self-loop, so each stays in its
// own community.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPropagationTest,
    testing::Values(LabelCase{"NoEdges", 2, {}, 50, {{0}, {1}}},
                    LabelCase{"TwoTriangles", 6, kTwoTriangles, 50, {{0, 1, 2}, {3, 4, 5}}},
                    LabelCase{"NoSweeps", 3, {{0, 1}, {1, 2}}, 0, {{0}, {1}, {2}}},
                    LabelCase{"SelfLoopKeepsOwnLabel", 2, {{1, 1}}, 50, {{0}, {1}}},
                    // Node 0 sees labels 2 and 1 once each and takes 1; node 2 keeps its own label
                    // through its self-loop (counted from both lists).
                    LabelCase{
                        "TieTakesSmallestLabel", 3, {{0, 2}, {0, 1}, {2, 2}}, 50, {{0, 1}, {2}}}),
    [](const auto& info) { return info.param.name; });

TEST(LabelPropagation, TwoTrianglesModularity) {
  AdjacencyGraph g = make(6, kTwoTriangles);
  // Label propagation finds the two triangles, so its modularity is the 0.5 worked out for that
  // split in the modularity cases.
  EXPECT_DOUBLE_EQ(label_propagation(g, 50).modularity, 0.5);
}

struct GirvanNewmanCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  // The number of communities wanted; 0 and 1 leave the weak components as they are, and a k above
  // the node count gives singletons.
  uint64_t k;
  Groups expected;
};

class GirvanNewmanTest : public testing::TestWithParam<GirvanNewmanCase> {};

TEST_P(GirvanNewmanTest, Communities) {
  const GirvanNewmanCase& c = GetParam();
  AdjacencyGraph g = make(c.n, c.edges);
  CommunityResult r = girvan_newman(g, c.k);
  EXPECT_EQ(r.communities, c.expected);
  expect_consistent(g, r);
}

// OppositeEdgesAreTwoPairs needs both 0 -> 1 and 1 -> 0 gone to split the nodes, while
// ParallelEdgesOnePair splits 0 from 1 and 2 with k = 2 even though two parallel 0 -> 1 entries
// join them.
INSTANTIATE_TEST_SUITE_P(
    Cases, GirvanNewmanTest,
    testing::Values(
        GirvanNewmanCase{"JoinedTrianglesSplit", 6, kJoinedTriangles, 2, {{0, 1, 2}, {3, 4, 5}}},
        GirvanNewmanCase{"KZeroWeakComponents", 3, {{1, 0}}, 0, {{0, 1}, {2}}},
        GirvanNewmanCase{"KOneWeakComponents", 4, {{1, 0}, {3, 2}}, 1, {{0, 1}, {2, 3}}},
        GirvanNewmanCase{"KEqualsNodes", 3, {{0, 1}, {1, 2}}, 3, {{0}, {1}, {2}}},
        GirvanNewmanCase{
            "KAboveNodesGivesSingletons", 3, {{0, 1}, {1, 2}, {2, 0}}, 9, {{0}, {1}, {2}}},
        GirvanNewmanCase{"SelfLoopNodeAloneFromStart", 3, {{0, 1}, {2, 2}}, 2, {{0, 1}, {2}}},
        // Every pair of the ring ties at first: the lowest, (0, 1), goes; then the middle of the
        // path 1-2-3-0 does.
        GirvanNewmanCase{
            "TiesTakeLowestPair", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, 2, {{0, 3}, {1, 2}}},
        GirvanNewmanCase{"OppositeEdgesAreTwoPairs", 2, {{0, 1}, {1, 0}}, 2, {{0}, {1}}},
        GirvanNewmanCase{
            "ParallelEdgesOnePair", 3, {{0, 1}, {0, 1}, {1, 2}, {1, 2}, {1, 2}}, 2, {{0}, {1, 2}}}),
    [](const auto& info) { return info.param.name; });

TEST(GirvanNewman, ModularityOfWholeGraph) {
  AdjacencyGraph g = make(6, kJoinedTriangles);
  CommunityResult r = girvan_newman(g, 2);
  // The removed joining edge still counts: the modularity is that of the whole graph.
  std::map<NodeIndex, uint64_t> halves{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}};
  // Girvan–Newman reports the modularity of its split on the original graph, so it equals a direct
  // computation on the two triangles.
  EXPECT_DOUBLE_EQ(r.modularity, modularity(g, halves));
  EXPECT_GT(r.modularity, 0.3);
}

}  // namespace
}  // namespace zub::adjacency
