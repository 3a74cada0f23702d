/*
 * Checks weak and strong component numbering, Kruskal spanning forests, the union-find path
 * compression and the weighted edge walk. Each case table is built fresh by a function and picked
 * by index, and every test moves its case out of a new table. Weak numbers follow the lowest index
 * of each component; strong numbers follow the order in which the components complete. A random
 * test compares weak numbering with a breadth-first reference that runs over both edge directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/spanning_tree.h"

namespace zub::adjacency {
namespace {

using testing::make_graph;
using Numbers = std::vector<std::optional<uint64_t>>;
using Sizes = std::vector<uint64_t>;

// A free index reads nullopt in the numberings; the sizes are indexed by component number.
struct ComponentCase {
  std::string name;
  AdjacencyGraph graph;
  Numbers weak;
  Sizes weak_sizes;
  Numbers strong;
  Sizes strong_sizes;
};

// ForwardEdge: the strong component of 1 completes before the one of 0, so 1 gets 0 and 0 gets 1,
// while the weak numbering puts both in component 0.
std::vector<ComponentCase> component_cases() {
  std::vector<ComponentCase> c;
  c.push_back({"Empty", AdjacencyGraph(), {}, {}, {}, {}});
  // Removing node 1 drops the edge 1 -> 0, leaving 0 and 2 as two live singletons numbered 0 and
  // 1.
  AdjacencyGraph gap = make_graph(3, {{1, 0}});
  gap.remove_node(1);
  c.push_back({"FreeIndexHasNoNumber",
               std::move(gap),
               {0, std::nullopt, 1},
               {1, 1},
               {0, std::nullopt, 1},
               {1, 1}});
  c.push_back({"ForwardEdge", make_graph(2, {{0, 1}}), {0, 0}, {2}, {1, 0}, {1, 1}});
  // Direction does not split a weak component.
  c.push_back({"BackwardEdge", make_graph(2, {{1, 0}}), {0, 0}, {2}, {0, 1}, {1, 1}});
  c.push_back(
      {"TwoIntoOne", make_graph(3, {{0, 2}, {1, 2}}), {0, 0, 0}, {3}, {1, 2, 0}, {1, 1, 1}});
  // 0 -> 1 -> 2 -> 0 with 2 -> 3: {3} completes first.
  c.push_back({"CycleWithTail",
               make_graph(4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}),
               {0, 0, 0, 0},
               {4},
               {1, 1, 1, 0},
               {1, 3}});
  // The self-loop joins nothing: node 1 forms weak component 1 after the component of 0 and 2.
  c.push_back(
      {"SelfLoopAlone", make_graph(3, {{1, 1}, {0, 2}}), {0, 1, 0}, {2, 1}, {1, 2, 0}, {1, 1, 1}});
  // Two cycles joined one way; a cross edge into a finished component must not merge them.
  c.push_back({"CrossEdgeToFinishedComponent",
               make_graph(5, {{0, 1}, {1, 0}, {1, 2}, {2, 3}, {3, 2}, {4, 3}, {0, 4}}),
               {0, 0, 0, 0, 0},
               {5},
               {2, 2, 0, 0, 1},
               {2, 1, 2}});
  return c;
}

class Components : public ::testing::TestWithParam<size_t> {};

TEST_P(Components, WeakAndStrongNumbering) {
  const ComponentCase c = std::move(component_cases()[GetParam()]);
  ComponentResult weak = connected_components(c.graph);
  EXPECT_EQ(weak.component, c.weak);
  EXPECT_EQ(weak.component_sizes, c.weak_sizes);
  EXPECT_EQ(weak.component_count, c.weak_sizes.size());
  ComponentResult strong = strongly_connected_components(c.graph);
  EXPECT_EQ(strong.component, c.strong);
  EXPECT_EQ(strong.component_sizes, c.strong_sizes);
  EXPECT_EQ(strong.component_count, c.strong_sizes.size());
}

// The range end has to match the eight cases pushed by component_cases.
INSTANTIATE_TEST_SUITE_P(Adjacency, Components, ::testing::Range<size_t>(0, 8),
                         [](const auto& info) { return component_cases()[info.param].name; });

using Tree = std::vector<WeightedEdge>;

struct SpanningCase {
  std::string name;
  AdjacencyGraph graph;
  Tree minimum;
  Tree maximum;
};

std::vector<SpanningCase> spanning_cases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<SpanningCase> c;
  c.push_back({"Empty", AdjacencyGraph(), {}, {}});
  // Forests list their edges in the order they are accepted: by ascending weight for the minimum
  // and by descending weight for the maximum.
  c.push_back({"Triangle",
               make_graph(3, {{0, 1, 3.0}, {1, 2, 1.0}, {0, 2, 2.0}}),
               {{1, 2, 1.0}, {0, 2, 2.0}},
               {{0, 1, 3.0}, {0, 2, 2.0}}});
  // Only one of the two parallel edges joins 0 and 1, and it keeps its stored direction 1 -> 0.
  c.push_back(
      {"ParallelEdges", make_graph(2, {{0, 1, 3.0}, {1, 0, 1.0}}), {{1, 0, 1.0}}, {{0, 1, 3.0}}});
  // Without weights everything reads 1.0, so the all-edges walk order (by source, then list
  // order) decides; self-loops never join.
  c.push_back({"Unweighted",
               make_graph(3, {{2, 2}, {1, 2}, {0, 2}, {0, 1}}),
               {{0, 2, 1.0}, {0, 1, 1.0}},
               {{0, 2, 1.0}, {0, 1, 1.0}}});
  c.push_back({"Forest",
               make_graph(4, {{2, 3, 5.0}, {0, 1, 4.0}}),
               {{0, 1, 4.0}, {2, 3, 5.0}},
               {{2, 3, 5.0}, {0, 1, 4.0}}});
  // NaN weights go last in either direction.
  c.push_back({"NaNLast",
               make_graph(3, {{0, 1, nan}, {1, 2, 2.0}, {0, 2, 1.0}}),
               {{0, 2, 1.0}, {1, 2, 2.0}},
               {{1, 2, 2.0}, {0, 2, 1.0}}});
  // Removing node 1 drops the edges 0 -> 1 and 1 -> 2, so both remaining edges join and neither
  // forest needs a choice.
  AdjacencyGraph gap = make_graph(4, {{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 2.0}, {3, 0, 3.0}});
  gap.remove_node(1);
  c.push_back(
      {"FreeIndex", std::move(gap), {{2, 3, 2.0}, {3, 0, 3.0}}, {{3, 0, 3.0}, {2, 3, 2.0}}});
  return c;
}

class SpanningTree : public ::testing::TestWithParam<size_t> {};

TEST_P(SpanningTree, KruskalForests) {
  const SpanningCase c = std::move(spanning_cases()[GetParam()]);
  EXPECT_EQ(spanning_tree(c.graph, false), c.minimum);
  EXPECT_EQ(spanning_tree(c.graph, true), c.maximum);
}

INSTANTIATE_TEST_SUITE_P(Adjacency, SpanningTree, ::testing::Range<size_t>(0, 7),
                         [](const auto& info) { return spanning_cases()[info.param].name; });

// Weak components of random graphs (self-loops, parallel edges, removed nodes among them) against
// a plain breadth-first numbering over both edge directions, components by their lowest index.
Numbers ReferenceWeak(const AdjacencyGraph& g) {
  const uint64_t n = g.upper_node_bound();
  std::vector<std::vector<NodeIndex>> both(n);
  for (NodeIndex u = 0; u < n; ++u) {
    for (const AdjacencyEntry& e : g.out_entries(u)) {
      both[u].push_back(e.target);
      both[e.target].push_back(u);
    }
  }
  Numbers out(n);
  uint64_t next = 0;
  for (NodeIndex s = 0; s < n; ++s) {
    // out[s] is an optional, so the test is for a number being present; component 0 counts as
    // present.
    if (!g.has_node(s) || out[s]) continue;
    std::vector<NodeIndex> queue{s};
    out[s] = next;
    // The queue grows while it is read; head walks it until no unnumbered neighbour is left.
    for (size_t head = 0; head < queue.size(); ++head) {
      for (NodeIndex v : both[queue[head]]) {
        if (out[v]) continue;
        out[v] = next;
        queue.push_back(v);
      }
    }
    ++next;
  }
  return out;
}

TEST(WeakComponents, EqualABreadthFirstNumberingOnRandomGraphs) {
  std::mt19937 rng(20261214);
  for (int round = 0; round < 300; ++round) {
    const uint64_t nodes = 1 + rng() % 40;
    AdjacencyGraph g;
    for (uint64_t i = 0; i < nodes; ++i) g.add_node();
    const uint64_t edges = rng() % (2 * nodes);
    for (uint64_t k = 0; k < edges; ++k) g.add_edge(rng() % nodes, rng() % nodes);
    // Up to three removals, which may hit the same index; each removal leaves a free index that
    // must read nullopt.
    for (int r = 0; r < 3; ++r) g.remove_node(rng() % nodes);
    const Numbers expected = ReferenceWeak(g);
    const ComponentResult weak = connected_components(g);
    ASSERT_EQ(weak.component, expected) << "round " << round;
    // The expected sizes are counted from the reference numbering, so a wrong count shows here
    // even when the numbers agree.
    Sizes sizes(weak.component_count, 0);
    for (const auto& c : expected) {
      if (c) ++sizes[*c];
    }
    ASSERT_EQ(weak.component_sizes, sizes) << "round " << round;
  }
}

TEST(UnionFindFind, CompressesTheWholePath) {
  // The chain runs 4 -> 3 -> 2 -> 1 -> 0, where 0 is its own parent; a single find from 4 must
  // leave every node pointing straight at 0.
  std::vector<uint64_t> parent = {0, 0, 1, 2, 3};
  EXPECT_EQ(union_find_find(parent, 4), 0u);
  EXPECT_EQ(parent, (std::vector<uint64_t>{0, 0, 0, 0, 0}));
}

TEST(CollectWeightedEdges, WalkOrderWithDefaultWeight) {
  // The edge without a weight reads 1.0, and -1.0 is kept as given; the walk lists edges by
  // source, so 2 -> 0 comes last.
  AdjacencyGraph g = make_graph(3, {{2, 0, 4.0}, {0, 1}, {0, 2, -1.0}});
  EXPECT_EQ(collect_weighted_edges(g), (Tree{{0, 1, 1.0}, {0, 2, -1.0}, {2, 0, 4.0}}));
}

}  // namespace
}  // namespace zub::adjacency
