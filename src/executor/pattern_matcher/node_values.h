// The node values one MATCH makes, by node id: a node met again (a hub many paths lead to, an id
// many input rows look up) shares the value made the first time instead of copying its record
// once more. Values are immutable snapshots and the store does not change while a MATCH runs, so
// sharing is invisible to the query. The table stops taking new nodes past a fixed size, so a scan
// of a large graph holds no more than that beyond what its rows hold anyway.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/storage/graph_records.h"
#include "result/value.h"

namespace zub::matching {

NodeRef make_node_ref(const GraphNode& node);

class NodeValues {
 public:
  static constexpr size_t kMaxEntries = size_t(1) << 16;

  NodeRef get(const GraphNode& node) {
    const uint64_t id = node.id;
    if (slots_.empty()) {
      // A single node (a lookup by id) needs no table.
      if (!first_ || first_id_ == id) {
        if (!first_) {
          first_id_ = id;
          first_ = make_node_ref(node);
        }
        return first_;
      }
      grow();
      size_t i = home(first_id_);
      slots_[i].id = first_id_;
      slots_[i].ref = std::move(first_);
      size_ = 1;
    }
    size_t i = home(id);
    for (;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.ref) break;
      if (s.id == id) return s.ref;
    }
    if (size_ >= kMaxEntries) return make_node_ref(node);
    if ((size_ + 1) * 4 > slots_.size() * 3) {
      grow();
      for (i = home(id); slots_[i].ref; i = (i + 1) & mask_) {
      }
    }
    Slot& s = slots_[i];
    s.id = id;
    s.ref = make_node_ref(node);
    ++size_;
    return s.ref;
  }

  // Forgets every value (the store may change before the next run), keeping a small table.
  void clear() {
    first_.reset();
    if (size_ == 0) return;
    if (slots_.size() > kKeptSlots) {
      slots_ = {};
      mask_ = 0;
    } else {
      for (Slot& s : slots_) s.ref.reset();
    }
    size_ = 0;
  }

 private:
  static constexpr size_t kKeptSlots = 256;

  struct Slot {
    uint64_t id = 0;
    NodeRef ref;  // empty: a free slot
  };

  size_t home(uint64_t id) const {
    return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.clear();
    slots_.resize(old.empty() ? 16 : old.size() * 2);
    mask_ = slots_.size() - 1;
    for (Slot& s : old) {
      if (!s.ref) continue;
      size_t i = home(s.id);
      while (slots_[i].ref) i = (i + 1) & mask_;
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
  uint64_t first_id_ = 0;
  NodeRef first_;  // the only node met, until a second one makes the table
};

}  // namespace zub::matching
