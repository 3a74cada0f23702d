// The operators of expressions: three-valued logic, the two equalities, comparisons with Null and
// NaN, regular expressions, arithmetic with its zero divisors and overflow, string predicates,
// index access, slices and IN.
#include <gtest/gtest.h>

#include "evaluator_test_support.h"

namespace zub::evaluator_testing {
namespace {

class OperatorCases : public testing::TestWithParam<EvalCase> {};

TEST_P(OperatorCases, Evaluate) {
  EvalHarness h;
  // min reaches the smallest 64-bit integer directly: -min and min / -1 overflow, while min % -1
  // is 0.
  h.var("nan", Value::floating(std::numeric_limits<double>::quiet_NaN()));
  h.var("min", Value::integer(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(h.show(GetParam().expression), GetParam().expected);
}

// Operands count by truthiness: 1 AND 2 is true, NaN is true (NOT nan is false), and 0, -0.0 and
// empty values are false. Null is unknown, so null AND false is false but null AND true stays
// null. IS NULL and = still evaluate every operand, so missing names there are errors.
INSTANTIATE_TEST_SUITE_P(
    Logic, OperatorCases,
    testing::Values(
        EvalCase{"null AND false", "false"}, EvalCase{"null AND true", "null"},
        EvalCase{"null AND 0", "null"}, EvalCase{"false AND null", "false"},
        EvalCase{"true AND null", "null"}, EvalCase{"0 AND true", "false"},
        EvalCase{"1 AND 2", "true"}, EvalCase{"'x' AND ''", "false"},
        EvalCase{"true AND 'x'", "true"}, EvalCase{"null OR true", "true"},
        EvalCase{"null OR false", "null"}, EvalCase{"null OR 1", "null"},
        EvalCase{"true OR null", "true"}, EvalCase{"false OR null", "null"},
        EvalCase{"'' OR 'x'", "true"}, EvalCase{"[] OR []", "false"},
        EvalCase{"true XOR null", "null"}, EvalCase{"1 XOR 0", "true"},
        EvalCase{"true XOR true", "false"}, EvalCase{"'a' XOR []", "true"},
        EvalCase{"NOT null", "null"}, EvalCase{"NOT 0", "true"}, EvalCase{"NOT 0.0", "true"},
        EvalCase{"NOT -0.0", "true"}, EvalCase{"NOT ''", "true"}, EvalCase{"NOT []", "true"},
        EvalCase{"NOT {}", "true"}, EvalCase{"NOT nan", "false"},
        // The right operand is evaluated only when the left one does not decide.
        EvalCase{"false AND $missing", "false"}, EvalCase{"true OR $missing", "true"},
        EvalCase{"true AND $missing", "!Variable not found: parameter $missing"},
        EvalCase{"null = $missing", "!Variable not found: parameter $missing"},
        EvalCase{"x IS NULL", "!Variable not found: x"}, EvalCase{"null IS NULL", "true"},
        EvalCase{"1 IS NULL", "false"}, EvalCase{"null IS NOT NULL", "false"},
        EvalCase{"[] IS NOT NULL", "true"}));

// A definite mismatch makes containers unequal whatever nulls they hold; otherwise a null makes
// the result null. [1, null] = [2, null] is false from the first element, [1, null] = [1, null, 3]
// is false from the lengths, and [1, null] = [1, null] stays null. Maps need the same key set in
// any order, so {a: null} = {} is false. INTEGER and FLOAT compare by value, and NaN equals
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Equality, OperatorCases,
    testing::Values(
        EvalCase{"null = null", "null"}, EvalCase{"null <> 1", "null"},
        EvalCase{"1 = 1.0", "true"}, EvalCase{"1 = '1'", "false"}, EvalCase{"1 <> '1'", "true"},
        EvalCase{"nan = nan", "false"}, EvalCase{"nan <> nan", "true"},
        EvalCase{"[1, null] = [1, null]", "null"}, EvalCase{"[1, null] = [2, null]", "false"},
        EvalCase{"[null, 2] = [1, 3]", "false"}, EvalCase{"[1, null] = [1, null, 3]", "false"},
        EvalCase{"[] = []", "true"}, EvalCase{"[1] = [1.0]", "true"},
        EvalCase{"[[1, null]] = [[1, 2]]", "null"}, EvalCase{"[[1, null], 3] = [[1, 2], 4]", "false"},
        EvalCase{"[1, null] <> [1, null]", "null"}, EvalCase{"{a: 1} = {a: 1}", "true"},
        EvalCase{"{a: null} = {a: null}", "null"}, EvalCase{"{a: null} = {}", "false"},
        EvalCase{"{a: 1, b: 2} = {b: 2, a: 1}", "true"}, EvalCase{"{} = {}", "true"},
        EvalCase{"{a: 1} = [1]", "false"}, EvalCase{"{a: [null]} = {a: [1]}", "null"},
        EvalCase{"{a: 1} = {b: 1}", "false"}));

// Ordering works within numbers, strings, lists and booleans (false before true); across types and
// on maps it is null. NaN against a number is false for every operator, but against a string it is
// null. The float literal rounds to 2^63 as a double, so the integer maximum is not greater than
// it.
INSTANTIATE_TEST_SUITE_P(
    Comparison, OperatorCases,
    testing::Values(
        EvalCase{"1 < 2.5", "true"}, EvalCase{"'a' < 'b'", "true"}, EvalCase{"'a' < 1", "null"},
        EvalCase{"[1, 2] < [1, 3]", "true"}, EvalCase{"{a: 1} < {a: 2}", "null"},
        EvalCase{"2 <= 2", "true"}, EvalCase{"3 > 2", "true"}, EvalCase{"2 >= 3", "false"},
        EvalCase{"null < 1", "null"}, EvalCase{"nan < 1", "false"}, EvalCase{"nan >= 1", "false"},
        EvalCase{"nan < 'a'", "null"}, EvalCase{"nan XOR false", "true"},
        EvalCase{"9223372036854775807 > 9223372036854775806.0", "false"},
        EvalCase{"true < false", "false"}));

// A match may occur anywhere unless anchored: 'b' matches 'abc', but '^b' does not. Null on either
// side gives null, and other types are errors naming both. '.' matches é as one character, and
// inline flags like (?i) work.
INSTANTIATE_TEST_SUITE_P(
    Regex, OperatorCases,
    testing::Values(EvalCase{"'abc' =~ 'b'", "true"}, EvalCase{"'abc' =~ '^b'", "false"},
                    EvalCase{"'abc' =~ '^abc$'", "true"}, EvalCase{"'abc' =~ null", "null"},
                    EvalCase{"null =~ 1", "null"},
                    EvalCase{"1 =~ 'a'", "!Type error: Cannot regex match INTEGER with STRING"},
                    EvalCase{"'a' =~ 1", "!Type error: Cannot regex match STRING with INTEGER"},
                    EvalCase{"'héllo' =~ 'h.llo'", "true"}, EvalCase{"'ABC' =~ '(?i)b'", "true"},
                    EvalCase{"'abc' =~ ('^' + 'b')", "false"}));

// Integer division truncates toward zero (-7 / 2 is -3), and % takes the dividend's sign; ^ always
// yields FLOAT. Dividing by integer 0, or taking % by any zero, gives null even with a STRING on
// the left, while division by 0.0 gives inf or NaN. + joins strings and lists and adds a scalar at
// either end of a list; other mixed pairs give null.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, OperatorCases,
    testing::Values(
        EvalCase{"1 + 2.5", "3.5"}, EvalCase{"3 - 1", "2"}, EvalCase{"1.5 * 2", "3.0"},
        EvalCase{"7 / 2", "3"}, EvalCase{"7.0 / 2", "3.5"}, EvalCase{"-7 / 2", "-3"},
        EvalCase{"7 % -3", "1"}, EvalCase{"-7 % 3", "-1"}, EvalCase{"-7.5 % 2", "-1.5"},
        EvalCase{"2 ^ 3", "8.0"}, EvalCase{"2 ^ -1", "0.5"}, EvalCase{"0 ^ 0", "1.0"},
        EvalCase{"1 / 0", "null"}, EvalCase{"1.0 / 0", "null"}, EvalCase{"1 / 0.0", "inf"},
        EvalCase{"0 / 0.0", "NaN"}, EvalCase{"1 % 0", "null"}, EvalCase{"1.5 % 0.0", "null"},
        EvalCase{"'a' / 0", "null"}, EvalCase{"'a' % 0.0", "null"},
        EvalCase{"'a' / 1", "!Type error: Cannot divide STRING by INTEGER"},
        EvalCase{"'a' ^ 2", "!Type error: Cannot compute STRING ^ INTEGER"},
        EvalCase{"'a' % 2", "!Type error: Cannot compute STRING % INTEGER"},
        EvalCase{"'ab' + 'cd'", "'abcd'"}, EvalCase{"'a' + 1", "null"},
        EvalCase{"true + 1", "null"}, EvalCase{"[1] + [2, 3]", "[1, 2, 3]"},
        EvalCase{"[1] + 2", "[1, 2]"}, EvalCase{"0 + [1]", "[0, 1]"},
        EvalCase{"[1] + [[2]]", "[1, [2]]"}, EvalCase{"'a' + [1]", "['a', 1]"},
        EvalCase{"{a: 1} + {b: 2}", "null"}, EvalCase{"null + 1", "null"},
        EvalCase{"'a' - 'a'", "!Type error: Cannot subtract STRING from STRING"},
        EvalCase{"'a' - 1", "!Type error: Cannot subtract INTEGER from STRING"},
        EvalCase{"[1] * 2", "!Type error: Cannot multiply LIST and INTEGER"},
        EvalCase{"-null", "null"}, EvalCase{"+null", "null"}, EvalCase{"+1.5", "1.5"},
        EvalCase{"-'a'", "!Type error: Cannot negate STRING"},
        EvalCase{"+true", "!Type error: Cannot apply + to BOOLEAN"}, EvalCase{"-0.0", "-0.0"},
        EvalCase{"- -3", "3"}, EvalCase{"min % -1", "0"}));

// Integers never wrap: every result without a 64-bit value is an error.
INSTANTIATE_TEST_SUITE_P(
    Overflow, OperatorCases,
    testing::Values(
        EvalCase{"9223372036854775807 + 1",
                 "!Invalid argument: integer overflow: 9223372036854775807 + 1"},
        EvalCase{"-9223372036854775807 - 2",
                 "!Invalid argument: integer overflow: -9223372036854775807 - 2"},
        EvalCase{"4611686018427387904 * 2",
                 "!Invalid argument: integer overflow: 4611686018427387904 * 2"},
        EvalCase{"-(-9223372036854775807 - 1)",
                 "!Invalid argument: integer overflow: -(-9223372036854775808)"},
        EvalCase{"-min", "!Invalid argument: integer overflow: -(-9223372036854775808)"},
        EvalCase{"min / -1", "!Invalid argument: integer overflow: -9223372036854775808 / -1"},
        EvalCase{"9223372036854775807 + 1.0", "9.223372036854776e18"}));

// Matching is case-sensitive, and a null or non-string operand gives null rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Strings, OperatorCases,
    testing::Values(EvalCase{"'abc' STARTS WITH ''", "true"},
                    EvalCase{"'abc' CONTAINS null", "null"}, EvalCase{"1 STARTS WITH '1'", "null"},
                    EvalCase{"'Abc' STARTS WITH 'a'", "false"},
                    EvalCase{"'abc' ENDS WITH 'bc'", "true"}, EvalCase{"'abc' CONTAINS 'b'", "true"},
                    EvalCase{"'abc' CONTAINS 'd'", "false"}));

// Negative indices count from the end, so [-1] is 3; an index outside the list, even min, gives
// null. Lists take only INTEGER indices, maps only string keys, and strings reject an integer
// index. A null subject or index gives null, but the index is still evaluated, so an unknown x
// errors.
INSTANTIATE_TEST_SUITE_P(
    Index, OperatorCases,
    testing::Values(
        EvalCase{"[1, 2, 3][-1]", "3"}, EvalCase{"[1, 2, 3][3]", "null"},
        EvalCase{"[1, 2, 3][-4]", "null"}, EvalCase{"[][0]", "null"},
        EvalCase{"[1, 2, 3][1.0]", "!Type error: Cannot index LIST with FLOAT"},
        EvalCase{"'abc'[0]", "!Type error: Cannot index STRING with INTEGER"},
        EvalCase{"{a: 1}[0]", "!Type error: Cannot index MAP with INTEGER"},
        EvalCase{"null[0]", "null"}, EvalCase{"[1][null]", "null"}, EvalCase{"5[null]", "null"},
        EvalCase{"'abc'[null]", "null"}, EvalCase{"null[x]", "!Variable not found: x"},
        EvalCase{"{a: 1}['a']", "1"}, EvalCase{"{a: 1}['b']", "null"},
        EvalCase{"[[1, 2], [3]][0][1]", "2"}, EvalCase{"[1, 2][min]", "null"}));

// Start is inclusive and end exclusive, and negative bounds count from the end before clamping to
// the length: [-2..] on three elements starts at 1, and [-10..-5] clamps to 0..0 and is empty.
// Strings slice by characters, so 'héllo'[1..3] is 'él'. Once the subject or start is null, the
// result is null and later bounds go unread, so y and z are never looked up.
INSTANTIATE_TEST_SUITE_P(
    Slices, OperatorCases,
    testing::Values(
        EvalCase{"[1, 2, 3, 4][1..3]", "[2, 3]"}, EvalCase{"[1, 2, 3][-2..]", "[2, 3]"},
        EvalCase{"[1, 2, 3][..-1]", "[1, 2]"}, EvalCase{"[1, 2, 3][..]", "[1, 2, 3]"},
        EvalCase{"[1, 2, 3][2..1]", "[]"}, EvalCase{"[1, 2, 3][5..10]", "[]"},
        EvalCase{"[1, 2, 3][-10..-5]", "[]"}, EvalCase{"'héllo'[1..3]", "'él'"},
        EvalCase{"'abc'[5..]", "''"}, EvalCase{"[1, 2][null..1]", "null"},
        EvalCase{"[1, 2][0..null]", "null"}, EvalCase{"null[y..z]", "null"},
        EvalCase{"[1, 2][null..z]", "null"},
        EvalCase{"[1, 2]['a'..]", "!Type error: Slice start must be integer, got STRING"},
        EvalCase{"[1, 2][..1.5]", "!Type error: Slice end must be integer, got FLOAT"},
        EvalCase{"5[0..1]", "!Type error: Cannot slice INTEGER, expected list or string"},
        EvalCase{"[1, 2][min..]", "[1, 2]"}));

// Membership uses three-valued equality: a match wins over nulls, and no match with a null present
// gives null; an empty list gives false even for null. On a string, IN tests substring
// containment: a non-string item gives false and null gives null.
INSTANTIATE_TEST_SUITE_P(
    In, OperatorCases,
    testing::Values(
        EvalCase{"2 IN [1, 2, 3]", "true"}, EvalCase{"4 IN [1, 2, 3]", "false"},
        EvalCase{"4 IN [1, null]", "null"}, EvalCase{"1 IN [null, 1]", "true"},
        EvalCase{"[1, 2] IN [[1, 2]]", "true"}, EvalCase{"[1, null] IN [[1, 2]]", "null"},
        EvalCase{"null IN []", "false"}, EvalCase{"null IN [1]", "null"},
        EvalCase{"1 IN null", "null"}, EvalCase{"'b' IN 'abc'", "true"},
        EvalCase{"'' IN 'abc'", "true"}, EvalCase{"'abcd' IN 'abc'", "false"},
        EvalCase{"1 IN 'abc'", "false"}, EvalCase{"null IN 'abc'", "null"},
        EvalCase{"1 IN 5", "!Type error: IN requires a list or string, got INTEGER"},
        EvalCase{"1 IN {a: 1}", "!Type error: IN requires a list or string, got MAP"}));

// The prefix check leaves the regex library's wording free. The same text must come back when the
// pattern arrives through a variable, and rebinding p to a valid pattern must still match.
TEST(EvaluatorRegex, BadPatternIsAnErrorAndIsCompiledOnce) {
  EvalHarness h;
  const std::string message = h.show("'a' =~ '('");
  EXPECT_EQ(message.rfind("!Invalid regex pattern: ", 0), 0u) << message;
  // A pattern computed per row: both rows see the same cached failure.
  h.var("p", Value::string("("));
  EXPECT_EQ(h.show("'a' =~ p"), message);
  h.var("p", Value::string("[bc]"));
  EXPECT_EQ(h.show("'abc' =~ p"), "true");
}

}  // namespace
}  // namespace zub::evaluator_testing
