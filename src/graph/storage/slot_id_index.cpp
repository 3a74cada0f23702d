#include "graph/storage/slot_id_index.h"

namespace zub::storage {

void SlotIdIndex::insert_displaced(uint64_t id, uint32_t slot) {
  displaced_.insert(id, slot);
  const uint64_t w = slot >> 6;
  if (w >= marks_.size()) marks_.resize(w + 1);
  marks_[w] |= uint64_t{1} << (slot & 63);
}

void SlotIdIndex::erase_displaced(uint64_t id, uint32_t slot) {
  displaced_.erase(id);
  marks_[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
  // With the last displaced record gone, lookups read no marks again: let their memory go.
  if (displaced_.size() == 0) std::vector<uint64_t>().swap(marks_);
}

}  // namespace zub::storage
