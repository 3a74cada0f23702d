/*
 * Checks the current-time functions and the epoch constructors by comparing each call's rendered
 * outcome with expected text. Every parameterized row runs under the FixedClockTest fixture. Under
 * it, realtime, statement and transaction readings all show the same pinned instant,
 * 2021-07-15T10:30:00.123456789Z. The plain test at the end drives the shared test context's clock
 * directly: reset, optionally set, read, then reset again so no pinned reading remains for later
 * tests.
 */
#include <gtest/gtest.h>

#include "temporal_test_support.h"

namespace zub::temporal {
namespace {

using namespace testing_support;

// Short alias so each table row fits compactly.
#define CASE CALL_CASE

class CurrentTimeTest : public FixedClockTest {};

// One assertion serves every row: the rendered outcome must equal the expected text, whether a
// value, "null" or an error message.
TEST_P(CurrentTimeTest, Result) {
  EXPECT_EQ(outcome(GetParam().run), GetParam().expected);
}

// A null argument gives null instead of an argument-count error, while any other argument is
// rejected. Each kind shows only its own fields of the one pinned instant.
INSTANTIATE_TEST_SUITE_P(
    Variants, CurrentTimeTest,
    testing::Values(
        CASE(call("date.realtime", {}), "Date 2021-07-15"),
        CASE(call("date.statement", {}), "Date 2021-07-15"),
        CASE(call("date.transaction", {}), "Date 2021-07-15"),
        CASE(call("time.realtime", {}), "Time 10:30:00.123456789Z"),
        CASE(call("localtime.statement", {}), "LocalTime 10:30:00.123456789"),
        CASE(call("datetime.transaction", {}), "DateTime 2021-07-15T10:30:00.123456789Z"),
        CASE(call("localdatetime.realtime", {}), "LocalDateTime 2021-07-15T10:30:00.123456789"),
        CASE(call("date.realtime", {N()}), "null"),
        CASE(call("date.realtime", {I(1)}),
             "error: Invalid argument: date.realtime() takes no arguments"),
        CASE(call("localdatetime.statement", {N(), N()}),
             "error: Invalid argument: localdatetime.statement() takes no arguments")));

// Seconds and nanoseconds add, so (1, 500000000) is 1.5 s past the epoch. A full second or more of
// nanoseconds is accepted at second 59, reading as leap second 60.5, but not at 58. Negative
// nanoseconds fail. A null in either position yields null even when the other argument is wrong.
INSTANTIATE_TEST_SUITE_P(
    Epoch, CurrentTimeTest,
    testing::Values(
        CASE(call("datetime.fromepoch", {I(0)}), "DateTime 1970-01-01T00:00Z"),
        CASE(call("datetime.fromepoch", {I(-1)}), "DateTime 1969-12-31T23:59:59Z"),
        CASE(call("datetime.fromepoch", {I(1), I(500000000)}), "DateTime 1970-01-01T00:00:01.5Z"),
        CASE(call("datetime.fromepoch", {I(59), I(1500000000)}), "DateTime 1970-01-01T00:00:60.5Z"),
        CASE(call("datetime.fromepoch", {I(58), I(1500000000)}),
             "error: Invalid argument: Invalid epoch seconds: 58"),
        CASE(call("datetime.fromepoch", {I(0), I(-1)}),
             "error: Invalid argument: Invalid epoch seconds: 0"),
        CASE(call("datetime.fromepoch", {I(INT64_MAX)}),
             "error: Invalid argument: Invalid epoch seconds: 9223372036854775807"),
        CASE(call("datetime.fromepoch", {N(), S("x")}), "null"),
        CASE(call("datetime.fromepoch", {I(1), N()}), "null"),
        CASE(call("datetime.fromepoch", {F(1.5)}),
             "error: Invalid argument: datetime.fromepoch() requires an integer for seconds"),
        CASE(call("datetime.fromepoch", {I(1), F(1.5)}),
             "error: Invalid argument: datetime.fromepoch() requires an integer for nanoseconds"),
        CASE(call("datetime.fromepoch", {}),
             "error: Invalid argument: datetime.fromepoch() requires 1 or 2 arguments (seconds, "
             "[nanoseconds])"),
        CASE(call("datetime.fromepochmillis", {I(1500)}), "DateTime 1970-01-01T00:00:01.5Z"),
        CASE(call("datetime.fromepochmillis", {I(-1000)}), "DateTime 1969-12-31T23:59:59Z"),
        CASE(call("datetime.fromepochmillis", {I(-1500)}),
             "error: Invalid argument: Invalid epoch milliseconds: -1500"),
        CASE(call("datetime.fromepochmillis", {I(INT64_MIN)}),
             "error: Invalid argument: Invalid epoch milliseconds: -9223372036854775808"),
        CASE(call("datetime.fromepochmillis", {S("1")}),
             "error: Invalid argument: datetime.fromepochmillis() requires an integer"),
        CASE(call("datetime.fromepochmillis", {I(1), I(2)}),
             "error: Invalid argument: datetime.fromepochmillis() requires exactly 1 argument "
             "(milliseconds)")));

// Every "now" of a statement is the one reading, whatever kind asks for it; the next statement
// reads again.
TEST(StatementInstant, SharedByAllReaders) {
  // Start from a fresh reading so anything an earlier test pinned is discarded.
  test_context().clock.reset();
  Value a = call("datetime", {});
  Value b = call("datetime.realtime", {});
  // Different function names within one statement return the identical instant.
  EXPECT_TRUE(a.eq(b));
  EXPECT_EQ(call("date", {}).as_date().date, a.as_datetime().datetime.date);
  test_context().clock.reset();
  // Pinning {0, 0} makes the statement's now the Unix epoch, printed without seconds because they
  // are zero.
  test_context().clock.set({0, 0});
  EXPECT_EQ(show(call("datetime.statement", {})), "DateTime 1970-01-01T00:00Z");
  // Clear the pinned reading so later tests read the system clock again.
  test_context().clock.reset();
}

}  // namespace
}  // namespace zub::temporal
