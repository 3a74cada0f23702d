/*
 * Table-driven checks of the built-in entity, conversion and comparison functions. The helpers at
 * the top build node, relationship, time and date Values. Each CallCase names a function, its
 * arguments and the text that `call_text` must produce: the result's debug text, or "error: "
 * followed by the error message. One parameterized test runs every suite through that comparison.
 * Separate plain tests cover time comparison by instant, the endpoint functions with a
 * PropertyGraph in the FunctionContext, and `timestamp()` checked against the system clock.
 */
#include <chrono>

#include "function_call_cases.h"
#include "graph/storage/property_graph.h"

namespace zub::testing_functions {
namespace {

// Builds a node Value with the given id, labels and properties. Nothing ties the id to a store, so
// the accessor cases can use any number.
Value node(uint64_t id, std::vector<std::string> labels, ValueMap properties) {
  NodeValue n;
  n.id = id;
  n.labels = std::move(labels);
  n.properties = std::move(properties);
  return Value::node(std::move(n));
}

// Properties default to empty. The start and end ids are bare numbers, which the startnode and
// endnode cases echo back as id-only nodes.
Value rel(uint64_t id, std::string type, uint64_t start, uint64_t end, ValueMap properties = {}) {
  RelationshipValue r;
  r.id = id;
  r.rel_type = std::move(type);
  r.start_node_id = start;
  r.end_node_id = end;
  r.properties = std::move(properties);
  return Value::relationship(std::move(r));
}

// Seconds are always 0. The offset is in seconds ahead of UTC, so 3600 means +01:00. The
// `from_hms` result is dereferenced without a check, so only valid hours and minutes may be
// passed.
Value time_at(unsigned h, unsigned m, int32_t offset) {
  return Value::time(TimeValue{*TimeOfDay::from_hms(h, m, 0), offset});
}

// Always January 1 of the given year. The `from_ymd` result is dereferenced unchecked.
Value date_of(int64_t year) {
  return Value::date(DateValue{*CalendarDate::from_ymd(year, 1, 1)});
}

// Builds January 1 as an extended date, used below for years such as 1000000. The `create` result
// is dereferenced unchecked.
Value extended_date_of(int64_t year) {
  return Value::extended_date(*ExtendedDateValue::create(year, 1, 1));
}

// Adds nothing to FunctionCallTest; it only gives the parameterized suites a shared name.
class EntityFunctionTest : public FunctionCallTest {};

// Each case passes when the rendered result or error text matches exactly, including type names
// and wording.
TEST_P(EntityFunctionTest, Result) {
  const CallCase& c = GetParam();
  EXPECT_EQ(call_text(c.function, c.args), c.expected);
}

// The keys cases show that nodes and relationships drop properties whose value is null, while a
// plain map keeps such keys. `labels()` keeps the stored order ("B" before "A") and maps null to
// Null. `coalesce()` returns the first non-null argument, or Null when there is none or no
// argument at all.
INSTANTIATE_TEST_SUITE_P(
    Accessors, EntityFunctionTest,
    ::testing::Values(
        CallCase{"id", {node(7, {}, {})}, "Integer(7)"},
        CallCase{"id", {rel(9, "R", 1, 2)}, "Integer(9)"},
        CallCase{
            "id", {S("x")}, "error: Type error: id() requires a node or relationship, got STRING"},
        CallCase{"id", {}, "error: Invalid argument: id() requires exactly 1 argument"},
        CallCase{"type", {rel(9, "KNOWS", 1, 2)}, R"(String("KNOWS"))"},
        CallCase{"type",
                 {node(1, {}, {})},
                 "error: Type error: type() requires a relationship, got NODE"},
        CallCase{"labels", {node(1, {"B", "A"}, {})}, R"(List([String("B"), String("A")]))"},
        CallCase{"labels", {Null()}, "Null"},
        CallCase{"labels",
                 {rel(1, "R", 1, 1)},
                 "error: Type error: labels() requires a node, got RELATIONSHIP"},
        CallCase{"keys",
                 {Value::map({{"a", I(1)}, {"b", Null()}})},
                 R"(List([String("a"), String("b")]))"},
        CallCase{"keys", {node(1, {}, {{"a", I(1)}, {"b", Null()}})}, R"(List([String("a")]))"},
        CallCase{
            "keys", {rel(1, "R", 1, 2, {{"z", Null()}, {"y", I(2)}})}, R"(List([String("y")]))"},
        CallCase{"keys",
                 {I(1)},
                 "error: Type error: keys() requires a node, relationship, or map, got INTEGER"},
        CallCase{"properties",
                 {node(1, {}, {{"a", I(1)}, {"b", Null()}})},
                 R"(Map({"a": Integer(1), "b": Null}))"},
        CallCase{"properties", {Value::map({{"k", S("v")}})}, R"(Map({"k": String("v")}))"},
        CallCase{"properties",
                 {L({})},
                 "error: Type error: properties() requires a node, relationship, or map, got LIST"},
        // Without a store at hand the endpoint carries only its id.
        CallCase{"startnode",
                 {rel(5, "R", 3, 4)},
                 "Node(NodeValue { id: 3, labels: [], properties: {} })"},
        CallCase{"endnode",
                 {rel(5, "R", 3, 4)},
                 "Node(NodeValue { id: 4, labels: [], properties: {} })"},
        CallCase{"endnode",
                 {node(1, {}, {})},
                 "error: Type error: endNode() requires a relationship, got NODE"},
        CallCase{"coalesce", {}, "Null"}, CallCase{"coalesce", {Null(), Null()}, "Null"},
        CallCase{"coalesce", {Null(), I(2), I(3)}, "Integer(2)"},
        CallCase{"coalesce", {I(1), S("x")}, "Integer(1)"},
        CallCase{"timestamp", {I(1)}, "error: Invalid argument: timestamp() takes no arguments"}));

// `toboolean` matches "true" and "false" in any case but does not trim, so " true" and "yes" give
// Null. Integers are true when nonzero. `tointeger` accepts a leading plus sign and truncates
// decimal text toward zero: "3.9" gives 3, "-3.9" gives -3, and -2.5 gives -2. It reads exponent
// text, so "1e3" gives 1000. `tofloat` accepts a bare leading or trailing dot, Infinity and NaN.
// It rejects hex, a lone dot and a dangling exponent. Overflow becomes inf and underflow becomes a
// signed zero.
INSTANTIATE_TEST_SUITE_P(
    Conversions, EntityFunctionTest,
    ::testing::Values(
        CallCase{"toboolean", {S("TRUE")}, "Boolean(true)"},
        CallCase{"toboolean", {S("False")}, "Boolean(false)"},
        CallCase{"toboolean", {S(" true")}, "Null"}, CallCase{"toboolean", {S("yes")}, "Null"},
        CallCase{"toboolean", {S("")}, "Null"}, CallCase{"toboolean", {I(2)}, "Boolean(true)"},
        CallCase{"toboolean", {I(0)}, "Boolean(false)"},
        CallCase{"toboolean", {B(false)}, "Boolean(false)"},
        CallCase{"toboolean", {F(1.0)}, "error: Type error: Cannot convert FLOAT to boolean"},
        CallCase{"tointeger", {S("42")}, "Integer(42)"},
        CallCase{"tointeger", {S("+7")}, "Integer(7)"}, CallCase{"tointeger", {S("-")}, "Null"},
        CallCase{"tointeger", {S(" 42")}, "Null"}, CallCase{"tointeger", {S("")}, "Null"},
        CallCase{"tointeger", {S("3.9")}, "Integer(3)"},
        CallCase{"tointeger", {S("-3.9")}, "Integer(-3)"},
        CallCase{"tointeger", {S("1e3")}, "Integer(1000)"},
        CallCase{"tointeger", {F(-2.5)}, "Integer(-2)"},
        CallCase{"tointeger", {B(true)}, "Integer(1)"},
        CallCase{"tointeger", {L({})}, "error: Type error: Cannot convert LIST to integer"},
        CallCase{"tofloat", {S("1.5e2")}, "Float(150.0)"},
        CallCase{"tofloat", {S(".5")}, "Float(0.5)"}, CallCase{"tofloat", {S("1.")}, "Float(1.0)"},
        CallCase{"tofloat", {S("-Infinity")}, "Float(-inf)"},
        CallCase{"tofloat", {S("1e999")}, "Float(inf)"},
        CallCase{"tofloat", {S("-1e-999")}, "Float(-0.0)"},
        // Subnormals are read, not flushed; below half the smallest one the value is zero.
        CallCase{"tofloat", {S("5e-324")}, "Float(5e-324)"},
        CallCase{"tofloat", {S("2e-324")}, "Float(0.0)"}, CallCase{"tofloat", {S("abc")}, "Null"},
        CallCase{"tofloat", {S(".")}, "Null"}, CallCase{"tofloat", {S("1e")}, "Null"},
        CallCase{"tofloat", {S("0x10")}, "Null"}, CallCase{"tofloat", {S("NaN")}, "Float(NaN)"},
        CallCase{"tofloat", {I(3)}, "Float(3.0)"},
        CallCase{"tofloat", {B(true)}, "error: Type error: Cannot convert BOOLEAN to float"}));

// Out of the 64-bit range toInteger() saturates instead of failing, at both ends, whether the
// number comes as a Float, as a float text or as an integer text too long for 64 bits.
constexpr const char* kMax = "Integer(9223372036854775807)";
// Exact result texts for INT64_MAX and INT64_MIN, shared by the rows below.
constexpr const char* kMin = "Integer(-9223372036854775808)";

// 9223372036854775808.0 is 2^63, the first Float beyond the range, so it saturates to kMax. -2^63
// fits exactly, so it is kMin without any saturation. NaN of either sign gives 0, both as a Float
// and as text. The text "9223372036854775808" is one past the maximum and saturates rather than
// erroring.
INSTANTIATE_TEST_SUITE_P(
    IntegerRange, EntityFunctionTest,
    ::testing::Values(
        // Floats near and beyond 2^63 (the largest Float below it is 2^63 - 1024).
        CallCase{"tointeger", {F(9223372036854774784.0)}, "Integer(9223372036854774784)"},
        CallCase{"tointeger", {F(9223372036854775808.0)}, kMax},
        CallCase{"tointeger", {F(9.3e18)}, kMax}, CallCase{"tointeger", {F(1e300)}, kMax},
        CallCase{"tointeger", {F(INFINITY)}, kMax},
        // Floats near and beyond -2^63 (-2^63 itself fits; the next Float below is -2^63 - 2048).
        CallCase{"tointeger", {F(-9223372036854774784.0)}, "Integer(-9223372036854774784)"},
        CallCase{"tointeger", {F(-9223372036854775808.0)}, kMin},
        CallCase{"tointeger", {F(-9223372036854777856.0)}, kMin},
        CallCase{"tointeger", {F(-9.3e18)}, kMin}, CallCase{"tointeger", {F(-1e300)}, kMin},
        CallCase{"tointeger", {F(-INFINITY)}, kMin}, CallCase{"tointeger", {F(NAN)}, "Integer(0)"},
        CallCase{"tointeger", {F(-NAN)}, "Integer(0)"},
        // Integer texts: exact inside the range, saturated beyond it.
        CallCase{"tointeger", {S("9223372036854775807")}, kMax},
        CallCase{"tointeger", {S("9223372036854775808")}, kMax},
        CallCase{"tointeger", {S("+99999999999999999999")}, kMax},
        CallCase{"tointeger", {S("-9223372036854775807")}, "Integer(-9223372036854775807)"},
        CallCase{"tointeger", {S("-9223372036854775808")}, kMin},
        CallCase{"tointeger", {S("-9223372036854775809")}, kMin},
        CallCase{"tointeger", {S("-99999999999999999999")}, kMin},
        // A number text that is no integer text goes through the Float.
        CallCase{"tointeger", {S("9223372036854775806.0")}, kMax},
        CallCase{"tointeger", {S("9.3e18")}, kMax}, CallCase{"tointeger", {S("-1e300")}, kMin},
        CallCase{"tointeger", {S("1e999")}, kMax}, CallCase{"tointeger", {S("inf")}, kMax},
        CallCase{"tointeger", {S("+Infinity")}, kMax}, CallCase{"tointeger", {S("-inf")}, kMin},
        CallCase{"tointeger", {S("-INFINITY")}, kMin},
        CallCase{"tointeger", {S("nan")}, "Integer(0)"},
        CallCase{"tointeger", {S("-NaN")}, "Integer(0)"}));

// Both bounds are inclusive, as 1 between 1 and 1 shows. Integers and Floats compare numerically
// across types: 5 is not within 1.5..4.9, while 2.0 is within 2..3. NaN is outside even the
// infinite range. Strings compare case-sensitively, so "B" sorts before "a" and is outside
// "a".."c". A null bound yields Null even when the other types mismatch, so the null check comes
// before the type check. Booleans are refused although all three share a type.
INSTANTIATE_TEST_SUITE_P(
    Between, EntityFunctionTest,
    ::testing::Values(
        CallCase{"between", {I(5), I(1), I(10)}, "Boolean(true)"},
        CallCase{"between", {I(1), I(1), I(1)}, "Boolean(true)"},
        CallCase{"between", {I(5), F(1.5), F(4.9)}, "Boolean(false)"},
        CallCase{"between", {F(2.0), I(2), I(3)}, "Boolean(true)"},
        CallCase{"between", {F(NAN), F(-INFINITY), F(INFINITY)}, "Boolean(false)"},
        CallCase{"between", {I(INT64_MAX), I(INT64_MAX - 1), I(INT64_MAX)}, "Boolean(true)"},
        CallCase{"between", {S("b"), S("a"), S("c")}, "Boolean(true)"},
        CallCase{"between", {S("B"), S("a"), S("c")}, "Boolean(false)"},
        CallCase{"between", {I(5), Null(), I(10)}, "Null"},
        CallCase{"between", {B(true), Null(), S("x")}, "Null"},
        CallCase{"between",
                 {I(5), S("a"), I(10)},
                 "error: Type error: between() requires comparable values of the same type, got "
                 "INTEGER, STRING, INTEGER"},
        CallCase{"between",
                 {B(true), B(false), B(true)},
                 "error: Type error: between() requires comparable values of the same type, got "
                 "BOOLEAN, BOOLEAN, BOOLEAN"},
        CallCase{"between", {date_of(2020), date_of(2019), date_of(2021)}, "Boolean(true)"},
        CallCase{"between", {date_of(2022), date_of(2019), date_of(2021)}, "Boolean(false)"},
        CallCase{"between",
                 {date_of(2020), date_of(2019), S("2021-01-01")},
                 "error: Type error: between() requires comparable values of the same type, got "
                 "DATE, DATE, STRING"},
        // Extended dates are refused, even between extended dates.
        CallCase{"between",
                 {extended_date_of(1000001), extended_date_of(1000000), extended_date_of(1000002)},
                 "error: Type error: between() requires comparable values of the same type, got "
                 "DATE, DATE, DATE"},
        CallCase{"between",
                 {I(1), I(2)},
                 "error: Invalid argument: between() requires 3 arguments: value, min, max"}));

// Times are compared by their instant: 10:00+01:00 is 09:00Z, between 08:30Z and 09:30Z.
TEST(BetweenTimes, ComparesInUtc) {
  // 10:00+01:00 is 09:00Z, which lies between 08:30Z and 09:30Z.
  EXPECT_EQ(call_text("between", {time_at(10, 0, 3600), time_at(8, 30, 0), time_at(9, 30, 0)}),
            "Boolean(true)");
  // The lower bound 09:30+01:00 is 08:30Z. The value 09:00Z equals the upper bound, and the
  // inclusive check accepts it.
  EXPECT_EQ(call_text("between", {time_at(9, 0, 0), time_at(9, 30, 3600), time_at(9, 0, 0)}),
            "Boolean(true)");
  // 09:45Z is past the 09:30Z upper bound.
  EXPECT_EQ(call_text("between", {time_at(9, 45, 0), time_at(8, 30, 0), time_at(9, 30, 0)}),
            "Boolean(false)");
}

// With the store at hand the endpoint functions return the stored node, labels and properties.
TEST(EndpointFunctions, ReadTheStoredNode) {
  // The expected texts show that the store gives the first node id 1 and the second id 2.
  PropertyGraph graph;
  const NodeId a = graph.create_node({"Person"}, PropertyMap{{"name", PropertyValue::string("A")}});
  const NodeId b = graph.create_node({}, {});
  const RelationshipId r = graph.create_relationship(a, b, "KNOWS", {});
  // Built from the stored relationship, so its start and end ids are a and b.
  const Value rel_value = Value::relationship(to_relationship_value(*graph.get_relationship(r)));
  // The context points at the graph, which lets the endpoint functions look nodes up; its second
  // member is left empty.
  const FunctionContext context{&graph, {}};
  EXPECT_EQ(call_text("startNode", {rel_value}, context),
            R"(Node(NodeValue { id: 1, labels: ["Person"], properties: {"name": String("A")} }))");
  EXPECT_EQ(call_text("endNode", {rel_value}, context),
            "Node(NodeValue { id: 2, labels: [], properties: {} })");
  // A node gone from the store still yields a node value with its id.
  const Value gone = rel(9, "R", 77, 1);
  // Node 77 was never created, so only the id survives.
  EXPECT_EQ(call_text("startNode", {gone}, context),
            "Node(NodeValue { id: 77, labels: [], properties: {} })");
}

TEST(Timestamp, IsTheClockInMilliseconds) {
  using namespace std::chrono;
  // The call is bracketed by two clock reads in milliseconds since the epoch, and the result must
  // fall inclusively between them.
  const int64_t before =
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Calls the registry directly instead of `call_text`, to get the Value itself and check that it
  // is an integer.
  const Value v = FunctionRegistry::builtin().call("timestamp", {});
  const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(v.is_int());
  EXPECT_GE(v.as_int(), before);
  EXPECT_LE(v.as_int(), after);
}

}  // namespace
}  // namespace zub::testing_functions
