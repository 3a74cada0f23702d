#include "graph/backends/algorithm_bridge/algorithm_bridge.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "result/error.h"
#include "result/interrupt.h"

namespace zub::bridge {

namespace {

// The "weight" key, held for the life of the process: keys are shared names, so a map's entry
// for "weight" holds this very name and is found by comparing pointers, not strings.
const storage::Name& weight_key() {
  static const auto* key = new storage::Name("weight");
  return *key;
}

// Below this many relationships per thread, a thread costs more to start than it saves.
constexpr uint64_t kRelationshipsPerThread = 250000;
constexpr unsigned kMostThreads = 4;

}  // namespace

unsigned copy_threads(uint64_t relationships) {
  const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<uint64_t>(
      {kMostThreads, cores, std::max<uint64_t>(1, relationships / kRelationshipsPerThread)}));
}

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

AlgorithmBridge::AlgorithmBridge(const Container& store, EdgeWeights weights, InLists in_lists,
                                 unsigned threads) {
  // The blocks of a copy are kept for the next one only up to a tenth of the store's memory.
  memory::limit_kept_bytes(store.slot_bytes() / 10);
  const uint32_t node_bound = store.node_bound();
  node_count_ = store.node_count();
  // With no vacant node slot, every slot is its own index, and the ids are read on the copy's
  // threads below.
  const bool dense = node_count_ == node_bound;
  memory::BlockLayout layout;
  layout.reserve<NodeId>(node_count_);
  layout.reserve<uint32_t>(dense ? 0 : node_bound);
  ids_ = memory::PageBlock(layout.bytes());
  auto* index_to_id = layout.take<NodeId>(ids_, node_count_);
  // Slot -> view index, dense over the slots; only used while the edges are copied.
  auto* slot_to_index = layout.take<uint32_t>(ids_, dense ? 0 : node_bound);
  if (!dense) {
    uint32_t next = 0;
    for (uint32_t s = 0; s < node_bound; ++s) {
      if (!store.has_node(s)) continue;
      slot_to_index[s] = next;
      index_to_id[next++] = store.node(s).id;
    }
  }
  index_to_id_ = index_to_id;

  const bool read_weights = weights == EdgeWeights::Read;
  // The relationship slots in one run per thread, of about equal length; each thread adds its
  // run's edges to a lane of its own, and the lanes follow one another in slot order.
  const uint32_t bound = store.edge_bound();
  unsigned lanes = threads != 0 ? threads : copy_threads(store.edge_count());
  // The lanes' room adds up to the slots: with that many slots, one lane takes the edges.
  if (bound >= UINT32_MAX / 2) lanes = 1;
  std::vector<uint32_t> from(lanes + 1);
  std::vector<uint64_t> most(lanes);
  for (unsigned i = 0; i <= lanes; ++i)
    from[i] = static_cast<uint32_t>(uint64_t{bound} * i / lanes);
  for (unsigned i = 0; i < lanes; ++i)
    most[i] = lanes == 1 ? store.edge_count() : from[i + 1] - from[i];
  adjacency::PackedGraphBuilder builder(node_count_, most, read_weights,
                                        in_lists == InLists::Build);
  // Weights by relationship slot.
  memory::PageBlock weight_block;
  adjacency::EntryWeight* weight_at = nullptr;
  if (read_weights) {
    weight_block = memory::PageBlock(uint64_t{bound} * sizeof(adjacency::EntryWeight));
    weight_at = reinterpret_cast<adjacency::EntryWeight*>(weight_block.data());
  }
  // Each thread fills its lane, then places its share of the lists.
  auto fill = [&](unsigned i, adjacency::PackedGraphBuilder::Lane& lane) {
    // Only the caller's thread can end the call; the other lanes' polls find nothing to do.
    StridedPoll poll;
    if (dense) {
      const auto lo = static_cast<uint32_t>(uint64_t{node_bound} * i / lanes);
      const auto hi = static_cast<uint32_t>(uint64_t{node_bound} * (i + 1) / lanes);
      for (uint32_t s = lo; s < hi; ++s) index_to_id[s] = store.node(s).id;
    }
    // The weights are read in a pass of their own: each relationship's properties lie in a block
    // of their own, and those reads overlap best undisturbed by the builder's writes.
    if (weight_at != nullptr) {
      store.for_each_edge_slot(from[i], from[i + 1],
                               [&](uint32_t slot, uint32_t, uint32_t, const GraphEdge& edge) {
                                 poll();
                                 new (&weight_at[slot]) adjacency::EntryWeight(edge_weight(edge));
                               });
    }
    store.for_each_edge_slot(
        from[i], from[i + 1], [&](uint32_t slot, uint32_t start, uint32_t end, const GraphEdge&) {
          poll();
          const adjacency::EntryWeight weight =
              weight_at != nullptr ? weight_at[slot] : adjacency::EntryWeight();
          if (dense) {
            lane.add_edge(start, end, weight);
          } else {
            lane.add_edge(slot_to_index[start], slot_to_index[end], weight);
          }
        });
  };
  graph_ = std::move(builder).fill_and_finish(fill);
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
