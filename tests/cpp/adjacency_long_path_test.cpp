// A 100,000-node path runs through every DAG, cycle, flow, colouring, matching and community
// algorithm: none may recurse once per node. Each call is also checked for its plain answer.
#include <gtest/gtest.h>

#include "graph/backends/adjacency/algorithms/coloring.h"
#include "graph/backends/adjacency/algorithms/community.h"
#include "graph/backends/adjacency/algorithms/dag.h"
#include "graph/backends/adjacency/algorithms/flow.h"
#include "graph/backends/adjacency/algorithms/matching.h"

namespace zub::adjacency {
namespace {

constexpr uint64_t kNodes = 100000;

class LongPathTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    path_ = new AdjacencyGraph();
    for (uint64_t i = 0; i < kNodes; ++i) path_->add_node();
    for (uint64_t i = 0; i + 1 < kNodes; ++i) path_->add_edge(i, i + 1, 1.0);
  }
  static void TearDownTestSuite() {
    delete path_;
    path_ = nullptr;
  }
  static const AdjacencyGraph& path() { return *path_; }

 private:
  static AdjacencyGraph* path_;
};

AdjacencyGraph* LongPathTest::path_ = nullptr;

TEST_F(LongPathTest, DagFunctions) {
  EXPECT_EQ(topological_sort(path()).order.size(), kNodes);
  auto longest = dag_longest_path(path());
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->length, kNodes - 1);
  auto weighted = dag_longest_path_weighted(path());
  ASSERT_TRUE(weighted.has_value());
  EXPECT_EQ(weighted->path.size(), kNodes);
  EXPECT_TRUE(find_cycles(path()).empty());
}

TEST_F(LongPathTest, OneLongCycle) {
  AdjacencyGraph ring = path();
  ring.add_edge(kNodes - 1, 0, 1.0);
  auto cycles = find_cycles(ring);
  ASSERT_EQ(cycles.size(), 1u);
  EXPECT_EQ(cycles[0].size(), kNodes + 1);
  EXPECT_FALSE(topological_sort(ring).succeeded());
}

TEST_F(LongPathTest, FlowAndCut) {
  EXPECT_EQ(max_flow(path(), 0, kNodes - 1).max_flow, 1.0);
  EXPECT_EQ(min_cut_capacity(path(), 0, kNodes - 1).cut_value, 1.0);
}

TEST_F(LongPathTest, Colourings) {
  EXPECT_EQ(chromatic_number(path()), 2u);
  EXPECT_EQ(edge_coloring(path()).size(), kNodes - 1);
}

TEST_F(LongPathTest, Matchings) {
  EXPECT_EQ(max_cardinality_matching(path()).size(), kNodes / 2);
  EXPECT_EQ(max_weight_matching(path(), false).size(), kNodes / 2);
}

TEST_F(LongPathTest, Communities) {
  EXPECT_GT(louvain(path(), std::nullopt, 100).communities.size(), 1u);
  EXPECT_EQ(label_propagation(path(), 50).node_to_community.size(), kNodes);
  // k = 1 asks only for the connected components; a split would need one betweenness pass per pair.
  EXPECT_EQ(girvan_newman(path(), 1).communities.size(), 1u);
}

}  // namespace
}  // namespace zub::adjacency
