// Insertion-ordered map from string keys: entries stay in the order their keys were first
// inserted; inserting a present key replaces the value in place; erasing keeps the others in order.
//
// The map is one pointer wide and costs nothing more while empty (stored records mostly have no
// properties). A map of one entry keeps it in a block of its own size, with no header: a marked
// pointer says so (the commonest stored map, a relationship's one weight, costs its entry alone).
// Otherwise the entries live in one block after an 8-byte header. Maps of more than a few entries
// also get a hash index of entry positions, kept in the same block after the entries, so lookups
// stay O(1) without hash order ever showing in iteration.
//
// A map's block may also be carved by its owner from a larger region (adopt_carved); such a block
// is handed to release_carved_block instead of operator delete when the map lets go of it.
//
// The key type K is std::string or a type that reads like one (constructible from std::string,
// convertible to std::string_view, comparable with it).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/carved_blocks.h"

namespace zub {

template <class V, class K = std::string>
class OrderedMap {
 public:
  using key_type = K;
  using value_type = std::pair<K, V>;
  using const_iterator = const value_type*;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) insert_or_assign(e.first, e.second);
  }
  OrderedMap(const OrderedMap& other) { copy_from(other); }
  OrderedMap(OrderedMap&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      OrderedMap copy(other);
      std::swap(bits_, copy.bits_);
    }
    return *this;
  }
  OrderedMap& operator=(OrderedMap&& other) noexcept {
    if (this != &other) {
      release();
      bits_ = std::exchange(other.bits_, 0);
    }
    return *this;
  }
  ~OrderedMap() { release(); }

  size_t size() const {
    if (bits_ & kSingle) return (bits_ & kUnfilled) ? 0 : 1;
    return bits_ ? rep()->size : 0;
  }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return bits_ ? entries() : nullptr; }
  const_iterator end() const { return bits_ ? entries() + size() : nullptr; }
  const value_type& entry(size_t i) const { return entries()[i]; }
  const K& key_at(size_t i) const { return entries()[i].first; }
  const V& value_at(size_t i) const { return entries()[i].second; }
  V& value_at(size_t i) { return entries()[i].second; }

  // Position of the key's entry, or npos.
  static constexpr size_t npos = size_t(-1);
  size_t position(std::string_view key) const {
    if (!bits_) return npos;
    const value_type* e = entries();
    const size_t n = size();
    if (n <= kIndexThreshold) {
      for (size_t i = 0; i < n; ++i) {
        if (std::string_view(e[i].first) == key) return i;
      }
      return npos;
    }
    const uint32_t* index = index_of(rep());
    const size_t mask = index_slots(capacity_of(rep())) - 1;
    for (size_t s = hash(key) & mask;; s = (s + 1) & mask) {
      const uint32_t p = index[s];
      if (p == kEmpty) return npos;
      if (std::string_view(e[p].first) == key) return p;
    }
  }
  bool contains(std::string_view key) const { return position(key) != npos; }
  const V* find(std::string_view key) const {
    const size_t p = position(key);
    return p == npos ? nullptr : &entries()[p].second;
  }
  V* find(std::string_view key) {
    const size_t p = position(key);
    return p == npos ? nullptr : &entries()[p].second;
  }

  // Appends a new key, or replaces the value of a present key where it stands.
  // Returns true when the key was new.
  bool insert_or_assign(K key, V value) {
    const size_t p = position(std::string_view(key));
    if (p != npos) {
      entries()[p].second = std::move(value);
      return false;
    }
    append_unique(std::move(key), std::move(value));
    return true;
  }
  // Appends without looking for the key; the caller guarantees it is not present.
  void append_unique(K key, V value) {
    value_type* e = room_for_one_more();
    new (e) value_type(std::move(key), std::move(value));
    filled_one_more();
  }
  // As append_unique, building the value in its place from `args` (no value moved in between).
  template <class... A>
  void emplace_unique(K key, A&&... args) {
    value_type* e = room_for_one_more();
    new (e) value_type(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                       std::forward_as_tuple(std::forward<A>(args)...));
    filled_one_more();
  }
  // Removes the key's entry, keeping the others in order. Returns true when it was present.
  bool erase(std::string_view key) {
    const size_t p = position(key);
    if (p == npos) return false;
    if (bits_ & kSingle) {
      release();
      return true;
    }
    Rep* r = rep();
    value_type* e = entries();
    for (size_t i = p; i + 1 < r->size; ++i) e[i] = std::move(e[i + 1]);
    e[r->size - 1].~value_type();
    if (--r->size == 0) {
      release();
    } else {
      rebuild_index();
    }
    return true;
  }
  void clear() { release(); }
  // Room for `n` entries without another allocation. An empty map keeps no block for one entry:
  // its first entry gets a block of its own size.
  void reserve(size_t n) {
    if (n > capacity() && !(n == 1 && !bits_)) regrow(static_cast<uint32_t>(n));
  }

  // The size and alignment of the block of a map with room for `capacity` entries (one entry's
  // block has no header).
  static size_t block_bytes(uint32_t capacity) {
    if (capacity == 1) return sizeof(value_type);
    size_t bytes = entries_offset() + size_t{capacity} * sizeof(value_type);
    if (capacity > kIndexThreshold) bytes += index_slots(capacity) * sizeof(uint32_t);
    return bytes;
  }
  static constexpr size_t block_alignment() { return block_align(); }
  // Makes an empty map use `block` (block_bytes(capacity) bytes, aligned to block_alignment(),
  // capacity below 2^31) for its entries; the block goes to release_carved_block when the map
  // lets go of it.
  void adopt_carved(void* block, uint32_t capacity) {
    release();
    if (capacity == 1) {
      bits_ = reinterpret_cast<uintptr_t>(block) | kSingle | kCarved | kUnfilled;
      return;
    }
    Rep* r = new (block) Rep();
    r->capacity = capacity;
    r->carved = 1;
    bits_ = reinterpret_cast<uintptr_t>(r);
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr size_t kIndexThreshold = 8;

  // Marks in the low bits of bits_ (entries are aligned to 8): the block holds one entry and no
  // header; that block came from adopt_carved; and it does not hold its entry yet (adopted, not
  // yet filled).
  static constexpr uintptr_t kSingle = 1, kCarved = 2, kUnfilled = 4, kMarks = 7;

  // The block: this header, then `capacity` entry places of which the first `size` hold entries,
  // then (when the capacity is past the threshold) index_slots(capacity) entry positions, in use
  // while the size is past the threshold.
  struct Rep {
    uint32_t size = 0;
    uint32_t capacity : 31 = 0;
    uint32_t carved : 1 = 0;  // the block came from adopt_carved
  };
  static uint32_t capacity_of(const Rep* rep) { return rep->capacity; }
  Rep* rep() const { return reinterpret_cast<Rep*>(bits_); }  // a map with a header
  size_t capacity() const {
    if (bits_ & kSingle) return 1;
    return bits_ ? capacity_of(rep()) : 0;
  }
  // Functions rather than constants: V may still be incomplete where the map is declared (a
  // value that holds maps of itself).
  static constexpr size_t entries_offset() {
    return (sizeof(Rep) + alignof(value_type) - 1) / alignof(value_type) * alignof(value_type);
  }
  static constexpr size_t block_align() {
    return alignof(value_type) > alignof(Rep) ? alignof(value_type) : alignof(Rep);
  }

  static size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // Power of two, at least twice the capacity: the index stays at most half full.
  static size_t index_slots(uint32_t capacity) {
    return std::bit_ceil(std::max<size_t>(16, size_t{capacity} * 2));
  }

  value_type* entries() const {
    if (bits_ & kSingle) return reinterpret_cast<value_type*>(bits_ & ~kMarks);
    return reinterpret_cast<value_type*>(reinterpret_cast<char*>(rep()) + entries_offset());
  }
  static uint32_t* index_of(Rep* rep) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(rep) + entries_offset() +
                                       size_t{capacity_of(rep)} * sizeof(value_type));
  }

  static Rep* allocate(uint32_t capacity) {
    static_assert(alignof(value_type) >= alignof(uint32_t) && block_align() >= 8);
    void* raw = ::operator new(block_bytes(capacity), std::align_val_t(block_align()));
    Rep* rep = new (raw) Rep();
    rep->capacity = capacity;
    return rep;
  }
  static void deallocate(Rep* rep) {
    const bool carved = rep->carved;
    rep->~Rep();
    if (carved) {
      release_carved_block(rep);
    } else {
      ::operator delete(rep, std::align_val_t(block_align()));
    }
  }

  // A block for one entry, without header.
  static value_type* allocate_single() {
    return static_cast<value_type*>(
        ::operator new(sizeof(value_type), std::align_val_t(block_align())));
  }
  // Lets go of the block (its entries already destroyed).
  void free_block() {
    if (bits_ & kSingle) {
      void* block = reinterpret_cast<void*>(bits_ & ~kMarks);
      if (bits_ & kCarved) {
        release_carved_block(block);
      } else {
        ::operator delete(block, std::align_val_t(block_align()));
      }
    } else {
      deallocate(rep());
    }
    bits_ = 0;
  }

  void release() {
    if (!bits_) return;
    value_type* e = entries();
    const size_t n = size();
    for (size_t i = 0; i < n; ++i) e[i].~value_type();
    free_block();
  }

  // The place for one more entry, after making room; filled_one_more counts it once built there.
  // A failure to build leaves the map as it was (a block made for the entry stays, empty).
  value_type* room_for_one_more() {
    if (!bits_) {
      bits_ = reinterpret_cast<uintptr_t>(allocate_single()) | kSingle | kUnfilled;
      return entries();
    }
    const size_t n = size();
    if (n == capacity()) regrow(static_cast<uint32_t>(n * 2));
    return entries() + n;
  }
  void filled_one_more() {
    if (bits_ & kSingle) {
      bits_ &= ~kUnfilled;
      return;
    }
    ++rep()->size;
    after_append();
  }

  // Moves the entries into a block with a header and room for `capacity` entries (at least the
  // size, at least 2).
  void regrow(uint32_t capacity) {
    static_assert(std::is_nothrow_move_constructible_v<value_type>);
    Rep* grown = allocate(capacity);
    if (bits_) {
      value_type* from = entries();
      value_type* to =
          reinterpret_cast<value_type*>(reinterpret_cast<char*>(grown) + entries_offset());
      const uint32_t n = static_cast<uint32_t>(size());
      for (uint32_t i = 0; i < n; ++i) {
        new (to + i) value_type(std::move(from[i]));
        from[i].~value_type();
      }
      grown->size = n;
      free_block();
    }
    bits_ = reinterpret_cast<uintptr_t>(grown);
    rebuild_index();
  }

  void copy_from(const OrderedMap& other) {
    const uint32_t n = static_cast<uint32_t>(other.size());
    if (n == 0) return;
    const value_type* from = other.entries();
    if (n == 1) {
      value_type* to = allocate_single();
      try {
        new (to) value_type(from[0]);
      } catch (...) {
        ::operator delete(to, std::align_val_t(block_align()));
        throw;
      }
      bits_ = reinterpret_cast<uintptr_t>(to) | kSingle;
      return;
    }
    Rep* r = allocate(n);
    value_type* to = reinterpret_cast<value_type*>(reinterpret_cast<char*>(r) + entries_offset());
    uint32_t done = 0;
    try {
      for (; done < n; ++done) new (to + done) value_type(from[done]);
    } catch (...) {
      for (uint32_t i = 0; i < done; ++i) to[i].~value_type();
      deallocate(r);
      throw;
    }
    r->size = done;
    bits_ = reinterpret_cast<uintptr_t>(r);
    rebuild_index();
  }

  void place(uint32_t p) {
    uint32_t* index = index_of(rep());
    const size_t mask = index_slots(capacity_of(rep())) - 1;
    size_t s = hash(std::string_view(entries()[p].first)) & mask;
    while (index[s] != kEmpty) s = (s + 1) & mask;
    index[s] = p;
  }
  void rebuild_index() {
    Rep* r = rep();
    if (r->size <= kIndexThreshold) return;
    uint32_t* index = index_of(r);
    std::fill(index, index + index_slots(capacity_of(r)), kEmpty);
    for (uint32_t p = 0; p < r->size; ++p) place(p);
  }
  void after_append() {
    Rep* r = rep();
    if (r->size <= kIndexThreshold) return;
    if (r->size == kIndexThreshold + 1) {
      rebuild_index();
    } else {
      place(r->size - 1);
    }
  }

  // The block's address with the marks above, or 0 for an empty map without block.
  uintptr_t bits_ = 0;
};

}  // namespace zub
