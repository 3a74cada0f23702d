#include "graph/backends/algorithm_bridge/algorithm_bridge.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/run_parallel.h"
#include "graph/storage/prefetch.h"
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

namespace {

// Places a node's list, read from the store's list of the same node: the store keeps it newest
// first, the copy in relationship slot order, which is the store's order read backwards as long
// as no relationship took a slot freed before it. Where one did, the list is put in slot order.
// `Maps` fixes at compile time which maps between slots and indexes the copy needs, so a store
// without vacant slots pays no test per entry for them.
template <class Maps>
[[gnu::always_inline]] inline void place_list(const storage::RelationshipList& from,
                                              adjacency::AdjacencyEntry* to, bool in_list,
                                              const Maps& maps) {
  const storage::ListEntry* x = from.end();
  const storage::ListEntry* const first = from.begin();
  adjacency::AdjacencyEntry* at = to;
  uint64_t least = 0;  // the least id the next entry may have for the list to stay in order
  bool unordered = false;
  while (x != first) {
    --x;
    const uint64_t id = maps.id_of(x->edge);
    unordered |= id < least;
    least = id + 1;
    adjacency::PackedLists::place(at++, maps.weight_of(x->edge), id, maps.index_of(x->node),
                                  in_list);
  }
  if (unordered) {
    std::sort(to, at, [](const auto& a, const auto& b) { return *a.edge_id < *b.edge_id; });
  }
}

// The maps of a copy between store slots and copy indexes, each the identity where no slot is
// vacant, and the weights by relationship slot where the copy reads them.
template <bool kDenseNodes, bool kDenseEdges, bool kWeights>
struct SlotMaps {
  const uint32_t* slot_to_index;
  const uint32_t* index_to_slot;
  const uint32_t* edge_id_at;
  const adjacency::EntryWeight* weight_at;

  uint32_t slot_of(uint64_t index) const {
    if constexpr (kDenseNodes) return static_cast<uint32_t>(index);
    return index_to_slot[index];
  }
  uint32_t index_of(uint32_t slot) const {
    if constexpr (kDenseNodes) return slot;
    return slot_to_index[slot];
  }
  uint64_t id_of(uint32_t slot) const {
    if constexpr (kDenseEdges) return slot;
    return edge_id_at[slot];
  }
  adjacency::EntryWeight weight_of(uint32_t slot) const {
    if constexpr (kWeights) return weight_at[slot];
    return adjacency::EntryWeight();
  }
};

// Calls body(maps) with the SlotMaps type the three choices name.
template <class Body>
void with_slot_maps(bool dense, bool dense_edges, bool weights, const uint32_t* slot_to_index,
                    const uint32_t* index_to_slot, const uint32_t* edge_id_at,
                    const adjacency::EntryWeight* weight_at, const Body& body) {
  auto pick = [&]<bool kDense, bool kDenseEdges, bool kWeights>() {
    body(SlotMaps<kDense, kDenseEdges, kWeights>{slot_to_index, index_to_slot, edge_id_at,
                                                 weight_at});
  };
  auto by_weights = [&]<bool kDense, bool kDenseEdges>() {
    if (weights)
      pick.template operator()<kDense, kDenseEdges, true>();
    else
      pick.template operator()<kDense, kDenseEdges, false>();
  };
  auto by_edges = [&]<bool kDense>() {
    if (dense_edges)
      by_weights.template operator()<kDense, true>();
    else
      by_weights.template operator()<kDense, false>();
  };
  if (dense)
    by_edges.template operator()<true>();
  else
    by_edges.template operator()<false>();
}

// How many nodes ahead the copy starts fetching a node's lists: each list lies in a block of its
// own, and reading the short ones one after the other would wait for memory at each. A list is
// read from its end; the last two lines are fetched (sixteen entries), and the hardware follows
// a longer list by itself.
constexpr uint64_t kListsAhead = 8;

void prefetch_list(const storage::RelationshipList& list) {
  const uint32_t size = list.size();
  if (size == 0) return;
  const auto* last = reinterpret_cast<const char*>(list.end() - 1);
  storage::prefetch_line(last);
  if (size > 8) storage::prefetch_line(last - 64);
}

// The in-lists by source of the store's nodes, made on `threads` threads from its in-lists: a
// node's list in the copy is its slot's in-list in the store, put in order. `slot_to_index` is
// null where every slot is its own index.
adjacency::SourceLists source_lists_of(const Container& store, uint64_t n,
                                       const uint32_t* slot_to_index, unsigned threads) {
  memory::PageBlock slots;
  const uint32_t* index_to_slot = nullptr;
  if (slot_to_index != nullptr) {
    slots = memory::PageBlock(n * sizeof(uint32_t));
    auto* at = reinterpret_cast<uint32_t*>(slots.data());
    StridedPoll poll;
    polled_for(0, store.node_bound(), poll, [&](uint64_t s) {
      if (store.has_node(static_cast<uint32_t>(s))) at[slot_to_index[s]] = static_cast<uint32_t>(s);
    });
    index_to_slot = at;
  }
  auto slot_of = [&](uint64_t u) {
    return index_to_slot == nullptr ? static_cast<uint32_t>(u) : index_to_slot[u];
  };
  auto degrees = [&](uint64_t u) {
    const uint32_t s = slot_of(u);
    const uint64_t out = store.out_list(s).size(), in = store.in_list(s).size();
    if (out >= adjacency::kMaxListLength || in >= adjacency::kMaxListLength)
      throw std::length_error("graph too large to lay out");
    return adjacency::SourceLists::Degrees{in, out};
  };
  auto sources = [&](uint64_t u, const auto& visit) {
    if (u + kListsAhead < n) prefetch_list(store.in_list(slot_of(u + kListsAhead)));
    // Read from its end, as it was fetched.
    const storage::RelationshipList& in = store.in_list(slot_of(u));
    const storage::ListEntry* const first = in.begin();
    const storage::ListEntry* x = in.end();
    if (slot_to_index == nullptr) {
      while (x != first) visit((--x)->node);
    } else {
      while (x != first) visit(slot_to_index[(--x)->node]);
    }
  };
  return adjacency::SourceLists(n, store.edge_count(), degrees, sources, threads);
}

}  // namespace

