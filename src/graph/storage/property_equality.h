// Query-language equality between a stored property value and a query value: the one test of a
// stored value the engine makes, in property lookups and indexes, inline maps of patterns, MERGE
// and WHERE conjuncts tested against a stored record, so that no way of writing a lookup changes
// its rows. It agrees with Value::eq on the value read back from the store (an integer meets a
// float through its nearest double), with one addition: null and NaN equal nothing, as `=` never
// holds for them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "graph/storage/value_table.h"
#include "result/property_value.h"
#include "result/value.h"

namespace zub::storage {

// True when `probe` can ever equal a stored value (it is not null and not NaN).
bool can_equal_stored(const Value& probe);

// property_equals for the kinds that are not flat (lists, maps, temporal values).
bool nested_property_equals(const PropertyValue& stored, const Value& probe);

// value_from_property(stored).eq(probe) without building the query value for the flat kinds;
// false for a null or NaN probe. Inline: a scan calls it once per node it passes.
inline bool property_equals(const PropertyValue& stored, const Value& probe) {
  // The flat kinds read the probe's payload once; a null or NaN probe fails every test here.
  const Value::Data& p = probe.data();
  switch (stored.kind()) {
    case PropertyKind::Null:
      return false;
    case PropertyKind::Bool: {
      const bool* b = std::get_if<bool>(&p);
      return b != nullptr && *b == stored.as_bool();
    }
    case PropertyKind::Integer: {
      if (const int64_t* i = std::get_if<int64_t>(&p)) return *i == stored.as_int();
      const double* d = std::get_if<double>(&p);
      return d != nullptr && double(stored.as_int()) == *d;
    }
    case PropertyKind::Float: {
      if (const double* d = std::get_if<double>(&p)) return *d == stored.as_float();
      const int64_t* i = std::get_if<int64_t>(&p);
      return i != nullptr && double(*i) == stored.as_float();
    }
    case PropertyKind::String: {
      const std::string* s = std::get_if<std::string>(&p);
      return s != nullptr && *s == stored.as_string();
    }
    default:
      return nested_property_equals(stored, probe);
  }
}

// The stored values, exactly, that a lookup keyed by value identity must visit to find every value
// equal to `probe`: 30 also finds 30.0, 0 also finds -0.0. Nothing when identity keys cannot serve
// the probe: kinds whose equality is not identity, and a float that many integers equal
// (integers_equal_to); an empty list when nothing can equal it.
struct IdentityProbes {
  std::array<FlatKey, 3> values;  // at most three stored values equal one probe
  size_t count = 0;

  void push(FlatKey v) { values[count++] = v; }
  std::span<const FlatKey> span() const { return {values.data(), count}; }
};
std::optional<IdentityProbes> identity_probes(const Value& probe);

// The integers equal to an integral float at or beyond 2^53 in magnitude, up to 2^63, first to
// last: those whose nearest double it is (nearer to it than to the doubles beside it, and a
// midpoint that rounds to even onto it). Two at 2^53, about 1,024 near 2^62, 512 at 2^63, 513 at
// -2^63. Nothing for any other value.
std::optional<std::pair<int64_t, int64_t>> integers_equal_to(const Value& probe);

// Whether the nodes a lookup by `value` finds all hold a value that `=` finds equal to it (so a
// WHERE's `=` or IN need not test them again): true for strings, booleans and numbers, where a
// lookup answers exactly as `=` does; false for lists and maps, which `=` finds null when a null
// sits inside.
bool lookup_settles_equality(const Value& value);

}  // namespace zub::storage
