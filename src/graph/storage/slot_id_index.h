// SlotIdIndex: the map from id to slot in a store that hands ids out in order, never twice, and
// files a new record in the first free slot.
//
// While nothing is deleted, the record with id i sits in slot i - 1: such a record needs no entry
// at all, and finding it reads only whether the slot is live, which the caller reads next anyway.
// Only records that sit elsewhere (a reused slot, a record restored under its own id) are entered
// in an IdIndex, and their slots are marked, so that a live slot i - 1 that holds another record
// is not taken for id i.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/storage/id_index.h"

namespace zub::storage {

class SlotIdIndex {
 public:
  static constexpr uint32_t kAbsent = IdIndex::kAbsent;

  // The slot of the id, or kAbsent. `live(slot)` tells whether a slot below `bound` holds a
  // record. In line while every record sits at home: a creation looks up both its ends, a walk
  // each node it reaches.
  template <class Live>
  [[gnu::always_inline]] uint32_t find(uint64_t id, uint32_t bound, const Live& live) const {
    const uint64_t home = id - 1;  // id 0 wraps round to a slot beyond any bound
    if (displaced_.size() == 0)
      return home < bound && live(static_cast<uint32_t>(home)) ? static_cast<uint32_t>(home)
                                                               : kAbsent;
    return find_displaced(id, bound, live);
  }
  // The id of the record in a live slot. `read(slot)` reads it from the record, which only a
  // record that sits elsewhere than slot id - 1 needs.
  template <class Read>
  uint64_t id_at(uint32_t slot, const Read& read) const {
    return displaced_.size() == 0 || !marked(slot) ? uint64_t{slot} + 1 : read(slot);
  }
  // True while every record sits in slot id - 1: then find() reads nothing but the slot.
  bool all_at_home() const { return displaced_.size() == 0; }
  // Starts fetching the entry find(id) will read when records sit elsewhere.
  void prefetch(uint64_t id) const { displaced_.prefetch(id); }

  // Records that a new record with this id was filed in `slot`. A record at home needs nothing:
  // that check is in line, as every creation makes it.
  void insert(uint64_t id, uint32_t slot) {
    if (slot != id - 1) insert_displaced(id, slot);
  }
  // Records that the record with this id left `slot`.
  void erase(uint64_t id, uint32_t slot) {
    if (slot != id - 1) erase_displaced(id, slot);
  }
  // Records that sit elsewhere than slot id - 1.
  uint64_t displaced() const { return displaced_.size(); }

 private:
  void insert_displaced(uint64_t id, uint32_t slot);
  void erase_displaced(uint64_t id, uint32_t slot);
  // find() once some record sits elsewhere.
  template <class Live>
  [[gnu::noinline]] uint32_t find_displaced(uint64_t id, uint32_t bound, const Live& live) const {
    const uint64_t home = id - 1;
    const uint32_t s = displaced_.find(id);
    if (s != kAbsent) return s;
    return home < bound && !marked(home) && live(static_cast<uint32_t>(home))
               ? static_cast<uint32_t>(home)
               : kAbsent;
  }
  bool marked(uint64_t slot) const {
    const uint64_t w = slot >> 6;
    return w < marks_.size() && (marks_[w] >> (slot & 63) & 1) != 0;
  }

  IdIndex displaced_;
  std::vector<uint64_t> marks_;  // bit per slot that holds a displaced record
};

}  // namespace zub::storage
