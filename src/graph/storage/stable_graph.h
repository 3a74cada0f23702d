// StableGraph: a directed multigraph container whose node and relationship slots never move.
//
// Slot numbers are 32-bit and stay valid until their record is removed; a removal leaves the slot
// vacant and the next addition of the same kind takes the most recently vacated slot (the vacant
// slots form a stack threaded through the slots themselves). Each node keeps an outgoing and an
// incoming list of its relationships; a new relationship goes to the front of both, so lists read
// newest first. A self-loop stands in both lists of its node. The lists are contiguous arrays of
// (relationship slot, far node slot) entries: walking a node's relationships reads memory in
// order, one cache line per eight relationships, and names the far ends without touching their
// records. The list heads of all nodes sit in one dense array apart from the node records.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "graph/memory/page_block.h"
#include "graph/storage/prefetch.h"
#include "graph/storage/relationship_list.h"
#include "result/error.h"

namespace zub::storage {

inline constexpr uint32_t kNoSlot = UINT32_MAX;        // no slot; the end of the vacant stack
inline constexpr uint32_t kVacant = UINT32_MAX - 1;    // marks a vacant slot
inline constexpr uint32_t kMaxSlots = UINT32_MAX - 1;  // slot numbers 0 .. kMaxSlots - 1

// Storage for slots that never moves them: blocks doubling in size (64, 64, 128, 256, ...), each
// allocated when first needed and filled as slots are opened, so growing never copies a record
// and untouched capacity costs no resident memory. Blocks of a megabyte or more are mapped in
// huge pages where the system gives them: a large graph is filled with a fault per 2 MB rather
// than per 4 KB.
template <class T>
class SlotBlocks {
 public:
  SlotBlocks() = default;
  SlotBlocks(const SlotBlocks&) = delete;
  SlotBlocks& operator=(const SlotBlocks&) = delete;
  SlotBlocks(SlotBlocks&& o) noexcept { *this = std::move(o); }
  SlotBlocks& operator=(SlotBlocks&& o) noexcept {
    if (this != &o) {
      clear();
      for (unsigned b = 0; b < blocks_.size(); ++b) blocks_[b] = std::move(o.blocks_[b]);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }
  ~SlotBlocks() { clear(); }

  uint32_t size() const { return size_; }
  T& operator[](uint32_t i) { return at(i); }
  [[gnu::always_inline]] const T& operator[](uint32_t i) const {
    return const_cast<SlotBlocks*>(this)->at(i);
  }

  // Opens one more slot, default-constructed, at index size().
  T& emplace_back() {
    unsigned b;
    uint32_t off;
    locate(size_, b, off);
    if (blocks_[b].data() == nullptr) {
      static_assert(alignof(T) <= alignof(std::max_align_t));
      blocks_[b] = memory::PageBlock(sizeof(T) * block_size(b));
    }
    T* slot = new (block(b) + off) T();
    ++size_;
    return *slot;
  }

  // Calls visit(first, count, index) for each block holding opened slots, in slot order: the
  // block's `count` opened slots start at `first` and the first of them is slot `index`.
  template <class Visit>
  void for_each_block(Visit&& visit) const {
    uint32_t index = 0;
    for (unsigned b = 0; index < size_; ++b) {
      const uint32_t count = std::min(block_size(b), size_ - index);
      visit(static_cast<const T*>(block(b)), count, index);
      index += count;
    }
  }

  // Bytes of the blocks taken so far.
  size_t bytes() const {
    size_t total = 0;
    for (const memory::PageBlock& b : blocks_) total += b.size();
    return total;
  }

  void clear() {
    for (uint32_t i = 0; i < size_; ++i) at(i).~T();
    for (memory::PageBlock& b : blocks_) b = memory::PageBlock();
    size_ = 0;
  }

 private:
  static constexpr unsigned kFirstBits = 6;

  static uint32_t block_size(unsigned b) { return b == 0 ? 64u : 1u << (b + kFirstBits - 1); }
  static void locate(uint32_t i, unsigned& b, uint32_t& off) {
    if (i < (1u << kFirstBits)) {
      b = 0;
      off = i;
      return;
    }
    const unsigned width = static_cast<unsigned>(std::bit_width(i));
    b = width - kFirstBits;
    off = i - (1u << (width - 1));
  }
  T* block(unsigned b) const { return reinterpret_cast<T*>(blocks_[b].data()); }
  // Inlined everywhere: a slot lookup is a few instructions, and a call would double them.
  [[gnu::always_inline]] T& at(uint32_t i) {
    unsigned b;
    uint32_t off;
    locate(i, b, off);
    return block(b)[off];
  }

  std::array<memory::PageBlock, 32> blocks_{};
  uint32_t size_ = 0;
};

template <class N, class E>
class StableGraph {
 public:
  StableGraph() = default;
  StableGraph(const StableGraph&) = delete;
  StableGraph& operator=(const StableGraph&) = delete;
  StableGraph(StableGraph&& o) noexcept { *this = std::move(o); }
  StableGraph& operator=(StableGraph&& o) noexcept {
    if (this == &o) return *this;
    clear();
    nodes_ = std::move(o.nodes_);
    heads_ = std::move(o.heads_);
    pool_ = std::move(o.pool_);
    edges_ = std::move(o.edges_);
    free_node_ = std::exchange(o.free_node_, kNoSlot);
    free_edge_ = std::exchange(o.free_edge_, kNoSlot);
    node_count_ = std::exchange(o.node_count_, 0);
    edge_count_ = std::exchange(o.edge_count_, 0);
    return *this;
  }

