// The algorithm bridge: the copy's indexes and weights, id mapping after deletions, and the
// operations' absent results.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/backends/algorithm_bridge/algorithm_bridge.h"
#include "graph/backends/algorithm_bridge/operations.h"
#include "graph/storage/property_graph.h"

namespace zub {
namespace {

PropertyMap Weight(PropertyValue v, const std::string& key = "weight") {
  PropertyMap m;
  m.insert_or_assign(key, std::move(v));
  return m;
}

// "weight" after `others` other keys.
PropertyMap Among(int others, PropertyValue v) {
  PropertyMap m;
  for (int i = 0; i < others; ++i)
    m.insert_or_assign("w" + std::to_string(i), PropertyValue::integer(i));
  m.insert_or_assign("weight", std::move(v));
  return m;
}

// Groups laid out one after another, as a list of lists.
bridge::Groups Nested(const bridge::IdGroups& groups) {
  bridge::Groups out;
  for (size_t g = 0; g < groups.size(); ++g) out.emplace_back(groups[g].begin(), groups[g].end());
  return out;
}

// Components by a plain walk: u and v share a strong component when each reaches the other, a
// weak one when they are joined ignoring direction. Members ascending, groups by lowest member.
bridge::Groups PlainComponents(const adjacency::AdjacencyGraph& g, const std::vector<NodeId>& ids,
                               bool strong) {
  const uint64_t n = g.upper_node_bound();
  auto reach = [&](uint64_t from, bool undirected) {
    std::vector<bool> seen(n, false);
    std::vector<uint64_t> todo{from};
    seen[from] = true;
    while (!todo.empty()) {
      const uint64_t u = todo.back();
      todo.pop_back();
      auto visit = [&](std::span<const adjacency::AdjacencyEntry> list) {
        for (const auto& e : list) {
          if (!seen[e.target]) {
            seen[e.target] = true;
            todo.push_back(e.target);
          }
        }
      };
      visit(g.out_entries(u));
      if (undirected) visit(g.in_entries(u));
    }
    return seen;
  };
  std::vector<std::vector<bool>> reaches;
  for (uint64_t u = 0; u < n; ++u) reaches.push_back(reach(u, !strong));
  bridge::Groups out;
  std::vector<bool> placed(n, false);
  for (uint64_t u = 0; u < n; ++u) {
    if (placed[u]) continue;
    std::vector<NodeId> members;
    for (uint64_t v = 0; v < n; ++v) {
      if (reaches[u][v] && reaches[v][u]) {
        placed[v] = true;
        members.push_back(ids[v]);
      }
    }
    std::sort(members.begin(), members.end());
    out.push_back(members);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BridgeWeight, OnlyNumericWeightPropertyCounts) {
  struct Case {
    PropertyMap props;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {Weight(PropertyValue::integer(3)), 3.0},
      {Weight(PropertyValue::floating(2.5)), 2.5},
      {Weight(PropertyValue::floating(-1.0)), -1.0},
      {Weight(PropertyValue::integer(0)), 0.0},
      {Weight(PropertyValue::string("5")), std::nullopt},
      {Weight(PropertyValue::boolean(true)), std::nullopt},
      {Weight(PropertyValue::integer(4), "Weight"), std::nullopt},
      {PropertyMap{}, std::nullopt},
      {Among(2, PropertyValue::integer(6)), 6.0},      // behind other keys
      {Among(12, PropertyValue::floating(1.5)), 1.5},  // in a map large enough for a hash index
      {Among(12, PropertyValue::string("1")), std::nullopt},
  };
  for (const auto& c : cases) {
    GraphEdge e;
    e.properties = c.props;
    EXPECT_EQ(bridge::edge_weight(e), c.expected);
  }
}

TEST(BridgeCopy, DenseIndexesAfterDeletionsAndOneEdgePerRelationship) {
  PropertyGraph g;
  std::vector<NodeId> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(g.create_node({}, {}));
  g.delete_node(ids[0]);
  g.delete_node(ids[2]);
  g.create_relationship(ids[1], ids[3], "R", Weight(PropertyValue::integer(7)));
  g.create_relationship(ids[1], ids[3], "R", {});
  g.create_relationship(ids[4], ids[4], "R", {});
  bridge::AlgorithmBridge b(g.container());
  ASSERT_EQ(b.node_count(), 3u);
  EXPECT_EQ(b.graph().upper_node_bound(), 3u);
  EXPECT_EQ(b.graph().edge_count(), 3u);
  for (NodeId id : {ids[1], ids[3], ids[4]}) {
    auto i = b.index_of(id);
    ASSERT_TRUE(i);
    EXPECT_EQ(b.id_of(*i), id);
  }
  EXPECT_FALSE(b.index_of(ids[0]));
  const auto out = b.graph().out_entries(*b.index_of(ids[1]));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].weight, 7.0);
  EXPECT_EQ(out[1].weight, std::nullopt);
  EXPECT_EQ(b.graph().in_entries(*b.index_of(ids[4])).size(), 1u);

