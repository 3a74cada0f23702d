// The aggregate functions' names, one entry each beside the scalar functions: the binder asks
// here whether a call aggregates, and the projection which aggregate it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zub {

enum class AggregateKind : uint8_t {
  Count,
  Sum,
  Avg,
  Min,
  Max,
  Collect,
  Stdev,
  StdevP,
  PercentileCont,
  PercentileDisc,
};

// The aggregate a function name stands for, in any letter case (count, sum, avg, min, max,
// collect, stdev, stdevp, percentileCont, percentileDisc); absent for every other name, including
// names with a namespace ("my.count").
std::optional<AggregateKind> aggregate_kind(std::string_view name);

}  // namespace zub
