#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {
namespace {

using Edge = std::tuple<NodeIndex, NodeIndex, std::optional<uint64_t>>;

std::vector<NodeIndex> targets(std::span<const AdjacencyEntry> list) {
  std::vector<NodeIndex> out;
  for (const auto& e : list) out.push_back(e.target);
  return out;
}

std::vector<Edge> walk(const AdjacencyGraph& g) {
  std::vector<Edge> out;
  auto w = g.edges();
  while (auto e = w.next()) out.emplace_back(e->source, e->target, e->edge_id);
  return out;
}

// Every entry must point at a live node and have its twin at the other end (directed graphs).
void expect_consistent(const AdjacencyGraph& g) {
  uint64_t out_total = 0, in_total = 0;
  for (NodeIndex u = 0; u < g.upper_node_bound(); ++u) {
    if (!g.has_node(u)) {
      EXPECT_TRUE(g.out_entries(u).empty());
      EXPECT_TRUE(g.in_entries(u).empty());
      continue;
    }
    for (const auto& e : g.out_entries(u)) {
      ASSERT_TRUE(g.has_node(e.target));
      auto in = g.in_entries(e.target);
      EXPECT_TRUE(std::any_of(in.begin(), in.end(), [&](const AdjacencyEntry& c) {
        return c.target == u && c.edge_id == e.edge_id && c.weight == e.weight && c.flag;
      }));
      EXPECT_FALSE(e.flag);
      ++out_total;
    }
    in_total += g.in_entries(u).size();
  }
  EXPECT_EQ(out_total, g.adjacency_count());
  EXPECT_EQ(in_total, g.adjacency_count());
  EXPECT_EQ(g.node_count(), g.upper_node_bound() - g.free_node_ids().size());
}

TEST(AdjacencyGraph, NodesAreHandedOutInTurnAndFreedIndexesReused) {
  AdjacencyGraph g;
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_TRUE(g.node_indices().empty());
  EXPECT_EQ(g.add_node(), 0u);
  EXPECT_EQ(g.add_node(), 1u);
  EXPECT_EQ(g.add_node(), 2u);
  ASSERT_TRUE(g.remove_node(1));
  EXPECT_FALSE(g.has_node(1));
  EXPECT_EQ(g.node_indices(), (std::vector<NodeIndex>{0, 2}));
  EXPECT_EQ(g.add_node(), 1u);
  EXPECT_EQ(g.node_count(), 3u);
  EXPECT_EQ(g.upper_node_bound(), 3u);

  // Two free indexes: both come back (lowest first) before the bound grows.
  ASSERT_TRUE(g.remove_node(2));
  ASSERT_TRUE(g.remove_node(1));
  EXPECT_EQ(g.add_node(), 1u);
  EXPECT_EQ(g.add_node(), 2u);
  EXPECT_EQ(g.add_node(), 3u);
  EXPECT_EQ(g.upper_node_bound(), 4u);
}

struct RefusedEdgeCase {
  const char* name;
  NodeIndex u, v;
};

class RefusedEdge : public ::testing::TestWithParam<RefusedEdgeCase> {};

TEST_P(RefusedEdge, ChangesNothingAndUsesNoEdgeId) {
  AdjacencyGraph g;
  for (int i = 0; i < 3; ++i) g.add_node();
  ASSERT_TRUE(g.remove_node(1));
  ASSERT_TRUE(g.add_edge(0, 2));
  EXPECT_FALSE(g.add_edge(GetParam().u, GetParam().v, 1.0));
  EXPECT_EQ(g.next_edge_id(), 1u);
  EXPECT_EQ(g.adjacency_count(), 1u);
  EXPECT_FALSE(g.remove_edge(GetParam().u, GetParam().v, 0));
  EXPECT_EQ(g.adjacency_count(), 1u);
  ASSERT_TRUE(g.add_edge(2, 0));
  EXPECT_EQ(walk(g), (std::vector<Edge>{{0, 2, 0}, {2, 0, 1}}));
}

INSTANTIATE_TEST_SUITE_P(AdjacencyGraph, RefusedEdge,
                         ::testing::Values(RefusedEdgeCase{"SourceAtBound", 3, 0},
                                           RefusedEdgeCase{"TargetAtBound", 0, 3},
                                           RefusedEdgeCase{"SourceRemoved", 1, 0},
                                           RefusedEdgeCase{"TargetRemoved", 0, 1},
                                           RefusedEdgeCase{"FarAbove", 0, 1u << 30}),
                         [](const auto& info) { return info.param.name; });

TEST(AdjacencyGraph, ParallelEdgesAreRemovedByTheirOwnId) {
  AdjacencyGraph g;
  g.add_node();
  g.add_node();
  ASSERT_TRUE(g.add_edge(0, 1));
  ASSERT_TRUE(g.add_edge(0, 1, 4.0));
  EXPECT_EQ(g.out_entries(0)[0].edge_id, 0u);
  EXPECT_EQ(g.out_entries(0)[1].edge_id, 1u);
  EXPECT_EQ(g.out_entries(0)[0].weight_or_one(), 1.0);
  EXPECT_FALSE(g.remove_edge(0, 1, 7));  // no such id
  EXPECT_FALSE(g.remove_edge(1, 0, 1));  // wrong direction
  ASSERT_TRUE(g.remove_edge(0, 1, 1));
  ASSERT_EQ(g.out_entries(0).size(), 1u);
  ASSERT_EQ(g.in_entries(1).size(), 1u);
  EXPECT_EQ(g.out_entries(0)[0].edge_id, 0u);
  EXPECT_EQ(g.in_entries(1)[0].edge_id, 0u);
  EXPECT_FALSE(g.out_entries(0)[0].weight.has_value());
  EXPECT_EQ(g.adjacency_count(), 1u);
  // Ids are never given back.
  ASSERT_TRUE(g.add_edge(0, 1));
  EXPECT_EQ(g.out_entries(0)[1].edge_id, 2u);
  expect_consistent(g);
}

TEST(AdjacencyGraph, RemovingAnEntryMovesTheLastIntoItsPlace) {
  AdjacencyGraph g;
  for (int i = 0; i < 4; ++i) g.add_node();
  g.add_edge(0, 1);  // a
  g.add_edge(0, 2);  // b
  g.add_edge(0, 3);  // c
  ASSERT_TRUE(g.remove_edge(0, 1, 0));
  EXPECT_EQ(targets(g.out_entries(0)), (std::vector<NodeIndex>{3, 2}));
  expect_consistent(g);
}

TEST(AdjacencyGraph, SelfLoopIsOneEdge) {
  AdjacencyGraph g;
  for (int i = 0; i < 3; ++i) g.add_node();
  ASSERT_TRUE(g.add_edge(2, 2));
  EXPECT_EQ(g.out_entries(2).size(), 1u);
  EXPECT_EQ(g.in_entries(2).size(), 1u);
  EXPECT_TRUE(g.in_entries(2)[0].flag);
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(walk(g), (std::vector<Edge>{{2, 2, 0}}));
  expect_consistent(g);
  ASSERT_TRUE(g.add_edge(2, 0));
  ASSERT_TRUE(g.remove_node(2));
  EXPECT_EQ(g.adjacency_count(), 0u);
  expect_consistent(g);
}

TEST(AdjacencyGraph, RemoveNodeLeavesNoEntryReferringToIt) {
  AdjacencyGraph g;
  for (int i = 0; i < 4; ++i) g.add_node();
  g.add_edge(0, 1);
  g.add_edge(1, 2);
  g.add_edge(2, 1);
  g.add_edge(1, 1);
  g.add_edge(3, 1);
  g.add_edge(1, 3, 2.0);
  g.add_edge(0, 3);
  ASSERT_TRUE(g.remove_node(1));
  EXPECT_FALSE(g.remove_node(1));
  EXPECT_EQ(g.adjacency_count(), 1u);
  EXPECT_EQ(walk(g), (std::vector<Edge>{{0, 3, 6}}));
  expect_consistent(g);
}

TEST(AdjacencyGraph, ReadsOutsideTheBoundAreEmpty) {
  AdjacencyGraph g;
  g.add_node();
  g.add_edge(0, 0);
  EXPECT_TRUE(g.out_entries(1).empty());
  EXPECT_TRUE(g.in_entries(5).empty());
  EXPECT_FALSE(g.has_node(1));
  ASSERT_TRUE(g.remove_node(0));
  auto w = g.edges();
  EXPECT_FALSE(w.next().has_value());
  EXPECT_FALSE(w.next().has_value());
}

TEST(AdjacencyGraph, EdgeWalkSkipsFreeIndexesAndKeepsListOrder) {
  AdjacencyGraph g;
  for (int i = 0; i < 5; ++i) g.add_node();
  g.add_edge(4, 0);
  g.add_edge(0, 4);
  g.add_edge(0, 2);
  g.add_edge(2, 3);
  g.add_edge(1, 3);
  g.remove_node(1);
  EXPECT_EQ(walk(g), (std::vector<Edge>{{0, 4, 1}, {0, 2, 2}, {2, 3, 3}, {4, 0, 0}}));
}

TEST(AdjacencyGraph, UndirectedGraphKeepsBothEntriesInOutLists) {
  GraphConfig config;
  config.directed = false;
  AdjacencyGraph g(config);
  for (int i = 0; i < 3; ++i) g.add_node();
  ASSERT_TRUE(g.add_edge(0, 1));
  ASSERT_TRUE(g.add_edge(2, 2));
  EXPECT_EQ(g.adjacency_count(), 4u);
  EXPECT_EQ(g.edge_count(), 2u);
  EXPECT_EQ(targets(g.out_entries(1)), (std::vector<NodeIndex>{0}));
  EXPECT_EQ(targets(g.out_entries(2)), (std::vector<NodeIndex>{2, 2}));
  EXPECT_TRUE(g.in_entries(0).empty());
  // Each edge is walked from both ends.
  EXPECT_EQ(walk(g), (std::vector<Edge>{{0, 1, 0}, {1, 0, 0}, {2, 2, 1}, {2, 2, 1}}));
  ASSERT_TRUE(g.remove_edge(2, 2, 1));
  EXPECT_TRUE(g.out_entries(2).empty());
  ASSERT_TRUE(g.remove_node(0));
  EXPECT_TRUE(g.out_entries(1).empty());
  EXPECT_EQ(g.adjacency_count(), 0u);
}

TEST(AdjacencyGraph, GraphWithoutEdgeIdsRemovesFirstMatchingEntry) {
  GraphConfig config;
  config.edges_indexed = false;
  AdjacencyGraph g(config);
  g.add_node();
  g.add_node();
  g.add_edge(0, 1, 1.0);
  g.add_edge(0, 1, 2.0);
  EXPECT_FALSE(g.out_entries(0)[0].edge_id.has_value());
  EXPECT_FALSE(g.in_entries(1)[0].flag);  // no id, no flag
  ASSERT_TRUE(g.remove_edge(0, 1, std::nullopt));
  ASSERT_EQ(g.out_entries(0).size(), 1u);
  EXPECT_EQ(g.out_entries(0)[0].weight, 2.0);
  EXPECT_EQ(g.in_entries(1).size(), 1u);
  EXPECT_EQ(g.next_edge_id(), 0u);
}

// An entry keeps its weight in 8 bytes with one NaN pattern meaning "none": every double,
// that pattern included, still reads back as a weight.
TEST(AdjacencyGraph, EntryWeightKeepsEveryDouble) {
  const double none_pattern = std::bit_cast<double>(uint64_t{0x7ff4'0000'7a75'6201});
  const double cases[] = {0.0,
                          -0.0,
                          1.5,
                          -3.0,
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          none_pattern};
  for (double w : cases) {
    AdjacencyGraph g;
    g.add_node();
    g.add_edge(0, 0, w);
    const EntryWeight stored = g.out_entries(0)[0].weight;
    ASSERT_TRUE(stored.has_value()) << w;
    if (std::isnan(w)) {
      EXPECT_TRUE(std::isnan(*stored));
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(*stored), std::bit_cast<uint64_t>(w));
    }
    EXPECT_TRUE(g.edges().next()->weight.has_value());
  }
  AdjacencyGraph g;
  g.add_node();
  g.add_edge(0, 0);
  EXPECT_FALSE(g.out_entries(0)[0].weight.has_value());
  EXPECT_EQ(g.out_entries(0)[0].weight_or_one(), 1.0);
}

// The graph keeps count of its weights below 0 through every kind of change, in every layout:
// after each step the count is what a walk over the out-lists finds.
TEST(AdjacencyGraph, CountsItsWeightsBelowZeroThroughEveryChange) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::optional<double> weights[] = {
      std::nullopt, -kInf, -2.0, -0.0, 0.0, std::numeric_limits<double>::quiet_NaN(), kInf, 3.0};
  struct Layout {
    const char* name;
    bool directed;
    bool edges_indexed;
    int laid_out;  // 0: built edge by edge; 1: laid out in one block; 2: the same, without in-lists
  };
  const Layout layouts[] = {{"directed", true, true, 0},
                            {"undirected", false, true, 0},
                            {"directed without ids", true, false, 0},
                            {"undirected without ids", false, false, 0},
                            {"laid out", true, true, 1},
                            {"laid out without in-lists", true, true, 2}};
  auto scan = [](const AdjacencyGraph& g) {
    uint64_t below = 0;
    for (NodeIndex u = 0; u < g.upper_node_bound(); ++u) {
      for (const AdjacencyEntry& e : g.out_entries(u)) below += e.weight_or_one() < 0 ? 1 : 0;
    }
    return below;
  };
  std::mt19937 rng(68);
  for (const Layout& layout : layouts) {
    for (int round = 0; round < 40; ++round) {
      const uint64_t nodes = 1 + rng() % 8;
      auto weight = [&] { return weights[rng() % std::size(weights)]; };
      AdjacencyGraph g;
      if (layout.laid_out != 0) {
        PackedGraphBuilder b(nodes, 20, true, layout.laid_out == 1);
        for (int k = 0; k < 20; ++k) b.add_edge(rng() % nodes, rng() % nodes, weight());
        g = std::move(b).finish();
      } else {
        GraphConfig config;
        config.directed = layout.directed;
        config.edges_indexed = layout.edges_indexed;
        g = AdjacencyGraph(config);
        for (uint64_t i = 0; i < nodes; ++i) g.add_node();
      }
      ASSERT_EQ(g.adjacencies_below_zero(), scan(g)) << layout.name << ", round " << round;
      for (int step = 0; step < 60; ++step) {
        const std::vector<NodeIndex> live = g.node_indices();
        const unsigned op = rng() % 8;
        if (live.empty() || op == 0) {
          if (g.free_node_ids().empty() || rng() % 2) {
            g.add_node();
          } else {
            g.add_node_at(*g.free_node_ids().begin());
          }
        } else {
          const NodeIndex u = live[rng() % live.size()], v = live[rng() % live.size()];
          const size_t out_size = g.out_entries(u).size();
          const size_t at = out_size == 0 ? 0 : rng() % out_size;
          switch (op) {
            case 1:
            case 2:
              g.add_edge(u, v, weight());
              break;
            case 3:
              if (out_size > 0) {
                const AdjacencyEntry e = g.out_entries(u)[at];
                ASSERT_TRUE(g.remove_edge(u, e.target, e.edge_id));
              }
              break;
            case 4:
              g.remove_node(u);
              break;
            case 5:
              g.remove_edge_at(u, at);
              break;
            default: {
              const size_t in_at = rng() % (g.in_degree(v) + 1);
              g.insert_edge_at(u, v, weight(), g.next_edge_id() + 100, rng() % (out_size + 1),
                               in_at);
            }
          }
        }
        ASSERT_EQ(g.adjacencies_below_zero(), scan(g))
            << layout.name << ", round " << round << ", step " << step << ", op " << op;
      }
    }
  }
}

TEST(AdjacencyGraph, SizeHintsCreateNoNodes) {
  AdjacencyGraph g(GraphConfig{.initial_nodes = 10, .adjacency_capacity = 4});
  EXPECT_EQ(g.node_count(), 0u);
  EXPECT_EQ(g.upper_node_bound(), 0u);
  EXPECT_EQ(g.add_node(), 0u);
}

}  // namespace
}  // namespace zub::adjacency

