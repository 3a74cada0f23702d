// Helpers for the temporal function tests: calling a registered function, building argument
// values, and a one-line display of results that tells the temporal kinds apart.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "executor/functions/registry.h"
#include "executor/functions/temporal/statement_clock.h"
#include "result/calendar.h"
#include "result/error.h"
#include "result/value.h"

namespace zub::temporal::testing_support {

inline Value S(std::string s) {
  return Value::string(std::move(s));
}
inline Value I(int64_t i) {
  return Value::integer(i);
}
inline Value F(double d) {
  return Value::floating(d);
}
inline Value N() {
  return Value::null();
}
inline Value M(std::vector<std::pair<std::string, Value>> entries) {
  ValueMap m;
  for (auto& [k, v] : entries) m.insert_or_assign(k, std::move(v));
  return Value::map(std::move(m));
}

// The context the cases call the functions with; its clock stands for the statement's.
inline FunctionContext& test_context() {
  static thread_local FunctionContext context;
  return context;
}

inline Value call(std::string_view name, std::vector<Value> args) {
  return FunctionRegistry::builtin().call(name, FunctionArgs(args.data(), args.size()),
                                          test_context());
}

// "Date 2015-07-04", "Duration {14, 3, 14706, 500000000}", "null", ...
inline std::string show(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null:
      return "null";
    case ValueKind::Date:
      return "Date " + v.as_date().fmt();
    case ValueKind::ExtendedDate:
      return "ExtendedDate " + v.as_extended_date().fmt();
    case ValueKind::Time:
      return "Time " + v.as_time().fmt();
    case ValueKind::LocalTime:
      return "LocalTime " + v.as_local_time().fmt();
    case ValueKind::DateTime:
      return "DateTime " + v.as_datetime().fmt();
    case ValueKind::LocalDateTime:
      return "LocalDateTime " + v.as_local_datetime().fmt();
    case ValueKind::ExtendedLocalDateTime:
      return "ExtendedLocalDateTime " + v.as_extended_local_datetime().fmt();
    case ValueKind::Duration: {
      const DurationValue& d = v.as_duration();
      return fmt::format("Duration {{{}, {}, {}, {}}}", d.months, d.days, d.seconds, d.nanos);
    }
    default:
      return "other " + v.debug_text();
  }
}

// The result's display, or "error: " and the error's text.
inline std::string outcome(const std::function<Value()>& f) {
  try {
    return show(f());
  } catch (const Error& e) {
    return "error: " + e.message();
  }
}

struct CallCase {
  std::string label;
  std::function<Value()> run;
  std::string expected;
};

inline void PrintTo(const CallCase& c, std::ostream* os) {
  *os << c.label;
}

// Every case runs with the statement clock fixed at 2021-07-15T10:30:00.123456789Z: summer in the
// northern zones, so a zone's winter offset can only come from the date concerned.
class FixedClockTest : public testing::TestWithParam<CallCase> {
 protected:
  void SetUp() override {
    test_context().clock.set(
        {calendar::days_from_civil(2021, 7, 15) * 86400 + 37800, 123456789});
  }
  void TearDown() override { test_context().clock.reset(); }
};

// A table row whose label is the expression's own text.
#define CALL_CASE(expr, expected)              \
  ::zub::temporal::testing_support::CallCase { \
#expr, [] { return expr; }, expected       \
  }

// The temporal constructors applied to a text.
inline Value date_(const char* text) {
  return call("date", {S(text)});
}
inline Value time_(const char* text) {
  return call("time", {S(text)});
}
inline Value datetime_(const char* text) {
  return call("datetime", {S(text)});
}
inline Value ldt_(const char* text) {
  return call("localdatetime", {S(text)});
}
inline Value lt_(const char* text) {
  return call("localtime", {S(text)});
}
inline Value dur_of(const char* text) {
  return call("duration", {S(text)});
}

}  // namespace zub::temporal::testing_support
