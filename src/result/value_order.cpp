/*
 * Implements the two orderings of query values. compare_values is the partial order behind the
 * comparison operators and yields no result for incomparable kinds or NaN. order_values is the
 * total order of ORDER BY, min and max: it ranks every kind and puts NaN after all numbers. Both
 * delegate scalar pairs to a flat comparison (compare_flat, order_flat). When both sides are
 * containers, both walk them lexicographically with an explicit stack of OrderFrame entries.
 * order_values compares an integer with a float exactly through compare_int_float; compare_values
 * converts the integer to a double first.
 */
#include "result/value_order.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zub {

// Orders an integer against a float without converting the integer, which could round. For
// example, i = 9007199254740993 and d = 9007199254740992.0 give t = 9007199254740992, so i > t and
// the result is Greater, where a double conversion would say Equal. d must not be NaN; order_flat
// screens NaN before reaching here.
Ordering compare_int_float(int64_t i, double d) {
  // 2^63 is exactly representable; every double at or beyond it exceeds any int64.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (d >= kTwo63) return Ordering::Less;
  if (d < -kTwo63) return Ordering::Greater;
  const double whole = std::trunc(d);
  const auto t = int64_t(whole);  // in range: -2^63 <= whole < 2^63
  if (i != t) return three_way(i, t);
  // The whole parts are equal, so the fractional part decides: i = 3, d = 3.5 leaves frac = 0.5,
  // so the result is Less; i = -3, d = -3.5 leaves -0.5, so Greater.
  const double frac = d - whole;
  if (frac > 0) return Ordering::Less;
  if (frac < 0) return Ordering::Greater;
  return Ordering::Equal;
}

namespace {

// Seconds of a time of day normalised to UTC, not wrapped into one day.
std::tuple<int64_t, uint32_t> time_key(const TimeValue& t) {
  // Subtracting the offset can leave a negative value or one of a day or more, so two times
  // compare on one absolute scale.
  return {int64_t(t.time.seconds) - t.offset, t.time.nanos};
}
std::tuple<int64_t, uint32_t> local_time_key(const LocalTimeValue& t) {
  return {int64_t(t.time.seconds), t.time.nanos};
}
std::tuple<int64_t, uint32_t, uint32_t> datetime_key(const LocalDateTime& dt) {
  return {dt.date.days(), dt.time.seconds, dt.time.nanos};
}
std::tuple<int64_t, uint32_t, uint32_t> extended_datetime_key(const ExtendedLocalDateTimeValue& v) {
  return {v.date.day_number(), v.second_of_day(), v.nanosecond};
}

// Numbers under the plain conversion of the integer to a double (the comparison operators).
std::optional<Ordering> compare_numbers_converted(const Value& l, const Value& r) {
  // Two integers compare exactly; any mix goes through double. Here 9007199254740993 equals
  // 9007199254740992.0, unlike under order_numbers.
  if (l.is_int() && r.is_int()) return three_way(l.as_int(), r.as_int());
  const double a = l.number(), b = r.number();
  // NaN makes the pair unordered, so every comparison operator on it yields no result.
  if (std::isnan(a) || std::isnan(b)) return std::nullopt;
  return three_way(a, b);
}

// Exact order of two non-NaN numbers.
Ordering order_numbers(const Value& l, const Value& r) {
  if (l.is_int()) {
    if (r.is_int()) return three_way(l.as_int(), r.as_int());
    return compare_int_float(l.as_int(), r.as_float());
  }
  if (r.is_int()) return reverse(compare_int_float(r.as_int(), l.as_float()));
  return three_way(l.as_float(), r.as_float());
}

Ordering compare_strings(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? Ordering::Less : (c > 0 ? Ordering::Greater : Ordering::Equal);
}

// The order of kinds in order_values; a lower rank sorts first.
int rank(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Map:
      return 0;
    case ValueKind::Node:
      return 1;
    case ValueKind::Relationship:
      return 2;
    case ValueKind::List:
      return 3;
    case ValueKind::Path:
      return 4;
    case ValueKind::String:
      return 5;
    case ValueKind::Boolean:
      return 6;
    case ValueKind::Integer:
      return 7;
    case ValueKind::Float:
      // NaN gets its own rank after every other number, and the fast path in order_flat mirrors
      // this.
      return std::isnan(v.as_float()) ? 8 : 7;
    case ValueKind::Date:
    case ValueKind::ExtendedDate:
      return 9;
    case ValueKind::Time:
    case ValueKind::LocalTime:
      return 10;
    case ValueKind::DateTime:
    case ValueKind::LocalDateTime:
    case ValueKind::ExtendedLocalDateTime:
      return 11;
    case ValueKind::Duration:
      return 12;
    case ValueKind::Null:
      return 13;
  }
  return 13;
}

