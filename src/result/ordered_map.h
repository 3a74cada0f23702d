// Insertion-ordered map from string keys: entries stay in the order their keys were first
// inserted; inserting a present key replaces the value in place; erasing keeps the others in order.
//
// The map is one pointer wide and costs nothing more while empty (stored records mostly have no
// properties); its entries live in one block after an 8-byte header. Maps of more than a few
// entries also get a hash index of entry positions, kept in the same block after the entries, so
// lookups stay O(1) without hash order ever showing in iteration.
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
  OrderedMap(OrderedMap&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      OrderedMap copy(other);
      std::swap(rep_, copy.rep_);
    }
    return *this;
  }
  OrderedMap& operator=(OrderedMap&& other) noexcept {
    if (this != &other) {
      release();
      rep_ = std::exchange(other.rep_, nullptr);
    }
    return *this;
  }
  ~OrderedMap() { release(); }

  size_t size() const { return rep_ ? rep_->size : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return rep_ ? entries() : nullptr; }
  const_iterator end() const { return rep_ ? entries() + rep_->size : nullptr; }
  const value_type& entry(size_t i) const { return entries()[i]; }
  const K& key_at(size_t i) const { return entries()[i].first; }
  const V& value_at(size_t i) const { return entries()[i].second; }
  V& value_at(size_t i) { return entries()[i].second; }

  // Position of the key's entry, or npos.
  static constexpr size_t npos = size_t(-1);
  size_t position(std::string_view key) const {
    if (!rep_) return npos;
    const value_type* e = entries();
    if (rep_->size <= kIndexThreshold) {
      for (size_t i = 0; i < rep_->size; ++i) {
        if (std::string_view(e[i].first) == key) return i;
      }
      return npos;
    }
    const uint32_t* index = index_of(rep_);
    const size_t mask = index_slots(capacity_of(rep_)) - 1;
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
    const uint32_t n = static_cast<uint32_t>(size());
    if (!rep_ || n == capacity_of(rep_)) regrow(n == 0 ? 1 : n * 2);
    new (entries() + n) value_type(std::move(key), std::move(value));
    rep_->size = n + 1;
    after_append();
  }
  // As append_unique, building the value in its place from `args` (no value moved in between).
  template <class... A>
  void emplace_unique(K key, A&&... args) {
    const uint32_t n = static_cast<uint32_t>(size());
    if (!rep_ || n == capacity_of(rep_)) regrow(n == 0 ? 1 : n * 2);
    new (entries() + n) value_type(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                                   std::forward_as_tuple(std::forward<A>(args)...));
    rep_->size = n + 1;
    after_append();
  }
  // Removes the key's entry, keeping the others in order. Returns true when it was present.
  bool erase(std::string_view key) {
    const size_t p = position(key);
    if (p == npos) return false;
    value_type* e = entries();
    for (size_t i = p; i + 1 < rep_->size; ++i) e[i] = std::move(e[i + 1]);
    e[rep_->size - 1].~value_type();
    if (--rep_->size == 0) {
      release();
    } else {
      rebuild_index();
    }
    return true;
  }
  void clear() { release(); }
  void reserve(size_t n) {
    if (n > (rep_ ? capacity_of(rep_) : 0)) regrow(static_cast<uint32_t>(n));
  }

  // The size and alignment of the block of a map with room for `capacity` entries.
  static size_t block_bytes(uint32_t capacity) {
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
    Rep* rep = new (block) Rep();
    rep->capacity = capacity;
    rep->carved = 1;
    rep_ = rep;
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr size_t kIndexThreshold = 8;

  // The block: this header, then `capacity` entry places of which the first `size` hold entries,
  // then (when the capacity is past the threshold) index_slots(capacity) entry positions, in use
  // while the size is past the threshold.
  struct Rep {
    uint32_t size = 0;
    uint32_t capacity : 31 = 0;
    uint32_t carved : 1 = 0;  // the block came from adopt_carved
  };
  static uint32_t capacity_of(const Rep* rep) { return rep->capacity; }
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
    return reinterpret_cast<value_type*>(reinterpret_cast<char*>(rep_) + entries_offset());
  }
  static uint32_t* index_of(Rep* rep) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(rep) + entries_offset() +
                                       size_t{capacity_of(rep)} * sizeof(value_type));
  }

  static Rep* allocate(uint32_t capacity) {
    static_assert(alignof(value_type) >= alignof(uint32_t));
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

  void release() {
    if (!rep_) return;
    value_type* e = entries();
    for (uint32_t i = 0; i < rep_->size; ++i) e[i].~value_type();
    deallocate(std::exchange(rep_, nullptr));
  }

  // Moves the entries into a block of the given capacity (at least the size).
  void regrow(uint32_t capacity) {
    static_assert(std::is_nothrow_move_constructible_v<value_type>);
    Rep* grown = allocate(capacity);
    if (rep_) {
      value_type* from = entries();
      value_type* to =
          reinterpret_cast<value_type*>(reinterpret_cast<char*>(grown) + entries_offset());
      for (uint32_t i = 0; i < rep_->size; ++i) {
        new (to + i) value_type(std::move(from[i]));
        from[i].~value_type();
      }
      grown->size = rep_->size;
      deallocate(rep_);
    }
    rep_ = grown;
    rebuild_index();
  }

  void copy_from(const OrderedMap& other) {
    if (other.size() == 0) return;
    Rep* rep = allocate(other.rep_->size);
    value_type* to = reinterpret_cast<value_type*>(reinterpret_cast<char*>(rep) + entries_offset());
    const value_type* from = other.entries();
    uint32_t done = 0;
    try {
      for (; done < other.rep_->size; ++done) new (to + done) value_type(from[done]);
    } catch (...) {
      for (uint32_t i = 0; i < done; ++i) to[i].~value_type();
      deallocate(rep);
      throw;
    }
    rep->size = done;
    rep_ = rep;
    rebuild_index();
  }

  void place(uint32_t p) {
    uint32_t* index = index_of(rep_);
    const size_t mask = index_slots(capacity_of(rep_)) - 1;
    size_t s = hash(std::string_view(entries()[p].first)) & mask;
    while (index[s] != kEmpty) s = (s + 1) & mask;
    index[s] = p;
  }
  void rebuild_index() {
    if (rep_->size <= kIndexThreshold) return;
    uint32_t* index = index_of(rep_);
    std::fill(index, index + index_slots(capacity_of(rep_)), kEmpty);
    for (uint32_t p = 0; p < rep_->size; ++p) place(p);
  }
  void after_append() {
    if (rep_->size <= kIndexThreshold) return;
    if (rep_->size == kIndexThreshold + 1) {
      rebuild_index();
    } else {
      place(rep_->size - 1);
    }
  }

  Rep* rep_ = nullptr;
};

}  // namespace zub
