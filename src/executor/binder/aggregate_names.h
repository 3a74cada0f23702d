// The names of the aggregate functions, which only projections compute.
#pragma once

#include <string_view>

#include "ast/expression.h"

namespace zub {

// count, sum, avg, min, max, collect, stdev, stdevp, percentileCont, percentileDisc, in any
// letter case.
bool is_aggregate_name(std::string_view name);

// Whether a bound expression calls an aggregate (count(*) included) outside nested queries and
// pattern expressions.
bool contains_aggregate_call(const ast::Expression& expression);

}  // namespace zub
