/*
 * Checks how durations are built from ISO-style text, from maps of named units and from pairs of
 * temporal values, by comparing rendered results with expected text. The rendering lists four
 * stored parts, {months, days, seconds, nanoseconds}. These parts are kept apart and not
 * normalized into one another, so "P1DT-1H" stays one day and -3600 seconds. Every row runs under
 * the FixedClockTest fixture and the single Result assertion.
 */
#include <gtest/gtest.h>

#include "temporal_test_support.h"

namespace zub::temporal {
namespace {

using namespace testing_support;

#define CASE CALL_CASE

class DurationTest : public FixedClockTest {};

TEST_P(DurationTest, Result) {
  EXPECT_EQ(outcome(GetParam().run), GetParam().expected);
}

// Years fold into months, and hours and minutes into seconds. "P1Y2M3DT4H5M6.5S" gives 14 months,
// 3 days, 4*3600+5*60+6 = 14706 seconds and 500000000 ns. Negative fractions borrow, so "PT-1.5S"
// is -2 s plus 0.5 s. A fractional month spills down: "P0.5M" is 1314873 seconds, stored as 15
// days and 18873 seconds. The dashed form "P2012-02-02T14:37:21.545" gives 2012*12+2 = 24146
// months and 52641 seconds. Repeated, out-of-order or trailing parts fail, as does a number too
// big for 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Text, DurationTest,
    testing::Values(
        CASE(dur_of("P1Y2M3DT4H5M6.5S"), "Duration {14, 3, 14706, 500000000}"),
        CASE(dur_of("P1W"), "Duration {0, 7, 0, 0}"),
        CASE(dur_of("PT1.5H"), "Duration {0, 0, 5400, 0}"),
        CASE(dur_of("P"), "Duration {0, 0, 0, 0}"),
        CASE(dur_of("P2012-02-02T14:37:21.545"), "Duration {24146, 2, 52641, 545000000}"),
        CASE(dur_of("PT-1.5S"), "Duration {0, 0, -2, 500000000}"),
        CASE(dur_of("P1DT-1H"), "Duration {0, 1, -3600, 0}"),
        // Read strictly: a designator after a signed number applies, unreadable parts fail.
        CASE(dur_of("P-2M"), "Duration {-2, 0, 0, 0}"),
        CASE(dur_of("P0.5M"), "Duration {0, 15, 18873, 0}"),
        CASE(dur_of("PT0.0000000005S"), "Duration {0, 0, 0, 1}"),
        CASE(dur_of("PT10:30"), "Duration {0, 0, 37800, 0}"),
        CASE(dur_of("P1.2.3D"), "error: Invalid argument: Invalid duration string 'P1.2.3D'"),
        CASE(dur_of("P1X"), "error: Invalid argument: Invalid duration string 'P1X'"),
        CASE(dur_of("P1D2"), "error: Invalid argument: Invalid duration string 'P1D2'"),
        CASE(dur_of("P1D1Y"), "error: Invalid argument: Invalid duration string 'P1D1Y'"),
        CASE(dur_of("PT1H1H"), "error: Invalid argument: Invalid duration string 'PT1H1H'"),
        CASE(dur_of("P1DT1HT1M"), "error: Invalid argument: Invalid duration string 'P1DT1HT1M'"),
        CASE(dur_of("P2012-02"), "error: Invalid argument: Invalid duration string 'P2012-02'"),
        CASE(dur_of("P99999999999999999999Y"),
             "error: Invalid argument: integer overflow: duration component out of range"),
        CASE(dur_of("1D"), "error: Invalid argument: Duration string must start with 'P'"),
        CASE(dur_of(""), "error: Invalid argument: Duration string must start with 'P'"),
        CASE(call("duration", {I(5)}),
             "error: Invalid argument: duration() requires a string or map"),
        CASE(call("duration", {}), "error: Invalid argument: duration() takes 1 argument"),
        CASE(call("duration", {N()}), "null")));

// Entries combine by unit: 1.5 days becomes 1 day plus 43200 seconds, and milliseconds join
// seconds as nanoseconds. An entry whose value has the wrong kind adds nothing. Excess nanoseconds
// carry into seconds and negative ones borrow, so -1 ns is -1 s plus 999999999 ns. Years are
// multiplied by 12, so INT64_MAX / 12 + 1 years overflows and fails. A huge or infinite floating
// value fails the same way instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Map, DurationTest,
    testing::Values(
        CASE(call("duration", {M({{"days", F(1.5)}})}), "Duration {0, 1, 43200, 0}"),
        CASE(call("duration", {M({{"seconds", I(1)}, {"milliseconds", I(500)}})}),
             "Duration {0, 0, 1, 500000000}"),
        CASE(call("duration", {M({{"hours", S("x")}})}), "Duration {0, 0, 0, 0}"),
        CASE(call("duration", {M({{"years", I(1)}, {"months", I(2)}, {"weeks", I(1)}})}),
             "Duration {14, 7, 0, 0}"),
        // Nanoseconds carry into seconds instead of being clamped to 32 bits.
        CASE(call("duration", {M({{"nanoseconds", I(5000000000)}})}), "Duration {0, 0, 5, 0}"),
        CASE(call("duration", {M({{"nanoseconds", I(-1)}})}), "Duration {0, 0, -1, 999999999}"),
        // Whole numbers beyond 2^53 keep every digit (a double would drop the last one).
        CASE(call("duration", {M({{"nanoseconds", I(9007199254740993)}})}),
             "Duration {0, 0, 9007199, 254740993}"),
        CASE(call("duration", {M({{"seconds", I(9007199254740993)}, {"days", I(-1)}})}),
             "Duration {0, -1, 9007199254740993, 0}"),
        CASE(call("duration", {M({{"years", I(INT64_MAX / 12 + 1)}})}),
             "error: Invalid argument: integer overflow: duration component out of range"),
        CASE(call("duration", {M({{"seconds", F(1e300)}})}),
             "error: Invalid argument: integer overflow: duration component out of range"),
        CASE(call("duration", {M({{"days", F(1.0 / 0.0)}})}),
             "error: Invalid argument: integer overflow: duration component out of range")));

