// Maximum flow and minimum cut on small graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "graph/backends/adjacency/algorithms/flow.h"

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

using Flows = std::vector<std::tuple<NodeIndex, NodeIndex, double>>;
using Cut = std::vector<std::tuple<NodeIndex, NodeIndex, double>>;

struct FlowCase {
  std::string name;
  uint64_t n;
  std::vector<E> edges;
  NodeIndex source, sink;
  double value;
  Flows flows;
  Cut cut_edges;
  std::vector<NodeIndex> source_side;
  double cut_value;
};

class FlowTest : public testing::TestWithParam<FlowCase> {};

TEST_P(FlowTest, FlowAndCut) {
  const FlowCase& c = GetParam();
  AdjacencyGraph g = make(c.n, c.edges);
  MaxFlowResult flow = max_flow(g, c.source, c.sink);
  EXPECT_EQ(flow.max_flow, c.value);
  Flows flows;
  for (const EdgeFlow& f : flow.edge_flows) flows.emplace_back(f.source, f.target, f.flow);
  EXPECT_EQ(flows, c.flows);

  MinCutResult cut = min_cut_capacity(g, c.source, c.sink);
  Cut cut_edges;
  for (const CutEdge& e : cut.cut_edges) cut_edges.emplace_back(e.source, e.target, e.weight);
  EXPECT_EQ(cut_edges, c.cut_edges);
  EXPECT_EQ(cut.source_side, c.source_side);
  EXPECT_EQ(cut.source_side.size() + cut.sink_side.size(), g.node_count());
  EXPECT_EQ(cut.cut_value, c.cut_value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlowTest,
    testing::Values(
        FlowCase{
            "SingleUnweightedEdge", 2, {{0, 1}}, 0, 1, 1.0, {{0, 1, 1.0}}, {{0, 1, 1.0}}, {0}, 1.0},
        FlowCase{"ParallelCapacitiesAdd",
                 2,
                 {{0, 1, 2.0}, {0, 1, 3.0}},
                 0,
                 1,
                 5.0,
                 {{0, 1, 5.0}},
                 {{0, 1, 2.0}, {0, 1, 3.0}},
                 {0},
                 5.0},
        FlowCase{"SourceIsSink", 2, {{0, 1}}, 0, 0, 0.0, {}, {}, {0, 1}, 0.0},
        FlowCase{"Unreachable", 3, {{1, 0}, {0, 2}}, 0, 1, 0.0, {}, {}, {0, 2}, 0.0},
        // A thin route and a thick one meeting at 2; index 1 joins the source side from 2.
        FlowCase{"ThinAndThickRoutes",
                 6,
                 {{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}, {0, 4, 5.0}, {4, 5, 5.0}, {5, 2, 5.0}},
                 0,
                 3,
                 1.0,
                 {{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}},
                 {{2, 3, 1.0}},
                 {0, 1, 2, 4, 5},
                 1.0},
        FlowCase{"OppositeEdgesSeparate",
                 2,
                 {{0, 1, 1.0}, {1, 0, 1.0}},
                 0,
                 1,
                 1.0,
                 {{0, 1, 1.0}},
                 {{0, 1, 1.0}},
                 {0},
                 1.0},
        FlowCase{
            "ZeroWeightCarriesNothing", 2, {{0, 1, 0.0}}, 0, 1, 0.0, {}, {{0, 1, 0.0}}, {0}, 0.0},
        // A negative capacity carries no flow and counts 0 in the cut value, which therefore
        // still equals the flow value.
        FlowCase{"NegativeCapacityCountsZero",
                 3,
                 {{0, 1, -2.0}, {0, 2, 1.0}, {2, 1, 4.0}},
                 0,
                 1,
                 1.0,
                 {{0, 2, 1.0}, {2, 1, 1.0}},
                 {{0, 1, -2.0}, {0, 2, 1.0}},
                 {0},
                 1.0},
        // A negative edge neither cancels a parallel one nor counts in the cut; the cut lists it.
        FlowCase{"NegativeParallelAddsNothing",
                 2,
                 {{0, 1, 2.0}, {0, 1, -5.0}},
                 0,
                 1,
                 2.0,
                 {{0, 1, 2.0}},
                 {{0, 1, 2.0}, {0, 1, -5.0}},
                 {0},
                 2.0},
        // Flow must be cancelled on 1 -> 2 to reach the maximum of 2.
        FlowCase{"CancelsFlow",
                 4,
                 {{0, 1, 1.0}, {0, 2, 1.0}, {1, 2, 1.0}, {1, 3, 1.0}, {2, 3, 1.0}},
                 0,
                 3,
                 2.0,
                 {{0, 1, 1.0}, {0, 2, 1.0}, {1, 3, 1.0}, {2, 3, 1.0}},
                 {{0, 1, 1.0}, {0, 2, 1.0}},
                 {0},
                 2.0}),
    [](const auto& info) { return info.param.name; });

TEST(MaxFlow, UnknownTerminalGivesEmptyResult) {
  AdjacencyGraph g = make(3, {{0, 1}, {1, 2}});
  ASSERT_TRUE(g.remove_node(2));
  EXPECT_EQ(max_flow(g, 0, 2).max_flow, 0.0);
  EXPECT_TRUE(max_flow(g, 0, 2).edge_flows.empty());
  EXPECT_EQ(max_flow(g, 7, 0).max_flow, 0.0);
  EXPECT_EQ(min_cut_capacity(g, 0, 7).cut_value, 0.0);
}

TEST(MaxFlow, UnboundedPathGivesInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  AdjacencyGraph g = make(3, {{0, 1, inf}, {1, 2, inf}, {0, 2, 1.0}});
  EXPECT_EQ(max_flow(g, 0, 2).max_flow, inf);
  EXPECT_EQ(min_cut_capacity(g, 0, 2).cut_value, inf);
}

// The unbounded route is found first, with a finite one still open: the cut is infinite all the
// same, and leaves the sink out of the source side.
TEST(MaxFlow, UnboundedPathBesideOpenRouteCutsInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  AdjacencyGraph g = make(3, {{0, 1, inf}, {0, 2, 1.0}, {2, 1, 1.0}});
  EXPECT_EQ(max_flow(g, 0, 1).max_flow, inf);
  MinCutResult cut = min_cut_capacity(g, 0, 1);
  EXPECT_EQ(cut.cut_value, inf);
  EXPECT_EQ(cut.source_side, std::vector<NodeIndex>{0});
  EXPECT_EQ(cut.sink_side, (std::vector<NodeIndex>{1, 2}));
}

// NaN is no capacity: beside a parallel edge it neither joins the pair's capacity nor the cut.
TEST(MaxFlow, NaNCapacityCarriesNothing) {
  AdjacencyGraph g = make(2, {{0, 1, 2.0}, {0, 1, std::nan("")}});
  MaxFlowResult flow = max_flow(g, 0, 1);
  EXPECT_EQ(flow.max_flow, 2.0);
  ASSERT_EQ(flow.edge_flows.size(), 1u);
  EXPECT_EQ(flow.edge_flows[0].flow, 2.0);
  MinCutResult cut = min_cut_capacity(g, 0, 1);
  EXPECT_EQ(cut.cut_value, 2.0);
  ASSERT_EQ(cut.cut_edges.size(), 2u);
  EXPECT_TRUE(std::isnan(cut.cut_edges[1].weight));
}

}  // namespace
}  // namespace zub::adjacency