  // Number of node (relationship) slots ever opened: live slots lie below it.
  uint32_t node_bound() const { return static_cast<uint32_t>(nodes_.size()); }
  uint32_t edge_bound() const { return static_cast<uint32_t>(edges_.size()); }
  uint64_t node_count() const { return node_count_; }
  uint64_t edge_count() const { return edge_count_; }

  bool has_node(uint32_t s) const { return s < heads_.size() && heads_[s].in.spare() != kVacant; }
  bool has_edge(uint32_t s) const { return s < edges_.size() && edges_[s].start != kVacant; }

  N& node(uint32_t s) { return nodes_[s].value; }
  const N& node(uint32_t s) const { return nodes_[s].value; }
  E& edge(uint32_t s) { return edges_[s].value; }
  const E& edge(uint32_t s) const { return edges_[s].value; }

  uint32_t edge_start(uint32_t e) const { return edges_[e].start; }
  uint32_t edge_end(uint32_t e) const { return edges_[e].end; }
  // A live node's outgoing (incoming) relationships, newest first; each entry names the far end.
  const RelationshipList& out_list(uint32_t n) const { return heads_[n].out; }
  const RelationshipList& in_list(uint32_t n) const { return heads_[n].in; }
  // Makes room in node n's lists for `out` and `in` more relationships.
  void reserve_lists(uint32_t n, uint32_t out, uint32_t in) {
    heads_[n].out.reserve(uint64_t{heads_[n].out.size()} + out, pool_);
    heads_[n].in.reserve(uint64_t{heads_[n].in.size()} + in, pool_);
  }
  bool has_edges(uint32_t n) const { return !heads_[n].out.empty() || !heads_[n].in.empty(); }
  // The relationship just before a live relationship in its start node's outgoing (its end node's
  // incoming) list, or kNoSlot at the front. Costs the relationship's place in the list.
  uint32_t prev_out(uint32_t e) const { return before(heads_[edges_[e].start].out, e); }
  uint32_t prev_in(uint32_t e) const { return before(heads_[edges_[e].end].in, e); }

  // Calls visit(record, start, end) for each relationship of a node's outgoing (incoming) list,
  // in list order, stopping when `visit` returns false (then false).
  template <class Visit>
  bool walk_out(uint32_t n, Visit&& visit) const {
    for (const ListEntry& x : heads_[n].out)
      if (!visit(edges_[x.edge].value, n, x.node)) return false;
    return true;
  }
  template <class Visit>
  bool walk_in(uint32_t n, Visit&& visit) const {
    for (const ListEntry& x : heads_[n].in)
      if (!visit(edges_[x.edge].value, x.node, n)) return false;
    return true;
  }

  // Calls visit(slot, start, end, record) for every relationship by ascending slot, reading the
  // slots block by block as they lie in memory.
  template <class Visit>
  void for_each_edge_slot(Visit&& visit) const {
    for_each_edge_slot(0, edge_bound(), visit);
  }
  // The same for the relationships in slots from .. to - 1 (several threads may each walk a range
  // of their own).
  template <class Visit>
  void for_each_edge_slot(uint32_t from, uint32_t to, Visit&& visit) const {
    edges_.for_each_block([&](const EdgeSlot* slots, uint32_t count, uint32_t index) {
      const uint32_t lo = std::max(from, index), hi = std::min(to, index + count);
      for (uint32_t s = lo; s < hi; ++s) {
        const EdgeSlot& slot = slots[s - index];
        if (slot.start != kVacant) visit(s, slot.start, slot.end, slot.value);
      }
    });
  }

