// Deep copies of query values that poll for interrupts (result/interrupt.h) as they go. A plain
// copy never polls: copies also run where nothing may throw. The engine's own copies of a value
// whose size the caller chose (a parameter read into a row, the operands of a list `+`) go
// through these instead, so that Ctrl-C ends a copy of millions of items in time.
#pragma once

#include <span>

#include "result/interrupt.h"
#include "result/value.h"

namespace zub {

// Appends a copy of each of `items` to `out`, calling `poll` once per list item and map entry
// copied, nested ones included.
void append_polled_copies(ValueList& out, std::span<const Value> items, StridedPoll& poll);

// A copy of `value`, polled as append_polled_copies polls.
Value polled_copy(const Value& value, StridedPoll& poll);

// The same with a poll of its own. A value other than a list or a map costs what a plain copy
// does.
inline Value polled_copy(const Value& value) {
  if (!value.is_list() && !value.is_map()) return value;
  StridedPoll poll;
  return polled_copy(value, poll);
}

}  // namespace zub
