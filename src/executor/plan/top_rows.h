// The first k rows of ORDER BY order among all rows offered, in memory for k rows.
//
// ORDER BY under a LIMIT needs only the rows that can survive it: the kept rows form a heap with
// the worst on top, and a row that does not come before the worst is dropped without being
// copied. Ties keep their input order, as the full sort does: a row offered later never displaces
// an equal one. Each kept row keeps the sort keys it was offered with, so a key is evaluated once
// per row (keys may call rand()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "executor/context/query_context.h"
#include "result/value.h"

namespace zub::plan {

class TopRows {
 public:
  // `descending`: one flag per key, in ORDER BY order.
  void reset(const std::vector<bool>& descending, size_t k);

  // Whether a row offered now with `keys` would be kept.
  bool wants(std::span<const Value* const> keys) const;
  // Keeps `row` (moved when `given`, else copied into the buffer of the row it displaces) with
  // `keys`; call only when wants(keys).
  void keep(Row& row, bool given, std::span<const Value* const> keys);
  // The kept rows in order, without the first `skip`; leaves no row kept.
  std::vector<Row> take(uint64_t skip);
  // Lets go of every kept row and key.
  void clear();

 private:
  struct Kept {
    Row row;
    uint64_t position = 0;  // the row's place in the input: the last tie-break
  };

  // -1, 0 or 1: the order of key `i` of two rows.
  int compare(const Value& a, const Value& b, size_t i) const;
  // Whether kept row `a` comes before kept row `b`.
  bool kept_before(uint32_t a, uint32_t b) const;

  std::vector<bool> descending_;
  size_t width_ = 0;
  size_t k_ = 0;
  uint64_t next_position_ = 0;  // grows with every row kept, so it follows the input order
  std::vector<Kept> kept_;
  std::vector<Value> keys_;     // width_ per kept row, in the order of kept_
  std::vector<uint32_t> heap_;  // positions in kept_, the worst row on top
};

}  // namespace zub::plan
