#include "graph/backends/algorithm_bridge/algorithm_bridge.h"

#include "result/error.h"

namespace zub::bridge {

namespace {

// The "weight" key, held for the life of the process: keys are shared names, so a map's entry
// for "weight" holds this very name and is found by comparing pointers, not strings.
const storage::Name& weight_key() {
  static const auto* key = new storage::Name("weight");
  return *key;
}

}  // namespace

std::optional<double> edge_weight(const GraphEdge& edge) {
  const PropertyMap& properties = edge.properties;
  const storage::Name& key = weight_key();
  const PropertyValue* w = nullptr;
  if (properties.size() <= 8) {
    for (size_t i = 0; i < properties.size(); ++i) {
      if (properties.key_at(i) == key) {
        w = &properties.value_at(i);
        break;
      }
    }
  } else {
    w = properties.find("weight");
  }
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
  // With no vacant node slot, every slot is its own index.
  const bool dense = node_count_ == node_bound;
  adjacency::PackedGraphBuilder builder(node_count_, store.edge_count(), read_weights,
                                        in_lists == InLists::Build);
  // The weights are read in a pass of their own, in slot order: each relationship's properties
  // lie in a block of their own, and those reads overlap best undisturbed by the builder's writes.
  memory::PageBlock weight_block;
  const adjacency::EntryWeight* weight_of = nullptr;
  if (read_weights) {
    weight_block = memory::PageBlock(store.edge_count() * sizeof(adjacency::EntryWeight));
    auto* to = reinterpret_cast<adjacency::EntryWeight*>(weight_block.data());
    store.for_each_edge_slot([&](uint32_t, uint32_t, uint32_t, const GraphEdge& edge) {
      new (to++) adjacency::EntryWeight(edge_weight(edge));
    });
    weight_of = reinterpret_cast<const adjacency::EntryWeight*>(weight_block.data());
  }
  uint64_t k = 0;
  store.for_each_edge_slot([&](uint32_t, uint32_t start, uint32_t end, const GraphEdge&) {
    const adjacency::EntryWeight weight = weight_of != nullptr ? weight_of[k++] : std::nullopt;
    if (dense) {
      builder.add_edge(start, end, weight);
    } else {
      builder.add_edge(slot_to_index[start], slot_to_index[end], weight);
    }
  });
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
