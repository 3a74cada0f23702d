// Query-language equality between a stored property value and a query value, for the property
// lookups the engine makes (MATCH (n:L {k: v}), MERGE). It agrees with Value::eq on the value read
// back from the store, with one addition: null and NaN equal nothing, as `=` never holds for them.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "graph/storage/value_table.h"
#include "result/property_value.h"
#include "result/value.h"

namespace zub::storage {

// True when `probe` can ever equal a stored value (it is not null and not NaN).
bool can_equal_stored(const Value& probe);

// value_from_property(stored).eq(probe) without building the query value for the flat kinds;
// false for a null or NaN probe.
bool property_equals(const PropertyValue& stored, const Value& probe);

// The stored values, exactly, that a lookup keyed by value identity must visit to find every value
// equal to `probe`: 30 also finds 30.0, 0 also finds -0.0. Nothing when identity keys cannot serve
// the probe (kinds whose equality is not identity, or a float that many integers equal); an empty
// list when nothing can equal it.
struct IdentityProbes {
  std::array<FlatKey, 3> values;  // at most three stored values equal one probe
  size_t count = 0;

  void push(FlatKey v) { values[count++] = v; }
  std::span<const FlatKey> span() const { return {values.data(), count}; }
};
std::optional<IdentityProbes> identity_probes(const Value& probe);

// Whether the nodes a lookup by identity_probes(value) finds all hold a value that the pattern's
// own test finds equal (so the test may be left out): true for strings, booleans and numbers that
// convert to and from a double exactly; the test of other kinds, or of larger numbers, stays.
bool lookup_settles_equality(const Value& value);

}  // namespace zub::storage
