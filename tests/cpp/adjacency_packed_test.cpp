// PackedGraphBuilder: a graph laid out in one block must be the graph add_node/add_edge make,
// entry for entry, before and after changes (which move its lists into per-node vectors). Before
// its first change a laid-out graph holds no twins; that change must find every one.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "graph/backends/adjacency/graph.h"
#include "graph/backends/adjacency/run_parallel.h"

namespace zub::adjacency {
namespace {

// Everything a reader can see: counts, free indexes, in-degrees and every entry of every list (of
// the out-lists only, without `in_lists`; without the twins, which only changes read, unless
// `twins`).
std::string State(const AdjacencyGraph& g, bool in_lists = true, bool twins = true) {
  std::string s = "n=" + std::to_string(g.node_count()) +
                  " bound=" + std::to_string(g.upper_node_bound()) +
                  " adj=" + std::to_string(g.adjacency_count()) +
                  " next=" + std::to_string(g.next_edge_id()) + " free=";
  for (NodeIndex u : g.free_node_ids()) s += std::to_string(u) + ",";
  auto list = [&](std::span<const AdjacencyEntry> l) {
    for (const AdjacencyEntry& e : l) {
      s += " " + std::to_string(e.target) + "#" + (e.edge_id ? std::to_string(*e.edge_id) : "-") +
           "w" + (e.weight ? std::to_string(*e.weight) : "-") +
           (twins ? "t" + std::to_string(e.twin) : "") + (e.flag ? "f" : "");
    }
  };
  for (NodeIndex u = 0; u < g.upper_node_bound() + 1; ++u) {
    s += "\n" + std::to_string(u) + (g.has_node(u) ? "" : "x") + " in-degree " +
         std::to_string(g.in_degree(u)) + " out:";
    list(g.out_entries(u));
    if (!in_lists) continue;
    s += " in:";
    list(g.in_entries(u));
  }
  return s;
}

using Edges = std::vector<std::tuple<NodeIndex, NodeIndex, std::optional<double>>>;

// A laid-out graph before its first change, as a reader sees it.
std::string Unchanged(const AdjacencyGraph& g, bool in_lists = true) {
  return State(g, in_lists, false);
}

AdjacencyGraph Incremental(uint64_t nodes, const Edges& edges) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < nodes; ++i) g.add_node();
  for (const auto& [u, v, w] : edges) g.add_edge(u, v, w);
  return g;
}

AdjacencyGraph Packed(uint64_t nodes, const Edges& edges, bool in_lists = true) {
  PackedGraphBuilder b(nodes, edges.size(), true, in_lists);
  for (const auto& [u, v, w] : edges) EXPECT_TRUE(b.add_edge(u, v, w));
  return std::move(b).finish();
}

Edges RandomEdges(std::mt19937& rng, uint64_t nodes, size_t count) {
  Edges out;
  if (nodes == 0) return out;
  for (size_t k = 0; k < count; ++k) {
    std::optional<double> w;
    if (rng() % 3) w = double(rng() % 7) - 1.0;
    out.emplace_back(rng() % nodes, rng() % nodes, w);  // self-loops and parallel edges included
  }
  return out;
}

// One random change, applied alike to both graphs (a refused one included: it counts as the
// first change of a laid-out graph all the same).
void Change(std::mt19937& rng, AdjacencyGraph& a, AdjacencyGraph& b) {
  const std::vector<NodeIndex> live = a.node_indices();
  const unsigned op = rng() % 6;
  if (live.empty() || op == 0) {
    EXPECT_EQ(a.add_node(), b.add_node());
    return;
  }
  const NodeIndex u = live[rng() % live.size()], v = live[rng() % live.size()];
  const size_t out_size = a.out_entries(u).size();
  switch (op) {
    case 1:
      EXPECT_EQ(a.add_edge(u, v, 2.5), b.add_edge(u, v, 2.5));
      break;
    case 2:
      if (out_size > 0) {
        const auto& e = a.out_entries(u)[rng() % out_size];
        const NodeIndex t = e.target;
        const auto id = e.edge_id;
        EXPECT_EQ(a.remove_edge(u, t, id), b.remove_edge(u, t, id));
      } else {
        EXPECT_EQ(a.remove_edge(u, v, std::nullopt), b.remove_edge(u, v, std::nullopt));
      }
      break;
    case 3:
      EXPECT_EQ(a.remove_node(u), b.remove_node(u));
      break;
    case 4: {
      const size_t at = out_size == 0 ? 0 : rng() % out_size;
      EXPECT_EQ(a.remove_edge_at(u, at), b.remove_edge_at(u, at));
      break;
    }
    default: {
      const size_t out_at = rng() % (out_size + 1), in_at = rng() % (a.in_entries(v).size() + 1);
      const uint64_t id = a.next_edge_id() + 1000;
      EXPECT_EQ(a.insert_edge_at(u, v, std::nullopt, id, out_at, in_at),
                b.insert_edge_at(u, v, std::nullopt, id, out_at, in_at));
    }
  }
}

