// RelationshipList: one node's outgoing (or incoming) relationships as a contiguous array of
// (relationship slot, far node slot) entries, newest first.
//
// The entries fill their block from the back: the newest entry stands at the lowest address, so a
// walk reads front to back in list order, and a new relationship goes in front without moving any
// entry (amortised O(1) as the block grows by half). A block's room is all the allocator gave:
// most nodes have few relationships, and rounding their blocks up would be lost otherwise. Taking
// an entry out or putting one back at its old place moves only the entries in front of it: at worst
// the list's length.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <utility>

namespace zub::storage {

struct ListEntry {
  uint32_t edge;  // relationship slot
  uint32_t node;  // the node slot at the relationship's other end
};

class RelationshipList {
 public:
  RelationshipList() = default;
  RelationshipList(const RelationshipList&) = delete;
  RelationshipList& operator=(const RelationshipList&) = delete;
  RelationshipList(RelationshipList&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        cap_(std::exchange(o.cap_, 0)) {}
  RelationshipList& operator=(RelationshipList&& o) noexcept {
    if (this != &o) {
      std::free(data_);
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
      cap_ = std::exchange(o.cap_, 0);
    }
    return *this;
  }
  ~RelationshipList() { std::free(data_); }

  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ListEntry* begin() const { return data_ + (cap_ - size_); }
  const ListEntry* end() const { return data_ + cap_; }
  std::span<const ListEntry> entries() const { return {begin(), size_}; }
  const ListEntry& operator[](uint32_t i) const { return begin()[i]; }

  // The position of the relationship in slot `edge`, or size() when it is not listed.
  uint32_t find(uint32_t edge) const {
    const ListEntry* f = begin();
    for (uint32_t i = 0; i < size_; ++i)
      if (f[i].edge == edge) return i;
    return size_;
  }

  void push_front(ListEntry e) {
    if (size_ == cap_) grow();
    data_[cap_ - ++size_] = e;
  }

  // Puts `e` at position `pos` (0 .. size()), moving the entries in front of it one place forward.
  void insert_at(uint32_t pos, ListEntry e) {
    if (size_ == cap_) grow();
    ListEntry* f = data_ + (cap_ - size_) - 1;
    // Most inserts go in front: no call for an empty move.
    if (pos != 0) std::memmove(f, f + 1, size_t{pos} * sizeof(ListEntry));
    f[pos] = e;
    ++size_;
  }

  // Takes out the entry at `pos`, moving the entries in front of it one place back. A list left
  // at a quarter of its room or less gives half of it back.
  void erase_at(uint32_t pos) {
    ListEntry* f = data_ + (cap_ - size_);
    std::memmove(f + 1, f, size_t{pos} * sizeof(ListEntry));
    --size_;
    if (size_ == 0) {
      release();
    } else if (cap_ > kFirstRoom && size_ <= cap_ / 4) {
      resize(cap_ / 2);
    }
  }

  void release() {
    std::free(std::exchange(data_, nullptr));
    size_ = cap_ = 0;
  }

  // An empty list's spare field: a vacant node slot's lists mark the vacancy there and thread the
  // stack of vacant slots through it. A live list never holds a value above 2^31 in it.
  void set_spare(uint32_t v) {
    release();
    cap_ = v;
  }
  uint32_t spare() const { return cap_; }

  // Bytes held, for memory accounting.
  size_t capacity_bytes() const { return size_t{cap_} * sizeof(ListEntry); }

 private:
  // Two entries fill the smallest block the allocator hands out.
  static constexpr uint32_t kFirstRoom = 2;
  static constexpr uint32_t kMostRoom = 1u << 31;

  void grow() {
    if (cap_ >= kMostRoom) throw std::bad_alloc();
    resize(cap_ < kFirstRoom ? kFirstRoom : cap_ + cap_ / 2);
  }
  void resize(uint32_t cap) {
    auto* block = static_cast<ListEntry*>(std::malloc(size_t{cap} * sizeof(ListEntry)));
    if (block == nullptr) throw std::bad_alloc();
    if (const size_t usable = malloc_usable_size(block) / sizeof(ListEntry);
        usable > cap && usable <= kMostRoom)
      cap = static_cast<uint32_t>(usable);
    if (size_ != 0) std::memcpy(block + (cap - size_), begin(), size_t{size_} * sizeof(ListEntry));
    std::free(data_);
    data_ = block;
    cap_ = cap;
  }

  ListEntry* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

}  // namespace zub::storage
