// The integers range() holds, described without building the list, so that a caller walking them
// once (UNWIND) needs no memory per element.
#pragma once

#include <cstdint>
#include <optional>

#include "executor/functions/registry.h"

namespace zub::functions {

struct IntegerRange {
  int64_t start = 0;
  int64_t step = 1;
  uint64_t count = 0;
  // Never overflows: every element lies between the bounds range() was given.
  int64_t at(uint64_t i) const {
    return static_cast<int64_t>(start + static_cast<__int128>(i) * step);
  }
};

// What range(args) holds, after range()'s own checks (they throw its errors); nullopt where
// range() gives Null.
std::optional<IntegerRange> integer_range(FunctionArgs args);

// The function the registry calls range, for callers that take its integers one at a time.
Value range_function(FunctionArgs args, const FunctionContext& context);

}  // namespace zub::functions
