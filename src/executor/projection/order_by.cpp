#include "executor/projection/order_by.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

#include "result/error.h"
#include "result/interrupt.h"
#include "result/value_order.h"

namespace zub::projection {
namespace {

// The compact form of one key. For two values a, b of the same rank, a < b under order_values
// implies image(a) <= image(b); equal images decide nothing unless both are `exact`.
// Sixteen bytes, with the row position alongside where keys are sorted directly.
struct CompactKey {
  uint64_t image = 0;
  uint32_t row = 0;
  uint8_t rank = 0;
  bool exact = true;
};

// Ranks as order_values places the kinds.
enum Rank : uint8_t {
  kMap,
  kNode,
  kRelationship,
  kList,
  kPath,
  kString,
  kBoolean,
  kNumber,
  kNaN,
  kDate,
  kTime,
  kDateTime,
  kDuration,
  kNull,
};

// Doubles onto unsigned integers in the same order; -0.0 and 0.0, which order as equal, meet.
uint64_t double_image(double d) {
  if (d == 0) d = 0;
  const auto u = std::bit_cast<uint64_t>(d);
  return (u >> 63) ? ~u : u | (uint64_t(1) << 63);
}

// The first eight bytes, big-endian, so that integer order is byte order (as string order is).
uint64_t prefix_image(const std::string& s) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, s.data(), std::min<size_t>(8, s.size()));
  uint64_t image = 0;
  for (unsigned char b : bytes) image = image << 8 | b;
  return image;
}

CompactKey compact(const Value& v) {
  constexpr int64_t kTwo53 = int64_t(1) << 53;
  switch (v.kind()) {
    case ValueKind::Null:
      return {0, 0, kNull, true};
    case ValueKind::Integer: {
      const int64_t i = v.as_int();
      return {double_image(double(i)), 0, kNumber, i >= -kTwo53 && i <= kTwo53};
    }
    case ValueKind::Float: {
      const double d = v.as_float();
      if (std::isnan(d)) return {0, 0, kNaN, true};
      return {double_image(d), 0, kNumber, true};
    }
    case ValueKind::Boolean:
      return {uint64_t(v.as_bool()), 0, kBoolean, true};
    case ValueKind::String:
      return {prefix_image(v.as_string()), 0, kString, false};
    case ValueKind::Node:
      return {v.node_id(), 0, kNode, true};
    case ValueKind::Relationship:
      return {v.relationship_id(), 0, kRelationship, true};
    case ValueKind::Date:
      return {uint64_t(v.as_date().date.days()) ^ (uint64_t(1) << 63), 0, kDate, false};
    case ValueKind::ExtendedDate:
      return {uint64_t(v.as_extended_date().day_number()) ^ (uint64_t(1) << 63), 0, kDate, false};
    case ValueKind::Map:
      return {0, 0, kMap, false};
    case ValueKind::List:
      return {0, 0, kList, false};
    case ValueKind::Path:
      return {0, 0, kPath, false};
    case ValueKind::Time:
    case ValueKind::LocalTime:
      return {0, 0, kTime, false};
    case ValueKind::DateTime:
    case ValueKind::LocalDateTime:
    case ValueKind::ExtendedLocalDateTime:
      return {0, 0, kDateTime, false};
    case ValueKind::Duration:
      return {0, 0, kDuration, false};
  }
  return {0, 0, kNull, false};
}

// -1, 0 or 1: the order of two keys of one item, ascending.
inline int compare_keys(const CompactKey& a, const CompactKey& b, const Value& va,
                        const Value& vb) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.image != b.image) return a.image < b.image ? -1 : 1;
  if (a.exact && b.exact) return 0;
  return int(order_values_inline(va, vb));
}

// One item: keys carry their row positions and are sorted directly.
using Keyed = CompactKey;

template <bool kDescending>
struct KeyedLess {
  std::span<const Value* const> values;
  bool operator()(const Keyed& a, const Keyed& b) const {
    poll_interrupt();  // a sort of millions of rows runs for seconds
    int c = compare_keys(a, b, *values[a.row], *values[b.row]);
    if (kDescending) c = -c;
    if (c != 0) return c < 0;
    return a.row < b.row;
  }
};

std::vector<Keyed> keyed_rows(const SortColumn& column, size_t rows) {
  std::vector<Keyed> keyed(rows);
  for (size_t r = 0; r < rows; ++r) {
    keyed[r] = compact(*column.keys[r]);
    keyed[r].row = uint32_t(r);
  }
  return keyed;
}

// Sorts the whole range, or only its first k after selecting them.
template <class It, class Less>
void order_range(It first, It last, size_t k, Less less) {
  if (size_t(last - first) > k) {
    std::nth_element(first, first + std::ptrdiff_t(k), last, less);
    last = first + std::ptrdiff_t(k);
  }
  std::sort(first, last, less);
}

std::vector<uint32_t> order_one(const SortColumn& column, size_t rows, size_t k) {
  std::vector<Keyed> keyed = keyed_rows(column, rows);
  if (column.descending) {
    order_range(keyed.begin(), keyed.end(), k, KeyedLess<true>{column.keys});
  } else {
    order_range(keyed.begin(), keyed.end(), k, KeyedLess<false>{column.keys});
  }
  const size_t n = std::min(k, rows);
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keyed[i].row;
  return order;
}

std::vector<uint32_t> order_many(std::span<const SortColumn> columns, size_t rows, size_t k) {
  const size_t width = columns.size();
  std::vector<CompactKey> keys(rows * width);  // row-major: the keys of one row side by side
  for (size_t r = 0; r < rows; ++r) {
    for (size_t i = 0; i < width; ++i) keys[r * width + i] = compact(*columns[i].keys[r]);
  }
  std::vector<uint32_t> order(rows);
  std::iota(order.begin(), order.end(), uint32_t(0));
  order_range(order.begin(), order.end(), k, [&](uint32_t a, uint32_t b) {
    poll_interrupt();
    const CompactKey* ka = &keys[size_t(a) * width];
    const CompactKey* kb = &keys[size_t(b) * width];
    for (size_t i = 0; i < width; ++i) {
      int c = compare_keys(ka[i], kb[i], *columns[i].keys[a], *columns[i].keys[b]);
      if (columns[i].descending) c = -c;
      if (c != 0) return c < 0;
    }
    return a < b;
  });
  order.resize(std::min(k, rows));
  return order;
}

std::vector<uint32_t> ordered(std::span<const SortColumn> columns, size_t rows, size_t k) {
  if (rows > UINT32_MAX) throw Error::Internal("too many rows to sort");
  for (const SortColumn& c : columns) {
    if (c.keys.size() != rows) throw Error::Internal("sort keys do not match the rows");
  }
  if (columns.empty()) {
    std::vector<uint32_t> order(std::min(k, rows));
    std::iota(order.begin(), order.end(), uint32_t(0));
    return order;
  }
  if (columns.size() == 1) return order_one(columns.front(), rows, k);
  return order_many(columns, rows, k);
}

}  // namespace

std::vector<uint32_t> sort_order(std::span<const SortColumn> columns, size_t rows) {
  return ordered(columns, rows, rows);
}

std::vector<uint32_t> top_order(std::span<const SortColumn> columns, size_t rows, size_t k) {
  return ordered(columns, rows, k);
}

}  // namespace zub::projection
