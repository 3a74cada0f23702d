/*
 * Decides when two values are one key and hashes values so that equal keys hash alike. Both jobs
 * split into a flat step, which handles a value's own fields and hands nested values out, and a
 * loop over an explicit work stack, so deep nesting never recurses; scalars skip the stack.
 * KeyHasher chains values into one running hash. HashIndex files numbers by hash with open
 * addressing and leaves equality to the caller. TupleSet joins both to number tuples in
 * first-insertion order.
 */
#include "executor/projection/value_key.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string_view>

#include "base/hash_mix.h"

namespace zub::projection {
namespace {

// Each add xors the input into the state, mixes it and adds the start constant back, so the same
// inputs in another order give another hash.
struct Hasher {
  uint64_t h = 0x9e3779b97f4a7c15ULL;
  void add(uint64_t x) { h = storage::mix64(h ^ x) + 0x9e3779b97f4a7c15ULL; }
  void add(std::string_view s) { add(std::hash<std::string_view>{}(s)); }
};

// All NaNs share one bit pattern; other doubles keep their exact bits, so 0.0 and -0.0 differ by
// the sign bit.
uint64_t float_bits(double d) {
  return std::isnan(d) ? 0x7ff8000000000000ULL : std::bit_cast<uint64_t>(d);
}

bool same_float(double a, double b) {
  return float_bits(a) == float_bits(b);
}

void add_local_datetime(Hasher& h, const LocalDateTime& dt) {
  h.add(uint64_t(dt.date.days()));
  // Seconds go into the high 32 bits and nanos into the low ones, so the time of day enters as one
  // input.
  h.add(uint64_t(dt.time.seconds) << 32 | dt.time.nanos);
}

// Hashes what a value holds apart from nested values (list elements, map and property values),
// which `push` hands to the caller's work stack.
template <class Push>
void hash_flat(Hasher& h, const Value& v, Push&& push) {
  // The kind goes first, so Integer 1 and Boolean true, which both add 1 next, still feed
  // different inputs.
  h.add(uint64_t(v.kind()));
  switch (v.kind()) {
    case ValueKind::Null:
      return;
    case ValueKind::Boolean:
      return h.add(uint64_t(v.as_bool()));
    case ValueKind::Integer:
      return h.add(uint64_t(v.as_int()));
    case ValueKind::Float:
      return h.add(float_bits(v.as_float()));
    case ValueKind::String:
      return h.add(std::string_view(v.as_string()));
    case ValueKind::List:
      // The size precedes the elements, so [[1],2] and [[1,2]] feed different sequences even
      // though the scalars come in the same order.
      h.add(v.as_list().size());
      for (const Value& e : v.as_list()) push(e);
      return;
    case ValueKind::Map:
      h.add(v.as_map().size());
      // Keys are hashed now, in map order, and their values later, as the stack reaches them.
      for (const auto& [k, e] : v.as_map()) {
        h.add(std::string_view(k));
        push(e);
      }
      return;
    // Equal entities have equal ids; the id alone is hash enough.
    case ValueKind::Node:
      return h.add(v.node_id());
    case ValueKind::Relationship:
      return h.add(v.relationship_id());
    case ValueKind::Path:
      // Only ids are hashed; uint64_t(-1) marks where the node ids end and the relationship ids
      // begin.
      for (const NodeRef& n : v.as_path().nodes) h.add(n->id);
      h.add(uint64_t(-1));
      for (const RelationshipRef& r : v.as_path().relationships) h.add(r->id);
      return;
    case ValueKind::Date:
      return h.add(uint64_t(v.as_date().date.days()));
    case ValueKind::Time:
      h.add(uint64_t(v.as_time().time.seconds) << 32 | v.as_time().time.nanos);
      return h.add(uint64_t(v.as_time().offset));
    case ValueKind::LocalTime:
      return h.add(uint64_t(v.as_local_time().time.seconds) << 32 | v.as_local_time().time.nanos);
    case ValueKind::DateTime: {
      const DateTimeValue& dt = v.as_datetime();
      add_local_datetime(h, dt.datetime);
      h.add(uint64_t(dt.offset));
      // A zone name is added only when present, as same_flat also keeps named and unnamed
      // date-times apart.
      if (dt.timezone_name) h.add(std::string_view(*dt.timezone_name));
      return;
    }
    case ValueKind::LocalDateTime:
      return add_local_datetime(h, v.as_local_datetime().datetime);
    case ValueKind::Duration: {
      const DurationValue& d = v.as_duration();
      h.add(uint64_t(d.months));
      h.add(uint64_t(d.days));
      h.add(uint64_t(d.seconds));
      return h.add(uint64_t(d.nanos));
    }
    case ValueKind::ExtendedDate: {
      const ExtendedDateValue& d = v.as_extended_date();
      // Day, month and year are folded with xor at shifts 0, 5 and 9; month 3 and day 7 give 3<<5
      // ^ 7 = 103 in the low bits.
      return h.add(uint64_t(d.year) << 9 ^ uint64_t(d.month) << 5 ^ d.day);
    }
    case ValueKind::ExtendedLocalDateTime: {
      const ExtendedLocalDateTimeValue& d = v.as_extended_local_datetime();
      h.add(uint64_t(d.date.year) << 9 ^ uint64_t(d.date.month) << 5 ^ d.date.day);
      return h.add(uint64_t(d.second_of_day()) << 32 | d.nanosecond);
    }
  }
}

void hash_into(Hasher& h, const Value& root) {
  // Holds pointers into root's own nested values, which stay put because nothing is modified
  // during the walk.
  std::vector<const Value*> pending{&root};
  while (!pending.empty()) {
    const Value* v = pending.back();
    pending.pop_back();
    // Children are pushed in reverse so that they are hashed in their order.
    const size_t mark = pending.size();
    hash_flat(h, *v, [&](const Value& child) { pending.push_back(&child); });
    // For [a, b]: mark is 0, the push leaves [a, b], the reverse makes [b, a], so a is popped and
    // hashed first.
    std::reverse(pending.begin() + std::ptrdiff_t(mark), pending.end());
  }
}

using Pairs = std::vector<std::pair<const Value*, const Value*>>;

// Keys must match position by position; true means only that sizes and keys agree, as the value
// pairs wait on `pending`.
bool same_properties(const ValueMap& a, const ValueMap& b, Pairs& pending) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a.key_at(i) != b.key_at(i)) return false;
    pending.emplace_back(&a.value_at(i), &b.value_at(i));
  }
  return true;
}