TEST(PackedGraph, EqualsTheIncrementalGraphBeforeAndAfterChanges) {
  std::mt19937 rng(20261212);
  for (int round = 0; round < 300; ++round) {
    const uint64_t nodes = round < 3 ? round : rng() % 12;
    const Edges edges = RandomEdges(rng, nodes, rng() % 40);
    AdjacencyGraph inc = Incremental(nodes, edges);
    AdjacencyGraph packed = Packed(nodes, edges);
    ASSERT_EQ(Unchanged(packed), Unchanged(inc)) << "round " << round;
    for (int step = 0; step < 8; ++step) {
      Change(rng, inc, packed);
      ASSERT_EQ(State(packed), State(inc)) << "round " << round << " step " << step;
    }
  }
}

// Laid out without in-lists: the same out-lists, in-lists refused, and the first change makes the
// in-lists (and twins) the incremental graph has.
TEST(PackedGraph, WithoutInListsUntilTheFirstChange) {
  std::mt19937 rng(20261213);
  for (int round = 0; round < 200; ++round) {
    const uint64_t nodes = 1 + rng() % 12;
    const Edges edges = RandomEdges(rng, nodes, rng() % 40);
    AdjacencyGraph inc = Incremental(nodes, edges);
    AdjacencyGraph packed = Packed(nodes, edges, false);
    ASSERT_EQ(Unchanged(packed, false), Unchanged(inc, false)) << "round " << round;
    EXPECT_THROW(packed.in_entries(rng() % nodes), std::logic_error);
    EXPECT_EQ(packed.add_node(), inc.add_node());
    ASSERT_EQ(State(packed), State(inc)) << "round " << round;
    for (int step = 0; step < 4; ++step) {
      Change(rng, inc, packed);
      ASSERT_EQ(State(packed), State(inc)) << "round " << round << " step " << step;
    }
  }
}

TEST(PackedGraph, ACopyKeepsItsListsWhenTheOriginalChanges) {
  const Edges edges = {{0, 1, 1.0}, {1, 2, std::nullopt}, {2, 0, 3.0}, {0, 1, 4.0}};
  AdjacencyGraph original = Packed(3, edges);
  const AdjacencyGraph copy = original;
  const std::string before = Unchanged(copy);
  ASSERT_TRUE(original.remove_node(1));
  ASSERT_TRUE(original.add_edge(0, 0));
  EXPECT_EQ(Unchanged(copy), before);
  EXPECT_EQ(Unchanged(copy), Unchanged(Incremental(3, edges)));
}

TEST(PackedGraph, RefusesEdgesOutsideItsNodesOrBeyondItsRoom) {
  PackedGraphBuilder b(3, 2);
  EXPECT_FALSE(b.add_edge(0, 3));
  EXPECT_FALSE(b.add_edge(7, 0));
  EXPECT_TRUE(b.add_edge(2, 1, 5.0));
  EXPECT_TRUE(b.add_edge(1, 1));
  EXPECT_FALSE(b.add_edge(0, 1));  // room for two only
  const AdjacencyGraph g = std::move(b).finish();
  EXPECT_EQ(Unchanged(g), Unchanged(Incremental(3, {{2, 1, 5.0}, {1, 1, std::nullopt}})));

  PackedGraphBuilder fewer(2, 10);  // room left over is not an edge
  EXPECT_TRUE(fewer.add_edge(0, 1));
  EXPECT_EQ(Unchanged(std::move(fewer).finish()),
            Unchanged(Incremental(2, {{0, 1, std::nullopt}})));

  PackedGraphBuilder unweighted(2, 2, false);  // takes the edges, not their weights
  EXPECT_TRUE(unweighted.add_edge(0, 1, 4.0));
  EXPECT_TRUE(unweighted.add_edge(1, 1, 2.0));
  EXPECT_EQ(Unchanged(std::move(unweighted).finish()),
            Unchanged(Incremental(2, {{0, 1, std::nullopt}, {1, 1, std::nullopt}})));
}

// Large copies reuse the memory of earlier ones: nothing of an earlier graph may show through.
TEST(PackedGraph, ACopyInReusedMemoryHoldsOnlyItsOwnEdges) {
  std::mt19937 rng(5);
  for (int round = 0; round < 3; ++round) {
    const uint64_t nodes = 3000 + round * 500;  // blocks of several megabytes
    const Edges edges = RandomEdges(rng, nodes, 40000 - round * 9000);
    ASSERT_EQ(Unchanged(Packed(nodes, edges)), Unchanged(Incremental(nodes, edges)))
        << "round " << round;
  }
}

