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

AlgorithmBridge::AlgorithmBridge(const Container& store, EdgeWeights weights, InLists in_lists) {
  const uint32_t node_bound = store.node_bound();
  node_count_ = store.node_count();
  memory::BlockLayout layout;
  layout.reserve<NodeId>(node_count_);
  layout.reserve<uint32_t>(node_bound);
  ids_ = memory::PageBlock(layout.bytes());
  auto* index_to_id = layout.take<NodeId>(ids_, node_count_);
  // Slot -> view index, dense over the slots; only used while the edges are copied.
  auto* slot_to_index = layout.take<uint32_t>(ids_, node_bound);
  uint32_t next = 0;
  for (uint32_t s = 0; s < node_bound; ++s) {
    if (!store.has_node(s)) continue;
    slot_to_index[s] = next;
    index_to_id[next++] = store.node(s).id;
  }
  index_to_id_ = index_to_id;

  const bool read_weights = weights == EdgeWeights::Read;
  adjacency::PackedGraphBuilder builder(node_count_, store.edge_count(), read_weights,
                                        in_lists == InLists::Build);
  const uint32_t edge_bound = store.edge_bound();
  // Each relationship's properties lie in a block of their own: a weight read fetches the block
  // of a relationship a few slots ahead, so the misses overlap.
  constexpr uint32_t kAhead = 8;
  for (uint32_t e = 0; e < edge_bound; ++e) {
    if (read_weights && e + kAhead < edge_bound && store.has_edge(e + kAhead)) {
      const PropertyMap& ahead = store.edge(e + kAhead).properties;
      if (!ahead.empty()) __builtin_prefetch(&ahead.entry(0));
    }
    if (!store.has_edge(e)) continue;
    builder.add_edge(slot_to_index[store.edge_start(e)], slot_to_index[store.edge_end(e)],
                     read_weights ? edge_weight(store.edge(e)) : std::nullopt);
  }
  graph_ = std::move(builder).finish();
}

std::optional<NodeIndex> AlgorithmBridge::index_of(NodeId id) const {
  for (uint64_t i = 0; i < node_count_; ++i) {
    if (index_to_id_[i] == id) return i;
  }
  return std::nullopt;
}

NodeId AlgorithmBridge::id_of(NodeIndex index) const {
  if (index >= node_count_) throw Error::Internal("algorithm result names an unknown node index");
  return index_to_id_[index];
}

}  // namespace zub::bridge
