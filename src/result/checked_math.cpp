/*
 * Holds the out-of-line failure paths and the double and duration conversions used by the checked
 * arithmetic. Every failure throws Error::InvalidArgument with an "integer overflow" text.
 */
#include "result/checked_math.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "result/error.h"

namespace zub::checked {

void fail_overflow(std::string_view detail) {
  throw Error::InvalidArgument(fmt::format("integer overflow: {}", detail));
}

void fail_binary(int64_t a, const char* op, int64_t b) {
  fail_overflow(fmt::format("{} {} {}", a, op, b));
}

int64_t to_int64(double value, std::string_view detail) {
  // Truncating first lets a value such as -0.5 or 2^63 - 512 pass the range test as the integer it
  // will become.
  const double t = std::trunc(value);
  // Every double in [-2^63, 2^63) converts exactly; NaN fails both comparisons.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) fail_overflow(detail);
  return static_cast<int64_t>(t);
}

namespace {
constexpr const char* kDurationOverflow = "duration component out of range";
}

int64_t duration_whole_part(double amount) {
  // NaN counts as zero here, whereas to_int64 would reject it.
  if (std::isnan(amount)) return 0;
  return to_int64(amount, kDurationOverflow);
}

DurationValue duration_from_nanos(int64_t months, int64_t days, __int128 nanos) {
  constexpr int64_t kNanos = 1000000000;
  __int128 seconds = nanos / kNanos;
  // This turns truncation into floor. For example, nanos -1 gives seconds 0 and remainder -1, so
  // seconds becomes -1 and nanos becomes 999,999,999.
  if (nanos % kNanos < 0) --seconds;
  if (seconds < std::numeric_limits<int64_t>::min() || seconds > std::numeric_limits<int64_t>::max()) {
    fail_overflow(kDurationOverflow);
  }
  DurationValue d;
  d.months = months;
  d.days = days;
  d.seconds = static_cast<int64_t>(seconds);
  // The remainder is always in 0..999,999,999, so it fits in int32_t.
  d.nanos = static_cast<int32_t>(nanos - seconds * kNanos);
  return d;
}

}  // namespace zub::checked
