// The function registry: every built-in scalar function under its lower-case name.
//
// Usage:
//   const FunctionRegistry& functions = FunctionRegistry::builtin();
//   // Resolve once per call site (expression node), then call per row:
//   BuiltinFunction fn = functions.resolve(call.qualified_name());  // throws when unknown
//   Value v = fn(args, context);                     // args: std::span<Value>, owned by the callee
//   // or, in one step:
//   Value v = functions.call(name, args, context);
//
// `find` lower-cases the called name with full Unicode lower-casing (so ToUpper, TOUPPER and
// toupper are one function); for ASCII names it does so in a stack buffer and allocates nothing.
// `call` reports an unknown name as `Error::UnknownFunction` carrying the name exactly as passed;
// `resolve`, meant for call sites that hold the name as written, carries it lower-cased, which is
// how a query reports it ("Unknown function: my.func" for My.Func).
//
// Writing a function: a `BuiltinFunction` is a plain function. It may move values out of its
// arguments; the caller must not use them afterwards. Functions check the argument count first
// (texts in function_args.h), then give Null for a Null argument, then check kinds (Error::Type).
//
// Families register themselves through a `register_*_functions(FunctionRegistry&)` call made from
// `builtin()`; the temporal family's is in "executor/functions/temporal/temporal_functions.h".
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "executor/functions/temporal/statement_clock.h"
#include "result/error.h"
#include "result/value.h"

namespace zub {

class GraphBackend;

// What a call may read besides its arguments.
struct FunctionContext {
  // The store of the running query; lets startNode()/endNode() return the stored node. May be null
  // (the functions then fall back to a node value carrying only the id).
  const GraphBackend* graph = nullptr;
  // The running statement's instant, read by every "now" of the temporal functions.
  temporal::StatementClock clock;
};

using FunctionArgs = std::span<Value>;
using BuiltinFunction = Value (*)(FunctionArgs args, const FunctionContext& context);

class FunctionRegistry {
 public:
  // An empty registry; `builtin()` is the one the engine uses.
  FunctionRegistry() = default;

  // The registry with every built-in function, built on first use and never changed afterwards,
  // so that executors share it instead of rebuilding the table for every query.
  static const FunctionRegistry& builtin();

  // Registers `fn` under `name`, which must be lower-case and not yet registered (Error::Internal
  // otherwise: no entry may silently replace another).
  void add(std::string_view name, BuiltinFunction fn);

  // The function registered under the lower-cased `name`, or nullptr.
  BuiltinFunction find(std::string_view name) const;

  // The function of a call written as `qualified_name` (namespace parts and name joined with
  // ".", letter case as written); Error::UnknownFunction carrying the lower-cased name when there
  // is none.
  BuiltinFunction resolve(std::string_view qualified_name) const;

  // Looks `name` up and calls the function with `args`; Error::UnknownFunction when not found.
  // The DISTINCT flag of a call has no meaning for scalar functions and is not passed on.
  Value call(std::string_view name, FunctionArgs args, const FunctionContext& context = {}) const;

  // The error for a name that `find` does not know.
  static Error unknown(std::string_view name);

  size_t size() const { return functions_.size(); }

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };

  BuiltinFunction find_lower(std::string_view lower) const;

  std::unordered_map<std::string, BuiltinFunction, NameHash, std::equal_to<>> functions_;
  size_t longest_name_ = 0;
};

}  // namespace zub