// Temporal kinds that share a rank: by value on a common scale, then by kind.
Ordering order_mixed_temporal(const Value& l, const Value& r) {
  // Keys are days, seconds, nanos, then the kind index as a tie-break. A Date and an ExtendedDate
  // on the same day number therefore order Date (index 10) before ExtendedDate (16). A Time keys
  // on UTC seconds while a LocalTime keys on its raw seconds.
  auto key = [](const Value& v) -> std::tuple<int64_t, int64_t, int64_t, int> {
    const int k = int(v.kind());
    switch (v.kind()) {
      case ValueKind::Date:
        return {v.as_date().date.days(), 0, 0, k};
      case ValueKind::ExtendedDate:
        return {v.as_extended_date().day_number(), 0, 0, k};
      case ValueKind::Time: {
        auto [s, n] = time_key(v.as_time());
        return {s, n, 0, k};
      }
      case ValueKind::LocalTime: {
        auto [s, n] = local_time_key(v.as_local_time());
        return {s, n, 0, k};
      }
      case ValueKind::DateTime: {
        auto [d, s, n] = datetime_key(v.as_datetime().datetime);
        return {d, s, n, k};
      }
      case ValueKind::LocalDateTime: {
        auto [d, s, n] = datetime_key(v.as_local_datetime().datetime);
        return {d, s, n, k};
      }
      case ValueKind::ExtendedLocalDateTime: {
        auto [d, s, n] = extended_datetime_key(v.as_extended_local_datetime());
        return {d, s, n, k};
      }
      default:
        return {0, 0, 0, k};
    }
  };
  return three_way(key(l), key(r));
}

// The comparison of two values that are not both lists.
std::optional<Ordering> compare_flat(const Value& left, const Value& right) {
  // Null equals only null here; null against any other kind, on either side, is unordered.
  if (left.is_null()) {
    if (right.is_null()) return Ordering::Equal;
    return std::nullopt;
  }
  // This numeric check must come before the kind test, or 1 and 1.0 would count as different kinds
  // and be unordered.
  if (left.is_number() && right.is_number()) return compare_numbers_converted(left, right);
  if (left.kind() != right.kind()) return std::nullopt;
  switch (left.kind()) {
    case ValueKind::Boolean:
      return three_way(left.as_bool(), right.as_bool());
    case ValueKind::String:
      return compare_strings(left.as_string(), right.as_string());
    case ValueKind::Date:
      return three_way(left.as_date().date, right.as_date().date);
    case ValueKind::Time:
      return three_way(time_key(left.as_time()), time_key(right.as_time()));
    case ValueKind::LocalTime:
      return three_way(left.as_local_time().time, right.as_local_time().time);
    case ValueKind::DateTime:
      return three_way(left.as_datetime().datetime, right.as_datetime().datetime);
    case ValueKind::LocalDateTime:
      return three_way(left.as_local_datetime().datetime, right.as_local_datetime().datetime);
    case ValueKind::Duration:
      return DurationValue::cmp(left.as_duration(), right.as_duration());
    case ValueKind::ExtendedDate: {
      const auto& a = left.as_extended_date();
      const auto& b = right.as_extended_date();
      return three_way(std::tuple(a.year, a.month, a.day), std::tuple(b.year, b.month, b.day));
    }
    case ValueKind::ExtendedLocalDateTime:
      return temporal_order(left.as_extended_local_datetime(), right.as_extended_local_datetime());
    default:  // maps, nodes, relationships, paths
      return std::nullopt;
  }
}

