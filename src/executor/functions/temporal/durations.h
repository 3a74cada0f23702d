// duration() from ISO 8601 text or a map of components, and the measures between two temporal
// values: duration.between, duration.inMonths, duration.inDays, duration.inSeconds.
#pragma once

#include <string_view>

#include "executor/functions/registry.h"
#include "result/temporal.h"

namespace zub::temporal {

// Reads an ISO 8601 duration text ("P1Y2M3DT4H5M6.5S", "P2012-02-02T14:37:21.545"), strictly.
DurationValue parse_duration_text(std::string_view text);

Value duration_function(FunctionArgs args, const FunctionContext& context);
Value duration_between_function(FunctionArgs args, const FunctionContext& context);
Value duration_in_months_function(FunctionArgs args, const FunctionContext& context);
Value duration_in_days_function(FunctionArgs args, const FunctionContext& context);
Value duration_in_seconds_function(FunctionArgs args, const FunctionContext& context);

}  // namespace zub::temporal
