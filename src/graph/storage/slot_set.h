// SlotSet: a set of 32-bit slot numbers that is always walked in ascending order.
//
// Label and relationship-type indexes must list their members in slot order so that query results
// never depend on hash order. A hash set would need a sort per walk, an ordered tree costs ~40
// bytes per member; this is a bitmap split into 512-bit pages kept in a directory sorted by page
// number, so a dense label costs a fraction of a byte per node and a sparse one a page per member.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zub::storage {

class SlotSet {
 public:
  static constexpr uint32_t kPageBits = 512;

  SlotSet() = default;
  SlotSet(SlotSet&&) noexcept = default;
  SlotSet& operator=(SlotSet&&) noexcept = default;
  SlotSet(const SlotSet& other);
  SlotSet& operator=(const SlotSet& other);

  // True when the slot was not present.
  bool insert(uint32_t slot);
  // True when the slot was present.
  bool erase(uint32_t slot);
  bool contains(uint32_t slot) const;
  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  class Iterator {
   public:
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    uint32_t operator*() const { return current_; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& o) const {
      return page_ == o.page_ && word_bits_ == o.word_bits_ && word_ == o.word_;
    }

   private:
    friend class SlotSet;
    Iterator(const SlotSet* set, size_t page);
    void settle();  // move to the lowest set bit at or after the current position

    const SlotSet* set_ = nullptr;
    size_t page_ = 0;         // index into the directory
    uint32_t word_ = 0;       // word within the page
    uint64_t word_bits_ = 0;  // bits of that word not yet visited
    uint32_t current_ = 0;
  };

  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, pages_.size()); }

 private:
  static constexpr uint32_t kWords = kPageBits / 64;
  struct Page {
    uint32_t number;  // slot / kPageBits
    uint32_t count;   // members in this page
    std::unique_ptr<uint64_t[]> words;
  };

  // Index of the page with this number, or the index where it would be inserted.
  size_t lower_bound(uint32_t number) const;
  // insert() into a page other than the last, opened (empty) when absent.
  [[gnu::noinline]] bool insert_elsewhere(uint32_t slot);
  // Sets bit `bit` of page `p`; true when it was clear.
  bool set_bit(Page& p, uint32_t bit) {
    uint64_t& w = p.words[bit / 64];
    const uint64_t mask = uint64_t{1} << (bit % 64);
    if (w & mask) return false;
    w |= mask;
    ++p.count;
    ++size_;
    return true;
  }

  std::vector<Page> pages_;
  uint64_t size_ = 0;
};

}  // namespace zub::storage