bool same_node(const NodeValue& a, const NodeValue& b, Pairs& pending) {
  // The same record on both sides needs no field comparison.
  if (&a == &b) return true;
  return a.id == b.id && a.labels == b.labels &&
         same_properties(a.properties, b.properties, pending);
}

bool same_relationship(const RelationshipValue& a, const RelationshipValue& b, Pairs& pending) {
  if (&a == &b) return true;
  return a.id == b.id && a.rel_type == b.rel_type && a.start_node_id == b.start_node_id &&
         a.end_node_id == b.end_node_id && same_properties(a.properties, b.properties, pending);
}

bool same_path(const PathValue& a, const PathValue& b, Pairs& pending) {
  if (&a == &b) return true;
  if (a.nodes.size() != b.nodes.size() || a.relationships.size() != b.relationships.size()) {
    return false;
  }
  for (size_t i = 0; i < a.nodes.size(); ++i) {
    // Property values are deferred to the caller's loop.
    if (!same_node(*a.nodes[i], *b.nodes[i], pending)) return false;
  }
  for (size_t i = 0; i < a.relationships.size(); ++i) {
    if (!same_relationship(*a.relationships[i], *b.relationships[i], pending)) return false;
  }
  return true;
}

// Compares what two values hold apart from nested values, which go onto `pending`.
bool same_flat(const Value& a, const Value& b, Pairs& pending) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Null:
      return true;
    case ValueKind::Boolean:
      return a.as_bool() == b.as_bool();
    case ValueKind::Integer:
      return a.as_int() == b.as_int();
    case ValueKind::Float:
      return same_float(a.as_float(), b.as_float());
    case ValueKind::String:
      return a.as_string() == b.as_string();
    case ValueKind::List: {
      const ValueList& l = a.as_list();
      const ValueList& r = b.as_list();
      if (l.size() != r.size()) return false;
      for (size_t i = 0; i < l.size(); ++i) pending.emplace_back(&l[i], &r[i]);
      return true;
    }
    case ValueKind::Map:
      return same_properties(a.as_map(), b.as_map(), pending);
    case ValueKind::Node:
      // One held by id shows the stored record, as every value of it does while nothing writes.
      if (!a.node_handle().read() || !b.node_handle().read()) return a.node_id() == b.node_id();
      return same_node(a.as_node(), b.as_node(), pending);
    case ValueKind::Relationship:
      if (!a.relationship_handle().read() || !b.relationship_handle().read())
        return a.relationship_id() == b.relationship_id();
      return same_relationship(a.as_relationship(), b.as_relationship(), pending);
    case ValueKind::Path:
      return same_path(a.as_path(), b.as_path(), pending);
    case ValueKind::Date:
      return a.as_date() == b.as_date();
    case ValueKind::Time:
      return a.as_time() == b.as_time();
    case ValueKind::LocalTime:
      return a.as_local_time() == b.as_local_time();
    case ValueKind::DateTime: {
      // The offset counts too: the same instant shown at two offsets is two keys.
      const DateTimeValue& x = a.as_datetime();
      const DateTimeValue& y = b.as_datetime();
      if (x.datetime != y.datetime || x.offset != y.offset) return false;
      // Both zone names must be absent, or both present and equal.
      if (!x.timezone_name || !y.timezone_name) return !x.timezone_name && !y.timezone_name;
      return *x.timezone_name == *y.timezone_name;
    }
    case ValueKind::LocalDateTime:
      return a.as_local_datetime() == b.as_local_datetime();
    case ValueKind::Duration:
      return a.as_duration() == b.as_duration();
    case ValueKind::ExtendedDate:
      return a.as_extended_date() == b.as_extended_date();
    case ValueKind::ExtendedLocalDateTime:
      return a.as_extended_local_datetime() == b.as_extended_local_datetime();
  }
  return false;
}