// The order of two values that are not both lists or both maps.
Ordering order_flat(const Value& left, const Value& right) {
  // Fast path for the commonest sort keys: plain numbers.
  const ValueKind kl = left.kind(), kr = right.kind();
  if (kl == ValueKind::Integer && kr == ValueKind::Integer) {
    return three_way(left.as_int(), right.as_int());
  }
  if ((kl == ValueKind::Integer || kl == ValueKind::Float) &&
      (kr == ValueKind::Integer || kr == ValueKind::Float)) {
    const bool nan_l = kl == ValueKind::Float && std::isnan(left.as_float());
    const bool nan_r = kr == ValueKind::Float && std::isnan(right.as_float());
    // three_way on the flags puts false before true, so a NaN sorts after any number, and two NaNs
    // are Equal.
    if (nan_l || nan_r) return three_way(nan_l, nan_r);  // NaN after every number
    return order_numbers(left, right);
  }
  const int rl = rank(left), rr = rank(right);
  // Kinds of different rank order by rank alone, e.g. any map before any string and null after
  // everything.
  if (rl != rr) return three_way(rl, rr);
  if (left.kind() != right.kind()) {
    if (left.is_number()) return order_numbers(left, right);
    // After a rank tie, different kinds can only be temporal kinds sharing a rank, such as Date
    // and ExtendedDate.
    return order_mixed_temporal(left, right);
  }
  switch (left.kind()) {
    case ValueKind::Null:
      return Ordering::Equal;
    case ValueKind::Boolean:
      return three_way(left.as_bool(), right.as_bool());
    case ValueKind::Integer:
      return three_way(left.as_int(), right.as_int());
    case ValueKind::Float:
      if (rl == 8) return Ordering::Equal;  // two NaNs
      return three_way(left.as_float(), right.as_float());
    case ValueKind::String:
      return compare_strings(left.as_string(), right.as_string());
    case ValueKind::List:
    case ValueKind::Map:
      return Ordering::Equal;  // walked by order_values
    case ValueKind::Node:
      return three_way(left.node_id(), right.node_id());
    case ValueKind::Relationship:
      return three_way(left.relationship_id(), right.relationship_id());
    // A shorter path sorts first; paths of equal length compare their node ids in order, and
    // relationship ids are never consulted.
    case ValueKind::Path: {
      const PathValue& a = left.as_path();
      const PathValue& b = right.as_path();
      if (a.nodes.size() != b.nodes.size()) return three_way(a.nodes.size(), b.nodes.size());
      for (size_t i = 0; i < a.nodes.size(); ++i) {
        if (a.nodes[i]->id != b.nodes[i]->id) return three_way(a.nodes[i]->id, b.nodes[i]->id);
      }
      return Ordering::Equal;
    }
    default:  // temporal kinds: same rules as the comparison operators
      return *compare_flat(left, right);
  }
}

using MapEntry = std::pair<std::string, Value>;

// One open pair of lists or maps in a lexicographic walk. Map entries are visited in key order.
struct OrderFrame {
  // A frame holds either the two list pointers or the two sorted map entry vectors; `next` indexes
  // both sides together.
  const ValueList* la = nullptr;
  const ValueList* lb = nullptr;
  std::vector<const MapEntry*> ma, mb;
  size_t next = 0;

  size_t size_a() const { return la ? la->size() : ma.size(); }
  size_t size_b() const { return lb ? lb->size() : mb.size(); }
};

