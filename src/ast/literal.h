// A constant in an expression.
//
// The builder makes only the five kinds a query can write (null, boolean, integer, float,
// string); the projection may also put any computed value in place of an expression, e.g. an
// aggregated list or date, so a literal holds a full Value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "result/value.h"

namespace zub::ast {

struct Literal {
  Value value;

  static Literal null() { return Literal{Value::null()}; }
  static Literal boolean(bool b) { return Literal{Value::boolean(b)}; }
  static Literal integer(int64_t i) { return Literal{Value::integer(i)}; }
  static Literal floating(double d) { return Literal{Value::floating(d)}; }
  static Literal string(std::string s) { return Literal{Value::string(std::move(s))}; }
};

}  // namespace zub::ast
