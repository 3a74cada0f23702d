/*
 * Each operation builds a fresh AlgorithmBridge over the store with its default settings, so
 * weights are read and both kinds of list are copied and graph() can be read. It runs one
 * adjacency algorithm on that copy and maps every NodeIndex in the result back to a NodeId through
 * the same bridge before the copy is dropped. Lists keyed by node or pair are then sorted by key,
 * so the output does not depend on slot order. Spanning-tree edges and cycles keep the order the
 * algorithm gives.
 */
#include "graph/backends/algorithm_bridge/more_operations.h"

#include <algorithm>

#include "graph/backends/adjacency/algorithms/coloring.h"
#include "graph/backends/adjacency/algorithms/community.h"
#include "graph/backends/adjacency/algorithms/dag.h"
#include "graph/backends/adjacency/algorithms/flow.h"
#include "graph/backends/adjacency/algorithms/matching.h"
#include "graph/backends/adjacency/algorithms/path.h"
#include "graph/backends/adjacency/algorithms/spanning_tree.h"

namespace zub::bridge {

namespace adj = zub::adjacency;

namespace {

// std::sort is not stable, so entries with equal keys may come out in any order; the keys sorted
// here are node ids or id pairs.
template <class T>
void sort_by_first(T& v) {
  std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
}

// Entries are in the map's iteration order, and sorting by id gives the ascending-id order Scores
// promises.
Scores distances_to_ids(const AlgorithmBridge& b, const adj::DistanceMap& d) {
  Scores out;
  out.reserve(d.size());
  for (const auto& [i, dist] : d) out.emplace_back(b.id_of(i), dist);
  sort_by_first(out);
  return out;
}

IdPair pair_ids(const AlgorithmBridge& b, NodeIndex u, NodeIndex v) {
  return {b.id_of(u), b.id_of(v)};
}

// Pairs sort lexicographically, e.g. (7,2),(3,9),(3,4) become (3,4),(3,9),(7,2).
IdPairs pairs_to_ids(const AlgorithmBridge& b, const std::vector<std::pair<NodeIndex, NodeIndex>>& pairs) {
  IdPairs out;
  out.reserve(pairs.size());
  for (const auto& [u, v] : pairs) out.push_back(pair_ids(b, u, v));
  std::sort(out.begin(), out.end());
  return out;
}

CommunityIds communities_to_ids(const AlgorithmBridge& b, const adj::CommunityResult& r) {
  CommunityIds out;
  out.modularity = r.modularity;
  for (const auto& members : r.communities) {
    // Empty communities are dropped first because the sort below compares front(), which an empty
    // vector does not have.
    if (members.empty()) continue;
    std::vector<NodeId> ids = b.ids_of(members);
    std::sort(ids.begin(), ids.end());
    out.communities.push_back(std::move(ids));
  }
  // For example {5,2} and {9,1} become {2,5} and {1,9}, then {1,9} comes first, because 1 is less
  // than 2.
  std::sort(out.communities.begin(), out.communities.end(),
            [](const auto& x, const auto& y) { return x.front() < y.front(); });
  // Numbers follow the order of the communities' lowest members.
  for (uint64_t c = 0; c < out.communities.size(); ++c) {
    // With the example above, ids 1 and 9 get community 0 and ids 2 and 5 get community 1; sorting
    // gives (1,0),(2,1),(5,1),(9,0).
    for (NodeId id : out.communities[c]) out.node_to_community.emplace_back(id, c);
  }
  sort_by_first(out.node_to_community);
  return out;
}

}  // namespace

std::optional<CostPath> astar_path(const Container& store, NodeId source, NodeId target,
                                   const IdHeuristic& heuristic) {
  AlgorithmBridge b(store);
  // There is no result if either id is not a node of the store.
  auto ends = b.indexes_of(source, target);
  if (!ends) return std::nullopt;
  adj::AstarHeuristic estimate;
  // Without a heuristic, the estimate is left empty. The lambda holds the heuristic and the bridge
  // by reference, and both outlive the search. An exception from the heuristic passes out to the
  // caller.
  if (heuristic) estimate = [&](NodeIndex i) { return heuristic(b.id_of(i)); };
  auto r = adj::astar_search(b.graph(), ends->first, ends->second, estimate);
  if (!r) return std::nullopt;
  return CostPath{r->cost, b.ids_of(r->path)};
}

std::optional<Scores> bellman_ford_distances(const Container& store, NodeId source) {
  AlgorithmBridge b(store);
  auto s = b.index_of(source);
  if (!s) return std::nullopt;
  // A second kind of none comes from bellman_ford itself, beyond the unknown-source case above.
  auto d = adj::bellman_ford(b.graph(), *s);
  if (!d) return std::nullopt;
  return distances_to_ids(b, *d);
}

PairValues floyd_warshall_distances(const Container& store) {
  AlgorithmBridge b(store);
  const auto m = adj::floyd_warshall(b.graph());
  PairValues out;
  out.reserve(m.values.size());
  // m.nodes and m.at use positions within the matrix, not node indexes. Every ordered pair,
  // including a node with itself, gets one entry, so there are nodes² entries before the sort.
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    for (size_t j = 0; j < m.nodes.size(); ++j) out.emplace_back(pair_ids(b, m.nodes[i], m.nodes[j]), m.at(i, j));
  }
  sort_by_first(out);
  return out;
}

