// The current-time variants (date.realtime() .. localdatetime.transaction()), which all read the
// statement clock, and the epoch constructors datetime.fromepoch() and datetime.fromepochmillis().
#pragma once

#include "executor/functions/registry.h"

namespace zub::temporal {

// Registers the fifteen variants under their lower-case names.
void register_current_time_variants(FunctionRegistry& registry);

Value datetime_fromepoch_function(FunctionArgs args, const FunctionContext& context);
Value datetime_fromepochmillis_function(FunctionArgs args, const FunctionContext& context);

}  // namespace zub::temporal
