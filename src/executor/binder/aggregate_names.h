// Where a bound expression aggregates: only projections compute aggregates.
#pragma once

#include "ast/expression.h"

namespace zub {

// Whether a bound expression calls an aggregate (count(*) included) outside nested queries and
// pattern expressions.
bool contains_aggregate_call(const ast::Expression& expression);

}  // namespace zub