NestedDistances all_pairs_distances(const Container& store) {
  AlgorithmBridge b(store);
  NestedDistances out;
  auto all = adj::all_pairs_driver(b.graph(), 0, b.node_count());
  // A failed run gives an empty list, not none.
  if (!all) return out;
  out.reserve(all->size());
  for (const auto& [source, d] : *all) out.emplace_back(b.id_of(source), distances_to_ids(b, d));
  sort_by_first(out);
  return out;
}

WeightedEdges spanning_tree(const Container& store, bool maximum) {
  AlgorithmBridge b(store);
  WeightedEdges out;
  // Edges keep the acceptance order of adj::spanning_tree and are not sorted.
  for (const auto& e : adj::spanning_tree(b.graph(), maximum)) {
    out.emplace_back(b.id_of(e.source), b.id_of(e.target), e.weight);
  }
  return out;
}

Groups find_cycles(const Container& store) {
  AlgorithmBridge b(store);
  Groups out;
  // Cycles and the nodes within them keep the order the algorithm gives.
  for (const auto& cycle : adj::find_cycles(b.graph())) out.push_back(b.ids_of(cycle));
  return out;
}

std::optional<LengthPath> dag_longest_path(const Container& store) {
  AlgorithmBridge b(store);
  auto r = adj::dag_longest_path(b.graph());
  if (!r) return std::nullopt;
  return LengthPath{r->length, b.ids_of(r->path)};
}

std::optional<CostPath> dag_longest_path_weighted(const Container& store) {
  AlgorithmBridge b(store);
  auto r = adj::dag_longest_path_weighted(b.graph());
  if (!r) return std::nullopt;
  return CostPath{r->cost, b.ids_of(r->path)};
}

IdPairs transitive_closure(const Container& store) {
  AlgorithmBridge b(store);
  return pairs_to_ids(b, adj::transitive_closure(b.graph()));
}

std::optional<FlowResult> max_flow(const Container& store, NodeId source, NodeId sink) {
  AlgorithmBridge b(store);
  auto ends = b.indexes_of(source, sink);
  if (!ends) return std::nullopt;
  const auto r = adj::max_flow(b.graph(), ends->first, ends->second);
  // The total flow comes from r.max_flow. Per-edge flows are sorted by their (source, target) id
  // pair.
  FlowResult out{r.max_flow, {}};
  out.flows.reserve(r.edge_flows.size());
  for (const auto& f : r.edge_flows) out.flows.emplace_back(pair_ids(b, f.source, f.target), f.flow);
  sort_by_first(out.flows);
  return out;
}

std::optional<double> min_cut_capacity(const Container& store, NodeId source, NodeId sink) {
  AlgorithmBridge b(store);
  auto ends = b.indexes_of(source, sink);
  if (!ends) return std::nullopt;
  return adj::min_cut_capacity(b.graph(), ends->first, ends->second).cut_value;
}

NodeCounts node_coloring(const Container& store) {
  AlgorithmBridge b(store);
  NodeCounts out;
  // Colour numbers pass through unchanged; only the node indexes are turned into ids.
  for (const auto& [i, c] : adj::node_coloring(b.graph())) out.emplace_back(b.id_of(i), c);
  sort_by_first(out);
  return out;
}

PairCounts edge_coloring(const Container& store) {
  AlgorithmBridge b(store);
  PairCounts out;
  // Each coloured pair's two ends are mapped to ids, and the list is sorted by that pair.
  for (const auto& [p, c] : adj::edge_coloring(b.graph())) out.emplace_back(pair_ids(b, p.first, p.second), c);
  sort_by_first(out);
  return out;
}

uint64_t chromatic_number(const Container& store) {
  AlgorithmBridge b(store);
  return adj::chromatic_number(b.graph());
}

IdPairs max_weight_matching(const Container& store) {
  AlgorithmBridge b(store);
  return pairs_to_ids(b, adj::max_weight_matching(b.graph(), false));
}

IdPairs max_cardinality_matching(const Container& store) {
  AlgorithmBridge b(store);
  return pairs_to_ids(b, adj::max_cardinality_matching(b.graph()));
}

CommunityIds louvain_communities(const Container& store, std::optional<double> resolution) {
  AlgorithmBridge b(store);
  // The resolution goes to adj::louvain as given, including none.
  return communities_to_ids(b, adj::louvain(b.graph(), resolution, 100));
}

CommunityIds label_propagation_communities(const Container& store) {
  AlgorithmBridge b(store);
  return communities_to_ids(b, adj::label_propagation(b.graph(), 50));
}

CommunityIds girvan_newman_communities(const Container& store, uint64_t k) {
  AlgorithmBridge b(store);
  return communities_to_ids(b, adj::girvan_newman(b.graph(), k));
}

}  // namespace zub::bridge
