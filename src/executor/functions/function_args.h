// Checks shared by the non-temporal built-in functions: the argument-count texts and the type
// names used in kind errors. `name` is the function's display spelling without parentheses
// ("toInteger").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "executor/functions/registry.h"

namespace zub::functions {

// "<name>() requires exactly 1 argument", "... exactly 2 arguments", "<name>() takes no arguments".
[[noreturn]] void throw_count_error(std::string_view name, size_t expected);

// Throws the count error unless exactly `expected` arguments were passed.
inline void require_count(FunctionArgs args, size_t expected, std::string_view name) {
  if (args.size() != expected) throw_count_error(name, expected);
}

// Error::Type with the text "<name>() requires <what>, got <TYPE>".
[[noreturn]] void throw_kind_error(std::string_view name, std::string_view what,
                                   const Value& offending);

// The type name of a value as error texts show it ("INTEGER", "LOCAL DATE TIME").
std::string_view type_name(const Value& value);

}  // namespace zub::functions