  // Starts fetching the list heads of a node slot (below node_bound()), which a lookup or a new
  // relationship reads first.
  void prefetch_heads(uint32_t s) const { prefetch_line(&heads_[s]); }

  // Starts fetching the list fronts a new relationship from node `a` to node `b` will be put in
  // front of (both nodes live).
  void prefetch_list_fronts(uint32_t a, uint32_t b) const {
    const RelationshipList& out = heads_[a].out;
    const RelationshipList& in = heads_[b].in;
    if (!out.empty()) prefetch_line(out.begin());
    if (!in.empty()) prefetch_line(in.begin());
  }

  // The slot the next add_node would take.
  uint32_t next_node_slot() const { return free_node_ != kNoSlot ? free_node_ : node_bound(); }

  uint32_t add_node(N value) {
    uint32_t s;
    if (free_node_ != kNoSlot) {
      s = free_node_;
      free_node_ = heads_[s].out.spare();
    } else {
      if (nodes_.size() >= kMaxSlots) throw Error::GraphOperation("no free node slot left");
      s = static_cast<uint32_t>(nodes_.size());
      // Heads first, so a failure to open the record slot leaves the two arrays usable: the
      // spare heads (vacant) serve the next try.
      if (heads_.size() == s) heads_.emplace_back();
      nodes_.emplace_back();
    }
    new (&nodes_[s].value) N(std::move(value));
    heads_[s].out.set_spare(0);
    heads_[s].in.set_spare(0);
    ++node_count_;
    return s;
  }

  // Vacates a node slot and hands back its record. The node must have no relationship left.
  N remove_node(uint32_t s) {
    NodeSlot& slot = nodes_[s];
    N value = std::move(slot.value);
    slot.value.~N();
    // A node's lists are empty when it goes, but may keep room made for a run that failed.
    heads_[s].out.clear(pool_);
    heads_[s].in.clear(pool_);
    heads_[s].out.set_spare(free_node_);
    heads_[s].in.set_spare(kVacant);
    free_node_ = s;
    --node_count_;
    return value;
  }

  // Adds a relationship from node `a` to node `b` at the front of both lists.
  uint32_t add_edge(uint32_t a, uint32_t b, E value) {
    return insert_edge(a, b, std::move(value), kNoSlot, kNoSlot);
  }

  // Adds a relationship placed just after `out_prev` in a's outgoing list and just after
  // `in_prev` in b's incoming list (at the front when the given slot is kNoSlot or not in that
  // list). With the neighbours read before a removal, this puts a relationship back exactly
  // where it was.
  // The record is moved in only once the lists have room: a failure leaves it with the caller.
  [[gnu::always_inline]] uint32_t insert_edge(uint32_t a, uint32_t b, E&& value, uint32_t out_prev,
                                              uint32_t in_prev) {
    uint32_t s;
    EdgeSlot* slot;
    if (free_edge_ != kNoSlot) {
      s = free_edge_;
      slot = &edges_[s];
    } else {
      if (edges_.size() >= kMaxSlots) throw Error::GraphOperation("no free relationship slot left");
      s = static_cast<uint32_t>(edges_.size());
      slot = &edges_.emplace_back();
    }
    // Room in both lists first, so a failure to grow one leaves the store as it was.
    RelationshipList& out = heads_[a].out;
    RelationshipList& in = heads_[b].in;
    const uint32_t out_at = place_after(out, out_prev, a, &EdgeSlot::start, s);
    const uint32_t in_at = place_after(in, in_prev, b, &EdgeSlot::end, s);
    out.insert_at(out_at, ListEntry{s, b}, pool_);
    try {
      in.insert_at(in_at, ListEntry{s, a}, pool_);
    } catch (...) {
      out.erase_at(out_at, pool_);
      throw;
    }
    if (s == free_edge_) free_edge_ = slot->end;
    new (&slot->value) E(std::move(value));
    slot->start = a;
    slot->end = b;
    ++edge_count_;
    return s;
  }

  // Takes a relationship out of both lists, vacates its slot and hands back its record. With
  // `out_prev` / `in_prev` given, sets them to the relationships it stood behind (as prev_out and
  // prev_in), found on the way.
  E remove_edge(uint32_t s, uint32_t* out_prev = nullptr, uint32_t* in_prev = nullptr) {
    EdgeSlot& slot = edges_[s];
    take_from(heads_[slot.start].out, s, out_prev);
    take_from(heads_[slot.end].in, s, in_prev);
    E value = std::move(slot.value);
    slot.value.~E();
    slot.start = kVacant;
    slot.end = free_edge_;
    free_edge_ = s;
    --edge_count_;
    return value;
  }