// Graphs large enough that their entries are gathered by node range before they are placed:
// ranges left empty, a list longer than a range's usual share, a hub at either end of its edges
// and a partly filled last range must all come out as the incremental graph, and so must the
// twins their first change finds.
TEST(PackedGraph, LargeGraphsOfEveryShapeEqualTheIncrementalGraph) {
  struct Shape {
    const char* name;
    uint64_t nodes;
    size_t edges;
    // The ends of edge k, from two random numbers.
    std::pair<NodeIndex, NodeIndex> (*ends)(uint64_t nodes, uint32_t a, uint32_t b);
  };
  const std::vector<Shape> shapes = {
      {"uniform", 3000, 40000,
       [](uint64_t n, uint32_t a, uint32_t b) {
         return std::pair<NodeIndex, NodeIndex>{a % n, b % n};
       }},
      {"hub source", 2000, 30000,
       [](uint64_t n, uint32_t a, uint32_t b) {
         return std::pair<NodeIndex, NodeIndex>{a % 5 < 3 ? 5 : a % n, b % n};
       }},
      {"hub target in the last range", 2001, 30000,
       [](uint64_t n, uint32_t a, uint32_t b) {
         return std::pair<NodeIndex, NodeIndex>{a % n, b % 5 < 3 ? n - 1 : b % n};
       }},
      {"one small range of many", 5000, 20000,
       [](uint64_t, uint32_t a, uint32_t b) {
         return std::pair<NodeIndex, NodeIndex>{a % 100, b % 100};
       }},
      {"between the first and the last node", 4000, 12000,
       [](uint64_t n, uint32_t a, uint32_t) {
         return a % 2 ? std::pair<NodeIndex, NodeIndex>{0, n - 1}
                      : std::pair<NodeIndex, NodeIndex>{n - 1, n - 1};
       }},
  };
  std::mt19937 rng(7);
  for (const Shape& shape : shapes) {
    Edges edges;
    for (size_t k = 0; k < shape.edges; ++k) {
      const auto [u, v] =
          shape.ends(shape.nodes, static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()));
      std::optional<double> w;
      if (rng() % 4) w = double(rng() % 100) / 4.0;
      edges.emplace_back(u, v, w);
    }
    AdjacencyGraph inc = Incremental(shape.nodes, edges);
    AdjacencyGraph packed = Packed(shape.nodes, edges),
                   out_only = Packed(shape.nodes, edges, false);
    EXPECT_EQ(Unchanged(packed), Unchanged(inc)) << shape.name;
    EXPECT_EQ(Unchanged(out_only, false), Unchanged(inc, false)) << shape.name;
    const NodeIndex added = inc.add_node();
    ASSERT_EQ(packed.add_node(), added);
    ASSERT_EQ(out_only.add_node(), added);
    EXPECT_EQ(State(packed), State(inc)) << shape.name;
    EXPECT_EQ(State(out_only), State(inc)) << shape.name;
  }
}

// Edges added in lanes, filled at the same time on threads of their own, then placed on several
// threads: the graph is the one the same edges make added one lane after the other (ids and list
// order follow the lanes), with or without in-lists, and so are the twins of its first change.
TEST(PackedGraph, LanesFilledAtOnceGiveTheGraphOfTheirEdgesInLaneOrder) {
  struct Case {
    const char* name;
    uint64_t nodes;
    size_t edges;
    std::vector<double> cuts;  // where lanes after the first begin, as shares of the edges
    unsigned threads;          // placing
  };
  const std::vector<Case> cases = {
      {"two lanes, placed on one thread", 3000, 40000, {0.5}, 1},
      {"four uneven lanes, four threads", 3000, 40000, {0.1, 0.2, 0.9}, 4},
      {"empty lanes around a full one", 2000, 20000, {0.0, 0.0, 1.0}, 3},
      {"more threads than node ranges", 7, 30, {0.3}, 8},
      {"no edges", 100, 0, {0.5}, 2},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    const Edges edges = RandomEdges(rng, c.nodes, c.edges);
    std::vector<size_t> begin = {0};
    for (double cut : c.cuts) begin.push_back(static_cast<size_t>(cut * double(c.edges)));
    begin.push_back(c.edges);
    const auto lanes = static_cast<unsigned>(begin.size() - 1);
    std::vector<uint64_t> most;
    for (unsigned i = 0; i < lanes; ++i) most.push_back(begin[i + 1] - begin[i]);
    const AdjacencyGraph inc = Incremental(c.nodes, edges);
    for (const bool in_lists : {true, false}) {
      PackedGraphBuilder b(c.nodes, most, true, in_lists);
      std::vector<int> refused(lanes, 0);
      run_parallel(lanes, [&](unsigned i) {
        for (size_t k = begin[i]; k < begin[i + 1]; ++k) {
          const auto& [u, v, w] = edges[k];
          if (!b.lane(i).add_edge(u, v, w)) ++refused[i];
        }
        if (b.lane(i).add_edge(0, 0)) ++refused[i];  // a full lane takes no more
      });
      EXPECT_EQ(refused, std::vector<int>(lanes, 0)) << c.name;
      AdjacencyGraph packed = std::move(b).finish(c.threads);
      EXPECT_EQ(Unchanged(packed, in_lists), Unchanged(inc, in_lists)) << c.name;
      AdjacencyGraph changed = inc;
      ASSERT_EQ(packed.add_node(), changed.add_node());
      EXPECT_EQ(State(packed), State(changed)) << c.name;
    }
  }
}

}  // namespace
}  // namespace zub::adjacency
