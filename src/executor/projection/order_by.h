// ORDER BY: the order of rows by their sort keys.
//
// Each ORDER BY item contributes one key per row, computed before sorting. Rows compare item by
// item with order_values (value_order.h), reversed for DESC, so nulls come last ascending and
// first descending; rows whose keys all compare equal keep their input order.
//
// Usage:
//   std::vector<const Value*> keys = ...;                 // one per row
//   SortColumn column{keys, /*descending=*/false};
//   std::vector<uint32_t> order = sort_order({&column, 1}, rows.size());
//   apply_order(rows, std::move(order));
// With a LIMIT, `top_order(columns, n, k)` gives the first k positions of the same order without
// sorting the rest.
//
// Sorting works on compact keys (the kind's rank and an order-preserving 64-bit image of the
// value, with the row position as the last tie-break); the values themselves are compared only
// where two images tie without deciding, such as integers beyond 2^53 or strings sharing their
// first eight bytes.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "result/value.h"

namespace zub::projection {

struct SortColumn {
  std::span<const Value* const> keys;  // one per row; the values stay in place while sorting
  bool descending = false;
};

// The row positions 0 .. rows-1 in ORDER BY order.
std::vector<uint32_t> sort_order(std::span<const SortColumn> columns, size_t rows);

// The first min(k, rows) positions of sort_order(columns, rows).
std::vector<uint32_t> top_order(std::span<const SortColumn> columns, size_t rows, size_t k);

// Puts `rows` into the given order: afterwards rows[i] is the row that stood at order[i], and
// rows not named are dropped. Rows are moved, never copied; a full order is applied in place.
template <class Row>
void apply_order(std::vector<Row>& rows, std::vector<uint32_t> order) {
  if (order.size() < rows.size()) {
    std::vector<Row> out;
    out.reserve(order.size());
    for (uint32_t i : order) out.push_back(std::move(rows[i]));
    rows = std::move(out);
    return;
  }
  // Follow each cycle of the permutation; a position is done once order[j] == j.
  for (uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    Row first = std::move(rows[i]);
    uint32_t j = i;
    while (true) {
      const uint32_t from = order[j];
      order[j] = j;
      if (from == i) {
        rows[j] = std::move(first);
        break;
      }
      rows[j] = std::move(rows[from]);
      j = from;
    }
  }
}

}  // namespace zub::projection
