#include "graph/backends/algorithm_bridge/algorithm_bridge.h"

#include "result/error.h"

namespace zub::bridge {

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
  // Each list gets its exact room first, so no list regrows while the edges are copied.
  const uint32_t edge_bound = store.edge_bound();
  std::vector<uint32_t> out_degree(index_to_id_.size(), 0), in_degree(index_to_id_.size(), 0);
  for (uint32_t e = 0; e < edge_bound; ++e) {
    if (!store.has_edge(e)) continue;
    ++out_degree[slot_to_index[store.edge_start(e)]];
    ++in_degree[slot_to_index[store.edge_end(e)]];
  }
  for (NodeIndex i = 0; i < index_to_id_.size(); ++i) graph_.reserve_entries(i, out_degree[i], in_degree[i]);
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

NodeId AlgorithmBridge::id_of(NodeIndex index) const {
  if (index >= index_to_id_.size()) throw Error::Internal("algorithm result names an unknown node index");
  return index_to_id_[index];
}

}  // namespace zub::bridge
