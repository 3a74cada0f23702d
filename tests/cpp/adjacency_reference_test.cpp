// Differential tests: our algorithms against answers NetworkX and igraph gave on seeded random
// digraphs (fixtures/algorithm_reference.txt, written by fixtures/make_algorithm_reference.py).
// Each case runs twice: on a compact graph, and with every node moved to an odd index next to a
// deleted node, so free slots must neither show up in results nor shift any normalisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/centrality.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/backends/adjacency/algorithms/path.h"
#include "graph/backends/adjacency/algorithms/spanning_tree.h"
#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {
namespace {

// Holds one fixture case; every per-node vector is indexed by reference node 0..nodes-1, distance
// rows use +inf for unreached nodes, and negative_cycle names the sources from which a negative
// cycle is reachable.
struct ReferenceCase {
  std::string name;
  uint64_t nodes = 0;
  std::vector<std::tuple<uint64_t, uint64_t, double>> edges;
  std::vector<double> pagerank, betweenness, closeness, closeness_raw;
  std::map<uint64_t, std::vector<double>> distance;  // source -> per node
  std::set<uint64_t> negative_cycle;
  // Components are sets of sorted member lists, so neither the numbering of components nor the
  // order inside one matters.
  std::set<std::vector<uint64_t>> scc, wcc;
  double mst_min = 0, mst_max = 0;
};

// Parses each token with strtod so that tokens such as inf become infinity, which stream
// extraction of a double would fail on.
std::vector<double> read_doubles(std::istringstream& in) {
  std::vector<double> out;
  std::string token;
  while (in >> token) out.push_back(std::strtod(token.c_str(), nullptr));
  return out;
}

// Reads one keyword per line: blank lines and lines starting with # are skipped, case opens a new
// case, every other keyword fills the case opened last, and unknown keywords are ignored.
std::vector<ReferenceCase> load_cases() {
  const auto path = adjacency::testing::fixture_path("algorithm_reference.txt");
  std::ifstream file(path);
  EXPECT_TRUE(file.good()) << path;
  std::vector<ReferenceCase> cases;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key.empty() || key[0] == '#') continue;
    if (key == "case") {
      cases.emplace_back();
      in >> cases.back().name;
      continue;
    }
    ReferenceCase& c = cases.back();
    if (key == "nodes") {
      in >> c.nodes;
    } else if (key == "edge") {
      uint64_t u, v;
      std::string w;
      in >> u >> v >> w;
      // The weight is read as a string and converted with strtod, for the same reason as in
      // read_doubles.
      c.edges.emplace_back(u, v, std::strtod(w.c_str(), nullptr));
    } else if (key == "pagerank") {
      c.pagerank = read_doubles(in);
    } else if (key == "betweenness") {
      c.betweenness = read_doubles(in);
    } else if (key == "closeness") {
      c.closeness = read_doubles(in);
    } else if (key == "closeness_raw") {
      c.closeness_raw = read_doubles(in);
    } else if (key == "distance") {
      uint64_t s;
      in >> s;
      c.distance[s] = read_doubles(in);
    } else if (key == "negative_cycle") {
      uint64_t s;
      in >> s;
      c.negative_cycle.insert(s);
    } else if (key == "scc" || key == "wcc") {
      std::vector<uint64_t> members;
      uint64_t x;
      while (in >> x) members.push_back(x);
      (key == "scc" ? c.scc : c.wcc).insert(members);
    } else if (key == "mst_min") {
      in >> c.mst_min;
    } else if (key == "mst_max") {
      in >> c.mst_max;
    }
  }
  return cases;
}

// Parses the fixture once; variants() needs the case count when the suite is instantiated, and
// every test reads from the same copy.
const std::vector<ReferenceCase>& cases() {
  static const std::vector<ReferenceCase> loaded = load_cases();
  return loaded;
}

struct Built {
  AdjacencyGraph graph;
  // node_of is the inverse of at, turning one of our indexes back into its reference node.
  std::vector<NodeIndex> at;  // reference node -> our index
  std::map<NodeIndex, uint64_t> node_of;
};

// With free slots every reference node gets the odd index right after a dummy, so node i sits at
// 2i + 1. For example, with 4 nodes dummy 0 gets an edge to at[3] and one from at[1] before it is
// removed.
Built build(const ReferenceCase& c, bool with_free_slots) {
  Built b;
  if (!with_free_slots) {
    for (uint64_t i = 0; i < c.nodes; ++i) b.at.push_back(b.graph.add_node());
  } else {
    std::vector<NodeIndex> dummies;
    for (uint64_t i = 0; i < c.nodes; ++i) {
      dummies.push_back(b.graph.add_node());
      b.at.push_back(b.graph.add_node());
    }
    // Edges to and from the doomed nodes, so removing them really edits the lists.
    for (uint64_t i = 0; i < c.nodes; ++i) {
      b.graph.add_edge(dummies[i], b.at[(i * 7 + 3) % c.nodes], 0.5);
      b.graph.add_edge(b.at[(i * 5 + 1) % c.nodes], dummies[i], -1.0);
    }
    for (NodeIndex d : dummies) EXPECT_TRUE(b.graph.remove_node(d));
  }
  // Reference edges go in only after the dummies are gone, so none of them touches a free index.
  for (auto [u, v, w] : c.edges) EXPECT_TRUE(b.graph.add_edge(b.at[u], b.at[v], w));
  for (uint64_t i = 0; i < c.nodes; ++i) b.node_of[b.at[i]] = i;
  return b;
}

