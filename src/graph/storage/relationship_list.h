// RelationshipList: one node's outgoing (or incoming) relationships as a contiguous array of
// (relationship slot, far node slot) entries, newest first.
//
// The entries fill their block from the back: the newest entry stands at the lowest address, so a
// walk reads front to back in list order, and a new relationship goes in front without moving any
// entry (amortised O(1) as the block grows a class at a time). Blocks of short lists come from the
// store's ListPool, which every call that may grow or shrink a list is handed; longer lists take
// heap blocks with all the room the allocator gave, growing by half. Taking an entry out or
// putting one back at its old place moves only the entries in front of it: at worst the list's
// length.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "graph/storage/list_pool.h"

namespace zub::storage {

class RelationshipList {
 public:
  RelationshipList() = default;
  RelationshipList(const RelationshipList&) = delete;
  RelationshipList& operator=(const RelationshipList&) = delete;
  // A pooled block is the pool's to let go of; a heap block is the list's.
  ~RelationshipList() {
    if (cap_ > ListPool::kMostPooled) std::free(data_);
  }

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

  void push_front(ListEntry e, ListPool& pool) { insert_at(0, e, pool); }

  // Puts `e` at position `pos` (0 .. size()), moving the entries in front of it one place forward.
  // Inlined, with growth kept out of line: a call would cost more than the insert itself. An empty
  // list (most nodes have a relationship or two) takes the smallest block in line: it has nothing
  // to copy or give back, and its entry goes in the block's last place.
  [[gnu::always_inline]] void insert_at(uint32_t pos, ListEntry e, ListPool& pool) {
    ListEntry* f;
    if (size_ != cap_) {
      f = data_ + (cap_ - size_) - 1;
    } else if (cap_ == 0) {
      data_ = pool.take_class(0);
      cap_ = kFirstRoom;
      f = data_ + (kFirstRoom - 1);
    } else {
      grow(pool);
      f = data_ + (cap_ - size_) - 1;
    }
    // Most inserts go in front: no call for an empty move.
    if (pos != 0) std::memmove(f, f + 1, size_t{pos} * sizeof(ListEntry));
    f[pos] = e;
    ++size_;
  }

  // Gives back the block of an empty list.
  void clear(ListPool& pool) { release(pool); }

  // Makes room for `entries` entries in all, so that a run of additions known in advance grows
  // the list once (the room never shrinks here). The new room is the larger of `entries` and half
  // as much again as the list had, as growth entry by entry gives: a list's first fill takes just
  // the room it needs, and a hub that many runs add to in turn moves a logarithmic number of
  // times, not once per run.
  void reserve(uint64_t entries, ListPool& pool) {
    if (entries <= cap_ || entries > kMostRoom) return;
    const uint64_t grown = uint64_t{cap_} + cap_ / 2;
    resize(static_cast<uint32_t>(std::min<uint64_t>(std::max(entries, grown), kMostRoom)), pool);
  }

  // Takes out the entry at `pos`, moving the entries in front of it one place back. A list left
  // at a quarter of its room or less gives half of it back; an empty list gives back its block.
  void erase_at(uint32_t pos, ListPool& pool) {
    ListEntry* f = data_ + (cap_ - size_);
    // Most entries taken out stand in front: no call for an empty move.
    if (pos != 0) std::memmove(f + 1, f, size_t{pos} * sizeof(ListEntry));
    --size_;
    if (size_ == 0) {
      release(pool);
    } else if (cap_ > kFirstRoom && size_ <= cap_ / 4) {
      resize(cap_ / 2, pool);
    }
  }

  // An empty list's spare field: a vacant node slot's lists mark the vacancy there and thread the
  // stack of vacant slots through it. A live list never holds a value above 2^31 in it. The list
  // must be empty (an empty list holds no block).
  void set_spare(uint32_t v) { cap_ = v; }
  uint32_t spare() const { return cap_; }

  // Bytes held, for memory accounting.
  size_t capacity_bytes() const { return size_t{cap_} * sizeof(ListEntry); }

