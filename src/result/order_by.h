// The ORDER BY row comparator: rows carry each order item's value in a hidden column; rows are
// compared item by item with order_values, and the sort is stable.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "result/record.h"

namespace zub {

// "__sort_0__", "__sort_1__", ...: the hidden column of the order item at `position`.
std::string sort_column_name(size_t position);

struct OrderItem {
  std::string column;  // the hidden column holding the item's value
  bool descending = false;
};

// Whether row `a` sorts before row `b`. A row without an item's column counts as Null there.
bool order_by_less(const Record& a, const Record& b, std::span<const OrderItem> items);

// Stable sort of rows by the order items; the key columns are looked up once per row.
void sort_records(std::vector<Record>& rows, std::span<const OrderItem> items);

}  // namespace zub