// Between counts whole months first, then the remaining days and seconds. 2020-01-31 to 2020-03-01
// is one month and one day. 2020-03-15 back to 2020-01-20 is -1 month to 02-15, then -26 days. A
// date paired with a time stands for midnight, so 08:30 gives 30600 seconds. Zoned values compare
// instants, +01:00 to Z giving 3600 seconds. A local value against a zoned one is read in the same
// offset, giving zero. 997980 years is 11975760 months.
INSTANTIATE_TEST_SUITE_P(
    Between, DurationTest,
    testing::Values(
        CASE(call("duration.between", {date_("2020-01-31"), date_("2020-03-01")}),
             "Duration {1, 1, 0, 0}"),
        CASE(call("duration.between", {date_("2020-03-15"), date_("2020-01-20")}),
             "Duration {-1, -26, 0, 0}"),
        CASE(call("duration.between", {ldt_("2020-01-15T12:00"), ldt_("2020-02-15T06:00")}),
             "Duration {1, 0, -21600, 0}"),
        CASE(call("duration.inmonths", {ldt_("2020-01-15T12:00"), ldt_("2020-02-15T06:00")}),
             "Duration {0, 0, 0, 0}"),
        CASE(call("duration.between", {lt_("10:00"), lt_("08:30")}), "Duration {0, 0, -5400, 0}"),
        CASE(call("duration.between", {date_("2020-01-01"), lt_("08:30")}),
             "Duration {0, 0, 30600, 0}"),
        CASE(call("duration.between",
                  {datetime_("2020-01-01T00:00:00+01:00"), datetime_("2020-01-01T00:00:00Z")}),
             "Duration {0, 0, 3600, 0}"),
        CASE(call("duration.between",
                  {datetime_("2020-01-01T00:00:00+01:00"), ldt_("2020-01-01T00:00:00")}),
             "Duration {0, 0, 0, 0}"),
        CASE(call("duration.between", {time_("12:00+01:00"), time_("12:00Z")}),
             "Duration {0, 0, 3600, 0}"),
        CASE(call("duration.between", {date_("-0001-06-15"), date_("-0001-03-15")}),
             "Duration {-3, 0, 0, 0}"),
        CASE(call("duration.between", {date_("2020-01-01"), date_("+1000000-01-01")}),
             "Duration {11975760, 0, 0, 0}"),
        CASE(call("duration.between", {I(1), date_("2020-01-01")}),
             "error: Invalid argument: Cannot compute duration from INTEGER"),
        CASE(call("duration.between", {date_("2020-01-01"), dur_of("P1D")}),
             "error: Invalid argument: Cannot compute duration to DURATION"),
        CASE(call("duration.between", {date_("2020-01-01"), N()}), "null"),
        CASE(call("duration.between", {date_("2020-01-01")}),
             "error: Invalid argument: duration.between() requires 2 arguments")));

