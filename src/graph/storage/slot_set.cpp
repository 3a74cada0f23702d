/*
 * Keeps slot numbers as a directory of 512-bit pages sorted by page number, each page with a
 * member count. Insert, erase and contains find a page through lower_bound, and erase drops a page
 * whose count falls to zero. The iterator walks pages, then words, then set bits, so slots come
 * out in ascending order.
 */
#include "graph/storage/slot_set.h"

#include <algorithm>
#include <cstring>

namespace zub::storage {

SlotSet::SlotSet(const SlotSet& other) : size_(other.size_) {
  pages_.reserve(other.pages_.size());
  for (const Page& p : other.pages_) {
    // Pages own their words, so a copy allocates and fills its own.
    Page copy{p.number, p.count, std::make_unique<uint64_t[]>(kWords)};
    std::memcpy(copy.words.get(), p.words.get(), kWords * sizeof(uint64_t));
    pages_.push_back(std::move(copy));
  }
}

SlotSet& SlotSet::operator=(const SlotSet& other) {
  // Builds the copy first and moves it in, so a failed allocation leaves this set as it was.
  if (this != &other) *this = SlotSet(other);
  return *this;
}

size_t SlotSet::lower_bound(uint32_t number) const {
  // New slots are usually the highest so far: check the last page before searching.
  if (!pages_.empty() && pages_.back().number <= number)
    return pages_.size() - (pages_.back().number == number ? 1 : 0);
  // With pages {0,3}, the fast path gives 1 for number 3 and 2 for number 5. Numbers below the
  // last page's are searched here.
  auto it = std::lower_bound(pages_.begin(), pages_.end(), number,
                             [](const Page& p, uint32_t n) { return p.number < n; });
  return static_cast<size_t>(it - pages_.begin());
}

bool SlotSet::insert(uint32_t slot) {
  // New slots mostly fall in the last page: that one is taken without a search or a call.
  if (!pages_.empty() && pages_.back().number == slot / kPageBits)
    return set_bit(pages_.back(), slot % kPageBits);
  return insert_elsewhere(slot);
}

bool SlotSet::insert_elsewhere(uint32_t slot) {
  // Slot 1000 falls in page 1, at bit 488 (word 7, bit 40).
  const uint32_t number = slot / kPageBits;
  size_t i = lower_bound(number);
  if (i == pages_.size() || pages_[i].number != number) {
    Page p{number, 0, std::make_unique<uint64_t[]>(kWords)};  // zero-initialised
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(i), std::move(p));
  }
  return set_bit(pages_[i], slot % kPageBits);
}

bool SlotSet::erase(uint32_t slot) {
  const uint32_t number = slot / kPageBits;
  const uint32_t bit = slot % kPageBits;
  size_t i = lower_bound(number);
  if (i == pages_.size() || pages_[i].number != number) return false;
  Page& p = pages_[i];
  uint64_t& w = p.words[bit / 64];
  const uint64_t mask = uint64_t{1} << (bit % 64);
  if (!(w & mask)) return false;
  w &= ~mask;
  --size_;
  // Emptied pages leave the directory, so every listed page holds at least one member.
  if (--p.count == 0) pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

bool SlotSet::contains(uint32_t slot) const {
  const uint32_t number = slot / kPageBits;
  const uint32_t bit = slot % kPageBits;
  size_t i = lower_bound(number);
  if (i == pages_.size() || pages_[i].number != number) return false;
  return (pages_[i].words[bit / 64] >> (bit % 64)) & 1;
}

// end() passes the directory size and stays at word 0 with no bits. That is the state settle()
// leaves when it runs out, so a finished walk compares equal to end(), and on an empty set begin()
// equals end().
SlotSet::Iterator::Iterator(const SlotSet* set, size_t page) : set_(set), page_(page) {
  if (page_ < set_->pages_.size()) {
    word_bits_ = set_->pages_[page_].words[0];
    settle();
  }
}

void SlotSet::Iterator::settle() {
  const auto& pages = set_->pages_;
  while (page_ < pages.size()) {
    if (word_bits_ != 0) {
      const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(word_bits_));
      // Page 1, word 7, bit 40 gives 512 + 448 + 40 = 1000.
      current_ = pages[page_].number * kPageBits + word_ * 64 + bit;
      return;
    }
    if (++word_ == kWords) {
      word_ = 0;
      if (++page_ == pages.size()) break;
    }
    word_bits_ = pages[page_].words[word_];
  }
  // The end position: past the last page with no bits left.
  word_ = 0;
  word_bits_ = 0;
}

SlotSet::Iterator& SlotSet::Iterator::operator++() {
  word_bits_ &= word_bits_ - 1;  // drop the bit just visited
  settle();
  return *this;
}

}  // namespace zub::storage
