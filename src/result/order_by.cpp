#include "result/order_by.h"

#include <algorithm>
#include <numeric>

#include "result/value_order.h"

namespace zub {

std::string sort_column_name(size_t position) {
  return "__sort_" + std::to_string(position) + "__";
}

namespace {
const Value& null_value() {
  static const Value null;
  return null;
}

// -1: a first, 1: b first, 0: tie on this item.
int compare_item(const Value& a, const Value& b, bool descending) {
  const Ordering o = order_values_inline(a, b);
  if (o == Ordering::Equal) return 0;
  const bool a_first = descending ? o == Ordering::Greater : o == Ordering::Less;
  return a_first ? -1 : 1;
}
}  // namespace

bool order_by_less(const Record& a, const Record& b, std::span<const OrderItem> items) {
  for (const OrderItem& item : items) {
    const Value* va = a.get(item.column);
    const Value* vb = b.get(item.column);
    const int c = compare_item(va ? *va : null_value(), vb ? *vb : null_value(), item.descending);
    if (c != 0) return c < 0;
  }
  return false;
}

namespace {

// One order item: the keys are moved out of their rows next to the row positions, so that the
// merge sort walks them sequentially instead of chasing a pointer into every row, and moved back
// once the order is known.
void sort_records_by_one_key(std::vector<Record>& rows, const OrderItem& item) {
  struct Keyed {
    Value key;
    size_t row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  std::vector<Record> sorted;
  sorted.reserve(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    Value* v = rows[r].get(item.column);
    keyed.push_back({v ? std::move(*v) : Value(), r});
  }
  const bool descending = item.descending;
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const Keyed& a, const Keyed& b) {
    const Ordering o = order_values_inline(a.key, b.key);
    return descending ? o == Ordering::Greater : o == Ordering::Less;
  });
  for (Keyed& k : keyed) {
    Record& row = rows[k.row];
    if (Value* v = row.get(item.column)) *v = std::move(k.key);
    sorted.push_back(std::move(row));
  }
  rows = std::move(sorted);
}

}  // namespace

void sort_records(std::vector<Record>& rows, std::span<const OrderItem> items) {
  if (rows.size() < 2 || items.empty()) return;
  if (items.size() == 1) return sort_records_by_one_key(rows, items.front());
  // Resolve every key once: keys[row * n + item].
  const size_t n = items.size();
  std::vector<const Value*> keys(rows.size() * n);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < n; ++i) {
      const Value* v = rows[r].get(items[i].column);
      keys[r * n + i] = v ? v : &null_value();
    }
  }
  std::vector<size_t> order(rows.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    for (size_t i = 0; i < n; ++i) {
      const int c = compare_item(*keys[x * n + i], *keys[y * n + i], items[i].descending);
      if (c != 0) return c < 0;
    }
    return false;
  });
  std::vector<Record> sorted;
  sorted.reserve(rows.size());
  for (size_t r : order) sorted.push_back(std::move(rows[r]));
  rows = std::move(sorted);
}

}  // namespace zub
