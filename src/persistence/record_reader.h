// Reading records that may be given as a JSON object (members by key, in any order, unknown ones
// skipped) or as an array of their members in order, on either reading road.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "persistence/json_reader.h"

namespace zub::persistence {

template <class R>
constexpr bool kTreeRoad = std::is_same_v<R, JsonTreeReader>;

// The members of a record, with the texts its errors name.
struct RecordShape {
  const char* expected;        // "struct TimeValue"
  const char* expected_array;  // "struct TimeValue with 2 elements"
  std::initializer_list<const char*> fields;
  size_t required;   // the first `required` members must be given in the object form
  size_t array_len;  // the array form holds the first `array_len` members
};

// Reads a record given as an object (members in any order, unknown ones skipped) or as an array
// of its members in order; `read_field(i)` reads member i.
template <class R, class F>
void read_record(R& r, const RecordShape& shape, F&& read_field) {
  const size_t count = shape.fields.size();
  const int c = r.peek();
  if (c == '{') {
    r.begin_object();
    unsigned seen = 0;
    std::string key;
    while (r.next_key(key)) {
      size_t i = 0;
      while (i < count && key != shape.fields.begin()[i]) ++i;
      if (i == count) {
        r.skip_value();
        continue;
      }
      if (seen & (1u << i)) r.fail(fmt::format("duplicate field `{}`", key));
      read_field(i);
      seen |= 1u << i;
    }
    for (size_t i = 0; i < shape.required; ++i) {
      if (seen & (1u << i)) continue;
      r.fail(fmt::format("missing field `{}`", shape.fields.begin()[i]));
    }
    return;
  }
  if (c != '[') r.fail_invalid_type(shape.expected);
  r.begin_array();
  size_t total = 0;
  if constexpr (kTreeRoad<R>) total = r.array_size();
  for (size_t i = 0; i < shape.array_len; ++i) {
    if (!r.next_element()) r.fail(fmt::format("invalid length {}, expected {}", i, shape.expected_array));
    read_field(i);
  }
  if (r.next_element()) {
    if constexpr (kTreeRoad<R>) {
      r.fail(fmt::format("invalid length {}, expected {} element{} in sequence", total,
                         shape.array_len, shape.array_len == 1 ? "" : "s"));
    } else {
      r.fail("trailing characters");
    }
  }
}

}  // namespace zub::persistence
