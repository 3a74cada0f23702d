/*
 * Enters and removes id-to-slot pairs, keeping ids near the page directory in dense pages and the
 * rest in the sparse map. Insert may slide the directory to a lower first page; erase frees pages
 * left empty.
 */
#include "graph/storage/id_index.h"

#include <algorithm>

namespace zub::storage {

void IdIndex::insert(uint64_t id, uint32_t slot) {
  const uint64_t number = id >> kPageBits;
  // With no dense ids left, the directory restarts at this id's page.
  if (dense_size_ == 0) {
    pages_.clear();
    base_ = number;
  }
  if (number < base_) {
    if (base_ - number > kReachPages) {
      sparse_.insert(id, slot);
      return;
    }
    // Existing pages move up by base_ - number places; e.g. base_ 5, number 3, two pages gives
    // four entries, old pages at 2 and 3.
    std::vector<std::unique_ptr<Page>> shifted(base_ - number + pages_.size());
    std::move(pages_.begin(), pages_.end(),
              shifted.begin() + static_cast<std::ptrdiff_t>(base_ - number));
    pages_ = std::move(shifted);
    base_ = number;
  } else if (number - base_ >= pages_.size() + kReachPages) {
    sparse_.insert(id, slot);
    return;
  }
  const uint64_t p = number - base_;
  if (p >= pages_.size()) pages_.resize(p + 1);
  if (!pages_[p]) {
    pages_[p] = std::make_unique<Page>();
    std::fill(std::begin(pages_[p]->slots), std::end(pages_[p]->slots), kAbsent);
  }
  Page& page = *pages_[p];
  uint32_t& cell = page.slots[id & kPageMask];
  // Counts rise only for an empty cell, so live and dense_size_ stay exact.
  if (cell == kAbsent) {
    ++page.live;
    ++dense_size_;
  }
  cell = slot;
}

bool IdIndex::erase(uint64_t id) {
  const uint64_t p = (id >> kPageBits) - base_;
  if (p < pages_.size() && pages_[p]) {
    Page& page = *pages_[p];
    uint32_t& cell = page.slots[id & kPageMask];
    if (cell != kAbsent) {
      cell = kAbsent;
      --dense_size_;
      if (--page.live == 0) pages_[p].reset();
      return true;
    }
  }
  // Ids not found in a page are tried in the sparse map, skipped when it is empty.
  return sparse_.size() != 0 && sparse_.erase(id);
}

}  // namespace zub::storage
