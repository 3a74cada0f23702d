// Math functions. Arithmetic never fails: NaN and the infinities are ordinary results. The one
// integer result without a 64-bit form, abs(-9223372036854775808), is an overflow error.
#include <cmath>
#include <limits>

#include "executor/functions/families.h"
#include "executor/functions/function_args.h"
#include "executor/functions/random_source.h"
#include "result/checked_math.h"

namespace zub::functions {

namespace {

using K = ValueKind;

// The one-number functions: count, Null, then an Integer or a Float.
const Value* single_number(FunctionArgs args, const char* name) {
  // Checks in order: count, then Null (returned as nullptr), then kind. The pointer aims into args
  // and is valid only while they live.
  require_count(args, 1, name);
  const Value& v = args[0];
  if (v.is_null()) return nullptr;
  if (v.kind() != K::Integer && v.kind() != K::Float) throw_kind_error(name, "a number", v);
  return &v;
}

// Widens an Integer to double; above 2^53 the nearest double is taken.
double as_double(const Value& v) {
  return v.kind() == K::Integer ? static_cast<double>(v.as_int()) : v.as_float();
}

// A Float goes through fabs, so -0.0 gives 0.0 and NaN stays NaN. The smallest int64 is singled
// out because its negation does not fit in int64; it is passed to checked::fail_overflow instead
// of being negated.
Value abs_fn(FunctionArgs args, const FunctionContext&) {
  const Value* v = single_number(args, "abs");
  if (v == nullptr) return Value();
  if (v->kind() == K::Float) return Value::floating(std::fabs(v->as_float()));
  const int64_t i = v->as_int();
  if (i == std::numeric_limits<int64_t>::min()) {
    checked::fail_overflow("abs(-9223372036854775808) has no 64-bit value");
  }
  return Value::integer(i < 0 ? -i : i);
}

// ceil, floor and round keep an Integer as it is.
template <double (*Round)(double)>
Value rounding(FunctionArgs args, const char* name) {
  const Value* v = single_number(args, name);
  if (v == nullptr) return Value();
  if (v->kind() == K::Integer) return *v;
  return Value::floating(Round(v->as_float()));
}

double round_half_away(double x) {
  // Ties go away from zero: 2.5 gives 3.0, -2.5 gives -3.0, 2.4 gives 2.0. NaN and the infinities
  // are returned untouched before the addition.
  if (std::isnan(x) || std::isinf(x)) return x;
  // The largest double below one half: unlike adding 0.5, this never rounds 0.49999999999999994
  // up to 1.
  return std::trunc(x + std::copysign(0.49999999999999994, x));
}

double ceil_(double x) {
  return std::ceil(x);
}
double floor_(double x) {
  return std::floor(x);
}

Value ceil_fn(FunctionArgs args, const FunctionContext&) {
  return rounding<ceil_>(args, "ceil");
}
Value floor_fn(FunctionArgs args, const FunctionContext&) {
  return rounding<floor_>(args, "floor");
}
Value round_fn(FunctionArgs args, const FunctionContext&) {
  return rounding<round_half_away>(args, "round");
}

// The result keeps the argument's kind. NaN fails both comparisons and gives 0.0, and -0.0 gives
// 0.0.
Value sign_fn(FunctionArgs args, const FunctionContext&) {
  const Value* v = single_number(args, "sign");
  if (v == nullptr) return Value();
  if (v->kind() == K::Integer) {
    const int64_t i = v->as_int();
    return Value::integer(i > 0 ? 1 : (i < 0 ? -1 : 0));
  }
  const double x = v->as_float();
  return Value::floating(x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0));
}

// The functions that always give a Float from the platform math library.
template <double (*Fn)(double)>
Value float_fn(FunctionArgs args, const char* name) {
  const Value* v = single_number(args, name);
  if (v == nullptr) return Value();
  return Value::floating(Fn(as_double(*v)));
}

double sqrt_(double x) {
  return std::sqrt(x);
}
double log_(double x) {
  return std::log(x);
}
double log10_(double x) {
  return std::log10(x);
}
double exp_(double x) {
  return std::exp(x);
}
double sin_(double x) {
  return std::sin(x);
}
double cos_(double x) {
  return std::cos(x);
}
double tan_(double x) {
  return std::tan(x);
}
double asin_(double x) {
  return std::asin(x);
}
double acos_(double x) {
  return std::acos(x);
}
double atan_(double x) {
  return std::atan(x);
}

Value sqrt_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<sqrt_>(a, "sqrt");
}
Value log_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<log_>(a, "log");
}
Value log10_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<log10_>(a, "log10");
}
Value exp_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<exp_>(a, "exp");
}
Value sin_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<sin_>(a, "sin");
}
Value cos_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<cos_>(a, "cos");
}
Value tan_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<tan_>(a, "tan");
}
Value asin_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<asin_>(a, "asin");
}
Value acos_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<acos_>(a, "acos");
}
Value atan_fn(FunctionArgs a, const FunctionContext&) {
  return float_fn<atan_>(a, "atan");
}

Value atan2_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, "atan2");
  // y first, then x: a Null met before a wrong kind gives Null.
  for (const Value& v : args) {
    if (v.is_null()) return Value();
    if (v.kind() != K::Integer && v.kind() != K::Float) throw_kind_error("atan2", "numbers", v);
  }
  // The order is y then x, as in std::atan2: atan2(1, 0) gives about 1.5708, and atan2(0, -1)
  // gives pi.
  return Value::floating(std::atan2(as_double(args[0]), as_double(args[1])));
}

Value pi_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 0, "pi");
  return Value::floating(3.141592653589793);
}

Value e_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 0, "e");
  return Value::floating(2.718281828459045);
}

// Takes no seed argument; each call draws the next value from next_random_unit.
Value rand_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 0, "rand");
  return Value::floating(next_random_unit());
}

}  // namespace

// Each name is registered once, all in lower case.
void register_math_functions(FunctionRegistry& r) {
  r.add("abs", abs_fn);
  r.add("ceil", ceil_fn);
  r.add("floor", floor_fn);
  r.add("round", round_fn);
  r.add("sign", sign_fn);
  r.add("sqrt", sqrt_fn);
  r.add("log", log_fn);
  r.add("log10", log10_fn);
  r.add("exp", exp_fn);
  r.add("sin", sin_fn);
  r.add("cos", cos_fn);
  r.add("tan", tan_fn);
  r.add("asin", asin_fn);
  r.add("acos", acos_fn);
  r.add("atan", atan_fn);
  r.add("atan2", atan2_fn);
  r.add("pi", pi_fn);
  r.add("e", e_fn);
  r.add("rand", rand_fn);
}

}  // namespace zub::functions