bool same_into(const Value& a, const Value& b, Pairs& pending) {
  // Cleared first: an earlier false result may leave pairs behind.
  pending.clear();
  pending.emplace_back(&a, &b);
  while (!pending.empty()) {
    // Pairs are popped last-in first-out; the first mismatch returns at once, leaving the rest
    // unchecked.
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (!same_flat(*x, *y, pending)) return false;
  }
  return true;
}

// Scalars need no work stack; only containers and entities can hold nested values.
bool is_flat(const Value& v) {
  switch (v.kind()) {
    case ValueKind::List:
    case ValueKind::Map:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool same_key(const Value& a, const Value& b) {
  Pairs pending;
  // If a is flat, a kind match makes b flat too, so same_flat pushes nothing and no walk is
  // needed.
  if (is_flat(a)) return same_flat(a, b, pending);
  return same_into(a, b, pending);
}

uint64_t key_hash(const Value& v) {
  KeyHasher h;
  h.add(v);
  return h.value();
}

bool same_keys(std::span<const Value> a, std::span<const Value> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_key(a[i], b[i])) return false;
  }
  return true;
}

void KeyHasher::add(const Value& v) {
  // Continues from h_, so adding values one by one equals keys_hash over the same values.
  Hasher h{h_};
  if (is_flat(v)) {
    hash_flat(h, v, [](const Value&) {});
  } else {
    hash_into(h, v);
  }
  h_ = h.h;
}

uint64_t keys_hash(std::span<const Value> values) {
  KeyHasher h;
  for (const Value& v : values) h.add(v);
  return h.value();
}

// Called once filing one more number would fill over half the slots: 8 numbers in 16 slots give
// (8+1)*2 = 18 > 16, so it grows to 32 and probing always meets a free slot.
void HashIndex::grow() {
  const size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
  slots_.assign(capacity, kEmpty);
  const size_t mask = capacity - 1;
  // Numbers are refiled from their stored hashes by linear probing, without comparisons, since
  // they are already distinct.
  for (uint32_t id = 0; id < hashes_.size(); ++id) {
    size_t s = size_t(hashes_[id]) & mask;
    while (slots_[s] != kEmpty) s = (s + 1) & mask;
    slots_[s] = id;
  }
}

std::pair<uint32_t, bool> TupleSet::insert(std::span<Value> tuple) {
  // With width 0 every hash and comparison agree, so the first insert gets number 0 and every
  // later one finds it.
  const auto found = index_.find_or_add(
      keys_hash(tuple), [&](uint32_t id) { return same_keys(this->tuple(id), tuple); });
  if (found.second) {
    // Appending puts tuple n at n * width, where tuple() reads it.
    for (Value& v : tuple) values_.push_back(std::move(v));
  }
  return found;
}

std::vector<Value> TupleSet::take_values() {
  std::vector<Value> out = std::move(values_);
  // Clearing and resetting the index restart numbering at 0.
  values_.clear();
  index_ = HashIndex();
  return out;
}

}  // namespace zub::projection
