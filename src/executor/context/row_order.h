// The order mark of a row: which pattern parts of its query a row shows in their other column
// order (a part OPTIONAL MATCH left out, a part MERGE created; see executor/binder/binder.h). An
// integer of bits in a slot of the row; a null slot marks none.
#pragma once

#include <cstdint>

#include "ast/binding.h"
#include "executor/context/query_context.h"

namespace zub {

inline uint64_t row_order(const Row& row, ast::Slot slot) {
  const Value& v = row[slot];
  return v.is_int() ? uint64_t(v.as_int()) : 0;
}

inline void mark_row_order(Row& row, ast::Slot slot, uint64_t bits) {
  row[slot] = Value::integer(int64_t(row_order(row, slot) | bits));
}

}  // namespace zub
