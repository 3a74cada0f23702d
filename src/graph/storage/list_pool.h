// ListPool: the blocks of a store's relationship lists, in size classes carved from large chunks.
//
// Most nodes have a handful of relationships, so a store holds millions of small list blocks that
// grow an entry at a time. Taken from the heap, each growth pays a malloc and a free, and each
// block a header and the allocator's rounding. Here a block of a class is popped from the class's
// free list or cut from the current chunk, and a block given back is pushed on that list for the
// next list to reach the class: no header, no search, no rounding beyond the class.
//
// Classes step by a quarter or less (2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, ...), so a grown list
// wastes little room; lists longer than kMostPooled entries take their blocks from the heap. The
// chunks stay with the pool until it goes: blocks given back are reused, not returned.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "graph/memory/page_block.h"

namespace zub::storage {

struct ListEntry {
  uint32_t edge;  // relationship slot
  uint32_t node;  // the node slot at the relationship's other end
};

namespace list_classes {

inline constexpr unsigned kClasses = 31;
inline constexpr uint32_t kMostPooled = 512;

// 2 and 3, then four classes per doubling: m << s for m in 4 .. 7, up to kMostPooled.
constexpr std::array<uint16_t, kClasses> make_rooms() {
  std::array<uint16_t, kClasses> rooms{};
  rooms[0] = 2;
  rooms[1] = 3;
  for (unsigned c = 2; c < kClasses; ++c)
    rooms[c] = static_cast<uint16_t>((4 + (c - 2) % 4) << ((c - 2) / 4));
  return rooms;
}
inline constexpr std::array<uint16_t, kClasses> kRooms = make_rooms();
static_assert(kRooms[kClasses - 1] == kMostPooled);

// The class of each list length: the smallest whose room holds it.
constexpr std::array<uint8_t, kMostPooled + 1> make_class_of() {
  std::array<uint8_t, kMostPooled + 1> of{};
  unsigned c = 0;
  for (uint32_t n = 0; n <= kMostPooled; ++n) {
    while (kRooms[c] < n) ++c;
    of[n] = static_cast<uint8_t>(c);
  }
  return of;
}
inline constexpr std::array<uint8_t, kMostPooled + 1> kClassOf = make_class_of();

// The class a full list of each pooled room moves to: the next one up.
constexpr std::array<uint8_t, kMostPooled> make_class_after() {
  std::array<uint8_t, kMostPooled> after{};
  for (uint32_t n = 1; n < kMostPooled; ++n) after[n] = static_cast<uint8_t>(kClassOf[n] + 1);
  return after;
}
inline constexpr std::array<uint8_t, kMostPooled> kClassAfter = make_class_after();

}  // namespace list_classes

class ListPool {
 public:
  // The longest list whose block comes from the pool.
  static constexpr uint32_t kMostPooled = list_classes::kMostPooled;

  ListPool() = default;
  ListPool(const ListPool&) = delete;
  ListPool& operator=(const ListPool&) = delete;
  ListPool(ListPool&& o) noexcept { *this = std::move(o); }
  ListPool& operator=(ListPool&& o) noexcept;

  // The room (in entries) of the smallest class holding `entries` (1 .. kMostPooled).
  static uint32_t room_for(uint32_t entries) { return kRooms[kClassOf[entries]]; }

  // The class of the smallest room holding `entries` (1 .. kMostPooled), and a class's room.
  static unsigned class_for(uint32_t entries) { return kClassOf[entries]; }
  static uint32_t room_of(unsigned c) { return kRooms[c]; }
  // The class a full list of `room` entries (a class's room below kMostPooled) grows into.
  static unsigned class_after(uint32_t room) { return list_classes::kClassAfter[room]; }

  // A block of room_for(entries) entries, contents undefined.
  ListEntry* take(uint32_t entries) { return take_class(kClassOf[entries]); }
  // A block of class `c`, contents undefined.
  ListEntry* take_class(unsigned c) {
    if (ListEntry* block = take_at_hand(c)) return block;
    return take_from_new_chunk(size_t{kRooms[c]} * sizeof(ListEntry));
  }
  // A block of class `c` from the class's free list or the current chunk, or null when neither
  // has one: the caller's road then calls nothing.
  ListEntry* take_at_hand(unsigned c) {
    if (FreeBlock* f = free_[c]) {
      free_[c] = f->next;
      return reinterpret_cast<ListEntry*>(f);
    }
    const size_t bytes = size_t{kRooms[c]} * sizeof(ListEntry);
    if (bytes > static_cast<size_t>(end_ - next_)) return nullptr;
    ListEntry* block = reinterpret_cast<ListEntry*>(next_);
    next_ += bytes;
    return block;
  }
  // Hands back a block of `room` entries (a class's room) taken from this pool.
  void give(ListEntry* block, uint32_t room) { give_class(block, kClassOf[room]); }
  void give_class(ListEntry* block, unsigned c) {
    FreeBlock* f = reinterpret_cast<FreeBlock*>(block);
    f->next = free_[c];
    free_[c] = f;
  }

  // Bytes of chunks held (blocks in use, blocks given back, and what is not yet carved).
  size_t chunk_bytes() const { return chunk_bytes_; }

  // Lets every chunk go: every block taken is invalid after.
  void clear();

 private:
  static constexpr unsigned kClasses = list_classes::kClasses;
  struct FreeBlock {
    FreeBlock* next;
  };

  static constexpr auto& kRooms = list_classes::kRooms;
  static constexpr auto& kClassOf = list_classes::kClassOf;

  ListEntry* take_from_new_chunk(size_t bytes);

  FreeBlock* free_[kClasses] = {};
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::vector<memory::PageBlock> chunks_;
  size_t chunk_bytes_ = 0;
};

}  // namespace zub::storage
