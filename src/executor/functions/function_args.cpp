/*
 * Builds and throws the error texts for the argument checks of the built-in functions: a wrong
 * count becomes InvalidArgument and a wrong kind becomes Type, with type names taken from
 * value_type_name.
 */
#include "executor/functions/function_args.h"

namespace zub::functions {

void throw_count_error(std::string_view name, size_t expected) {
  std::string text(name);
  if (expected == 0) {
    text += "() takes no arguments";
  } else {
    // With expected 2, name "atan2" gives "atan2() requires exactly 2 arguments".
    text += "() requires exactly " + std::to_string(expected) +
            (expected == 1 ? " argument" : " arguments");
  }
  throw Error::InvalidArgument(std::move(text));
}

void throw_kind_error(std::string_view name, std::string_view what, const Value& offending) {
  std::string text(name);
  text += "() requires ";
  text += what;
  text += ", got ";
  text += type_name(offending);
  throw Error::Type(std::move(text));
}

std::string_view type_name(const Value& value) {
  return value_type_name(value);
}

}  // namespace zub::functions
