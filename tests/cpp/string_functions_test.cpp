/*
 * Checks the string built-ins by calling each function by name on a list of argument values and
 * comparing the printed outcome with an expected string. Each case is one CallCase holding the
 * function name, its arguments and the expected text. Values print in forms such as Boolean(true)
 * or List([...]), and failures print as "error: " followed by the kind and message. Parameterized
 * suites cover predicates, split and replace, cutting, trimming and case mapping, and toString,
 * and a separate test covers temporal values.
 */
#include "function_call_cases.h"

namespace zub::testing_functions {
namespace {

// Empty subclass that gives the parameterized cases below a suite name while reusing the
// FunctionCallTest fixture unchanged.
class StringFunctionTest : public FunctionCallTest {};

// One body serves every case. Names in the cases are written in lowercase, yet the expected error
// texts spell them in camel case (startsWith(), toUpper()).
TEST_P(StringFunctionTest, Result) {
  const CallCase& c = GetParam();
  EXPECT_EQ(call_text(c.function, c.args), c.expected);
}

// An empty needle matches at the start, at the end and inside any string. A null in either
// position yields Null even when the other argument is not a string, as with the null-then-1 case.
// A non-null, non-string argument is a type error, and a wrong argument count is reported as an
// invalid argument. The "héllo" case checks matching on multi-byte text.
INSTANTIATE_TEST_SUITE_P(
    Predicates, StringFunctionTest,
    ::testing::Values(CallCase{"startswith", {S("abc"), S("")}, "Boolean(true)"},
                      CallCase{"endswith", {S("abc"), S("")}, "Boolean(true)"},
                      CallCase{"contains", {S("abc"), S("")}, "Boolean(true)"},
                      CallCase{"startswith", {S("abc"), S("abcd")}, "Boolean(false)"},
                      CallCase{"endswith", {S("abc"), S("bc")}, "Boolean(true)"},
                      CallCase{"contains", {S("héllo"), S("él")}, "Boolean(true)"},
                      CallCase{"startswith", {Null(), I(1)}, "Null"},
                      CallCase{"startswith", {S("a"), Null()}, "Null"},
                      CallCase{"startswith",
                               {I(1), S("a")},
                               "error: Type error: startsWith() requires string arguments"},
                      CallCase{
                          "contains",
                          {S("a")},
                          "error: Invalid argument: contains() requires exactly 2 arguments"}));

// Split keeps empty pieces, including trailing ones: "a,b,,c," on "," gives five pieces ending in
// "". An empty input gives one empty piece. An empty separator puts an empty piece at each end
// with one piece per character between, counted by code point as "ñé" shows. Replace works left to
// right without overlap, so "aaa" with "aa"→"b" gives "ba". An empty search text inserts the
// replacement at every boundary: "abc" becomes "-a-b-c-".
INSTANTIATE_TEST_SUITE_P(
    SplitAndReplace, StringFunctionTest,
    ::testing::Values(
        CallCase{"split",
                 {S("a,b,,c,"), S(",")},
                 R"(List([String("a"), String("b"), String(""), String("c"), String("")]))"},
        CallCase{"split", {S(""), S(",")}, R"(List([String("")]))"},
        CallCase{"split", {S("abc"), S("x")}, R"(List([String("abc")]))"},
        CallCase{"split",
                 {S("abc"), S("")},
                 R"(List([String(""), String("a"), String("b"), String("c"), String("")]))"},
        CallCase{
            "split", {S("aXYbXY"), S("XY")}, R"(List([String("a"), String("b"), String("")]))"},
        CallCase{"split",
                 {S("ñé"), S("")},
                 R"(List([String(""), String("ñ"), String("é"), String("")]))"},
        CallCase{"split", {S("a"), I(1)}, "error: Type error: split() requires string arguments"},
        CallCase{"replace", {S("aaa"), S("aa"), S("b")}, R"(String("ba"))"},
        CallCase{"replace", {S("abc"), S(""), S("-")}, R"(String("-a-b-c-"))"},
        CallCase{"replace", {S("é"), S(""), S("-")}, R"(String("-é-"))"},
        CallCase{"replace", {S("abc"), S("b"), Null()}, "Null"},
        CallCase{"replace",
                 {I(1), S("a"), S("b")},
                 "error: Type error: replace() requires string arguments"},
        CallCase{"replace",
                 {S("a"), S("b")},
                 "error: Invalid argument: replace() requires exactly 3 arguments"}));

// left and right count characters, not bytes: left("héllo", 2) is "hé". Counts of zero or below
// give "", and counts past the length give the whole string. For substring, a negative start acts
// as 0, so (-2, 2) gives "he", and a negative length gives "". A start at or past the end returns
// "" before the length's type is checked, so (10, "x") succeeds while (1, "x") is a type error. A
// non-integer start stays a type error even when the length is null.
INSTANTIATE_TEST_SUITE_P(
    Cutting, StringFunctionTest,
    ::testing::Values(
        CallCase{"left", {S("héllo"), I(2)}, R"(String("hé"))"},
        CallCase{"left", {S("abc"), I(0)}, R"(String(""))"},
        CallCase{"left", {S("abc"), I(-1)}, R"(String(""))"},
        CallCase{"left", {S("abc"), I(10)}, R"(String("abc"))"},
        CallCase{"left",
                 {S("abc"), S("1")},
                 "error: Type error: left() requires a string and an integer"},
        CallCase{"left", {Null(), S("1")}, "Null"},
        CallCase{"right", {S("héllo"), I(3)}, R"(String("llo"))"},
        CallCase{"right", {S("héllo"), I(4)}, R"(String("éllo"))"},
        CallCase{"right", {S("abc"), I(5)}, R"(String("abc"))"},
        CallCase{"right", {S("abc"), I(-3)}, R"(String(""))"},
        CallCase{"substring", {S("hello"), I(1)}, R"(String("ello"))"},
        CallCase{"substring", {S("hello"), I(1), I(3)}, R"(String("ell"))"},
        CallCase{"substring", {S("héllo"), I(1), I(2)}, R"(String("él"))"},
        CallCase{"substring", {S("hello"), I(-2), I(2)}, R"(String("he"))"},
        CallCase{"substring", {S("hello"), I(2), I(-1)}, R"(String(""))"},
        CallCase{"substring", {S("hello"), I(10), S("x")}, R"(String(""))"},
        CallCase{"substring", {S(""), I(0), S("x")}, R"(String(""))"},
        CallCase{"substring",
                 {S("hello"), I(1), S("x")},
                 "error: Type error: substring() length must be an integer"},
        CallCase{"substring", {S("hello"), I(1), Null()}, "Null"},
        CallCase{"substring", {I(5), Null()}, "Null"},
        CallCase{"substring",
                 {I(5), I(1)},
                 "error: Type error: substring() requires (string, integer, integer?)"},
        CallCase{"substring",
                 {S("hello"), S("1"), Null()},
                 "error: Type error: substring() requires (string, integer, integer?)"},
        CallCase{"substring",
                 {S("hello")},
                 "error: Invalid argument: substring() requires 2 or 3 arguments"}));

INSTANTIATE_TEST_SUITE_P(
    TrimAndCase, StringFunctionTest,
    ::testing::Values(
        CallCase{"trim", {S("  a b  ")}, R"(String("a b"))"},
        CallCase{"ltrim", {S("\u3000\t a ")}, R"(String("a "))"},
        CallCase{"rtrim", {S(" a \u00a0\n")}, R"(String(" a"))"},
        CallCase{"trim", {S("\u2028x\u200a")}, R"(String("x"))"},
        // U+200B (zero width space) is not White_Space.
        CallCase{"trim", {S("\u200bx")}, R"(String("\u{200b}x"))"},
        CallCase{"trim", {S("")}, R"(String(""))"}, CallCase{"trim", {S(" \t ")}, R"(String(""))"},
        CallCase{"trim", {I(1)}, "error: Type error: trim() requires a string, got INTEGER"},
        CallCase{"trim", {}, "error: Invalid argument: trim() requires exactly 1 argument"},
        CallCase{"trim", {Null()}, "Null"},
        CallCase{"toupper", {S("straße")}, R"(String("STRASSE"))"},
        CallCase{"tolower", {S("ΟΔΟΣ")}, R"(String("οδος"))"},
        CallCase{"tolower", {S("ΣΑΣ ΟΔΟΣ")}, R"(String("σας οδος"))"},
        CallCase{"tolower", {S("İ")}, R"(String("i\u{307}"))"},
        CallCase{"toupper", {S("abc-Z")}, R"(String("ABC-Z"))"},
        CallCase{"tolower", {L({})}, "error: Type error: toLower() requires a string, got LIST"},
        CallCase{"toupper",
                 {S("a"), S("b")},
                 "error: Invalid argument: toUpper() requires exactly 1 argument"}));

// Floats print in plain decimal with no exponent, even for 1e22 and 1.5e-7, and whole values drop
// any ".0". 0.1 and 123456.789 print exactly as written. Negative zero keeps its sign, NaN prints
// "NaN" and negative infinity "-inf". INT64_MIN prints in full. Lists and maps are rejected with a
// type error that names the kind.
INSTANTIATE_TEST_SUITE_P(
    ToString, StringFunctionTest,
    ::testing::Values(CallCase{"tostring", {F(1.0)}, R"(String("1"))"},
                      CallCase{"tostring", {F(2.5)}, R"(String("2.5"))"},
                      CallCase{"tostring", {F(1.5e-7)}, R"(String("0.00000015"))"},
                      CallCase{"tostring", {F(1e21)}, R"(String("1000000000000000000000"))"},
                      CallCase{"tostring", {F(1e22)}, R"(String("10000000000000000000000"))"},
                      CallCase{"tostring", {F(0.1)}, R"(String("0.1"))"},
                      CallCase{"tostring", {F(-0.0)}, R"(String("-0"))"},
                      CallCase{"tostring", {F(123456.789)}, R"(String("123456.789"))"},
                      CallCase{"tostring", {F(std::nan(""))}, R"(String("NaN"))"},
                      CallCase{"tostring", {F(-HUGE_VAL)}, R"(String("-inf"))"},
                      CallCase{"tostring", {B(true)}, R"(String("true"))"},
                      CallCase{"tostring", {I(-7)}, R"(String("-7"))"},
                      CallCase{"tostring", {I(INT64_MIN)}, R"(String("-9223372036854775808"))"},
                      CallCase{"tostring", {S("x")}, R"(String("x"))"},
                      CallCase{"tostring", {Null()}, "Null"},
                      CallCase{"tostring",
                               {L({I(1)})},
                               "error: Type error: toString() cannot convert LIST to string"},
                      CallCase{"tostring",
                               {Value::map({})},
                               "error: Type error: toString() cannot convert MAP to string"}));

// Temporal values print in their text forms.
TEST(ToStringTemporal, UsesTheTextForms) {
  // The date factory returns an optional, and ASSERT_TRUE stops the test here if it is empty,
  // before the dereference below.
  const auto date = CalendarDate::from_ymd(2015, 7, 4);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(call_text("tostring", {Value::date(DateValue{*date})}), R"(String("2015-07-04"))");
  // A negative year prints with its sign and zero-padded to four digits: year -44 shows as
  // "-0044".
  const auto old = CalendarDate::from_ymd(-44, 3, 15);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(call_text("tostring", {Value::date(DateValue{*old})}), R"(String("-0044-03-15"))");
  // The parts print as P1Y2MT1M30.5S: 14 months split into 1Y2M, 90 seconds into 1M30S, and
  // 500000000 nanoseconds add ".5". The zero part is left out.
  EXPECT_EQ(call_text("tostring", {Value::duration(DurationValue{14, 0, 90, 500000000})}),
            R"(String("P1Y2MT1M30.5S"))");
  // A seven-digit year needs the extended date type. Its text prints with no leading "+", unlike
  // the "+1000000" form that date strings are given in.
  const auto ext = ExtendedDateValue::create(1000000, 1, 2);
  ASSERT_TRUE(ext.has_value());
  EXPECT_EQ(call_text("tostring", {Value::extended_date(*ext)}), R"(String("1000000-01-02"))");
}

}  // namespace
}  // namespace zub::testing_functions