// An infinite expected distance must match exactly, since inf - inf is NaN and would fail any
// tolerance test.
bool same_distance(double ours, double expected, double tolerance) {
  if (std::isinf(expected)) return ours == expected;
  return std::fabs(ours - expected) <= tolerance;
}

// Turns a component result into reference-node groups, checking on the way that free indexes have
// no component, that every live node has one, and that component_count and component_sizes agree
// with the groups found.
std::set<std::vector<uint64_t>> groups(const ComponentResult& r, const Built& b) {
  std::map<uint64_t, std::vector<uint64_t>> by_number;
  for (NodeIndex u = 0; u < r.component.size(); ++u) {
    if (!b.graph.has_node(u)) {
      EXPECT_FALSE(r.component[u].has_value()) << "free index " << u << " has a component";
      continue;
    }
    EXPECT_TRUE(r.component[u].has_value());
    if (r.component[u]) by_number[*r.component[u]].push_back(b.node_of.at(u));
  }
  EXPECT_EQ(by_number.size(), r.component_count);
  EXPECT_EQ(r.component_sizes.size(), r.component_count);
  std::set<std::vector<uint64_t>> out;
  for (auto& [number, members] : by_number) {
    EXPECT_EQ(r.component_sizes.at(number), members.size());
    // Sorted so that each group matches the sorted lists read from the fixture.
    std::sort(members.begin(), members.end());
    out.insert(members);
  }
  return out;
}

struct Variant {
  size_t case_index;
  bool free_slots;
};

class Reference : public ::testing::TestWithParam<Variant> {
 protected:
  const ReferenceCase& ref() const { return cases().at(GetParam().case_index); }
};

TEST_P(Reference, Centralities) {
  const ReferenceCase& c = ref();
  Built b = build(c, GetParam().free_slots);
  // Any index left free must score zero, so it takes no share of PageRank or betweenness.
  const auto pr = pagerank(b.graph, PageRankParams{});
  const auto bc = betweenness_centrality(b.graph, true);
  const auto cc = closeness_centrality(b.graph, {.normalized = true, .harmonic = false});
  const auto raw = closeness_centrality(b.graph, {.normalized = false, .harmonic = false});
  for (uint64_t i = 0; i < c.nodes; ++i) {
    const NodeIndex u = b.at[i];
    // Some cases carry no PageRank line, and then it is not checked.
    if (!c.pagerank.empty()) {
      EXPECT_NEAR(pr[u], c.pagerank[i], 1e-8) << "pagerank of " << i;
    }
    EXPECT_NEAR(bc[u], c.betweenness[i], 1e-9) << "betweenness of " << i;
    EXPECT_NEAR(cc[u], c.closeness[i], 1e-12) << "closeness of " << i;
    EXPECT_NEAR(raw[u], c.closeness_raw[i], 1e-12) << "raw closeness of " << i;
  }
  for (NodeIndex u = 0; u < b.graph.upper_node_bound(); ++u) {
    if (b.graph.has_node(u)) continue;
    EXPECT_EQ(pr[u], 0.0);
    EXPECT_EQ(bc[u], 0.0);
  }
}

