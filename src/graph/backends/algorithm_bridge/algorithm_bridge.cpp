#include "graph/backends/algorithm_bridge/algorithm_bridge.h"

#include <algorithm>

#include "graph/backends/adjacency/algorithms/centrality.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/dag.h"
#include "graph/backends/adjacency/algorithms/distance.h"
#include "result/error.h"

namespace zub::bridge {

namespace adj = zub::adjacency;

std::optional<double> edge_weight(const GraphEdge& edge) {
  const PropertyValue* w = edge.properties.find("weight");
  if (w == nullptr) return std::nullopt;
  if (w->kind() == PropertyKind::Integer) return static_cast<double>(w->as_int());
  if (w->kind() == PropertyKind::Float) return w->as_float();
  return std::nullopt;
}

AlgorithmBridge::AlgorithmBridge(const Container& store) {
  const uint32_t node_bound = store.node_bound();
  // Slot -> view index, dense over the slots; only used while the edges are copied.
  std::vector<uint32_t> slot_to_index(node_bound, UINT32_MAX);
  index_to_id_.reserve(store.node_count());
  id_to_index_.reserve(store.node_count());
  for (uint32_t s = 0; s < node_bound; ++s) {
    if (!store.has_node(s)) continue;
    const NodeIndex i = graph_.add_node();
    slot_to_index[s] = static_cast<uint32_t>(i);
    index_to_id_.push_back(store.node(s).id);
    id_to_index_.emplace(store.node(s).id, i);
  }
  const uint32_t edge_bound = store.edge_bound();
  for (uint32_t e = 0; e < edge_bound; ++e) {
    if (!store.has_edge(e)) continue;
    graph_.add_edge(slot_to_index[store.edge_start(e)], slot_to_index[store.edge_end(e)],
                    edge_weight(store.edge(e)));
  }
}

std::optional<NodeIndex> AlgorithmBridge::index_of(NodeId id) const {
  auto it = id_to_index_.find(id);
  if (it == id_to_index_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::pair<NodeIndex, NodeIndex>> AlgorithmBridge::indexes_of(NodeId first, NodeId second) const {
  auto a = index_of(first);
  if (!a) return std::nullopt;
  auto b = index_of(second);
  if (!b) return std::nullopt;
  return std::make_pair(*a, *b);
}

NodeId AlgorithmBridge::id_of(NodeIndex index) const {
  if (index >= index_to_id_.size()) throw Error::Internal("algorithm result names an unknown node index");
  return index_to_id_[index];
}

std::vector<NodeId> AlgorithmBridge::ids_of(const std::vector<NodeIndex>& indexes) const {
  std::vector<NodeId> out;
  out.reserve(indexes.size());
  for (NodeIndex i : indexes) out.push_back(id_of(i));
  return out;
}

namespace {

Scores scores_to_ids(const AlgorithmBridge& b, const std::vector<double>& scores) {
  Scores out;
  out.reserve(b.node_count());
  for (NodeIndex i = 0; i < b.node_count(); ++i) out.emplace_back(b.id_of(i), i < scores.size() ? scores[i] : 0.0);
  std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return out;
}

Groups group_components(const AlgorithmBridge& b, const adj::ComponentResult& r) {
  Groups groups(r.component_count);
  for (NodeIndex i = 0; i < b.node_count() && i < r.component.size(); ++i) {
    if (r.component[i]) groups[*r.component[i]].push_back(b.id_of(i));
  }
  std::erase_if(groups, [](const auto& g) { return g.empty(); });
  for (auto& g : groups) std::sort(g.begin(), g.end());
  std::sort(groups.begin(), groups.end(), [](const auto& x, const auto& y) { return x.front() < y.front(); });
  return groups;
}

}  // namespace

Scores degree_centrality(const Container& store) {
  AlgorithmBridge b(store);
  return scores_to_ids(b, adj::degree_centrality(b.graph(), false));
}

Scores betweenness_centrality(const Container& store, bool normalized) {
  AlgorithmBridge b(store);
  return scores_to_ids(b, adj::betweenness_centrality(b.graph(), normalized));
}

Scores closeness_centrality(const Container& store, bool normalized) {
  AlgorithmBridge b(store);
  return scores_to_ids(b, adj::closeness_centrality(b.graph(), {normalized, false}));
}

Scores pagerank(const Container& store, double damping, uint64_t max_iter) {
  AlgorithmBridge b(store);
  return scores_to_ids(b, adj::pagerank(b.graph(), {damping, 1e-9, max_iter}));
}

std::optional<IdPath> bfs_path(const Container& store, NodeId source, NodeId target) {
  AlgorithmBridge b(store);
  auto ends = b.indexes_of(source, target);
  if (!ends) return std::nullopt;
  const auto tree = adj::bfs_shortest_paths({ends->second, &b.graph(), ends->first, true});
  auto path = adj::reconstruct_path(tree, ends->second);
  if (!path) return std::nullopt;
  return b.ids_of(*path);
}

std::optional<CostPath> dijkstra_path(const Container& store, NodeId source, NodeId target) {
  AlgorithmBridge b(store);
  auto ends = b.indexes_of(source, target);
  if (!ends) return std::nullopt;
  const NodeIndex t = ends->second;
  const auto tree = adj::dijkstra_shortest_paths({t, &b.graph(), ends->first, true});
  if (t >= tree.distances.size() || !tree.distances[t]) return std::nullopt;
  auto path = adj::reconstruct_path(tree, t);
  if (!path) return std::nullopt;
  return CostPath{*tree.distances[t], b.ids_of(*path)};
}

TopologicalOrder topological_sort(const Container& store) {
  AlgorithmBridge b(store);
  auto r = adj::topological_sort(b.graph());
  if (r.succeeded()) return {true, b.ids_of(r.order)};
  TopologicalOrder out{false, b.ids_of(r.left_over)};
  std::sort(out.nodes.begin(), out.nodes.end());
  return out;
}

bool is_dag(const Container& store) {
  AlgorithmBridge b(store);
  return adj::topological_sort(b.graph()).succeeded();
}

Groups connected_components(const Container& store) {
  AlgorithmBridge b(store);
  return group_components(b, adj::connected_components(b.graph()));
}

Groups strongly_connected_components(const Container& store) {
  AlgorithmBridge b(store);
  return group_components(b, adj::strongly_connected_components(b.graph()));
}

}  // namespace zub::bridge
