#include "graph/storage/property_equality.h"

#include <cmath>

namespace zub::storage {

namespace {

bool is_nan(const Value& v) {
  return v.is_float() && std::isnan(v.as_float());
}

// 2^63 as a double: integral floats in [-2^63, 2^63) convert to int64 exactly.
constexpr double kTwo63 = 9223372036854775808.0;
// Beyond 2^53 a double stands for several integers.
constexpr double kTwo53 = 9007199254740992.0;

}  // namespace

bool can_equal_stored(const Value& probe) {
  return !probe.is_null() && !is_nan(probe);
}

bool nested_property_equals(const PropertyValue& stored, const Value& probe) {
  return can_equal_stored(probe) && value_from_property(stored).eq(probe);
}

bool lookup_settles_equality(const Value& value) {
  // Up to 2^53 an integer and a double that the lookup finds equal are equal exactly too.
  if (value.is_string() || value.is_bool()) return true;
  if (value.is_int()) {
    const int64_t i = value.as_int();
    return i >= -(int64_t(1) << 53) && i <= (int64_t(1) << 53);
  }
  if (value.is_float()) return std::fabs(value.as_float()) < kTwo53;  // false for NaN
  return false;
}

std::optional<IdentityProbes> identity_probes(const Value& probe) {
  IdentityProbes out;
  if (!can_equal_stored(probe)) return out;
  if (probe.is_bool()) {
    out.push(FlatKey::boolean(probe.as_bool()));
  } else if (probe.is_string()) {
    out.push(FlatKey::string(probe.as_string()));
  } else if (probe.is_int()) {
    const int64_t i = probe.as_int();
    out.push(FlatKey::integer(i));
    out.push(FlatKey::floating(double(i)));
    if (i == 0) out.push(FlatKey::floating(-0.0));
  } else if (probe.is_float()) {
    const double d = probe.as_float();
    out.push(FlatKey::floating(d));
    if (d == 0) out.push(FlatKey::floating(d == 0 && std::signbit(d) ? 0.0 : -0.0));
    if (std::isfinite(d) && d == std::trunc(d)) {
      // An integral float equals the integers that convert to it: one below 2^53, many above.
      if (std::fabs(d) >= kTwo53) {
        if (d >= -kTwo63 && d < kTwo63) return std::nullopt;
      } else {
        out.push(FlatKey::integer(int64_t(d)));
      }
    }
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace zub::storage
