// Registration of the temporal family of built-in functions.
#pragma once

#include "executor/functions/registry.h"

namespace zub {

// Adds the constructors, current-time variants, epoch constructors, durations and truncations.
void register_temporal_functions(FunctionRegistry& registry);

}  // namespace zub
