// Insertion-ordered map from string keys: entries stay in the order their keys were first
// inserted; inserting a present key replaces the value in place; erasing keeps the others in order.
//
// Entries live in a vector; maps of more than a few entries also get a hash index of entry
// positions, so lookups stay O(1) without hash order ever showing in iteration.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub {

template <class V>
class OrderedMap {
 public:
  using value_type = std::pair<std::string, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& e : entries) insert_or_assign(e.first, e.second);
  }
  OrderedMap(const OrderedMap& other) : entries_(other.entries_) { rebuild_index(); }
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      entries_ = other.entries_;
      rebuild_index();
    }
    return *this;
  }
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const value_type& entry(size_t i) const { return entries_[i]; }
  const std::string& key_at(size_t i) const { return entries_[i].first; }
  const V& value_at(size_t i) const { return entries_[i].second; }
  V& value_at(size_t i) { return entries_[i].second; }

  // Position of the key's entry, or npos.
  static constexpr size_t npos = size_t(-1);
  size_t position(std::string_view key) const {
    if (!index_) {
      for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return i;
      }
      return npos;
    }
    const size_t mask = index_->slots.size() - 1;
    for (size_t s = hash(key) & mask;; s = (s + 1) & mask) {
      const uint32_t p = index_->slots[s];
      if (p == kEmpty) return npos;
      if (entries_[p].first == key) return p;
    }
  }
  bool contains(std::string_view key) const { return position(key) != npos; }
  const V* find(std::string_view key) const {
    const size_t p = position(key);
    return p == npos ? nullptr : &entries_[p].second;
  }
  V* find(std::string_view key) {
    const size_t p = position(key);
    return p == npos ? nullptr : &entries_[p].second;
  }

  // Appends a new key, or replaces the value of a present key where it stands.
  // Returns true when the key was new.
  bool insert_or_assign(std::string key, V value) {
    const size_t p = position(key);
    if (p != npos) {
      entries_[p].second = std::move(value);
      return false;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    after_append();
    return true;
  }
  // Appends without looking for the key; the caller guarantees it is not present.
  void append_unique(std::string key, V value) {
    entries_.emplace_back(std::move(key), std::move(value));
    after_append();
  }
  // Removes the key's entry, keeping the others in order. Returns true when it was present.
  bool erase(std::string_view key) {
    const size_t p = position(key);
    if (p == npos) return false;
    entries_.erase(entries_.begin() + std::ptrdiff_t(p));
    rebuild_index();
    return true;
  }
  void clear() {
    entries_.clear();
    index_.reset();
  }
  void reserve(size_t n) { entries_.reserve(n); }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr size_t kIndexThreshold = 8;
  struct Index {
    std::vector<uint32_t> slots;  // power-of-two size, at most half full
  };

  static size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void place(uint32_t p) {
    const size_t mask = index_->slots.size() - 1;
    size_t s = hash(entries_[p].first) & mask;
    while (index_->slots[s] != kEmpty) s = (s + 1) & mask;
    index_->slots[s] = p;
  }
  void rebuild_index() {
    if (entries_.size() <= kIndexThreshold) {
      index_.reset();
      return;
    }
    size_t capacity = 16;
    while (capacity < entries_.size() * 2) capacity *= 2;
    if (!index_) index_ = std::make_unique<Index>();
    index_->slots.assign(capacity, kEmpty);
    for (uint32_t p = 0; p < entries_.size(); ++p) place(p);
  }
  void after_append() {
    if (entries_.size() <= kIndexThreshold) return;
    if (!index_ || index_->slots.size() < entries_.size() * 2) {
      rebuild_index();
    } else {
      place(uint32_t(entries_.size() - 1));
    }
  }

  std::vector<value_type> entries_;
  std::unique_ptr<Index> index_;
};

}  // namespace zub
