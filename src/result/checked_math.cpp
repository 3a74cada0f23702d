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
  const double t = std::trunc(value);
  // Every double in [-2^63, 2^63) converts exactly; NaN fails both comparisons.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) fail_overflow(detail);
  return static_cast<int64_t>(t);
}

}  // namespace zub::checked
