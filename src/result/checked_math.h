// 64-bit integer arithmetic that never wraps.
//
// Every integer operation of the query language (the operators, unary minus, abs, sum, range and
// the temporal and duration arithmetic) goes through these helpers: a result without a 64-bit
// value raises Error::InvalidArgument with a text beginning "integer overflow", instead of
// wrapping (and instead of the undefined behaviour of signed overflow in C++).
//
//   int64_t s = checked::add(a, b);          // "integer overflow: 9223372036854775807 + 1"
//   checked::fail_overflow("abs(...) has no 64-bit value");   // a caller's own detail text
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "result/temporal.h"

namespace zub::checked {

// Throws Error::InvalidArgument "integer overflow: <detail>".
[[noreturn]] void fail_overflow(std::string_view detail);

// Out of line so the hot paths below stay small.
[[noreturn]] void fail_binary(int64_t a, const char* op, int64_t b);

inline int64_t add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) fail_binary(a, "+", b);
  return r;
}

inline int64_t sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) fail_binary(a, "-", b);
  return r;
}

inline int64_t mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) fail_binary(a, "*", b);
  return r;
}

// Quotient truncated toward zero; `b` must not be 0. MIN / -1 has no 64-bit value.
inline int64_t div(int64_t a, int64_t b) {
  if (b == -1 && a == std::numeric_limits<int64_t>::min()) fail_binary(a, "/", b);
  return a / b;
}

// Remainder with the sign of `a`; `b` must not be 0. MIN % -1 is 0 (the hardware would trap).
inline int64_t mod(int64_t a, int64_t b) {
  if (b == -1) return 0;
  return a % b;
}

inline int64_t neg(int64_t a) {
  if (a == std::numeric_limits<int64_t>::min()) fail_overflow("-(-9223372036854775808)");
  return -a;
}

// The integer part of a double, for conversions that must fit: NaN and values outside the 64-bit
// range fail with "integer overflow: <detail>".
int64_t to_int64(double value, std::string_view detail);

// Durations: the whole part (toward zero) of an amount, NaN counting as 0, and a duration whose
// time part is a nanosecond count, split into seconds (floor) and nanos 0..999,999,999. A field
// beyond 64 bits fails with "integer overflow: duration component out of range".
int64_t duration_whole_part(double amount);
DurationValue duration_from_nanos(int64_t months, int64_t days, __int128 nanos);

}  // namespace zub::checked
