// Equality of a stored property value with a query value, as property lookups test it.
#include "graph/storage/property_equality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zub::storage {
namespace {

struct Case {
  const char* name;
  PropertyValue stored;
  Value probe;
  bool equal;
};

TEST(PropertyEquality, AgreesWithQueryEqualityAndNeverHoldsForNullOrNan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string fifteen(15, 'a');  // the longest string stored in place
  const std::string sixteen(16, 'a');  // the shortest stored in a heap block of its own
  const std::vector<Case> cases = {
      {"int = int", PropertyValue::integer(30), Value::integer(30), true},
      {"int <> int", PropertyValue::integer(30), Value::integer(31), false},
      {"int = float", PropertyValue::integer(30), Value::floating(30.0), true},
      {"int <> fraction", PropertyValue::integer(30), Value::floating(30.5), false},
      {"int <> string", PropertyValue::integer(1), Value::string("1"), false},
      {"int <> bool", PropertyValue::integer(1), Value::boolean(true), false},
      {"int <> NaN", PropertyValue::integer(0), Value::floating(nan), false},
      {"int <> null", PropertyValue::integer(0), Value(), false},
      {"float = int", PropertyValue::floating(2.0), Value::integer(2), true},
      {"float = float", PropertyValue::floating(2.5), Value::floating(2.5), true},
      {"-0.0 = 0", PropertyValue::floating(-0.0), Value::integer(0), true},
      {"NaN <> NaN", PropertyValue::floating(nan), Value::floating(nan), false},
      {"NaN <> null", PropertyValue::floating(nan), Value(), false},
      {"bool = bool", PropertyValue::boolean(false), Value::boolean(false), true},
      {"bool <> bool", PropertyValue::boolean(false), Value::boolean(true), false},
      {"bool <> int", PropertyValue::boolean(true), Value::integer(1), false},
      {"null <> null", PropertyValue(), Value(), false},
      {"in-place string =", PropertyValue::string(fifteen), Value::string(fifteen), true},
      {"in-place string <> longer", PropertyValue::string(fifteen), Value::string(sixteen), false},
      {"boxed string =", PropertyValue::string(sixteen), Value::string(sixteen), true},
      {"boxed string <> shorter", PropertyValue::string(sixteen), Value::string(fifteen), false},
      {"string <> int", PropertyValue::string("1"), Value::integer(1), false},
      {"list = list", PropertyValue::list({PropertyValue::integer(1)}),
       Value::list({Value::floating(1.0)}), true},
      {"list <> null", PropertyValue::list({}), Value(), false},
      {"list <> NaN", PropertyValue::list({}), Value::floating(nan), false},
  };
  for (const Case& c : cases) EXPECT_EQ(property_equals(c.stored, c.probe), c.equal) << c.name;
}

// A float beyond 2^53 is the nearest double of several integers, and a lookup must visit each:
// those nearer to it than to the doubles beside it, and a midpoint that rounds (to even) onto it.
// Identity keys cannot name so many, so identity_probes names none. Below 2^53 the one integer is
// among the probes; beyond 2^63 there is none.
TEST(IntegersEqualTo, AFloatBeyondTwoToThe53EqualsEveryIntegerThatConvertsToIt) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t k53 = int64_t(1) << 53, k62 = int64_t(1) << 62;
  struct Range {
    double probe;
    int64_t first, last;
  };
  const std::vector<Range> many = {
      {9007199254740992.0, k53, k53 + 1},
      {9007199254740994.0, k53 + 2, k53 + 2},  // 2^53 + 3 rounds up to 2^53 + 4
      {9007199254740996.0, k53 + 3, k53 + 5},
      {-9007199254740992.0, -k53 - 1, -k53},
      {4611686018427387904.0, k62 - 256, k62 + 512},  // the gap below 2^62 is half the one above
      {4611686018427388928.0, k62 + 513, k62 + 1535},
      {9223372036854775808.0, kMax - 511, kMax},   // 2^63: 512 integers
      {-9223372036854775808.0, kMin, kMin + 512},  // -2^63: 513 integers
  };
  for (const Range& c : many) {
    EXPECT_EQ(integers_equal_to(Value::floating(c.probe)), std::make_pair(c.first, c.last))
        << c.probe;
    EXPECT_FALSE(identity_probes(Value::floating(c.probe)).has_value()) << c.probe;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Value& v :
       {Value::floating(30.0), Value::floating(9007199254740991.0), Value::floating(0.5),
        Value::floating(18446744073709551616.0), Value::floating(-1.0e300),
        Value::floating(std::numeric_limits<double>::infinity()), Value::floating(nan),
        Value::integer(k53 + 1)}) {
    EXPECT_FALSE(integers_equal_to(v).has_value()) << v.debug_text();
    EXPECT_TRUE(identity_probes(v).has_value()) << v.debug_text();
  }
}

}  // namespace
}  // namespace zub::storage