 private:
  static constexpr uint32_t kFirstRoom = 2;  // the smallest class
  static constexpr uint32_t kMostRoom = 1u << 31;
  static constexpr uint32_t kShortCopy = 8;  // the longest list grow() copies in line

  // Called on a full list that holds entries (size() == room > 0): a short one moves to the
  // pool's next class up, a long one to a heap block half as large again. Most lists only ever
  // grow while short, from a block the pool has at hand: that road copies in line and calls
  // nothing, so it saves no registers.
  [[gnu::noinline]] void grow(ListPool& pool) {
    if (cap_ <= kShortCopy) {
      const unsigned c = ListPool::class_after(cap_);
      if (ListEntry* block = pool.take_at_hand(c)) {
        const uint32_t cap = ListPool::room_of(c);
        copy_short(block + (cap - cap_), data_, cap_);
        pool.give_class(data_, c - 1);
        data_ = block;
        cap_ = cap;
        return;
      }
    }
    grow_far(pool);
  }
  [[gnu::noinline]] void grow_far(ListPool& pool) {
    if (cap_ < ListPool::kMostPooled) {
      const unsigned c = ListPool::class_after(cap_);
      ListEntry* block = pool.take_class(c);
      const uint32_t cap = ListPool::room_of(c);
      std::memcpy(block + (cap - size_), data_, size_t{size_} * sizeof(ListEntry));
      pool.give_class(data_, c - 1);
      data_ = block;
      cap_ = cap;
      return;
    }
    if (cap_ >= kMostRoom) throw std::bad_alloc();
    resize(cap_ + cap_ / 2, pool);
  }
  // Copies 2 .. kShortCopy entries between blocks that do not overlap, as two or four 16-byte
  // pieces, the last ones overlapping the first where `n` falls between.
  static void copy_short(ListEntry* to, const ListEntry* from, uint32_t n) {
    using Piece = long long __attribute__((vector_size(16)));
    char* d = reinterpret_cast<char*>(to);
    const char* s = reinterpret_cast<const char*>(from);
    const size_t bytes = size_t{n} * sizeof(ListEntry);
    Piece p0, p1, p2, p3;
    if (n <= 4) {
      __builtin_memcpy(&p0, s, 16);
      __builtin_memcpy(&p1, s + bytes - 16, 16);
      __builtin_memcpy(d, &p0, 16);
      __builtin_memcpy(d + bytes - 16, &p1, 16);
    } else {
      __builtin_memcpy(&p0, s, 16);
      __builtin_memcpy(&p1, s + 16, 16);
      __builtin_memcpy(&p2, s + bytes - 32, 16);
      __builtin_memcpy(&p3, s + bytes - 16, 16);
      __builtin_memcpy(d, &p0, 16);
      __builtin_memcpy(d + 16, &p1, 16);
      __builtin_memcpy(d + bytes - 32, &p2, 16);
      __builtin_memcpy(d + bytes - 16, &p3, 16);
    }
  }
  // Moves the entries to a block of at least `cap` entries (at least size()).
  void resize(uint32_t cap, ListPool& pool) {
    ListEntry* block;
    if (cap <= ListPool::kMostPooled) {
      cap = ListPool::room_for(cap);
      block = pool.take(cap);
    } else {
      block = static_cast<ListEntry*>(std::malloc(size_t{cap} * sizeof(ListEntry)));
      if (block == nullptr) throw std::bad_alloc();
      if (const size_t usable = malloc_usable_size(block) / sizeof(ListEntry);
          usable > cap && usable <= kMostRoom)
        cap = static_cast<uint32_t>(usable);
    }
    if (size_ != 0) std::memcpy(block + (cap - size_), begin(), size_t{size_} * sizeof(ListEntry));
    drop_block(pool);
    data_ = block;
    cap_ = cap;
  }
  void release(ListPool& pool) {
    drop_block(pool);
    data_ = nullptr;
    size_ = cap_ = 0;
  }
  void drop_block(ListPool& pool) {
    if (data_ == nullptr) return;
    if (cap_ <= ListPool::kMostPooled) {
      pool.give(data_, cap_);
    } else {
      std::free(data_);
    }
  }

  ListEntry* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

}  // namespace zub::storage
