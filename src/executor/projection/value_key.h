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

  size_t size() const { return count_; }
  size_t width() const { return width_; }
  std::span<const Value> tuple(uint32_t id) const {
    return std::span<const Value>(values_).subspan(size_t(id) * width_, width_);
  }
  // All tuples' values, tuple after tuple in insertion order; the set is left empty.
  std::vector<Value> take_values();

 private:
  void grow();

  size_t width_;
  size_t count_ = 0;
  std::vector<Value> values_;     // tuple i at [i * width, (i + 1) * width)
  std::vector<uint64_t> hashes_;  // per tuple
  std::vector<uint32_t> slots_;   // open addressing over tuple numbers; kEmpty marks a free slot
};

}  // namespace zub::projection
