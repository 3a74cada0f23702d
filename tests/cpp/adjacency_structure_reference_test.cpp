// Differential tests: orders, cycles, closures, flows, matchings and communities against answers
// NetworkX and igraph gave on seeded random digraphs (fixtures/structure_reference.txt, written by
// fixtures/make_structure_reference.py). Each case runs twice: on a compact graph, and with every
// node moved to an odd index next to a deleted node, so free slots must neither show up in
// results nor change any count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "adjacency_test_util.h"
#include "graph/backends/adjacency/algorithms/community.h"
#include "graph/backends/adjacency/algorithms/dag.h"
#include "graph/backends/adjacency/algorithms/flow.h"
#include "graph/backends/adjacency/algorithms/matching.h"
#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {
namespace {

// One fixture case. An optional left empty, or a has_ flag left false, means the fixture gave no
// line for that check; each test skips the cases that lack its data. The has_ flags exist because
// the closure and cycle sets alone cannot say whether their key appeared.
struct ReferenceCase {
  std::string name;
  uint64_t nodes = 0;
  std::vector<std::tuple<uint64_t, uint64_t, double>> edges;
  std::vector<uint64_t> topo;
  std::optional<uint64_t> longest;
  std::optional<double> longest_weighted;
  std::set<std::pair<uint64_t, uint64_t>> closure;
  bool has_closure = false;
  std::set<std::vector<uint64_t>> cycles;
  bool has_cycles = false;
  std::vector<std::tuple<uint64_t, uint64_t, double>> maxflow;
  std::optional<double> matching_weight;
  std::optional<uint64_t> matching_size;
  std::vector<std::pair<double, std::vector<uint64_t>>> modularity;
  std::optional<double> louvain;
};

// Reads integers until extraction fails, so it takes the rest of the line; a line with no numbers
// after the key gives an empty vector.
std::vector<uint64_t> read_ints(std::istringstream& in) {
  std::vector<uint64_t> out;
  uint64_t x;
  while (in >> x) out.push_back(x);
  return out;
}

// Each "case <name>" line opens a new case, and every later data line fills the most recent one.
// Unknown keys record a failure but parsing goes on. If the file cannot be opened, no cases load
// and each test's final EXPECT_GT(checked, 0) fails.
std::vector<ReferenceCase> load_cases() {
  const auto path = adjacency::testing::fixture_path("structure_reference.txt");
  std::ifstream file(path);
  EXPECT_TRUE(file.good()) << path;
  std::vector<ReferenceCase> cases;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    // An empty key is a blank line; lines starting with '#' and "end" markers carry no data.
    if (key.empty() || key[0] == '#' || key == "end") continue;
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
      double w;
      in >> u >> v >> w;
      c.edges.emplace_back(u, v, w);
    } else if (key == "topo") {
      c.topo = read_ints(in);
    } else if (key == "longest") {
      c.longest.emplace();
      in >> *c.longest;
    } else if (key == "longest_weighted") {
      c.longest_weighted.emplace();
      in >> *c.longest_weighted;
    } else if (key == "closure") {
      uint64_t u, v;
      in >> u >> v;
      c.closure.emplace(u, v);
      c.has_closure = true;
    } else if (key == "cycle") {
      // Cycles go into a set, so a cycle repeated in the fixture counts once, matching the set the
      // test builds from find_cycles.
      c.cycles.insert(read_ints(in));
      c.has_cycles = true;
    } else if (key == "maxflow") {
      uint64_t s, t;
      double x;
      in >> s >> t >> x;
      c.maxflow.emplace_back(s, t, x);
    } else if (key == "matching_weight") {
      c.matching_weight.emplace();
      in >> *c.matching_weight;
    } else if (key == "matching_size") {
      c.matching_size.emplace();
      in >> *c.matching_size;
    } else if (key == "modularity") {
      double q;
      in >> q;
      // A modularity line holds the expected value followed by one community label per node, in
      // node order.
      c.modularity.emplace_back(q, read_ints(in));
    } else if (key == "louvain") {
      c.louvain.emplace();
      in >> *c.louvain;
    } else {
      ADD_FAILURE() << "unknown fixture key " << key;
    }
  }
  return cases;
}

// The graph of a case, either compact (node i at index i) or spread (node i at index 2i + 1,
// every even index deleted).
struct BuiltGraph {
  AdjacencyGraph graph;
  std::vector<NodeIndex> index_of;        // node -> index
  std::map<NodeIndex, uint64_t> node_of;  // index -> node

  uint64_t node(NodeIndex i) const { return node_of.at(i); }
};

