// The registration calls of the non-temporal function families, made by FunctionRegistry::builtin.
#pragma once

namespace zub {
class FunctionRegistry;
}

namespace zub::functions {

void register_entity_functions(FunctionRegistry& registry);  // accessors, conversions, between
void register_string_functions(FunctionRegistry& registry);
void register_math_functions(FunctionRegistry& registry);
void register_list_functions(FunctionRegistry& registry);  // also reverse()

}  // namespace zub::functions
