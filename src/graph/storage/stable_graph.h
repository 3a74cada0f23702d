// StableGraph: a directed multigraph container whose node and relationship slots never move.
//
// Slot numbers are 32-bit and stay valid until their record is removed; a removal leaves the slot
// vacant and the next addition of the same kind takes the most recently vacated slot (the vacant
// slots form a stack threaded through the slots themselves). Each node heads an outgoing and an
// incoming chain; a new relationship goes to the head of both, so chains list the newest first.
// A self-loop stands in both chains of its node. The chain heads of all nodes sit in one dense
// array apart from the node records (8 bytes a node): linking a relationship and asking whether a
// slot is live touch that small array, not the records.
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
#include "result/error.h"

namespace zub::storage {

inline constexpr uint32_t kNoSlot = UINT32_MAX;        // end of a chain or of the vacant stack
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
  const T& operator[](uint32_t i) const { return const_cast<SlotBlocks*>(this)->at(i); }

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
  T& at(uint32_t i) {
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

  bool has_node(uint32_t s) const { return s < heads_.size() && heads_[s].in != kVacant; }
  bool has_edge(uint32_t s) const { return s < edges_.size() && edges_[s].start != kVacant; }

  N& node(uint32_t s) { return nodes_[s].value; }
  const N& node(uint32_t s) const { return nodes_[s].value; }
  E& edge(uint32_t s) { return edges_[s].value; }
  const E& edge(uint32_t s) const { return edges_[s].value; }

  uint32_t edge_start(uint32_t e) const { return edges_[e].start; }
  uint32_t edge_end(uint32_t e) const { return edges_[e].end; }
  uint32_t out_head(uint32_t n) const { return heads_[n].out; }
  uint32_t in_head(uint32_t n) const { return heads_[n].in; }
  uint32_t next_out(uint32_t e) const { return edges_[e].next_out; }
  uint32_t next_in(uint32_t e) const { return edges_[e].next_in; }
  uint32_t prev_out(uint32_t e) const { return edges_[e].prev_out; }
  uint32_t prev_in(uint32_t e) const { return edges_[e].prev_in; }
  bool has_edges(uint32_t n) const { return heads_[n].out != kNoSlot || heads_[n].in != kNoSlot; }

  // Calls visit(record, start, end) for each relationship of a node's outgoing (incoming) chain,
  // in chain order, reading each relationship slot once.
  template <class Visit>
  void for_each_out(uint32_t n, Visit&& visit) const {
    for (uint32_t e = heads_[n].out; e != kNoSlot;) {
      const EdgeSlot& slot = edges_[e];
      visit(slot.value, slot.start, slot.end);
      e = slot.next_out;
    }
  }
  template <class Visit>
  void for_each_in(uint32_t n, Visit&& visit) const {
    for (uint32_t e = heads_[n].in; e != kNoSlot;) {
      const EdgeSlot& slot = edges_[e];
      visit(slot.value, slot.start, slot.end);
      e = slot.next_in;
    }
  }
  // The same, stopping when `visit` returns false (then false).
  template <class Visit>
  bool walk_out(uint32_t n, Visit&& visit) const {
    for (uint32_t e = heads_[n].out; e != kNoSlot;) {
      const EdgeSlot& slot = edges_[e];
      if (!visit(slot.value, slot.start, slot.end)) return false;
      e = slot.next_out;
    }
    return true;
  }
  template <class Visit>
  bool walk_in(uint32_t n, Visit&& visit) const {
    for (uint32_t e = heads_[n].in; e != kNoSlot;) {
      const EdgeSlot& slot = edges_[e];
      if (!visit(slot.value, slot.start, slot.end)) return false;
      e = slot.next_in;
    }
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

  // Starts fetching the chain heads of a node slot (below node_bound()), which a lookup or a
  // new relationship reads first.
  void prefetch_heads(uint32_t s) const { prefetch_line(&heads_[s]); }

  // Starts fetching the relationships a new relationship from node `a` to node `b` will be linked
  // in front of (both nodes live).
  void prefetch_chain_fronts(uint32_t a, uint32_t b) const {
    const uint32_t out_head = heads_[a].out;
    const uint32_t in_head = heads_[b].in;
    if (out_head != kNoSlot) prefetch_line(&edges_[out_head].prev_out);
    if (in_head != kNoSlot) prefetch_line(&edges_[in_head].prev_in);
  }

  // The slot the next add_node would take.
  uint32_t next_node_slot() const { return free_node_ != kNoSlot ? free_node_ : node_bound(); }

  uint32_t add_node(N value) {
    uint32_t s;
    if (free_node_ != kNoSlot) {
      s = free_node_;
      free_node_ = heads_[s].out;
    } else {
      if (nodes_.size() >= kMaxSlots) throw Error::GraphOperation("no free node slot left");
      s = static_cast<uint32_t>(nodes_.size());
      // Heads first, so a failure to open the record slot leaves the two arrays usable: the
      // spare heads (vacant) serve the next try.
      if (heads_.size() == s) heads_.emplace_back();
      nodes_.emplace_back();
    }
    new (&nodes_[s].value) N(std::move(value));
    heads_[s] = Heads{kNoSlot, kNoSlot};
    ++node_count_;
    return s;
  }

  // Vacates a node slot and hands back its record. The node must have no relationship left.
  N remove_node(uint32_t s) {
    NodeSlot& slot = nodes_[s];
    N value = std::move(slot.value);
    slot.value.~N();
    heads_[s] = Heads{free_node_, kVacant};
    free_node_ = s;
    --node_count_;
    return value;
  }

  // Adds a relationship from node `a` to node `b` at the head of both chains.
  uint32_t add_edge(uint32_t a, uint32_t b, E value) {
    return insert_edge(a, b, std::move(value), kNoSlot, kNoSlot);
  }

  // Adds a relationship placed just after `out_prev` in a's outgoing chain and just after
  // `in_prev` in b's incoming chain (at the head when the given slot is kNoSlot or not in that
  // chain). With the neighbours read before a removal, this puts a relationship back exactly
  // where it was.
  uint32_t insert_edge(uint32_t a, uint32_t b, E value, uint32_t out_prev, uint32_t in_prev) {
    uint32_t s;
    if (free_edge_ != kNoSlot) {
      s = free_edge_;
      free_edge_ = edges_[s].next_out;
    } else {
      if (edges_.size() >= kMaxSlots) throw Error::GraphOperation("no free relationship slot left");
      s = static_cast<uint32_t>(edges_.size());
      edges_.emplace_back();
    }
    EdgeSlot& slot = edges_[s];
    new (&slot.value) E(std::move(value));
    slot.start = a;
    slot.end = b;
    link(s, heads_[a].out, out_prev, &EdgeSlot::next_out, &EdgeSlot::prev_out, &EdgeSlot::start);
    link(s, heads_[b].in, in_prev, &EdgeSlot::next_in, &EdgeSlot::prev_in, &EdgeSlot::end);
    ++edge_count_;
    return s;
  }

  // Unlinks a relationship from both chains, vacates its slot and hands back its record.
  E remove_edge(uint32_t s) {
    EdgeSlot& slot = edges_[s];
    unlink(s, heads_[slot.start].out, &EdgeSlot::next_out, &EdgeSlot::prev_out);
    unlink(s, heads_[slot.end].in, &EdgeSlot::next_in, &EdgeSlot::prev_in);
    E value = std::move(slot.value);
    slot.value.~E();
    slot.start = kVacant;
    slot.end = kVacant;
    slot.next_in = kNoSlot;
    slot.next_out = free_edge_;
    free_edge_ = s;
    --edge_count_;
    return value;
  }

  ~StableGraph() { clear(); }

  void clear() {
    for (uint32_t i = 0; i < nodes_.size(); ++i)
      if (heads_[i].in != kVacant) nodes_[i].value.~N();
    for (uint32_t i = 0; i < edges_.size(); ++i)
      if (edges_[i].start != kVacant) edges_[i].value.~E();
    nodes_.clear();
    heads_.clear();
    edges_.clear();
    free_node_ = free_edge_ = kNoSlot;
    node_count_ = edge_count_ = 0;
  }

 private:
  // Slots hold their record in a union so a vacant slot costs no constructed record and no flag:
  // vacancy is marked in a link field that a live slot never holds kVacant in (a node's in its
  // chain heads).
  struct NodeSlot {
    NodeSlot() {}
    ~NodeSlot() {}
    NodeSlot(const NodeSlot&) = delete;
    union {
      N value;
    };
  };
  struct Heads {
    uint32_t out = kNoSlot;  // when vacant: the next vacant slot
    uint32_t in = kVacant;
  };
  struct EdgeSlot {
    EdgeSlot() {}
    ~EdgeSlot() {}
    EdgeSlot(const EdgeSlot&) = delete;
    union {
      E value;
    };
    uint32_t start = kVacant;
    uint32_t end = kVacant;
    uint32_t next_out = kNoSlot;  // when vacant: the next vacant slot
    uint32_t next_in = kNoSlot;
    uint32_t prev_out = kNoSlot;
    uint32_t prev_in = kNoSlot;
  };

  // Chains are doubly linked so that removing any relationship costs O(1), whatever the degree.
  // Links `s` just after `after`, or at the head when `after` is kNoSlot or not a live member of
  // the same chain.
  void link(uint32_t s, uint32_t& head, uint32_t after, uint32_t EdgeSlot::*next,
            uint32_t EdgeSlot::*prev, uint32_t EdgeSlot::*end_of) {
    if (after == s || after >= edges_.size() || edges_[after].start == kVacant ||
        edges_[after].*end_of != edges_[s].*end_of) {
      edges_[s].*prev = kNoSlot;
      edges_[s].*next = head;
      if (head != kNoSlot) edges_[head].*prev = s;
      head = s;
      return;
    }
    const uint32_t n = edges_[after].*next;
    edges_[s].*prev = after;
    edges_[s].*next = n;
    edges_[after].*next = s;
    if (n != kNoSlot) edges_[n].*prev = s;
  }

  void unlink(uint32_t s, uint32_t& head, uint32_t EdgeSlot::*next, uint32_t EdgeSlot::*prev) {
    const uint32_t p = edges_[s].*prev;
    const uint32_t n = edges_[s].*next;
    if (p == kNoSlot) {
      head = n;
    } else {
      edges_[p].*next = n;
    }
    if (n != kNoSlot) edges_[n].*prev = p;
  }

  SlotBlocks<NodeSlot> nodes_;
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

// The relationship slots of a node: its outgoing chain, then its incoming chain, each newest
// first. A self-loop stands in both chains and is listed twice. Empty for a vacant slot.
template <class N, class E>
std::vector<uint32_t> collect_incident_edges(const StableGraph<N, E>& graph, uint32_t node) {
  std::vector<uint32_t> out;
  if (!graph.has_node(node)) return out;
  for (uint32_t e = graph.out_head(node); e != kNoSlot; e = graph.next_out(e)) out.push_back(e);
  for (uint32_t e = graph.in_head(node); e != kNoSlot; e = graph.next_in(e)) out.push_back(e);
  return out;
}

}  // namespace zub::storage
