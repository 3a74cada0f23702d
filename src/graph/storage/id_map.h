// IdMap: the map from a node or relationship id to its slot.
//
// Open addressing with linear probing and backward-shift deletion: 16 bytes per cell and no
// allocation per entry, where a node-based hash map costs three to four times as much. It is never
// walked, so its order cannot leak into any result.
#pragma once

#include <cstdint>
#include <vector>

namespace zub::storage {

class IdMap {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  // The slot of the id, or kAbsent.
  uint32_t find(uint64_t id) const;
  bool contains(uint64_t id) const { return find(id) != kAbsent; }
  // Inserts or replaces. `slot` must not be kAbsent.
  void insert(uint64_t id, uint32_t slot);
  // True when the id was present.
  bool erase(uint64_t id);
  uint64_t size() const { return size_; }
  void reserve(uint64_t count);

 private:
  struct Cell {
    uint64_t id;
    uint32_t slot;  // kAbsent marks an empty cell
  };

  static uint64_t hash(uint64_t id);
  void grow(uint64_t capacity);

  std::vector<Cell> cells_;
  uint64_t mask_ = 0;
  uint64_t size_ = 0;
};

}  // namespace zub::storage