  // Bytes of the slots and list blocks: the store's own memory, without what records point to.
  size_t slot_bytes() const {
    return nodes_.bytes() + heads_.bytes() + edges_.bytes() + pool_.chunk_bytes();
  }

  ~StableGraph() { clear(); }

  void clear() {
    for (uint32_t i = 0; i < nodes_.size(); ++i)
      if (heads_[i].in.spare() != kVacant) nodes_[i].value.~N();
    for (uint32_t i = 0; i < edges_.size(); ++i)
      if (edges_[i].start != kVacant) edges_[i].value.~E();
    nodes_.clear();
    heads_.clear();
    pool_.clear();
    edges_.clear();
    free_node_ = free_edge_ = kNoSlot;
    node_count_ = edge_count_ = 0;
  }

 private:
  // Slots hold their record in a union so a vacant slot costs no constructed record and no flag:
  // vacancy is marked in a field a live slot never holds kVacant in (a node's in its lists' spare
  // field, a relationship's in its start).
  struct NodeSlot {
    NodeSlot() {}
    ~NodeSlot() {}
    NodeSlot(const NodeSlot&) = delete;
    union {
      N value;
    };
  };
  struct Heads {
    Heads() {
      out.set_spare(kNoSlot);  // when vacant: the next vacant slot
      in.set_spare(kVacant);
    }
    RelationshipList out;
    RelationshipList in;
  };
  struct EdgeSlot {
    EdgeSlot() {}
    ~EdgeSlot() {}
    EdgeSlot(const EdgeSlot&) = delete;
    union {
      E value;
    };
    uint32_t start = kVacant;
    uint32_t end = kNoSlot;  // when vacant: the next vacant slot
  };

  static uint32_t before(const RelationshipList& list, uint32_t e) {
    const uint32_t at = list.find(e);
    return at == 0 || at == list.size() ? kNoSlot : list[at - 1].edge;
  }

  // Where a new relationship `s` of node `n` goes in `list`: just after `after` when that is a
  // live relationship of the same list, else at the front.
  uint32_t place_after(const RelationshipList& list, uint32_t after, uint32_t n,
                       uint32_t EdgeSlot::*end_of, uint32_t s) const {
    if (after == s || after >= edges_.size() || edges_[after].start == kVacant ||
        edges_[after].*end_of != n)
      return 0;
    const uint32_t at = list.find(after);
    return at == list.size() ? 0 : at + 1;
  }

  void take_from(RelationshipList& list, uint32_t e, uint32_t* prev) {
    const uint32_t at = list.find(e);
    if (prev != nullptr) *prev = at == 0 ? kNoSlot : list[at - 1].edge;
    list.erase_at(at, pool_);
  }

  SlotBlocks<NodeSlot> nodes_;
  ListPool pool_;            // the blocks of the lists in heads_ (declared first: goes last)
  SlotBlocks<Heads> heads_;  // beside nodes_, slot for slot
  SlotBlocks<EdgeSlot> edges_;
  uint32_t free_node_ = kNoSlot;
  uint32_t free_edge_ = kNoSlot;
  uint64_t node_count_ = 0;
  uint64_t edge_count_ = 0;
};

// The records of those node slots in `slots` that hold a node, in the order `slots` is walked;
// vacant slots and slots beyond the container are skipped. Serves the label lookups of the stores
// built on StableGraph.
template <class SlotRange, class N, class E>
std::vector<const N*> collect_labelled_nodes(const SlotRange& slots,
                                             const StableGraph<N, E>& graph) {
  std::vector<const N*> out;
  if constexpr (requires { slots.size(); }) out.reserve(slots.size());
  for (uint32_t s : slots) {
    if (graph.has_node(s)) out.push_back(&graph.node(s));
  }
  return out;
}

// The relationship slots of a node: its outgoing list, then its incoming list, each newest
// first. A self-loop stands in both lists and is listed twice. Empty for a vacant slot.
template <class N, class E>
std::vector<uint32_t> collect_incident_edges(const StableGraph<N, E>& graph, uint32_t node) {
  std::vector<uint32_t> out;
  if (!graph.has_node(node)) return out;
  out.reserve(graph.out_list(node).size() + graph.in_list(node).size());
  for (const ListEntry& x : graph.out_list(node)) out.push_back(x.edge);
  for (const ListEntry& x : graph.in_list(node)) out.push_back(x.edge);
  return out;
}

}  // namespace zub::storage
