// SKIP and LIMIT: what their evaluated values mean, and the errors for values that mean nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "result/value.h"

namespace zub::projection {

// The number of rows SKIP drops: a non-negative integer, or Null for none. Anything else throws
// InvalidArgument ("SKIP: Cannot skip a negative number of rows: -1", ...).
uint64_t skip_count(const Value& value);

// The number of rows LIMIT keeps: a non-negative integer, or Null for no limit (absent).
std::optional<uint64_t> limit_count(const Value& value);

}  // namespace zub::projection