TEST_P(Reference, SingleSourceDistances) {
  const ReferenceCase& c = ref();
  Built b = build(c, GetParam().free_slots);
  // A* with a null heuristic is only compared when every weight is non-negative.
  bool nonnegative = std::all_of(c.edges.begin(), c.edges.end(),
                                 [](const auto& e) { return std::get<2>(e) >= 0; });
  for (uint64_t s = 0; s < c.nodes; ++s) {
    SCOPED_TRACE("source " + std::to_string(s));
    const NodeIndex src = b.at[s];
    auto bf = bellman_ford(b.graph, src);
    auto dd = dijkstra_distances(b.graph, src);
    ShortestPathTree tree = dijkstra_shortest_paths({std::nullopt, &b.graph, src, true});
    if (c.negative_cycle.count(s)) {
      EXPECT_FALSE(bf.has_value());
      EXPECT_FALSE(dd.has_value());
      EXPECT_TRUE(tree.negative_cycle);
      continue;
    }
    ASSERT_TRUE(bf.has_value());
    ASSERT_TRUE(dd.has_value());
    EXPECT_FALSE(tree.negative_cycle);
    const std::vector<double>& expected = c.distance.at(s);
    // bellman_ford lists every live node with +inf for the unreached, while dijkstra_distances
    // lists only reached nodes, hence the two different size checks.
    ASSERT_EQ(bf->size(), c.nodes);  // every live node, +inf included
    for (auto [u, d] : *bf) EXPECT_TRUE(same_distance(d, expected[b.node_of.at(u)], 1e-12)) << u;
    size_t reached = 0;
    for (double d : expected) reached += std::isinf(d) ? 0 : 1;
    ASSERT_EQ(dd->size(), reached);  // reached nodes only
    for (auto [u, d] : *dd) EXPECT_NEAR(d, expected[b.node_of.at(u)], 1e-12) << u;

    for (uint64_t t = 0; t < c.nodes; ++t) {
      // The tree holds a distance for a node exactly when the reference reaches it.
      const auto& d = tree.distances[b.at[t]];
      ASSERT_EQ(d.has_value(), !std::isinf(expected[t])) << t;
      if (!d) continue;
      EXPECT_NEAR(*d, expected[t], 1e-12) << t;
      // The reconstructed path must be made of real edges and cost the distance.
      auto path = reconstruct_path(tree, b.at[t]);
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(path->front(), src);
      double cost = 0;
      // Each step of the path is priced at its lightest parallel edge, with an unweighted edge
      // counting one; the looser 1e-9 allows for the rounding these sums collect.
      for (size_t k = 0; k + 1 < path->size(); ++k) {
        double best = std::numeric_limits<double>::infinity();
        for (const auto& e : b.graph.out_entries((*path)[k])) {
          if (e.target == (*path)[k + 1]) best = std::min(best, e.weight_or_one());
        }
        ASSERT_FALSE(std::isinf(best)) << "no edge on the path";
        cost += best;
      }
      EXPECT_NEAR(cost, expected[t], 1e-9);
      if (nonnegative) {
        auto star = astar_search(b.graph, src, b.at[t], nullptr);
        ASSERT_TRUE(star.has_value());
        EXPECT_NEAR(star->cost, expected[t], 1e-12);
      }
    }
  }
}

TEST_P(Reference, AllPairsDistances) {
  const ReferenceCase& c = ref();
  Built b = build(c, GetParam().free_slots);
  // all_pairs_driver must return nullopt as soon as any source reaches a negative cycle.
  auto all = all_pairs_driver(b.graph, 0, b.graph.upper_node_bound());
  ASSERT_EQ(all.has_value(), c.negative_cycle.empty());
  if (c.negative_cycle.empty()) {
    ASSERT_EQ(all->size(), c.nodes);
    for (const auto& [src, row] : *all) {
      const auto& expected = c.distance.at(b.node_of.at(src));
      // Rows list reached nodes only, each checked against the reference row of its source.
      for (auto [u, d] : row) EXPECT_NEAR(d, expected[b.node_of.at(u)], 1e-12);
    }
    DistanceMatrix fw = floyd_warshall(b.graph);
    ASSERT_EQ(fw.nodes.size(), c.nodes);
    // Floyd-Warshall orders its matrix by fw.nodes, so both ends of every cell are mapped back to
    // reference nodes; unreached cells must be exactly +inf.
    for (size_t i = 0; i < fw.nodes.size(); ++i) {
      const auto& expected = c.distance.at(b.node_of.at(fw.nodes[i]));
      for (size_t j = 0; j < fw.nodes.size(); ++j) {
        EXPECT_TRUE(same_distance(fw.at(i, j), expected[b.node_of.at(fw.nodes[j])], 1e-12))
            << i << "," << j;
      }
    }
  }
}

TEST_P(Reference, ComponentsAndSpanningForests) {
  const ReferenceCase& c = ref();
  Built b = build(c, GetParam().free_slots);
  EXPECT_EQ(groups(strongly_connected_components(b.graph), b), c.scc);
  EXPECT_EQ(groups(connected_components(b.graph), b), c.wcc);
  for (bool maximum : {false, true}) {
    // A spanning forest has one tree per weak component, so it holds nodes minus the number of
    // components edges, and its total weight must match the reference minimum or maximum.
    auto tree = spanning_tree(b.graph, maximum);
    double total = 0;
    for (const auto& e : tree) total += e.weight;
    EXPECT_NEAR(total, maximum ? c.mst_max : c.mst_min, 1e-9);
    EXPECT_EQ(tree.size(), c.nodes - c.wcc.size());
  }
}

// Every case runs twice, once compact and once with free slots.
std::vector<Variant> variants() {
  std::vector<Variant> out;
  for (size_t i = 0; i < cases().size(); ++i) {
    out.push_back({i, false});
    out.push_back({i, true});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Adjacency, Reference, ::testing::ValuesIn(variants()),
                         [](const auto& info) {
                           // The free-slot variant gets a suffix, so every test name stays unique.
                           return cases()[info.param.case_index].name +
                                  (info.param.free_slots ? "_with_free_slots" : "");
                         });

}  // namespace
}  // namespace zub::adjacency
