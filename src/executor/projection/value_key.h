// Values as keys: the identity behind grouping, DISTINCT, UNION and the DISTINCT aggregates.
//
// Two values are the same key exactly when every part of them is the same: the same kind (the
// integer 1 and the float 1.0 differ), the same float bits (-0.0 and 0.0 differ, every NaN is the
// same), lists element by element, maps entry by entry in their order (so {a:1, b:2} and
// {b:2, a:1} differ), nodes and relationships by all their fields, temporal values by all their
// fields (a date-time by instant, offset and zone name). This is a finer identity than `=`.
//
// The hash agrees with it, and neither walks nested containers by recursion.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "result/value.h"

namespace zub::projection {

bool same_key(const Value& a, const Value& b);
uint64_t key_hash(const Value& v);

bool same_keys(std::span<const Value> a, std::span<const Value> b);
uint64_t keys_hash(std::span<const Value> values);

// Accumulates the hash of a sequence of values (keys_hash of the same values gives the same).
class KeyHasher {
 public:
  void add(const Value& v);
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0x9e3779b97f4a7c15ULL;
};

// Numbers 0, 1, 2, ... filed by hash, for sets whose entries live elsewhere (tuples, rows): the
// caller says which filed number stands for the same entry as a candidate.
class HashIndex {
 public:
  size_t size() const { return hashes_.size(); }

  // The filed number for which `same(number)` holds, or else the next number (size()), filed now.
  // The second member says whether the number is new.
  template <class Same>
  std::pair<uint32_t, bool> find_or_add(uint64_t hash, Same&& same) {
    if ((hashes_.size() + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t s = size_t(hash) & mask;; s = (s + 1) & mask) {
      const uint32_t id = slots_[s];
      if (id == kEmpty) {
        const auto fresh = uint32_t(hashes_.size());
        slots_[s] = fresh;
        hashes_.push_back(hash);
        return {fresh, true};
      }
      if (hashes_[id] == hash && same(id)) return {id, false};
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  void grow();

  std::vector<uint64_t> hashes_;  // per number
  std::vector<uint32_t> slots_;   // open addressing over the numbers; kEmpty marks a free slot
};

// Distinct tuples of `width` values, numbered 0, 1, ... in the order they were first inserted.
// A width of 0 is allowed: every tuple is then the same (the one group of an aggregation without
// grouping keys).
class TupleSet {
 public:
  explicit TupleSet(size_t width) : width_(width) {}

  // The number of the tuple equal to `tuple` (of `width` values), and whether it is new. A new
  // tuple's values are moved out of `tuple`; a known one leaves `tuple` untouched.
  std::pair<uint32_t, bool> insert(std::span<Value> tuple);
  // A single value (width 1).
  std::pair<uint32_t, bool> insert(Value& value) { return insert(std::span<Value>(&value, 1)); }

  size_t size() const { return index_.size(); }
  size_t width() const { return width_; }
  std::span<const Value> tuple(uint32_t id) const {
    return std::span<const Value>(values_).subspan(size_t(id) * width_, width_);
  }
  // All tuples' values, tuple after tuple in insertion order; the set is left empty.
  std::vector<Value> take_values();

 private:
  size_t width_;
  HashIndex index_;
  std::vector<Value> values_;  // tuple i at [i * width, (i + 1) * width)
};

}  // namespace zub::projection