namespace zub::adjacency {
namespace {

// The lists as the search-based removals leave them: each copy found by searching the other
// end's list for the first entry with the same target and edge id, the last entry taking its place.
struct SearchModel {
  bool directed;
  std::vector<std::vector<AdjacencyEntry>> out, in;
  std::vector<bool> free;

  static void swap_remove(std::vector<AdjacencyEntry>& list, NodeIndex target,
                          std::optional<uint64_t> id) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].target != target || list[i].edge_id != id) continue;
      list[i] = list.back();
      list.pop_back();
      return;
    }
  }
  void add_edge(NodeIndex u, NodeIndex v, std::optional<double> w, uint64_t id) {
    out[u].push_back({w, id, uint32_t(v), false});
    if (directed)
      in[v].push_back({w, id, uint32_t(u), true});
    else
      out[v].push_back({w, id, uint32_t(u), false});
  }
  void remove_edge(NodeIndex u, NodeIndex v, uint64_t id) {
    swap_remove(out[u], v, id);
    swap_remove(directed ? in[v] : out[v], u, id);
  }
  void remove_node(NodeIndex u) {
    std::vector<AdjacencyEntry> outs = std::exchange(out[u], {}), ins = std::exchange(in[u], {});
    for (const AdjacencyEntry& e : outs)
      if (e.target != u) swap_remove(directed ? in[e.target] : out[e.target], u, e.edge_id);
    for (const AdjacencyEntry& e : ins)
      if (e.target != u) swap_remove(out[e.target], u, e.edge_id);
    free[u] = true;
  }
};