// Each in* function keeps one unit and drops the rest: 42 hours is one whole day. 2020-01-31 to
// 2020-03-30 is one month, because the 30th falls short of the 31st. A local value is read in the
// zoned value's zone. On the Stockholm spring-forward day, 04:00 is 02:00Z, 7200 seconds after
// 00:00Z. 02:30 falls in the skipped hour and fails. 1000 to 3000 is 730485 days, 63113904000
// seconds.
INSTANTIATE_TEST_SUITE_P(
    Measures, DurationTest,
    testing::Values(
        CASE(call("duration.indays", {ldt_("2020-01-01T12:00"), ldt_("2020-01-03T06:00")}),
             "Duration {0, 1, 0, 0}"),
        CASE(call("indays", {date_("2020-01-01"), lt_("12:00")}), "Duration {0, 0, 0, 0}"),
        CASE(call("duration.indays", {date_("2020-01-01"), date_("+1000000-01-01")}),
             "error: Invalid argument: Cannot compute duration to DATE"),
        CASE(call("duration.inmonths", {date_("2020-01-31"), date_("2020-03-30")}),
             "Duration {1, 0, 0, 0}"),
        CASE(call("duration.inmonths", {date_("2020-03-30"), date_("2020-01-31")}),
             "Duration {-1, 0, 0, 0}"),
        CASE(call("duration.inseconds",
                  {date_("2020-01-01"), datetime_("2020-01-01T00:00:00[Europe/Stockholm]")}),
             "Duration {0, 0, 0, 0}"),
        CASE(call("inseconds", {N(), date_("2020-01-01")}), "null"),
        // Across zones the instants are compared; a local value is read in the named zone.
        CASE(call("duration.inseconds",
                  {datetime_("2021-03-28T01:00:00[Europe/Stockholm]"), ldt_("2021-03-28T04:00")}),
             "Duration {0, 0, 7200, 0}"),
        CASE(call("duration.inseconds",
                  {datetime_("2021-03-28T01:00:00[Europe/Stockholm]"), ldt_("2021-03-28T02:30")}),
             "error: Invalid argument: Invalid datetime for timezone (DST gap)"),
        CASE(call("duration.inseconds", {datetime_("2021-07-01T12:00:00[Europe/Berlin]"),
                                         datetime_("2021-07-01T12:00:00[America/New_York]")}),
             "Duration {0, 0, 21600, 0}"),
        CASE(call("duration.inseconds", {lt_("23:00"), lt_("01:00:00.5")}),
             "Duration {0, 0, -79200, 500000000}"),
        // Instants centuries apart are exact, not zero.
        CASE(call("duration.inseconds", {date_("1000-01-01"), date_("3000-01-01")}),
             "Duration {0, 0, 63113904000, 0}"),
        CASE(call("duration.inseconds", {date_("1970-01-01"), date_("+1000000-01-01")}),
             "Duration {0, 0, 31494784780800, 0}"),
        CASE(call("duration.inseconds", {date_("2020-01-01")}),
             "error: Invalid argument: duration.inSeconds() requires 2 arguments")));

}  // namespace
}  // namespace zub::temporal
