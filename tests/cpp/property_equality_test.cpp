// Equality of a stored property value with a query value, as property lookups test it.
#include "graph/storage/property_equality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

}  // namespace
}  // namespace zub::storage
