// Table-driven checks of built-in functions: each case calls a function through the registry and
// names the expected result by its debug text, or the expected error by its display text.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "executor/functions/registry.h"
#include "result/error.h"
#include "result/value.h"

namespace zub::testing_functions {

inline Value I(int64_t i) {
  return Value::integer(i);
}
inline Value F(double d) {
  return Value::floating(d);
}
inline Value S(std::string s) {
  return Value::string(std::move(s));
}
inline Value B(bool b) {
  return Value::boolean(b);
}
inline Value Null() {
  return Value();
}
inline Value L(std::vector<Value> items) {
  return Value::list(std::move(items));
}

struct CallCase {
  std::string function;     // the name as called
  std::vector<Value> args;  // evaluated arguments
  std::string expected;     // debug text of the result, or "error: <message>"
};

inline std::ostream& operator<<(std::ostream& os, const CallCase& c) {
  os << c.function << "(";
  for (size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i].debug_text();
  return os << ") -> " << c.expected;
}

// The debug text of the result, or "error: " and the error's display text.
inline std::string call_text(const std::string& function, std::vector<Value> args,
                             const FunctionContext& context = {}) {
  try {
    return FunctionRegistry::builtin().call(function, args, context).debug_text();
  } catch (const Error& e) {
    return "error: " + e.message();
  }
}

class FunctionCallTest : public ::testing::TestWithParam<CallCase> {};

}  // namespace zub::testing_functions
