#include "graph/storage/id_map.h"

#include "base/hash_mix.h"

namespace zub::storage {

uint64_t IdMap::hash(uint64_t id) {
  return mix64(id);
}

uint32_t IdMap::find(uint64_t id) const {
  if (size_ == 0) return kAbsent;
  for (uint64_t i = hash(id) & mask_;; i = (i + 1) & mask_) {
    const Cell& c = cells_[i];
    if (c.slot == kAbsent) return kAbsent;
    if (c.id == id) return c.slot;
  }
}

void IdMap::reserve(uint64_t count) {
  uint64_t capacity = 16;
  while (capacity - capacity / 4 < count) capacity *= 2;
  if (capacity > cells_.size()) grow(capacity);
}

void IdMap::grow(uint64_t capacity) {
  std::vector<Cell> old = std::move(cells_);
  cells_.assign(capacity, Cell{0, kAbsent});
  mask_ = capacity - 1;
  for (const Cell& c : old) {
    if (c.slot == kAbsent) continue;
    uint64_t i = hash(c.id) & mask_;
    while (cells_[i].slot != kAbsent) i = (i + 1) & mask_;
    cells_[i] = c;
  }
}

void IdMap::insert(uint64_t id, uint32_t slot) {
  // Keep the load at or below three quarters so probe runs stay short.
  if ((size_ + 1) * 4 > cells_.size() * 3) grow(cells_.empty() ? 16 : cells_.size() * 2);
  uint64_t i = hash(id) & mask_;
  while (cells_[i].slot != kAbsent) {
    if (cells_[i].id == id) {
      cells_[i].slot = slot;
      return;
    }
    i = (i + 1) & mask_;
  }
  cells_[i] = Cell{id, slot};
  ++size_;
}

bool IdMap::erase(uint64_t id) {
  if (size_ == 0) return false;
  uint64_t i = hash(id) & mask_;
  while (true) {
    if (cells_[i].slot == kAbsent) return false;
    if (cells_[i].id == id) break;
    i = (i + 1) & mask_;
  }
  // Backward-shift: pull later members of the probe run into the hole so lookups never stop early.
  uint64_t hole = i;
  for (uint64_t j = (hole + 1) & mask_; cells_[j].slot != kAbsent; j = (j + 1) & mask_) {
    const uint64_t home = hash(cells_[j].id) & mask_;
    // Move j into the hole when its home does not lie cyclically in (hole, j].
    const bool home_after_hole =
        hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!home_after_hole) {
      cells_[hole] = cells_[j];
      hole = j;
    }
  }
  cells_[hole] = Cell{0, kAbsent};
  --size_;
  return true;
}

}  // namespace zub::storage