  // A copy for an algorithm that reads no weights has the same lists, without weights.
  bridge::AlgorithmBridge unweighted(g.container(), bridge::EdgeWeights::Skip);
  ASSERT_EQ(unweighted.node_count(), 3u);
  const auto plain = unweighted.graph().out_entries(*unweighted.index_of(ids[1]));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].weight, std::nullopt);
  EXPECT_EQ(plain[0].target, out[0].target);
  EXPECT_EQ(unweighted.graph().edge_count(), 3u);
}

// The copy of a store changed at random (nodes and relationships created and deleted, slots
// taken again) equals a graph built one node and one edge at a time from the store's slots, read
// one by one: nodes by ascending slot, one edge per relationship by ascending slot, its weight
// found by the property's name. Each copy is made with and without weights and in-lists, on one
// thread and on several, and stores with no vacant node slot are among them; in-entries carry the
// flag that keeps walks over all edges from meeting an edge twice. (Twins are the
// adjacency graph's own business: a copy finds them on its first change.)
std::string Lists(const adjacency::AdjacencyGraph& g, bool in_lists) {
  std::string s;
  for (adjacency::NodeIndex u = 0; u < g.upper_node_bound(); ++u) {
    s += "\n" + std::to_string(u) + " in-degree " + std::to_string(g.in_degree(u)) + ":";
    auto list = [&](std::span<const adjacency::AdjacencyEntry> l) {
      for (const auto& e : l) {
        s += " " + std::to_string(e.target) + "#" + std::to_string(e.edge_id.value_or(999)) + "w" +
             (e.weight ? std::to_string(*e.weight) : "-") + (e.flag ? "f" : "") + ";";
      }
    };
    list(g.out_entries(u));
    if (!in_lists) continue;
    s += " |";
    list(g.in_entries(u));
  }
  return s;
}