// Both values must be the same container kind, since the as_list and as_map accessors throw on any
// other kind. The frame points into both values, so they must outlive it.
OrderFrame open_frame(const Value& a, const Value& b) {
  OrderFrame f;
  if (a.is_list()) {
    f.la = &a.as_list();
    f.lb = &b.as_list();
    return f;
  }
  auto sorted = [](const ValueMap& m) {
    std::vector<const MapEntry*> out;
    out.reserve(m.size());
    for (const auto& e : m) out.push_back(&e);
    // Keys sort by byte comparison, so the walk visits map entries in an order independent of
    // insertion order.
    std::sort(out.begin(), out.end(), [](const MapEntry* x, const MapEntry* y) {
      return compare_strings(x->first, y->first) == Ordering::Less;
    });
    return out;
  };
  f.ma = sorted(a.as_map());
  f.mb = sorted(b.as_map());
  return f;
}

bool both_lists(const Value& a, const Value& b) {
  return a.is_list() && b.is_list();
}
bool both_lists_or_maps(const Value& a, const Value& b) {
  return both_lists(a, b) || (a.is_map() && b.is_map());
}

}  // namespace

std::optional<Ordering> compare_values(const Value& left, const Value& right) {
  // Only list pairs are walked here; two maps fall to compare_flat and come back unordered.
  if (!both_lists(left, right)) return compare_flat(left, right);
  // Lexicographic walk with an explicit stack: nesting depth never grows the call stack.
  std::vector<OrderFrame> stack;
  stack.push_back(open_frame(left, right));
  while (!stack.empty()) {
    OrderFrame& f = stack.back();
    // One side is exhausted. The shorter list is Less, so [1, 2] < [1, 2, 3]. At equal lengths the
    // frame is popped and the enclosing list resumes.
    if (f.next == std::min(f.size_a(), f.size_b())) {
      const Ordering o = three_way(f.size_a(), f.size_b());
      stack.pop_back();
      if (o != Ordering::Equal) return o;
      continue;
    }
    const Value& x = (*f.la)[f.next];
    const Value& y = (*f.lb)[f.next];
    ++f.next;
    if (both_lists(x, y)) {
      stack.push_back(open_frame(x, y));
      continue;
    }
    const auto c = compare_flat(x, y);
    // The first unordered pair ends the walk only if no earlier element differed. [1, null] vs [2,
    // null] is Less, but [1, null] vs [1, 2] is unordered.
    if (!c) return std::nullopt;
    if (*c != Ordering::Equal) return c;
  }
  return Ordering::Equal;
}

Ordering order_values(const Value& left, const Value& right) {
  // A list against a map is not walked; order_flat ranks the map first.
  if (!both_lists_or_maps(left, right)) return order_flat(left, right);
  std::vector<OrderFrame> stack;
  stack.push_back(open_frame(left, right));
  while (!stack.empty()) {
    OrderFrame& f = stack.back();
    if (f.next == std::min(f.size_a(), f.size_b())) {
      const Ordering o = three_way(f.size_a(), f.size_b());
      stack.pop_back();
      if (o != Ordering::Equal) return o;
      continue;
    }
    const size_t i = f.next++;
    const Value* x;
    const Value* y;
    if (f.la) {
      x = &(*f.la)[i];
      y = &(*f.lb)[i];
    } else {
      // The smaller key's map is Less; equal keys compare their values.
      const Ordering k = compare_strings(f.ma[i]->first, f.mb[i]->first);
      // Entries are compared in sorted key order, index by index. {a: 1} vs {b: 0} is Less on the
      // key alone, and {a: 1} vs {a: 1, b: 2} is Less once the shorter map runs out.
      if (k != Ordering::Equal) return k;
      x = &f.ma[i]->second;
      y = &f.mb[i]->second;
    }
    // A list paired with a map, or any mixed pair, goes to order_flat and is decided by rank.
    if (both_lists_or_maps(*x, *y)) {
      stack.push_back(open_frame(*x, *y));  // invalidates f
      continue;
    }
    const Ordering o = order_flat(*x, *y);
    if (o != Ordering::Equal) return o;
  }
  return Ordering::Equal;
}

}  // namespace zub
