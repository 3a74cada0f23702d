// The temporal constructors date(), time(), localtime(), datetime() and localdatetime(): from
// text, from a map of components, from another temporal value, or the statement clock's "now".
#pragma once

#include "executor/functions/registry.h"

namespace zub::temporal {

Value date_function(FunctionArgs args, const FunctionContext& context);
Value time_function(FunctionArgs args, const FunctionContext& context);
Value localtime_function(FunctionArgs args, const FunctionContext& context);
Value datetime_function(FunctionArgs args, const FunctionContext& context);
Value localdatetime_function(FunctionArgs args, const FunctionContext& context);

}  // namespace zub::temporal