TEST(BridgeCopy, EqualsTheStoreReadSlotBySlot) {
  std::mt19937 rng(2026);
  const std::vector<PropertyMap> payloads = {{},
                                             Weight(PropertyValue::integer(3)),
                                             Weight(PropertyValue::floating(0.25)),
                                             Weight(PropertyValue::string("2")),
                                             Weight(PropertyValue::integer(1), "other"),
                                             Among(10, PropertyValue::floating(-4.0))};
  int ids_out_of_order = 0;  // stores where a reused slot holds a later id than a slot after it
  for (int round = 0; round < 40; ++round) {
    PropertyGraph g;
    std::vector<NodeId> nodes;
    std::vector<RelationshipId> rels;
    const int steps = static_cast<int>(rng() % 400);
    const bool deletions = round % 3 != 0;  // a third of the stores keep every node slot filled
    for (int step = 0; step < steps; ++step) {
      const unsigned op = rng() % 10;
      if (nodes.size() < 2 || op < 2) {
        nodes.push_back(g.create_node({}, {}));
      } else if (deletions && op == 2) {
        const size_t at = rng() % nodes.size();
        g.detach_delete_node(nodes[at]);
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(at));
        rels.clear();  // some may be gone: only relationships created from here on are deleted
      } else if (deletions && op == 3 && !rels.empty()) {
        const size_t at = rng() % rels.size();
        g.delete_relationship(rels[at]);
        rels.erase(rels.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        rels.push_back(g.create_relationship(nodes[rng() % nodes.size()],
                                             nodes[rng() % nodes.size()], "R",
                                             payloads[rng() % payloads.size()]));
      }
    }
    const auto& store = g.container();
    adjacency::AdjacencyGraph reference;
    std::vector<uint32_t> index_of_slot(store.node_bound());
    std::vector<NodeId> ids;
    for (uint32_t s = 0; s < store.node_bound(); ++s) {
      if (!store.has_node(s)) continue;
      index_of_slot[s] = static_cast<uint32_t>(reference.add_node());
      ids.push_back(store.node(s).id);
    }
    for (uint32_t e = 0; e < store.edge_bound(); ++e) {
      if (!store.has_edge(e)) continue;
      std::optional<double> w;
      if (const PropertyValue* p = store.edge(e).properties.find("weight")) {
        if (p->kind() == PropertyKind::Integer) w = static_cast<double>(p->as_int());
        if (p->kind() == PropertyKind::Float) w = p->as_float();
      }
      reference.add_edge(index_of_slot[store.edge_start(e)], index_of_slot[store.edge_end(e)], w);
    }
    for (const auto weights : {bridge::EdgeWeights::Read, bridge::EdgeWeights::Skip}) {
      for (const auto& [in_lists, threads] :
           {std::pair{bridge::InLists::Build, 1u}, std::pair{bridge::InLists::Skip, 1u},
            std::pair{bridge::InLists::Build, 3u}, std::pair{bridge::InLists::Skip, 4u}}) {
        const bridge::AlgorithmBridge copy(store, weights, in_lists, threads);
        const bool with_in = in_lists == bridge::InLists::Build;
        std::string expected = Lists(reference, with_in);
        if (weights == bridge::EdgeWeights::Skip) {
          // Without weights every entry has none.
          std::string stripped;
          for (size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] == 'w') {
              stripped += "w-";
              while (expected[i + 1] != ';' && expected[i + 1] != 'f') ++i;
            } else {
              stripped += expected[i];
            }
          }
          expected = stripped;
        }
        ASSERT_EQ(Lists(copy.graph(), with_in), expected)
            << "round " << round << " threads " << threads;
        // The copy counts its weights below 0 as it reads them.
        ASSERT_EQ(copy.graph().adjacencies_below_zero(),
                  weights == bridge::EdgeWeights::Read ? reference.adjacencies_below_zero() : 0)
            << "round " << round << " threads " << threads;
        ASSERT_EQ(copy.node_count(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(copy.id_of(i), ids[i]);
      }
    }
    // Made without lists: the same ids, the same links by ascending start (any order among a
    // node's), and the same weak components as a full copy gives.
    const bridge::AlgorithmBridge links(store, bridge::EdgeWeights::Skip, bridge::InLists::Skip, 0,
                                        bridge::OutLists::Skip);
    ASSERT_FALSE(links.has_lists());
    EXPECT_THROW(links.graph(), std::logic_error);
    ASSERT_EQ(links.node_count(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(links.id_of(i), ids[i]);
    std::vector<std::pair<uint32_t, uint32_t>> seen, want;
    links.for_each_link([&](uint32_t u, uint32_t v) {
      ASSERT_TRUE(seen.empty() || seen.back().first <= u) << "round " << round;
      seen.emplace_back(u, v);
    });
    for (adjacency::NodeIndex u = 0; u < reference.upper_node_bound(); ++u) {
      for (const auto& e : reference.out_entries(u))
        want.emplace_back(static_cast<uint32_t>(u), e.target);
    }
    std::sort(seen.begin(), seen.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(seen, want) << "round " << round;
    const bridge::AlgorithmBridge full(store);
    const auto weak = bridge::connected_components(links);
    ASSERT_EQ(weak, bridge::connected_components(full)) << "round " << round;
    // Both kinds of components against a plain walk, on stores whose reused slots put ids out of
    // index order.
    ASSERT_EQ(Nested(weak), PlainComponents(reference, ids, false)) << "round " << round;
    ASSERT_EQ(Nested(bridge::strongly_connected_components(full)),
              PlainComponents(reference, ids, true))
        << "round " << round;
    ids_out_of_order += std::is_sorted(ids.begin(), ids.end()) ? 0 : 1;
    // Made with in-lists by source alone, on one thread or three: the same ids, the lists the
    // reference graph's own out-lists give, source for source, and PageRank's scores to the last
    // bit.
    for (const auto& [out_lists, threads] :
         {std::pair{bridge::OutLists::Skip, 0u}, std::pair{bridge::OutLists::Build, 0u},
          std::pair{bridge::OutLists::Skip, 3u}}) {
      const bridge::AlgorithmBridge by_source(store, bridge::EdgeWeights::Skip,
                                              bridge::InLists::BySource, threads, out_lists);
      EXPECT_THROW(by_source.graph(), std::logic_error);
      ASSERT_EQ(by_source.node_count(), ids.size());
      for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(by_source.id_of(i), ids[i]);
      const adjacency::SourceLists& got = by_source.source_lists();
      const adjacency::SourceLists want(reference);
      ASSERT_EQ(got.nodes(), want.nodes());
      const uint64_t n = want.nodes();
      ASSERT_TRUE(std::equal(want.offsets(), want.offsets() + n + 1, got.offsets()));
      ASSERT_TRUE(std::equal(want.out_degree(), want.out_degree() + n, got.out_degree()));
      ASSERT_TRUE(std::equal(want.sources(), want.sources() + want.offsets()[n], got.sources()))
          << "round " << round << " threads " << threads;
      ASSERT_EQ(bridge::pagerank(by_source, 0.85, 100), bridge::pagerank(full, 0.85, 100))
          << "round " << round << " threads " << threads;
    }
    EXPECT_THROW(links.source_lists(), std::logic_error);
  }
  EXPECT_GT(ids_out_of_order, 0);
}

TEST(BridgeOperations, AbsentResultsAndOrder) {
  PropertyGraph g;
  const NodeId a = g.create_node({}, {}), b = g.create_node({}, {}), c = g.create_node({}, {});
  g.create_relationship(a, b, "R", Weight(PropertyValue::integer(5)));
  g.create_relationship(b, c, "R", Weight(PropertyValue::integer(5)));
  const bridge::AlgorithmBridge s(g.container());
  auto path = bridge::dijkstra_path(s, a, c);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->cost, 10.0);
  EXPECT_EQ(path->path, (std::vector<NodeId>{a, b, c}));
  EXPECT_FALSE(bridge::dijkstra_path(s, c, a));
  EXPECT_FALSE(bridge::dijkstra_path(s, 99, a));
  EXPECT_FALSE(bridge::bfs_path(s, a, 99));
  const auto pr = bridge::pagerank(s, 0.85, 0);
  ASSERT_EQ(pr.size(), 3u);
  for (const auto& [id, score] : pr) EXPECT_DOUBLE_EQ(score, 1.0 / 3);
  EXPECT_EQ(Nested(bridge::connected_components(s)), (bridge::Groups{{a, b, c}}));
  EXPECT_EQ(Nested(bridge::strongly_connected_components(s)), (bridge::Groups{{a}, {b}, {c}}));
  g.create_relationship(c, b, "R", {});
  const auto topo = bridge::topological_sort(bridge::AlgorithmBridge(g.container()));
  EXPECT_FALSE(topo.acyclic);
  EXPECT_EQ(topo.nodes, (std::vector<NodeId>{b, c}));
}

TEST(BridgeOperations, EmptyStore) {
  PropertyGraph g;
  const bridge::AlgorithmBridge b(g.container());
  EXPECT_TRUE(bridge::pagerank(b, 0.85, 100).empty());
  EXPECT_TRUE(bridge::connected_components(b).empty());
  EXPECT_TRUE(bridge::is_dag(b));
  EXPECT_FALSE(bridge::bfs_path(b, 0, 0));
}

// Every operation declares whether it reads weights and in-lists; one declared not to must give
// the same answer on a copy without them. On two weighted fixtures (a DAG and a graph with
// cycles) each operation runs on a full copy, one without weights and one without in-lists:
// declared weight-free, the first two answers agree; declared to follow out-lists only, the
// first and third agree (a copy without in-lists throws where one is read); declared to read
// in-lists by source alone, or no lists, the full copy and one holding only that agree.
// Declared weighted, the fixtures give some operation a different answer.
struct WeightFixture {
  PropertyGraph g;
  std::vector<NodeId> ids;
  WeightFixture(int nodes, const std::vector<std::tuple<int, int, double>>& edges) {
    for (int i = 0; i < nodes; ++i) ids.push_back(g.create_node({}, {}));
    for (const auto& [u, v, w] : edges) {
      g.create_relationship(ids[u], ids[v], "R", Weight(PropertyValue::floating(w)));
    }
  }
};

TEST(BridgeOperations, OperationsReadOnlyWhatTheyDeclare) {
  const WeightFixture fixtures[] = {
      {5,
       {{0, 1, 5.0},
        {1, 2, 2.0},
        {0, 2, 9.0},
        {2, 3, 3.0},
        {0, 3, 20.0},
        {3, 4, 0.5},
        {1, 4, 7.0}}},
      {5,
       {{0, 1, 4.0},
        {1, 2, 0.25},
        {2, 0, 6.0},
        {2, 3, 8.0},
        {3, 4, 1.5},
        {4, 2, 3.0},
        {1, 1, 2.0}}},
  };
  int weighted_differs = 0;
  for (const WeightFixture& f : fixtures) {
    const bridge::AlgorithmBridge full(f.g.container(), bridge::EdgeWeights::Read);
    const bridge::AlgorithmBridge unweighted(f.g.container(), bridge::EdgeWeights::Skip);
    const bridge::AlgorithmBridge out_only(f.g.container(), bridge::EdgeWeights::Read,
                                           bridge::InLists::Skip);
    const bridge::AlgorithmBridge links(f.g.container(), bridge::EdgeWeights::Skip,
                                        bridge::InLists::Skip, 0, bridge::OutLists::Skip);
    const bridge::AlgorithmBridge by_source(f.g.container(), bridge::EdgeWeights::Skip,
                                            bridge::InLists::BySource, 0, bridge::OutLists::Skip);
    const NodeId s = f.ids[0], t = f.ids[4];
    auto check = [&](const char* name, const auto& op, const auto&... args) {
      using Op = std::decay_t<decltype(op)>;
      const auto answer = op(full, args...);
      const bool same = answer == op(unweighted, args...);
      if constexpr (Op::weights == bridge::EdgeWeights::Skip) {
        EXPECT_TRUE(same) << name << " is declared weight-free but its answer depends on weights";
      } else {
        weighted_differs += same ? 0 : 1;
      }
      if constexpr (Op::in_lists == bridge::InLists::Skip) {
        EXPECT_TRUE(answer == op(out_only, args...))
            << name << " answers differently without in-lists";
      }
      if constexpr (Op::in_lists == bridge::InLists::BySource) {
        EXPECT_TRUE(answer == op(by_source, args...))
            << name << " answers differently on in-lists by source alone";
      } else if constexpr (Op::out_lists == bridge::OutLists::Skip) {
        EXPECT_TRUE(answer == op(links, args...)) << name << " answers differently without lists";
      }
    };
    check("degree_centrality", bridge::degree_centrality);
    check("betweenness_centrality", bridge::betweenness_centrality, true);
    check("closeness_centrality", bridge::closeness_centrality, true);
    check("pagerank", bridge::pagerank, 0.85, uint64_t{100});
    check("bfs_path", bridge::bfs_path, s, t);
    check("dijkstra_path", bridge::dijkstra_path, s, t);
    check("astar_path", bridge::astar_path, s, t, bridge::IdHeuristic());
    check("bellman_ford_distances", bridge::bellman_ford_distances, s);
    check("floyd_warshall_distances", bridge::floyd_warshall_distances);
    check("all_pairs_distances", bridge::all_pairs_distances);
    check("spanning_tree", bridge::spanning_tree, false);
    check("spanning_tree (maximum)", bridge::spanning_tree, true);
    check("topological_sort", bridge::topological_sort);
    check("is_dag", bridge::is_dag);
    check("find_cycles", bridge::find_cycles);
    check("dag_longest_path", bridge::dag_longest_path);
    check("dag_longest_path_weighted", bridge::dag_longest_path_weighted);
    check("transitive_closure", bridge::transitive_closure);
    check("connected_components", bridge::connected_components);
    check("strongly_connected_components", bridge::strongly_connected_components);
    check("max_flow", bridge::max_flow, s, t);
    check("min_cut_capacity", bridge::min_cut_capacity, s, t);
    check("node_coloring", bridge::node_coloring);
    check("edge_coloring", bridge::edge_coloring);
    check("chromatic_number", bridge::chromatic_number);
    check("max_weight_matching", bridge::max_weight_matching);
    check("max_cardinality_matching", bridge::max_cardinality_matching);
    check("louvain_communities", bridge::louvain_communities, std::optional<double>());
    check("label_propagation_communities", bridge::label_propagation_communities);
    check("girvan_newman_communities", bridge::girvan_newman_communities, uint64_t{2});
  }
  // The fixtures are weighted enough to show weights at all.
  EXPECT_GT(weighted_differs, 0);
}

// A view over an AdjacencyGraph kept in place, with a hole where a node was removed: ids are
// index + 100. The operations must walk live indexes only and normalise by the live count.
struct HoleyView {
  using NodeIndex = adjacency::NodeIndex;
  adjacency::AdjacencyGraph g;
  const adjacency::AdjacencyGraph& graph() const { return g; }
  std::optional<NodeIndex> index_of(NodeId id) const {
    if (id < 100 || !g.has_node(id - 100)) return std::nullopt;
    return id - 100;
  }
  NodeId id_of(NodeIndex i) const { return i + 100; }
};

TEST(BridgeOperations, ViewWithRemovedIndexes) {
  HoleyView v;
  for (int i = 0; i < 4; ++i) v.g.add_node();
  v.g.add_edge(0, 2);
  v.g.add_edge(2, 3, 2.0);
  v.g.remove_node(1);
  EXPECT_EQ(bridge::pagerank(v, 0.85, 0),
            (bridge::Scores{{100, 1.0 / 3}, {102, 1.0 / 3}, {103, 1.0 / 3}}));
  EXPECT_EQ(Nested(bridge::connected_components(v)), (bridge::Groups{{100, 102, 103}}));
  EXPECT_EQ(bridge::degree_centrality(v), (bridge::Scores{{100, 1.0}, {102, 1.0}, {103, 0.0}}));
  EXPECT_FALSE(bridge::bfs_path(v, 101, 103));
  auto path = bridge::dijkstra_path(v, 100, 103);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->cost, 3.0);
  EXPECT_EQ(path->path, (std::vector<NodeId>{100, 102, 103}));
  EXPECT_EQ(bridge::topological_sort(v).nodes, (std::vector<NodeId>{100, 102, 103}));
}

}  // namespace
}  // namespace zub
