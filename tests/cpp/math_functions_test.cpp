/*
 * Table-driven checks of the built-in math functions: each CallCase names a function, its
 * arguments and the exact text call_text must produce, either a typed value or an error message.
 * The cases pin integer versus float results, null propagation, argument-count and type errors,
 * and edge values such as signed zero, NaN, infinities and integer overflow. A separate test draws
 * from rand directly through the builtin registry.
 */
#include <cmath>
#include <set>

#include "function_call_cases.h"

namespace zub::testing_functions {
namespace {

class MathFunctionTest : public FunctionCallTest {};

// Each CallCase runs as its own test, so gtest reports a failure against the case's index within
// its suite.
TEST_P(MathFunctionTest, Result) {
  const CallCase& c = GetParam();
  EXPECT_EQ(call_text(c.function, c.args), c.expected);
}

// abs(INT64_MIN) fails because its magnitude, 2^63, is one more than INT64_MAX, while INT64_MIN +
// 1 still fits. Rounding goes half away from zero (2.5 to 3.0, -2.5 to -3.0) and keeps the sign of
// a zero result. 0.49999999999999994 must give 0.0, which floor(x + 0.5) would not, since that sum
// rounds to 1.0 in double arithmetic; 2^52 + 1 must come back unchanged. sign maps both -0.0 and
// NaN to 0.0.
INSTANTIATE_TEST_SUITE_P(
    AbsAndRounding, MathFunctionTest,
    ::testing::Values(
        CallCase{"abs", {I(-5)}, "Integer(5)"}, CallCase{"abs", {F(-2.5)}, "Float(2.5)"},
        CallCase{"abs", {F(-0.0)}, "Float(0.0)"},
        CallCase{"abs", {I(INT64_MAX)}, "Integer(9223372036854775807)"},
        CallCase{"abs", {I(INT64_MIN + 1)}, "Integer(9223372036854775807)"},
        CallCase{"abs",
                 {I(INT64_MIN)},
                 "error: Invalid argument: integer overflow: abs(-9223372036854775808) has no "
                 "64-bit value"},
        CallCase{"abs", {S("x")}, "error: Type error: abs() requires a number, got STRING"},
        CallCase{"abs", {B(true)}, "error: Type error: abs() requires a number, got BOOLEAN"},
        CallCase{"abs", {Null()}, "Null"},
        CallCase{"abs", {I(1), I(2)}, "error: Invalid argument: abs() requires exactly 1 argument"},
        CallCase{"ceil", {I(3)}, "Integer(3)"}, CallCase{"ceil", {F(2.1)}, "Float(3.0)"},
        CallCase{"ceil", {F(-0.5)}, "Float(-0.0)"}, CallCase{"floor", {F(-2.1)}, "Float(-3.0)"},
        CallCase{"floor", {F(INFINITY)}, "Float(inf)"}, CallCase{"round", {I(7)}, "Integer(7)"},
        CallCase{"round", {F(2.5)}, "Float(3.0)"}, CallCase{"round", {F(-2.5)}, "Float(-3.0)"},
        CallCase{"round", {F(0.5)}, "Float(1.0)"}, CallCase{"round", {F(2.4999)}, "Float(2.0)"},
        CallCase{"round", {F(0.49999999999999994)}, "Float(0.0)"},
        CallCase{"round", {F(-0.49999999999999994)}, "Float(-0.0)"},
        CallCase{"round", {F(4503599627370497.0)}, "Float(4503599627370497.0)"},
        CallCase{"round", {F(NAN)}, "Float(NaN)"}, CallCase{"round", {F(-INFINITY)}, "Float(-inf)"},
        CallCase{"sign", {I(-7)}, "Integer(-1)"}, CallCase{"sign", {I(0)}, "Integer(0)"},
        CallCase{"sign", {F(0.5)}, "Float(1.0)"}, CallCase{"sign", {F(-0.0)}, "Float(0.0)"},
        CallCase{"sign", {F(NAN)}, "Float(0.0)"},
        CallCase{"sign", {L({})}, "error: Type error: sign() requires a number, got LIST"}));

// Library functions return floats even for integer input (sqrt(4) gives Float(2.0)), and domain or
// range faults give NaN or inf rather than errors. For atan2 the first argument that is not a
// number decides: a null yields Null before the second is checked, and a string raises the type
// error. So (Null, 'x') gives Null, but ('x', Null) fails. The constant functions reject any
// argument, a null one included.
INSTANTIATE_TEST_SUITE_P(
    LibraryFunctions, MathFunctionTest,
    ::testing::Values(
        CallCase{"sqrt", {I(4)}, "Float(2.0)"}, CallCase{"sqrt", {F(-1.0)}, "Float(NaN)"},
        CallCase{"log", {I(0)}, "Float(-inf)"}, CallCase{"log", {I(-1)}, "Float(NaN)"},
        CallCase{"exp", {I(0)}, "Float(1.0)"}, CallCase{"exp", {I(1000)}, "Float(inf)"},
        CallCase{"log10", {I(1000)}, "Float(3.0)"}, CallCase{"asin", {I(2)}, "Float(NaN)"},
        CallCase{"cos", {I(0)}, "Float(1.0)"}, CallCase{"sin", {Null()}, "Null"},
        CallCase{"tan", {S("1")}, "error: Type error: tan() requires a number, got STRING"},
        CallCase{"atan2", {I(1), I(1)}, "Float(0.7853981633974483)"},
        CallCase{"atan2", {Null(), S("x")}, "Null"},
        CallCase{
            "atan2", {S("x"), Null()}, "error: Type error: atan2() requires numbers, got STRING"},
        CallCase{
            "atan2", {I(1), S("x")}, "error: Type error: atan2() requires numbers, got STRING"},
        CallCase{"atan2", {I(1), Null()}, "Null"},
        CallCase{"atan2", {I(1)}, "error: Invalid argument: atan2() requires exactly 2 arguments"},
        CallCase{"pi", {}, "Float(3.141592653589793)"},
        CallCase{"e", {}, "Float(2.718281828459045)"},
        CallCase{"pi", {I(1)}, "error: Invalid argument: pi() takes no arguments"},
        CallCase{"rand", {Null()}, "error: Invalid argument: rand() takes no arguments"}));

// Draws 1000 values through the registry and requires each to be a float in [0, 1) and all of them
// distinct.
TEST(Rand, InUnitIntervalAndNotRepeating) {
  std::set<double> seen;
  for (int i = 0; i < 1000; ++i) {
    const Value v = FunctionRegistry::builtin().call("rand", {});
    ASSERT_TRUE(v.is_float());
    ASSERT_GE(v.as_float(), 0.0);
    ASSERT_LT(v.as_float(), 1.0);
    // The set keeps only distinct values, so its size counts how many draws were new.
    seen.insert(v.as_float());
  }
  // Calls within one clock tick must not repeat (a clock-seeded generator would).
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace zub::testing_functions
