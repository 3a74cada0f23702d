// Equality, comparison and ordering of values.
//
// - Value::eq (value.h): structural equality behind `=`, CASE and pattern property checks.
//   Integer and Float compare as numbers (1 = 1.0), NaN equals nothing, maps by content in any
//   order, nodes/relationships by id, paths by their ids, DateTime by instant and zone name.
// - compare_values: the partial comparison behind < <= > >=; absent when incomparable (different
//   kinds, maps, nodes, relationships, paths, NaN, a Null with a non-null).
// - order_values: the total order of ORDER BY, min and max. Kinds are ranked (Map, Node,
//   Relationship, List, Path, String, Boolean, numbers, NaN, dates, times, date-times, Duration,
//   Null). It is a strict weak order over every mixture of values: integers and floats compare
//   exactly, and temporal kinds sharing a rank order by value, then by kind.
#pragma once

#include <optional>

#include "result/value.h"

namespace zub {

std::optional<Ordering> compare_values(const Value& left, const Value& right);

Ordering order_values(const Value& left, const Value& right);

// Exact comparison of an integer with a non-NaN float (no rounding of the integer).
Ordering compare_int_float(int64_t i, double d);

// order_values with plain integers and floats compared inline (the commonest sort keys).
inline Ordering order_values_inline(const Value& a, const Value& b) {
  if (a.is_int()) {
    if (b.is_int()) return three_way(a.as_int(), b.as_int());
    if (b.is_float() && b.as_float() == b.as_float())
      return compare_int_float(a.as_int(), b.as_float());
  } else if (a.is_float() && a.as_float() == a.as_float()) {
    const double x = a.as_float();
    if (b.is_float() && b.as_float() == b.as_float()) return three_way(x, b.as_float());
    if (b.is_int()) return reverse(compare_int_float(b.as_int(), x));
  }
  return order_values(a, b);
}

// Strict "less" adaptor for sorting values with order_values; plain integers and floats are
// compared inline.
struct ValueOrderLess {
  bool operator()(const Value& a, const Value& b) const {
    if (a.is_int() && b.is_int()) return a.as_int() < b.as_int();
    if (a.is_float() && b.is_float()) {
      const double x = a.as_float(), y = b.as_float();
      if (x == x && y == y) return x < y;  // neither is NaN
    } else if (a.is_int() && b.is_float()) {
      const double y = b.as_float();
      if (y == y) return compare_int_float(a.as_int(), y) == Ordering::Less;
    } else if (a.is_float() && b.is_int()) {
      const double x = a.as_float();
      if (x == x) return compare_int_float(b.as_int(), x) == Ordering::Greater;
    }
    return order_values(a, b) == Ordering::Less;
  }
};

}  // namespace zub
