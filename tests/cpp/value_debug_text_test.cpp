/*
 * Pins the exact debug_text output of Value and Record for scalars, escaped strings, containers,
 * graph entities and temporal values. It then checks that float_text round-trips random doubles
 * and picks its layout by magnitude. The tables are parameterised: each DebugCase builds its Value
 * through a function when the test runs and supplies the test name. The helpers ymd and hms
 * dereference the factories' results unchecked, so each call site must pass a valid date or time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "result/record.h"
#include "result/value.h"

namespace zub {
namespace {

// Dereferences from_ymd's result unchecked; callers must pass a real calendar date.
CalendarDate ymd(int64_t y, unsigned m, unsigned d) {
  return *CalendarDate::from_ymd(y, m, d);
}
// ns defaults to 0, which prints no fraction; the hms call sites pass ns values that print as
// millisecond, microsecond and nanosecond fractions.
TimeOfDay hms(unsigned h, unsigned m, unsigned s, uint32_t ns = 0) {
  return *TimeOfDay::from_hms(h, m, s, ns);
}

// Labels and properties are moved in, and the given label order is the order printed.
NodeValue node(uint64_t id, std::vector<std::string> labels, ValueMap props) {
  return NodeValue{id, std::move(labels), std::move(props)};
}

// make defers building the Value to the test body, and name labels the generated test.
struct DebugCase {
  std::string name;
  std::function<Value()> make;
  std::string text;
};

class ValueDebugText : public testing::TestWithParam<DebugCase> {};

// Compares the whole string, so separators, quoting and field order must match exactly.
TEST_P(ValueDebugText, Exact) {
  EXPECT_EQ(GetParam().make().debug_text(), GetParam().text);
}

// NaN and the infinities print as NaN, inf and -inf, outside the plain and exponent layouts.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Scalars, ValueDebugText,
    testing::Values(
        DebugCase{"Null", [] { return Value(); }, "Null"},
        DebugCase{"True", [] { return Value::boolean(true); }, "Boolean(true)"},
        DebugCase{"False", [] { return Value::boolean(false); }, "Boolean(false)"},
        DebugCase{"NegInt", [] { return Value::integer(-5); }, "Integer(-5)"},
        DebugCase{"MinInt", [] { return Value::integer(INT64_MIN); },
                  "Integer(-9223372036854775808)"},
        DebugCase{"FloatOne", [] { return Value::floating(1.0); }, "Float(1.0)"},
        DebugCase{"FloatHalf", [] { return Value::floating(0.5); }, "Float(0.5)"},
        DebugCase{"Float2_5", [] { return Value::floating(2.5); }, "Float(2.5)"},
        DebugCase{"FloatDigits", [] { return Value::floating(123.456); }, "Float(123.456)"},
        DebugCase{"Float1e15", [] { return Value::floating(1e15); }, "Float(1000000000000000.0)"},
        DebugCase{"Float1e16", [] { return Value::floating(1e16); }, "Float(1e16)"},
        DebugCase{"Float1_5e16", [] { return Value::floating(1.5e16); }, "Float(1.5e16)"},
        DebugCase{"Float1em4", [] { return Value::floating(0.0001); }, "Float(0.0001)"},
        DebugCase{"Float1em5", [] { return Value::floating(1e-5); }, "Float(1e-5)"},
        DebugCase{"Float2_5em7", [] { return Value::floating(2.5e-7); }, "Float(2.5e-7)"},
        DebugCase{"FloatNegSmall", [] { return Value::floating(-1.25e-300); }, "Float(-1.25e-300)"},
        DebugCase{"FloatMax", [] { return Value::floating(1.7976931348623157e308); },
                  "Float(1.7976931348623157e308)"},
        DebugCase{"FloatTenth", [] { return Value::floating(0.1); }, "Float(0.1)"},
        DebugCase{"FloatThird", [] { return Value::floating(1.0 / 3); },
                  "Float(0.3333333333333333)"},
        DebugCase{"FloatZero", [] { return Value::floating(0.0); }, "Float(0.0)"},
        DebugCase{"FloatNegZero", [] { return Value::floating(-0.0); }, "Float(-0.0)"},
        DebugCase{"FloatNaN", [] { return Value::floating(kNaN); }, "Float(NaN)"},
        DebugCase{"FloatInf", [] { return Value::floating(kInf); }, "Float(inf)"},
        DebugCase{"FloatNegInf", [] { return Value::floating(-kInf); }, "Float(-inf)"},
        DebugCase{"FloatBig", [] { return Value::floating(-9007199254740993.0); },
                  "Float(-9007199254740992.0)"},
        DebugCase{"String", [] { return Value::string("a"); }, "String(\"a\")"},
        DebugCase{"StringEscapes", [] { return Value::string("\t\"\xc3\xa9\\\r\n"); },
                  "String(\"\\t\\\"\xc3\xa9\\\\\\r\\n\")"},
        DebugCase{"StringNul", [] { return Value::string(std::string("a\0b", 3)); },
                  "String(\"a\\0b\")"},
        DebugCase{"StringEsc1b", [] { return Value::string("\x1b"); }, "String(\"\\u{1b}\")"},
        DebugCase{"StringDel", [] { return Value::string("\x7f"); }, "String(\"\\u{7f}\")"},
        DebugCase{"StringCombining", [] { return Value::string("e\xcc\x81"); },
                  "String(\"e\\u{301}\")"},
        DebugCase{"StringNbsp", [] { return Value::string("\xc2\xa0"); }, "String(\"\\u{a0}\")"},
        DebugCase{"StringZeroWidthJoiner", [] { return Value::string("\xe2\x80\x8d"); },
                  "String(\"\\u{200d}\")"},
        DebugCase{"StringLineSeparator", [] { return Value::string("\xe2\x80\xa8"); },
                  "String(\"\\u{2028}\")"},
        DebugCase{"StringSingleQuoteAndSpace", [] { return Value::string("it's ok"); },
                  "String(\"it's ok\")"},
        DebugCase{"StringCjkAndEmoji", [] { return Value::string("\xe4\xb8\xad\xf0\x9f\x98\x80"); },
                  "String(\"\xe4\xb8\xad\xf0\x9f\x98\x80\")"},
        DebugCase{"StringPrivateUse", [] { return Value::string("\xee\x80\x80"); },
                  "String(\"\\u{e000}\")"}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Containers, ValueDebugText,
    testing::Values(
        DebugCase{"EmptyList", [] { return Value::list({}); }, "List([])"},
        DebugCase{"EmptyMap", [] { return Value::map({}); }, "Map({})"},
        DebugCase{"IntList",
                  [] {
                    // Elements are joined with ", " inside List([...]).
                    return Value::list({Value::integer(1), Value::integer(2)});
                  },
                  "List([Integer(1), Integer(2)])"},
        DebugCase{"Map",
                  [] {
                    return Value::map({{"k", Value::integer(1)}});
                  },
                  "Map({\"k\": Integer(1)})"},
        DebugCase{"MapKeepsInsertionOrder",
                  [] {
                    // Keys b then a stay in that order, so maps print in insertion order, not
                    // sorted.
                    return Value::map({{"b", Value::integer(2)},
                                       {"a", Value::list({Value(), Value::floating(1.0)})}});
                  },
                  "Map({\"b\": Integer(2), \"a\": List([Null, Float(1.0)])})"},
        DebugCase{"MapKeyEscaped",
                  [] {
                    // A quote inside a key is escaped the same way as inside a String.
                    return Value::map({{"a\"b", Value()}});
                  },
                  "Map({\"a\\\"b\": Null})"},
        DebugCase{"NestedList",
                  [] {
                    return Value::list(
                        {Value::list({Value::list({})}), Value::map({{"x", Value::string("y")}})});
                  },
                  "List([List([List([])]), Map({\"x\": String(\"y\")})])"},
        DebugCase{"Node",
                  [] {
                    // Nodes print as the NodeValue fields, with property maps in the same layout
                    // as Map.
                    return Value::node(node(1, {"Person"}, {{"name", Value::string("Ann")}}));
                  },
                  "Node(NodeValue { id: 1, labels: [\"Person\"], properties: {\"name\": "
                  "String(\"Ann\")} })"},
        DebugCase{"NodeTwoLabels",
                  [] {
                    // The largest uint64 id prints in full as an unsigned number. Labels keep
                    // their given order, B before A.
                    return Value::node(node(18446744073709551615u, {"B", "A"}, {}));
                  },
                  "Node(NodeValue { id: 18446744073709551615, labels: [\"B\", \"A\"], "
                  "properties: {} })"},
        DebugCase{"Relationship",
                  [] {
                    // Relationships print the type name quoted and both end ids as plain numbers.
                    return Value::relationship(
                        RelationshipValue{7, "KNOWS", 1, 2, {{"since", Value::integer(2020)}}});
                  },
                  "Relationship(RelationshipValue { id: 7, rel_type: \"KNOWS\", start_node_id: "
                  "1, end_node_id: 2, properties: {\"since\": Integer(2020)} })"},
        DebugCase{"ZeroLengthPath",
                  [] {
                    // A zero-length path holds one node and no relationships. Path entries print
                    // as bare NodeValue and RelationshipValue, without the Node(...) or
                    // Relationship(...) wrapper.
                    PathValue p;
                    p.nodes.push_back(std::make_shared<NodeValue>(node(1, {}, {})));
                    return Value::path(std::move(p));
                  },
                  "Path(PathValue { nodes: [NodeValue { id: 1, labels: [], properties: {} }], "
                  "relationships: [] })"},
        DebugCase{"OneHopPath",
                  [] {
                    PathValue p;
                    p.nodes.push_back(std::make_shared<NodeValue>(node(1, {"A"}, {})));
                    p.nodes.push_back(std::make_shared<NodeValue>(node(2, {}, {})));
                    // Relationships go in their own vector, apart from nodes. Here the
                    // relationship's end ids 1 and 2 match the two node ids.
                    p.relationships.push_back(
                        std::make_shared<RelationshipValue>(RelationshipValue{3, "R", 1, 2, {}}));
                    return Value::path(std::move(p));
                  },
                  "Path(PathValue { nodes: [NodeValue { id: 1, labels: [\"A\"], properties: {} "
                  "}, NodeValue { id: 2, labels: [], properties: {} }], relationships: "
                  "[RelationshipValue { id: 3, rel_type: \"R\", start_node_id: 1, end_node_id: "
                  "2, properties: {} }] })"}),
    [](const auto& info) { return info.param.name; });

// Years 0 to 9999 print as four zero-padded digits and negative years as "-" with four digits,
// while years above 9999 take a "+" sign. The ends of the CalendarDate range print as -262143 and
// +262142. A nanosecond value of 1500000000 on 23:59:59 prints as second 60 with .500.
INSTANTIATE_TEST_SUITE_P(
    Temporal, ValueDebugText,
    testing::Values(
        DebugCase{"Date", [] { return Value::date({ymd(2024, 1, 5)}); },
                  "Date(DateValue { date: 2024-01-05 })"},
        DebugCase{"DateYear44", [] { return Value::date({ymd(44, 3, 15)}); },
                  "Date(DateValue { date: 0044-03-15 })"},
        DebugCase{"DateYearMinus1", [] { return Value::date({ymd(-1, 12, 31)}); },
                  "Date(DateValue { date: -0001-12-31 })"},
        DebugCase{"DateYear10000", [] { return Value::date({ymd(10000, 1, 1)}); },
                  "Date(DateValue { date: +10000-01-01 })"},
        DebugCase{"DateMin", [] { return Value::date({CalendarDate::min()}); },
                  "Date(DateValue { date: -262143-01-01 })"},
        DebugCase{"DateMax", [] { return Value::date({CalendarDate::max()}); },
                  "Date(DateValue { date: +262142-12-31 })"},
        DebugCase{"Time",
                  [] {
                    // Offsets in seconds print as ±HH:MM, so 3600 gives +01:00.
                    return Value::time({hms(12, 0, 0), 3600});
                  },
                  "Time(TimeValue { time: 12:00:00, offset: +01:00 })"},
        DebugCase{"TimeMillis",
                  [] {
                    // The 500000000 ns fraction prints as .500, and -19800 seconds as -05:30. In
                    // these cases fractions take 3, 6 or 9 digits, and a zero fraction is left
                    // off.
                    return Value::time({hms(12, 0, 0, 500000000), -19800});
                  },
                  "Time(TimeValue { time: 12:00:00.500, offset: -05:30 })"},
        DebugCase{"TimeOffsetSeconds",
                  [] {
                    // Seconds are added to the offset only when nonzero: 3630 gives +01:00:30.
                    return Value::time({hms(0, 0, 0), 3630});
                  },
                  "Time(TimeValue { time: 00:00:00, offset: +01:00:30 })"},
        DebugCase{"LocalTimeMicros", [] { return Value::local_time({hms(12, 0, 0, 250000)}); },
                  "LocalTime(LocalTimeValue { time: 12:00:00.000250 })"},
        DebugCase{"LocalTimeNanos", [] { return Value::local_time({hms(12, 0, 0, 1)}); },
                  "LocalTime(LocalTimeValue { time: 12:00:00.000000001 })"},
        DebugCase{"LocalTimeLeap", [] { return Value::local_time({hms(23, 59, 59, 1500000000)}); },
                  "LocalTime(LocalTimeValue { time: 23:59:60.500 })"},
        DebugCase{
            "DateTimeShiftedToOffset",
            [] {
              // make takes the date and time as UTC and shifts them to the offset for printing:
              // 12:00 plus 7200 seconds reads 14:00+02:00. With no zone name, the name prints as
              // None.
              return Value::datetime(DateTimeValue::make({ymd(2024, 1, 1), hms(12, 0, 0)}, 7200));
            },
            "DateTime(DateTimeValue { datetime: 2024-01-01T14:00:00+02:00, "
            "timezone_name: None })"},
        DebugCase{"DateTimeNamedZoneCrossesDay",
                  [] {
                    // 23:30 UTC plus 3600 seconds crosses into the next day, 00:30 on March 2. A
                    // given zone name prints as Some("...").
                    return Value::datetime(DateTimeValue::make({ymd(2024, 3, 1), hms(23, 30, 0)},
                                                               3600, "Europe/Berlin"));
                  },
                  "DateTime(DateTimeValue { datetime: 2024-03-02T00:30:00+01:00, "
                  "timezone_name: Some(\"Europe/Berlin\") })"},
        DebugCase{"DateTimeNegativeOffset",
                  [] {
                    // 02:00 UTC minus 18000 seconds falls back into the previous day and year. The
                    // 5000 ns fraction prints with six digits, as .000005.
                    return Value::datetime(
                        DateTimeValue::make({ymd(2024, 1, 1), hms(2, 0, 0, 5000)}, -18000));
                  },
                  "DateTime(DateTimeValue { datetime: 2023-12-31T21:00:00.000005-05:00, "
                  "timezone_name: None })"},
        DebugCase{"LocalDateTime",
                  [] {
                    // A local datetime prints with no offset and no zone field.
                    return Value::local_datetime({{ymd(2024, 1, 5), hms(12, 0, 0)}});
                  },
                  "LocalDateTime(LocalDateTimeValue { datetime: 2024-01-05T12:00:00 })"},
        DebugCase{"Duration",
                  [] {
                    // Duration fields print as stored: 14 months are not folded into years, and 90
                    // seconds are not folded into minutes.
                    return Value::duration({14, 0, 90, 500000000});
                  },
                  "Duration(DurationValue { months: 14, days: 0, seconds: 90, nanos: 500000000 "
                  "})"},
        DebugCase{"DurationNegative",
                  [] {
                    // Each field keeps its own sign and is printed as given.
                    return Value::duration({-1, -2, -3, -4});
                  },
                  "Duration(DurationValue { months: -1, days: -2, seconds: -3, nanos: -4 })"},
        DebugCase{"ExtendedDate",
                  [] { return Value::extended_date(*ExtendedDateValue::create(1000000, 1, 1)); },
                  "ExtendedDate(ExtendedDateValue { year: 1000000, month: 1, day: 1 })"},
        DebugCase{"ExtendedLocalDateTime",
                  [] {
                    // Extended dates and times print every field as a plain number rather than as
                    // ISO text, even for years far beyond the CalendarDate range.
                    return Value::extended_local_datetime(
                        {*ExtendedDateValue::create(-1000000, 12, 31), 10, 30, 5, 250});
                  },
                  "ExtendedLocalDateTime(ExtendedLocalDateTimeValue { date: ExtendedDateValue "
                  "{ year: -1000000, month: 12, day: 31 }, hour: 10, minute: 30, second: 5, "
                  "nanosecond: 250 })"}),
    [](const auto& info) { return info.param.name; });

// Record text lists the column names first, then the values keyed by those names.
TEST(RecordDebugText, ColumnsAndValuesInInsertionOrder) {
  Record r;
  r.insert("n", Value::integer(1));
  EXPECT_EQ(r.debug_text(), "Record { columns: [\"n\"], values: {\"n\": Integer(1)} }");
  r.insert("m", Value::string("x"));
  r.insert("n", Value());  // replaces in place, keeps the first position
  EXPECT_EQ(r.debug_text(),
            "Record { columns: [\"n\", \"m\"], values: {\"n\": Null, \"m\": String(\"x\")} }");
  // An empty record still prints both brackets.
  EXPECT_EQ(Record().debug_text(), "Record { columns: [], values: {} }");
}

}  // namespace
}  // namespace zub

namespace zub {
namespace {

// Every finite float's text reads back to the same bits, uses the plain layout exactly for
// magnitudes in [1e-4, 1e16) and zero, and writes exponents without "+" or leading zeros.
TEST(FloatText, RoundTripsAndPicksTheLayoutByMagnitude) {
  // A fixed seed makes every failing value reproducible from its printed text.
  std::mt19937_64 rng(99);
  for (int i = 0; i < 20000; ++i) {
    double d;
    // Odd iterations use random bit patterns, skipping NaN and infinities. Even ones use mantissas
    // 1 to 1000000 scaled by 2^-80 to 2^39, roughly 1e-24 to 5e17, which straddle both layout
    // boundaries.
    if (i % 2) {
      const uint64_t bits = rng();
      std::memcpy(&d, &bits, sizeof d);
      if (!std::isfinite(d)) continue;
    } else {
      // Magnitudes around the layout boundaries.
      d = std::ldexp(double(rng() % 1000000) + 1, int(rng() % 120) - 80);
    }
    const std::string text = float_text(d);
    char* end = nullptr;
    // strtod must consume the whole text, so no suffix or stray character may follow the number.
    const double back = std::strtod(text.c_str(), &end);
    ASSERT_EQ(*end, '\0') << text;
    // Comparing bits instead of using == tells -0.0 from 0.0 and catches any rounding loss.
    ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << text;
    const double m = std::fabs(d);
    const bool plain = m == 0 || (m >= 1e-4 && m < 1e16);
    ASSERT_EQ(text.find('e') == std::string::npos, plain) << text;
    if (plain) {
      // Plain text always carries a decimal point, so whole numbers print as 1.0, not 1.
      ASSERT_NE(text.find('.'), std::string::npos) << text;
    } else {
      // Exponents carry no plus sign and no leading zero, as in 1e16 and 1e-5, never 1e+16 or
      // 1e-05.
      ASSERT_EQ(text.find("e+"), std::string::npos) << text;
      ASSERT_EQ(text.find("e0"), std::string::npos) << text;
      ASSERT_EQ(text.find("e-0"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace zub
