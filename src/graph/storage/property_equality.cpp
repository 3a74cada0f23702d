#include "graph/storage/property_equality.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
  return value.is_string() || value.is_bool() || value.is_number();
}

std::optional<std::pair<int64_t, int64_t>> integers_equal_to(const Value& probe) {
  if (!probe.is_float()) return std::nullopt;
  const double d = probe.as_float();
  if (!(std::fabs(d) >= kTwo53 && std::fabs(d) <= kTwo63) || d != std::trunc(d))
    return std::nullopt;  // (NaN fails the first test)
  using i128 = __int128;
  const auto at = i128(d);
  const i128 below = at - (at - i128(std::nextafter(d, -HUGE_VAL))) / 2;
  const i128 above = at + (i128(std::nextafter(d, HUGE_VAL)) - at) / 2;
  auto clamp = [](i128 v) {
    return int64_t(std::clamp<i128>(v, std::numeric_limits<int64_t>::min(),
                                    std::numeric_limits<int64_t>::max()));
  };
  int64_t first = clamp(below), last = clamp(above);
  // A midpoint goes to the neighbour whose last bit is even.
  if (double(first) != d) ++first;
  if (double(last) != d) --last;
  return std::pair{first, last};
}

std::optional<IdentityProbes> identity_probes(const Value& probe) {
  IdentityProbes out;
  if (!can_equal_stored(probe)) return out;
  if (probe.is_bool()) {
    out.push(FlatKey::boolean(probe.as_bool()));
  } else if (probe.is_string()) {
    out.push(FlatKey::string(probe.as_string()));
  } else if (probe.is_int()) {
    // An integer equals itself and the float it converts to (both zeros for 0).
    const int64_t i = probe.as_int();
    out.push(FlatKey::integer(i));
    out.push(FlatKey::floating(double(i)));
    if (i == 0) out.push(FlatKey::floating(-0.0));
  } else if (probe.is_float()) {
    const double d = probe.as_float();
    out.push(FlatKey::floating(d));
    if (d == 0) out.push(FlatKey::floating(std::signbit(d) ? 0.0 : -0.0));
    // An integral float equals the integers that convert to it: one below 2^53, many above.
    if (std::fabs(d) < kTwo53) {
      if (d == std::trunc(d)) out.push(FlatKey::integer(int64_t(d)));
    } else if (integers_equal_to(probe)) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace zub::storage
