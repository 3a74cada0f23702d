/*
 * Recognises aggregate function names case-insensitively by lowering the name into a stack buffer
 * and comparing it with a fixed list.
 */
#include "executor/binder/aggregate_names.h"

#include <array>
#include <cctype>

namespace zub {

bool is_aggregate_name(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "count", "sum",   "avg",    "min",            "max",
      "collect", "stdev", "stdevp", "percentilecont", "percentiledisc"};
  // The longest listed name has 14 characters, so a longer name cannot match and the 16-byte
  // buffer never overflows.
  if (name.size() > 14) return false;
  char lower[16];
  for (size_t i = 0; i < name.size(); ++i) {
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  std::string_view l(lower, name.size());
  for (std::string_view n : kNames) {
    if (n == l) return true;
  }
  return false;
}

}  // namespace zub
