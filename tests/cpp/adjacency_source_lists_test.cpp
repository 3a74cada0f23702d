#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graph/backends/adjacency/algorithms/source_lists.h"

namespace zub::adjacency {
namespace {

// What the lists must hold: for each target, the source of every out-entry pointing at it, by
// ascending source, and each node's out-degree.
struct Plain {
  std::vector<std::vector<uint32_t>> sources;
  std::vector<uint32_t> out_degree;
};

Plain plain_lists(const AdjacencyGraph& g) {
  Plain p{std::vector<std::vector<uint32_t>>(g.upper_node_bound()),
          std::vector<uint32_t>(g.upper_node_bound(), 0)};
  for (NodeIndex u : g.node_indices()) {
    p.out_degree[u] = static_cast<uint32_t>(g.out_entries(u).size());
    for (const AdjacencyEntry& e : g.out_entries(u))
      p.sources[e.target].push_back(static_cast<uint32_t>(u));
  }
  return p;
}

void expect_lists(const AdjacencyGraph& g, unsigned threads, uint64_t range_entries,
                  const std::string& what) {
  const Plain want = plain_lists(g);
  const SourceLists got(g, threads, range_entries);
  ASSERT_EQ(got.offsets()[0], 0u) << what;
  for (NodeIndex v = 0; v < g.upper_node_bound(); ++v) {
    const std::vector<uint32_t> have(got.sources() + got.offsets()[v],
                                     got.sources() + got.offsets()[v + 1]);
    ASSERT_EQ(have, want.sources[v]) << what << ", node " << v;
    ASSERT_EQ(got.out_degree()[v], want.out_degree[v]) << what << ", node " << v;
  }
}

// Multigraphs with self-loops, parallel edges, a hub gathering many in-edges, nodes without
// out-edges and removed indexes, built edge by edge (directed and undirected) and laid out in one
// block, the laid-out directed ones with in-lists and without; each filled in ranges of one entry,
// of a few, of about half of them and of many, on one thread and on three.
TEST(SourceLists, HoldEachTargetsSourcesInAscendingOrder) {
  std::mt19937 rng(7);
  for (int round = 0; round < 24; ++round) {
    const uint64_t n = 1 + rng() % (round < 12 ? 40 : 3000);
    const uint64_t m = rng() % (6 * n + 1);
    auto draw = [&] {
      const uint64_t u = rng() % (n / 2 + 1);
      const uint64_t v = rng() % 3 == 0 ? n / 3 : rng() % n;  // n / 3: the hub
      return std::pair{u, v};
    };
    GraphConfig undirected;
    undirected.directed = false;
    AdjacencyGraph g(round % 4 == 3 ? undirected : GraphConfig{});
    for (uint64_t i = 0; i < n; ++i) g.add_node();
    PackedGraphBuilder packed(n, m, false, round % 2 == 0);
    for (uint64_t i = 0; i < m; ++i) {
      const auto [u, v] = draw();
      g.add_edge(u, v, std::nullopt);
      packed.add_edge(u, v);
    }
    if (n > 3 && round % 3 == 0) g.remove_node(rng() % n);
    const AdjacencyGraph laid_out = std::move(packed).finish();
    for (uint64_t range : {uint64_t{1}, uint64_t{3}, m / 2 + 1, SourceLists::kRangeEntries}) {
      for (unsigned threads : {1u, 3u}) {
        const std::string what = "round " + std::to_string(round) + ", ranges of " +
                                 std::to_string(range) + ", threads " + std::to_string(threads);
        expect_lists(g, threads, range, what);
        expect_lists(laid_out, threads, range, what + ", laid out");
      }
    }
  }
}

}  // namespace
}  // namespace zub::adjacency
