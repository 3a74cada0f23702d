// What binding adds to a syntax tree before it runs.
//
// A statement is bound once (and may then be run many times): every variable gets a slot in the
// row layout of its single query, every parameter an index into the statement's parameter table,
// every function call its function. The fields below are filled by the binder
// (executor/binder) and read by the engine; a freshly built tree has them all unset.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

namespace re2 {
class RE2;
}

namespace zub {
class Value;
struct FunctionContext;
}  // namespace zub

namespace zub::ast {

// A position in a row. Rows of one single query (with everything nested in it: comprehensions,
// pattern predicates, EXISTS subqueries) share one layout.
using Slot = uint32_t;
inline constexpr Slot kNoSlot = std::numeric_limits<Slot>::max();

// The resolved function of a call site (same type as the registry's BuiltinFunction).
using BoundFunction = Value (*)(std::span<Value> args, const FunctionContext& context);

}  // namespace zub::ast
