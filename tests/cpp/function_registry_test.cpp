/*
 * Checks how the built-in function registry turns a name into a function. The table cases go
 * through call_text, so a result shows as its debug text and a thrown Error as "error: " plus its
 * message. The direct tests compare what find and resolve return for differently cased spellings
 * of one name. They also check that add on a fresh registry refuses bad names and stores nothing
 * for them, and that find knows each name in a fixed list.
 */
#include "executor/functions/registry.h"
#include "function_call_cases.h"

namespace zub::testing_functions {
namespace {

// An empty subclass, so these cases run under their own suite name while keeping the CallCase
// printing shared with other call tables.
class RegistryLookupTest : public FunctionCallTest {};

TEST_P(RegistryLookupTest, Result) {
  const CallCase& c = GetParam();
  // call_text is called without a context, so each case here runs with a default FunctionContext
  // and cannot depend on context values.
  EXPECT_EQ(call_text(c.function, c.args), c.expected);
}

// The first three cases spell toupper three ways and all reach one entry. The unknown-name cases
// show that an error echoes the name exactly as passed, and the arity case shows that an error
// raised inside a found function passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, RegistryLookupTest,
    ::testing::Values(CallCase{"ToUpper", {S("a")}, R"(String("A"))"},
                      CallCase{"TOUPPER", {S("a")}, R"(String("A"))"},
                      CallCase{"toupper", {S("a")}, R"(String("A"))"},
                      CallCase{"ABS", {I(-1)}, "Integer(1)"},
                      // Full Unicode lower-casing: the Kelvin sign lower-cases to an ASCII k.
                      CallCase{"\u212AEYS", {Value::map({{"x", I(1)}})}, R"(List([String("x")]))"},
                      CallCase{"foo", {I(1)}, "error: Unknown function: foo"},
                      CallCase{"my.func", {I(1)}, "error: Unknown function: my.func"},
                      // The name in the error is the one passed, not the lower-cased copy.
                      CallCase{"My.Func", {}, "error: Unknown function: My.Func"},
                      CallCase{"Straße", {}, "error: Unknown function: Straße"},
                      // Aggregates are computed by the projection and never registered.
                      CallCase{"count", {I(1)}, "error: Unknown function: count"},
                      CallCase{"collect", {I(1)}, "error: Unknown function: collect"},
                      // No prefix or namespace fallback.
                      CallCase{"math.abs", {I(-1)}, "error: Unknown function: math.abs"},
                      CallCase{"abss", {I(-1)}, "error: Unknown function: abss"},
                      CallCase{"a_function_name_much_longer_than_any_registered_one_at_all_really",
                               {},
                               "error: Unknown function: "
                               "a_function_name_much_longer_than_any_registered_one_at_all_really"},
                      // The arity text of the function itself.
                      CallCase{"abs",
                               {I(1), I(2)},
                               "error: Invalid argument: abs() requires exactly 1 argument"}));

// A namespaced call is found only because its whole name lower-cases to the key.
TEST(FunctionRegistry, NamespacedNamesLowerCaseAsAWhole) {
  // from_ymd's result is dereferenced directly, so the date must be valid; truncating 2015-07-21
  // to the month gives 2015-07-01.
  const Value date = Value::date(DateValue{*CalendarDate::from_ymd(2015, 7, 21)});
  EXPECT_EQ(call_text("Date.Truncate", {S("month"), date}), "Date(DateValue { date: 2015-07-01 })");
  // An unknown name is echoed as passed, so the two texts could not be equal if "DURATION.INDAYS"
  // failed to resolve, since its error would differ from any result of inDays.
  EXPECT_EQ(call_text("DURATION.INDAYS", {date, date}), call_text("inDays", {date, date}));
}

TEST(FunctionRegistry, FindResolvesOnceForRepeatedCalls) {
  const FunctionRegistry& registry = FunctionRegistry::builtin();
  // find returns a value that can be held and compared with nullptr, so a caller can look a name
  // up once and call the result many times.
  const BuiltinFunction fn = registry.find("Size");
  ASSERT_NE(fn, nullptr);
  // Both spellings lower-case to the same key, so they give the identical function.
  EXPECT_EQ(fn, registry.find("SIZE"));
  EXPECT_EQ(registry.find("nope"), nullptr);
  std::vector<Value> args{S("ab")};
  // Calling the function directly skips the registry; size of the two-character string "ab" is 2.
  EXPECT_EQ(fn(args, FunctionContext{}).debug_text(), "Integer(2)");
}

// A call site resolves the name as written; an unknown one is reported lower-cased, as a query
// shows it.
TEST(FunctionRegistry, ResolveReportsTheLowerCasedQualifiedName) {
  const FunctionRegistry& registry = FunctionRegistry::builtin();
  // For a known name, resolve gives the same function as find on its lower-case spelling,
  // namespaced or not.
  EXPECT_EQ(registry.resolve("ToUpper"), registry.find("toupper"));
  EXPECT_EQ(registry.resolve("Date.Truncate"), registry.find("date.truncate"));
  // Returns the message of the Error that resolve throws, or "no error" when resolve returns
  // normally, so a missing throw fails the comparison instead of ending the test.
  const auto error_of = [&](const char* name) {
    try {
      registry.resolve(name);
    } catch (const Error& e) {
      return e.message();
    }
    return std::string("no error");
  };
  // Unlike call_text's error, resolve lower-cases the whole qualified name before reporting it, so
  // "My.Func" becomes "my.func".
  EXPECT_EQ(error_of("My.Func"), "Unknown function: my.func");
  EXPECT_EQ(error_of("FOO"), "Unknown function: foo");
  EXPECT_EQ(error_of("COUNT"), "Unknown function: count");
  EXPECT_EQ(error_of("STRAẞE.Func"), "Unknown function: straße.func");
}

TEST(FunctionRegistry, RefusesDuplicateAndNonLowerCaseNames) {
  // A fresh registry, so adding names cannot touch the shared builtin one.
  FunctionRegistry registry;
  // A captureless lambda that ignores its arguments; only its identity matters, for the comparison
  // with find below.
  const BuiltinFunction fn = [](FunctionArgs, const FunctionContext&) { return Value(); };
  registry.add("mine", fn);
  EXPECT_THROW(registry.add("mine", fn), Error);
  // add takes keys only in lower case, while find lower-cases what it is given; "Mine2" is refused
  // for its capital.
  EXPECT_THROW(registry.add("Mine2", fn), Error);
  EXPECT_THROW(registry.add("", fn), Error);
  // A size of 1 shows that none of the three refused adds left an entry behind.
  EXPECT_EQ(registry.size(), 1u);
  // find lower-cases "MINE" to the stored key "mine" and returns the same function that was added.
  EXPECT_EQ(registry.find("MINE"), fn);
}

// Every non-temporal function of the table is registered.
TEST(FunctionRegistry, HoldsEveryNonTemporalName) {
  // Written in the lower case that keys are stored in, though find would lower-case them anyway.
  const char* names[] = {
      "id",        "type",    "labels",    "keys",       "properties", "coalesce",      "timestamp",
      "tointeger", "tofloat", "toboolean", "startnode",  "endnode",    "between",       "tostring",
      "toupper",   "tolower", "trim",      "ltrim",      "rtrim",      "replace",       "substring",
      "left",      "right",   "split",     "startswith", "endswith",   "contains",      "reverse",
      "abs",       "ceil",    "floor",     "round",      "sign",       "sqrt",          "log",
      "log10",     "exp",     "sin",       "cos",        "tan",        "asin",          "acos",
      "atan",      "atan2",   "pi",        "e",          "rand",       "size",          "length",
      "head",      "tail",    "last",      "range",      "nodes",      "relationships", "extract"};
  for (const char* name : names) {
    // Streaming the name makes a failure say which name find did not know.
    EXPECT_NE(FunctionRegistry::builtin().find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace zub::testing_functions
