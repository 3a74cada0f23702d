// A set of 64-bit ids for the matcher's relationship-uniqueness checks: open addressing with
// linear probing and backward-shift erase, so a search that adds and removes ids as it
// backtracks allocates only when the set grows past its largest size so far.
#pragma once

#include <cstdint>
#include <vector>

namespace zub::matching {

class IdSet {
 public:
  bool contains(uint64_t id) const {
    if (size_ == 0) return false;
    for (size_t i = home(id);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.used) return false;
      if (s.id == id) return true;
    }
  }

  // True when the id was not in the set.
  bool insert(uint64_t id) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    for (size_t i = home(id);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used) {
        s.used = true;
        s.id = id;
        ++size_;
        return true;
      }
      if (s.id == id) return false;
    }
  }

  void erase(uint64_t id) {
    if (size_ == 0) return;
    size_t i = home(id);
    for (;; i = (i + 1) & mask_) {
      if (!slots_[i].used) return;
      if (slots_[i].id == id) break;
    }
    // Shift later members of the probe run back so lookups never stop early at the hole.
    size_t hole = i;
    for (size_t j = (hole + 1) & mask_; slots_[j].used; j = (j + 1) & mask_) {
      const size_t h = home(slots_[j].id);
      const bool movable = hole <= j ? (h <= hole || h > j) : (h <= hole && h > j);
      if (movable) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole].used = false;
    --size_;
  }

  void clear() {
    if (size_ == 0) return;
    for (Slot& s : slots_) s.used = false;
    size_ = 0;
  }

  size_t size() const { return size_; }

 private:
  struct Slot {
    uint64_t id = 0;
    bool used = false;
  };

  size_t home(uint64_t id) const {
    uint64_t x = id * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(x >> 32) & mask_;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    size_ = 0;
    for (const Slot& s : old)
      if (s.used) insert(s.id);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

}  // namespace zub::matching