std::string Lists(const std::vector<std::vector<AdjacencyEntry>>& lists, size_t bound) {
  std::string s;
  for (size_t u = 0; u < bound; ++u) {
    s += std::to_string(u) + ":";
    for (const AdjacencyEntry& e : lists[u])
      s += " " + std::to_string(e.target) + "#" + std::to_string(e.edge_id.value_or(999)) + "w" +
           std::to_string(e.weight.value_or(-1)) + (e.flag ? "f" : "");
    s += "\n";
  }
  return s;
}

std::string Lists(const AdjacencyGraph& g, bool in) {
  std::vector<std::vector<AdjacencyEntry>> lists;
  for (NodeIndex u = 0; u < g.upper_node_bound(); ++u) {
    auto span = in ? g.in_entries(u) : g.out_entries(u);
    lists.emplace_back(span.begin(), span.end());
  }
  return Lists(lists, lists.size());
}

// Removals by position leave exactly the lists that searching for each copy leaves, in directed
// and undirected graphs with parallel edges, self-loops and reused indexes.
TEST(AdjacencyGraphRemoval, PositionIndexLeavesTheListsASearchLeaves) {
  std::mt19937 rng(777);
  for (int round = 0; round < 400; ++round) {
    GraphConfig config;
    config.directed = round % 2 == 0;
    AdjacencyGraph g(config);
    SearchModel m{config.directed, {}, {}, {}};
    std::vector<std::tuple<NodeIndex, NodeIndex, uint64_t>> edges;
    for (int step = 0; step < 120; ++step) {
      const unsigned op = rng() % 10;
      if (op < 2 || g.node_count() < 2) {
        const NodeIndex u = g.add_node();
        if (u == m.out.size()) {
          m.out.emplace_back();
          m.in.emplace_back();
          m.free.push_back(false);
        }
        m.free[u] = false;
      } else if (op < 7) {
        std::vector<NodeIndex> live = g.node_indices();
        const NodeIndex u = live[rng() % live.size()], v = live[rng() % live.size()];
        std::optional<double> w;
        if (rng() % 2) w = double(rng() % 5);
        const uint64_t id = g.next_edge_id();
        ASSERT_TRUE(g.add_edge(u, v, w));
        m.add_edge(u, v, w, id);
        edges.emplace_back(u, v, id);
      } else if (op < 9 && !edges.empty()) {
        const size_t k = rng() % edges.size();
        auto [u, v, id] = edges[k];
        edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(k));
        const bool live = g.has_node(u) && g.has_node(v);
        const bool present = live && std::any_of(g.out_entries(u).begin(), g.out_entries(u).end(),
                                                 [&](const AdjacencyEntry& e) {
                                                   return e.target == v && e.edge_id == id;
                                                 });
        ASSERT_EQ(g.remove_edge(u, v, id), present);
        if (present) m.remove_edge(u, v, id);
      } else {
        std::vector<NodeIndex> live = g.node_indices();
        const NodeIndex u = live[rng() % live.size()];
        ASSERT_TRUE(g.remove_node(u));
        m.remove_node(u);
      }
      ASSERT_EQ(Lists(g, false), Lists(m.out, m.out.size())) << "round " << round;
      if (config.directed) {
        ASSERT_EQ(Lists(g, true), Lists(m.in, m.in.size())) << "round " << round;
        expect_consistent(g);
      }
    }
  }
}

}  // namespace
}  // namespace zub::adjacency