// In spread mode a dummy node is added before each real one, so real nodes and free slots
// alternate. The dummies are removed only after all edges exist; no edge touches them, so only
// free slots are left behind.
BuiltGraph build(const ReferenceCase& c, bool spread) {
  BuiltGraph b;
  std::vector<NodeIndex> dummies;
  for (uint64_t i = 0; i < c.nodes; ++i) {
    if (spread) dummies.push_back(b.graph.add_node());
    NodeIndex x = b.graph.add_node();
    b.index_of.push_back(x);
    // Only real nodes enter node_of, and node() uses at(), so an algorithm result that names a
    // free slot throws and fails the test.
    b.node_of[x] = i;
  }
  for (const auto& [u, v, w] : c.edges) b.graph.add_edge(b.index_of[u], b.index_of[v], w);
  for (NodeIndex d : dummies) EXPECT_TRUE(b.graph.remove_node(d));
  return b;
}

struct Layout {
  std::string name;
  bool spread;
};

class StructureReferenceTest : public ::testing::TestWithParam<Layout> {
 protected:
  // The fixture is parsed once per process and shared by every test and both layouts.
  static const std::vector<ReferenceCase>& cases() {
    static const std::vector<ReferenceCase> loaded = load_cases();
    return loaded;
  }
};

TEST_P(StructureReferenceTest, TopologicalOrderAndLongestPathsMatchReference) {
  int checked = 0;
  for (const ReferenceCase& c : cases()) {
    // Only acyclic cases carry a topo line; the longest-path values are read from the same case
    // under that assumption.
    if (c.topo.empty()) continue;
    SCOPED_TRACE(c.name);
    BuiltGraph b = build(c, GetParam().spread);
    TopologicalSortResult sorted = topological_sort(b.graph);
    ASSERT_TRUE(sorted.succeeded());
    std::vector<uint64_t> order;
    for (NodeIndex i : sorted.order) order.push_back(b.node(i));
    EXPECT_EQ(order, c.topo);

    auto longest = dag_longest_path(b.graph);
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->length, *c.longest);
    // A path of length k visits k + 1 nodes, for example length 3 over 4 nodes.
    ASSERT_EQ(longest->path.size(), longest->length + 1);
    auto weighted = dag_longest_path_weighted(b.graph);
    ASSERT_TRUE(weighted.has_value());
    EXPECT_DOUBLE_EQ(weighted->cost, *c.longest_weighted);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_P(StructureReferenceTest, ClosureAndCyclesMatchReference) {
  int checked = 0;
  for (const ReferenceCase& c : cases()) {
    if (!c.has_closure && !c.has_cycles) continue;
    SCOPED_TRACE(c.name);
    BuiltGraph b = build(c, GetParam().spread);
    std::set<std::pair<uint64_t, uint64_t>> closure;
    // Closure pairs are mapped back to case numbering and compared as sets, so any extra or
    // missing pair fails.
    for (const auto& [s, t] : transitive_closure(b.graph)) closure.emplace(b.node(s), b.node(t));
    EXPECT_EQ(closure, c.closure);

    // Each cycle exactly once, as [s, ..., s] with s its lowest index.
    std::vector<std::vector<NodeIndex>> cycles = find_cycles(b.graph);
    std::set<std::vector<uint64_t>> found;
    for (const auto& cycle : cycles) {
      ASSERT_GE(cycle.size(), 2u);
      EXPECT_EQ(cycle.front(), cycle.back());
      EXPECT_EQ(*std::min_element(cycle.begin(), cycle.end()), cycle.front());
      std::vector<uint64_t> nodes;
      // The closing repeat of s is dropped, so [4, 7, 4] becomes the nodes of 4 and 7. Spread
      // indexes 2i + 1 rise with i, so the lowest index is also the lowest case node, as the
      // fixture lists it.
      for (size_t i = 0; i + 1 < cycle.size(); ++i) nodes.push_back(b.node(cycle[i]));
      EXPECT_TRUE(found.insert(nodes).second) << "cycle reported twice";
    }
    EXPECT_EQ(found, c.cycles);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_P(StructureReferenceTest, MaxFlowEqualsReferenceAndMinCut) {
  int checked = 0;
  for (const ReferenceCase& c : cases()) {
    SCOPED_TRACE(c.name);
    if (c.maxflow.empty()) continue;
    BuiltGraph b = build(c, GetParam().spread);
    for (const auto& [s, t, expected] : c.maxflow) {
      SCOPED_TRACE(::testing::Message() << s << " -> " << t);
      NodeIndex source = b.index_of[s], sink = b.index_of[t];
      MaxFlowResult flow = max_flow(b.graph, source, sink);
      EXPECT_DOUBLE_EQ(flow.max_flow, expected);
      EXPECT_DOUBLE_EQ(min_cut_capacity(b.graph, source, sink).cut_value, expected);
      // The edge flows are a feasible flow of that value: conserved, within capacity.
      std::map<NodeIndex, double> net;
      std::map<std::pair<NodeIndex, NodeIndex>, double> capacity;
      // Parallel edges add their weights, so a flow entry between two nodes is bounded by the
      // total capacity between them.
      for (const auto& [u, v, w] : c.edges) capacity[{b.index_of[u], b.index_of[v]}] += w;
      for (const EdgeFlow& f : flow.edge_flows) {
        EXPECT_GT(f.flow, 0.0);
        // operator[] yields 0 for a pair with no edge, so a positive flow on a non-edge fails this
        // bound.
        EXPECT_LE(f.flow, (capacity[{f.source, f.target}]));
        net[f.source] -= f.flow;
        net[f.target] += f.flow;
      }
      // Only nodes that some flow touches appear in net. With expected 5, the source must sit at
      // -5, the sink at +5, and every other node at 0.
      for (const auto& [node, balance] : net) {
        double want = node == sink ? expected : node == source ? -expected : 0.0;
        EXPECT_DOUBLE_EQ(balance, want) << "node " << node;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// No node in two pairs, no self-pair, every pair joined by an edge; returns the total weight
// (heaviest edge between the two).
double check_matching(const BuiltGraph& b, const ReferenceCase& c, const Matching& matching) {
  // The key is the unordered pair, so edges 3->1 and 1->3 share one entry holding the heavier
  // weight. That weight is what a pair contributes to the total.
  std::map<std::pair<uint64_t, uint64_t>, double> heaviest;
  for (const auto& [u, v, w] : c.edges) {
    auto key = std::minmax(u, v);
    auto [it, added] = heaviest.try_emplace(key, w);
    if (!added) it->second = std::max(it->second, w);
  }
  std::set<uint64_t> used;
  double total = 0.0;
  for (const auto& [x, y] : matching) {
    // A pair must list its smaller index first, which also rules out a node paired with itself.
    EXPECT_LT(x, y);
    uint64_t u = b.node(x), v = b.node(y);
    EXPECT_TRUE(used.insert(u).second) << "node " << u << " matched twice";
    EXPECT_TRUE(used.insert(v).second) << "node " << v << " matched twice";
    auto it = heaviest.find(std::minmax(u, v));
    if (it == heaviest.end()) {
      ADD_FAILURE() << "pair " << u << "," << v << " is not an edge";
      continue;
    }
    total += it->second;
  }
  return total;
}

TEST_P(StructureReferenceTest, MatchingsAreValidAndAsGoodAsReference) {
  int checked = 0;
  for (const ReferenceCase& c : cases()) {
    if (!c.matching_size) continue;
    SCOPED_TRACE(c.name);
    BuiltGraph b = build(c, GetParam().spread);
    Matching cardinality = max_cardinality_matching(b.graph);
    // Only the validity of the cardinality matching is checked here; its weight is not compared.
    check_matching(b, c, cardinality);
    EXPECT_EQ(cardinality.size(), *c.matching_size);
    Matching weighted = max_weight_matching(b.graph, false);
    EXPECT_DOUBLE_EQ(check_matching(b, c, weighted), *c.matching_weight);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST_P(StructureReferenceTest, ModularityAndLouvainMatchReference) {
  int checked = 0;
  for (const ReferenceCase& c : cases()) {
    if (!c.louvain) continue;
    SCOPED_TRACE(c.name);
    BuiltGraph b = build(c, GetParam().spread);
    for (const auto& [expected, labels] : c.modularity) {
      std::map<NodeIndex, uint64_t> partition;
      // Labels are indexed by case node number and moved to that node's graph index, so free slots
      // are absent from the partition.
      for (uint64_t i = 0; i < labels.size(); ++i) partition[b.index_of[i]] = labels[i];
      EXPECT_NEAR(modularity(b.graph, partition), expected, 1e-12);
    }
    CommunityResult found = louvain(b.graph, std::nullopt, 100);
    // The modularity louvain reports must equal the value recomputed from its own partition.
    EXPECT_NEAR(found.modularity, modularity(b.graph, found.node_to_community), 1e-15);
    // Louvain is a heuristic: ours must come close to the best of NetworkX's seeded runs.
    EXPECT_GE(found.modularity, *c.louvain - 0.02);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Every test runs once per layout, and the Layout name becomes the test-name suffix, Compact or
// Spread.
INSTANTIATE_TEST_SUITE_P(Layouts, StructureReferenceTest,
                         ::testing::Values(Layout{"Compact", false}, Layout{"Spread", true}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace zub::adjacency
