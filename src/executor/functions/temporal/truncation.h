// The truncate functions: cut a temporal value down to a unit, then set fields from a map.
#pragma once

#include "executor/functions/registry.h"

namespace zub::temporal {

Value date_truncate_function(FunctionArgs args, const FunctionContext& context);
Value time_truncate_function(FunctionArgs args, const FunctionContext& context);
Value localtime_truncate_function(FunctionArgs args, const FunctionContext& context);
Value datetime_truncate_function(FunctionArgs args, const FunctionContext& context);
Value localdatetime_truncate_function(FunctionArgs args, const FunctionContext& context);
Value truncate_function(FunctionArgs args, const FunctionContext& context);

}  // namespace zub::temporal