AlgorithmBridge::AlgorithmBridge(const Container& store, EdgeWeights weights, InLists in_lists,
                                 unsigned threads, OutLists out_lists) {
  // The blocks of a copy are kept for the next one only up to a tenth of the store's memory.
  memory::limit_kept_bytes(store.slot_bytes() / 10);
  const uint32_t node_bound = store.node_bound();
  const uint32_t edge_bound = store.edge_bound();
  node_count_ = store.node_count();
  const uint64_t n = node_count_, m = store.edge_count();
  // With no vacant node slot every slot is its own index, and with no vacant relationship slot
  // every slot its own edge id: the maps between them are only made where slots are vacant.
  const bool dense = n == node_bound;
  const bool dense_edges = m == edge_bound;
  const bool read_weights = weights == EdgeWeights::Read;
  const bool build_in = in_lists == InLists::Build;
  ids_ = memory::PageBlock(n * sizeof(NodeId));
  auto* index_to_id = reinterpret_cast<NodeId*>(ids_.data());
  index_to_id_ = index_to_id;
  if (out_lists == OutLists::Skip || in_lists == InLists::BySource) {
    // The ids, and where slots are vacant each slot's index; the lists stay in the store.
    store_ = &store;
    StridedPoll poll;
    if (dense) {
      polled_for(0, n, poll,
                 [&](uint64_t u) { index_to_id[u] = store.node(static_cast<uint32_t>(u)).id; });
    } else {
      slot_map_ = memory::PageBlock(uint64_t{node_bound} * sizeof(uint32_t));
      auto* slot_to_index = reinterpret_cast<uint32_t*>(slot_map_.data());
      slot_to_index_ = slot_to_index;
      uint32_t next = 0;
      polled_for(0, node_bound, poll, [&](uint64_t s) {
        if (!store.has_node(static_cast<uint32_t>(s))) return;
        slot_to_index[s] = next;
        index_to_id[next++] = store.node(static_cast<uint32_t>(s)).id;
      });
    }
    if (in_lists == InLists::BySource)
      source_lists_.emplace(
          source_lists_of(store, n, slot_to_index_, threads != 0 ? threads : copy_threads(m)));
    return;
  }
  // The maps used only while the lists are copied.
  memory::BlockLayout layout;
  layout.reserve<uint32_t>(dense ? 0 : node_bound);
  layout.reserve<uint32_t>(dense ? 0 : n);
  layout.reserve<uint32_t>(dense_edges ? 0 : edge_bound);
  layout.reserve<adjacency::EntryWeight>(read_weights ? edge_bound : 0);
  const memory::PageBlock maps(layout.bytes());
  auto* slot_to_index = layout.take<uint32_t>(maps, dense ? 0 : node_bound);
  auto* index_to_slot = layout.take<uint32_t>(maps, dense ? 0 : n);
  auto* edge_id_at = layout.take<uint32_t>(maps, dense_edges ? 0 : edge_bound);
  auto* weight_at = layout.take<adjacency::EntryWeight>(maps, read_weights ? edge_bound : 0);
  StridedPoll poll;
  if (!dense) {
    uint32_t next = 0;
    for (uint32_t s = 0; s < node_bound; ++s) {
      poll();
      if (!store.has_node(s)) continue;
      slot_to_index[s] = next;
      index_to_slot[next] = s;
      index_to_id[next++] = store.node(s).id;
    }
  }
  if (!dense_edges) {
    uint32_t next = 0;
    store.for_each_edge_slot([&](uint32_t slot, uint32_t, uint32_t, const GraphEdge&) {
      poll();
      edge_id_at[slot] = next++;
    });
  }
  auto slot_of = [&](uint64_t u) { return dense ? static_cast<uint32_t>(u) : index_to_slot[u]; };

  adjacency::PackedLists lists(n, m, build_in);
  uint64_t* out_at = lists.out_at();
  uint64_t* in_at = lists.in_at();
  const unsigned parts = threads != 0 ? threads : copy_threads(m);
  // Each thread first reads the lengths of a run of nodes' lists (and the ids of those nodes, and
  // the weights of a run of relationship slots); once every list's place is known, each places
  // the lists of a run of nodes holding about as many entries as every other run.
  std::vector<uint64_t> from(parts + 1, n);
  // Per thread, the relationships of its slots that weigh below 0.
  std::vector<uint64_t> below_zero(parts, 0);
  auto lengths = [&](unsigned t) {
    // Only the caller's thread can end the call; the other threads' polls find nothing to do.
    StridedPoll strided;
    const uint64_t lo = n * t / parts, hi = n * (t + 1) / parts;
    for (uint64_t u = lo; u < hi; ++u) {
      strided();
      const uint32_t s = slot_of(u);
      if (dense) index_to_id[u] = store.node(s).id;
      out_at[u] = store.out_list(s).size();
      in_at[u] = store.in_list(s).size();  // also without in-lists: the in-degrees
      if (out_at[u] >= adjacency::kMaxListLength || in_at[u] >= adjacency::kMaxListLength)
        throw std::length_error("graph too large to lay out");
    }
    if (!read_weights) return;
    // The weights by slot in a pass of their own: each relationship's properties lie in a block
    // of their own, and those reads overlap best in slot order.
    const auto first = static_cast<uint32_t>(uint64_t{edge_bound} * t / parts);
    const auto last = static_cast<uint32_t>(uint64_t{edge_bound} * (t + 1) / parts);
    uint64_t below = 0;
    store.for_each_edge_slot(
        first, last, [&](uint32_t slot, uint32_t, uint32_t, const GraphEdge& edge) {
          strided();
          const auto* w = new (&weight_at[slot]) adjacency::EntryWeight(edge_weight(edge));
          below += w->below_zero();
        });
    below_zero[t] = below;
  };
  auto offsets = [&] {
    uint64_t out = 0, in = 0;
    for (uint64_t u = 0; u < n; ++u) {
      out += std::exchange(out_at[u], out);
      in += std::exchange(in_at[u], in);
    }
    if (out != m || in != m)
      throw Error::Internal("algorithm copy: the lists do not hold every relationship");
    // Runs of nodes by entries placed: a node's in-list is as long to place as its out-list.
    auto placed = [&](uint64_t u) {
      return u == n ? (build_in ? 2 * m : m) : out_at[u] + (build_in ? in_at[u] : 0);
    };
    adjacency::split_by_entries(n, placed, from);
  };
  auto place = [&](unsigned t) {
    with_slot_maps(dense, dense_edges, read_weights, slot_to_index, index_to_slot, edge_id_at,
                   weight_at, [&](const auto& maps) {
                     StridedPoll strided;
                     adjacency::AdjacencyEntry* out = lists.out_entries();
                     adjacency::AdjacencyEntry* in = lists.in_entries();
                     const uint64_t lo = from[t], hi = from[t + 1];
                     // The lists of the nodes fetched ahead, by index modulo kListsAhead: each
                     // node's lists are looked up once.
                     struct Lists {
                       const storage::RelationshipList* out;
                       const storage::RelationshipList* in;
                     };
                     Lists ahead[kListsAhead];
                     auto fetch = [&](uint64_t u) {
                       const uint32_t s = maps.slot_of(u);
                       Lists& l = ahead[u % kListsAhead];
                       l = {&store.out_list(s), &store.in_list(s)};
                       prefetch_list(*l.out);
                       if (build_in) prefetch_list(*l.in);
                     };
                     for (uint64_t u = lo; u < std::min(hi, lo + kListsAhead); ++u) fetch(u);
                     for (uint64_t u = lo; u < hi; ++u) {
                       const Lists l = ahead[u % kListsAhead];
                       if (u + kListsAhead < hi) fetch(u + kListsAhead);
                       strided(1 + l.out->size());
                       place_list(*l.out, out + out_at[u], false, maps);
                       if (!build_in) continue;
                       strided(l.in->size());
                       place_list(*l.in, in + in_at[u], true, maps);
                     }
                   });
  };
  adjacency::run_phases(parts, lengths, offsets, place);
  uint64_t below = 0;
  for (const uint64_t b : below_zero) below += b;
  lists.set_edges_below_zero(below);
  graph_ = std::move(lists).finish();
}

void AlgorithmBridge::missing_lists() {
  throw std::logic_error("lists read from an algorithm copy made without them");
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
