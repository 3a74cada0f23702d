// IdIndex: the map from node or relationship id to slot in a store whose ids come from a counter.
//
// Ids close to the pages in use go into pages of 1024 slots found by id / 1024: 4 bytes per id and
// no hashing, so creating and finding records in id order touches memory in order. The directory
// of pages starts at the page of the first id entered (an index that only holds recent ids does
// not pay for the ids before them) and a page whose ids are all gone is freed, so a store under
// steady creation and deletion keeps only a directory entry (8 bytes) per 1024 ids. An id far
// from the pages (a record restored under its own id) goes to an IdMap instead.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graph/storage/id_map.h"
#include "graph/storage/prefetch.h"

namespace zub::storage {

class IdIndex {
 public:
  static constexpr uint32_t kAbsent = IdMap::kAbsent;

  // The slot of the id, or kAbsent.
  uint32_t find(uint64_t id) const {
    const uint64_t p = (id >> kPageBits) - base_;  // below the first page wraps round
    if (p < pages_.size() && pages_[p]) {
      const uint32_t s = pages_[p]->slots[id & kPageMask];
      if (s != kAbsent) return s;
    }
    return sparse_.size() == 0 ? kAbsent : sparse_.find(id);
  }
  bool contains(uint64_t id) const { return find(id) != kAbsent; }
  // Starts fetching the cell find(id) will read (ids kept outside the pages are not fetched).
  void prefetch(uint64_t id) const {
    const uint64_t p = (id >> kPageBits) - base_;
    if (p < pages_.size() && pages_[p]) prefetch_line(&pages_[p]->slots[id & kPageMask]);
  }
  // Enters an id that is not present. `slot` must not be kAbsent.
  void insert(uint64_t id, uint32_t slot);
  // True when the id was present.
  bool erase(uint64_t id);
  uint64_t size() const { return dense_size_ + sparse_.size(); }

 private:
  static constexpr unsigned kPageBits = 10;
  static constexpr uint64_t kPageMask = (uint64_t{1} << kPageBits) - 1;
  // How far past the last page an id may lie and still open pages (a few KB of directory).
  static constexpr uint64_t kReachPages = 1024;
  struct Page {
    uint32_t live = 0;
    uint32_t slots[uint64_t{1} << kPageBits];
  };

  std::vector<std::unique_ptr<Page>> pages_;  // pages_[i] holds page number base_ + i
  uint64_t base_ = 0;
  IdMap sparse_;
  uint64_t dense_size_ = 0;
};

}  // namespace zub::storage
