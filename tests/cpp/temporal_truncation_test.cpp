/*
 * Table tests for the truncate functions on dates, times and datetimes. Each row calls a
 * registered function through the shared test support and compares the displayed result, or the
 * error text, with an expected string. Every row runs under FixedClockTest, so a time value
 * without a date takes its zone offset at the fixed statement instant in July. Rows cover the
 * units each family accepts, the optional map that overrides fields or sets a zone, argument
 * checks, null input, the ends of the date range, and daylight-saving gaps and overlaps in named
 * zones.
 */
#include <gtest/gtest.h>

#include "temporal_test_support.h"

namespace zub::temporal {
namespace {

using namespace testing_support;

// A shorter name for the table macro. Each row's label is the expression text, which gtest shows
// through PrintTo when a row fails.
#define CASE CALL_CASE

// Inherits the fixed clock setup and reset, so rows that consult the statement clock see the same
// instant on every run.
class TruncationTest : public FixedClockTest {};

// outcome catches the Error a row throws, so error rows compare as text just like value rows.
TEST_P(TruncationTest, Result) {
  EXPECT_EQ(outcome(GetParam().run), GetParam().expected);
}

// The unit comes first, then the value, matching the argument order the truncate functions take.
// The overload below adds the map of overrides as a third argument.
Value trunc(const char* fn, const char* unit, Value v) {
  return call(fn, {S(unit), std::move(v)});
}
Value trunc(const char* fn, const char* unit, Value v, Value map) {
  return call(fn, {S(unit), std::move(v), std::move(map)});
}

// Week truncation goes back to Monday, so Sunday 2021-05-23 gives 2021-05-17, and weekYear gives
// the Monday that starts ISO week year 2020. Unit names ignore case, including a spelling with a
// non-ASCII letter that gives the weekYear result. Decades, centuries and millennia of negative
// years move toward zero, so -0015 gives -0010. A null value yields null even with an unknown
// unit, while a null unit is an error. Map entries replace fields after truncation, so day 31
// turns May 1 into May 31, and the new date is validated again.
INSTANTIATE_TEST_SUITE_P(
    Dates, TruncationTest,
    testing::Values(
        CASE(trunc("date.truncate", "week", date_("2021-05-17")), "Date 2021-05-17"),
        CASE(trunc("date.truncate", "week", date_("2021-05-23")), "Date 2021-05-17"),
        CASE(trunc("date.truncate", "quarter", date_("2021-08-15")), "Date 2021-07-01"),
        CASE(trunc("date.truncate", "weekYear", date_("2021-01-01")), "Date 2019-12-30"),
        CASE(trunc("date.truncate", "WEEK", date_("2021-05-23")), "Date 2021-05-17"),
        CASE(trunc("date.truncate", "WEE\u212AYEAR", date_("2021-01-01")), "Date 2019-12-30"),
        CASE(trunc("date.truncate", "decade", date_("-0015-06-01")), "Date -0010-01-01"),
        CASE(trunc("date.truncate", "decade", date_("-0005-06-01")), "Date 0000-01-01"),
        CASE(trunc("date.truncate", "century", date_("-0150-06-01")), "Date -0100-01-01"),
        CASE(trunc("date.truncate", "millennium", date_("1999-12-31")), "Date 1000-01-01"),
        CASE(trunc("date.truncate", "year", date_("1999-12-31")), "Date 1999-01-01"),
        CASE(trunc("date.truncate", "month", date_("1999-12-31")), "Date 1999-12-01"),
        CASE(trunc("date.truncate", "day", ldt_("1999-12-31T10:00")), "Date 1999-12-31"),
        CASE(trunc("date.truncate", "day", datetime_("2020-01-01T00:30+02:00")), "Date 2020-01-01"),
        CASE(trunc("date.truncate", "hour", date_("2021-05-17")),
             "error: Invalid argument: Invalid truncate unit 'hour' for date"),
        CASE(trunc("date.truncate", "nanosecond", date_("2021-05-17")),
             "error: Invalid argument: Invalid truncate unit 'nanosecond' for date"),
        CASE(trunc("date.truncate", "fortnight", N()), "null"),
        CASE(call("date.truncate", {N(), date_("2021-05-17")}),
             "error: Invalid argument: First argument must be a string unit"),
        CASE(call("date.truncate", {S("day")}),
             "error: Invalid argument: date.truncate() requires 2 or 3 arguments"),
        CASE(call("date.truncate", {S("day"), date_("2021-05-17"), N()}),
             "error: Invalid argument: Third argument must be a map"),
        CASE(trunc("date.truncate", "day", time_("10:00")),
             "error: Invalid argument: date.truncate() requires a temporal value, got TIME"),
        CASE(trunc("date.truncate", "month", date_("2020-05-17"), M({{"day", I(31)}})),
             "Date 2020-05-31"),
        CASE(trunc("date.truncate", "month", date_("2020-05-17"),
                   M({{"month", I(2)}, {"day", I(30)}})),
             "error: Invalid argument: Invalid date: 2020-2-30"),
        CASE(trunc("date.truncate", "month", date_("2020-05-17"), M({{"month", I(-1)}})),
             "error: Invalid argument: Invalid date: 2020--1-1"),
        CASE(trunc("date.truncate", "week", date_("2021-05-19"), M({{"dayOfWeek", I(7)}})),
             "Date 2021-05-23"),
        CASE(trunc("date.truncate", "week", date_("2021-05-19"), M({{"dayOfWeek", I(8)}})),
             "error: Invalid argument: dayOfWeek must be 1-7"),
        CASE(trunc("date.truncate", "week", date_("2021-05-19"), M({{"year", S("x")}})),
             "error: Invalid argument: year must be integer"),
        // The range ends: a result before the first representable date is an error.
        CASE(trunc("date.truncate", "week", date_("-262143-01-01")),
             "error: Invalid argument: Invalid date: -262144-12-29"),
        CASE(trunc("truncate", "month", date_("2021-05-19")), "Date 2021-05-01"),
        CASE(trunc("truncate", "hour", dur_of("P1D")),
             "error: Invalid argument: truncate() requires a temporal value, got DURATION")));

// A time keeps its wall-clock reading when a timezone entry is given; only its offset changes. So
// 10:30+02:00 truncated to the hour with +05:00 gives 10:00+05:00. With a named zone, the offset
// comes from the value's own date when it has one (January, so +01:00) and otherwise from the
// fixed July statement date (+02:00). A local time gains offset Z. Nanosecond entries are added to
// the truncated value: 123 milliseconds plus 5 gives .123000005.
INSTANTIATE_TEST_SUITE_P(
    Times, TruncationTest,
    testing::Values(
        CASE(trunc("time.truncate", "hour", time_("10:35:12+02:00")), "Time 10:00:00+02:00"),
        CASE(trunc("time.truncate", "hour", lt_("10:35:12")), "Time 10:00:00Z"),
        CASE(trunc("time.truncate", "hour", time_("10:30+02:00"), M({{"timezone", S("+05:00")}})),
             "Time 10:00:00+05:00"),
        CASE(trunc("time.truncate", "year", time_("10:30")),
             "error: Invalid argument: Invalid truncate unit 'year' for time"),
        // The zone entry is examined before the unit.
        CASE(trunc("time.truncate", "year", time_("10:30"), M({{"timezone", S("+99:00")}})),
             "error: Invalid argument: Invalid timezone offset: +99:00"),
        CASE(trunc("time.truncate", "day", time_("10:30"), M({{"timezone", S("Mars/Olympus")}})),
             "error: Invalid argument: Invalid timezone offset: Mars/Olympus"),
        CASE(trunc("time.truncate", "hour", datetime_("2021-01-15T10:35:12+05:00"),
                   M({{"timezone", S("Europe/Berlin")}})),
             "Time 10:00:00+01:00"),
        CASE(trunc("time.truncate", "hour", time_("10:35:12+05:00"),
                   M({{"timezone", S("Europe/Berlin")}})),
             "Time 10:00:00+02:00"),
        CASE(trunc("time.truncate", "hour", ldt_("2021-01-15T10:35:12"),
                   M({{"timezone", S("Europe/Berlin")}})),
             "Time 10:00:00+01:00"),
        CASE(trunc("localtime.truncate", "minute", time_("10:35:12+02:00")), "LocalTime 10:35:00"),
        CASE(trunc("localtime.truncate", "millisecond", lt_("12:00:00.123456789"),
                   M({{"nanosecond", I(5)}})),
             "LocalTime 12:00:00.123000005"),
        // The added nanoseconds can pass the 64-bit range; the message still shows the sum.
        CASE(trunc("localtime.truncate", "millisecond", lt_("12:00:00.123456789"),
                   M({{"nanosecond", I(INT64_MAX)}})),
             "error: Invalid argument: Invalid time: 12:0:0.9223372036977775807"),
        CASE(trunc("localtime.truncate", "microsecond", lt_("12:00:00.123456789")),
             "LocalTime 12:00:00.123456"),
        CASE(trunc("localtime.truncate", "second", lt_("10:35:12"), M({{"second", I(60)}})),
             "error: Invalid argument: Invalid time: 10:35:60.0"),
        CASE(trunc("localtime.truncate", "second", lt_("10:35:12"),
                   M({{"second", I(59)}, {"nanosecond", I(1500000000)}})),
             "LocalTime 10:35:60.5"),
        CASE(trunc("localtime.truncate", "week", lt_("10:35:12")),
             "error: Invalid argument: Invalid truncate unit 'week' for localtime"),
        CASE(trunc("truncate", "hour", lt_("10:35:12")), "LocalTime 10:00:00"),
        CASE(trunc("truncate", "hour", time_("10:35+01:00"), M({{"timezone", S("+05:00")}})),
             "Time 10:00:00+01:00")));

// Truncating a date to a datetime without a zone gives offset Z. With a named zone, the offset is
// looked up at the truncated local time and the zone name is kept. In the Stockholm overlap on
// 2021-10-31, a local 02:45 takes the first offset, +02:00, while 02:45 in the spring gap on
// 2021-03-28 is an error. Here an unknown or empty zone name reports Unknown timezone, unlike the
// offset message from time.truncate. The unit error names the value's own kind, date or
// localdatetime. A local datetime in year 1000000 is refused by its kind, not by its range.
INSTANTIATE_TEST_SUITE_P(
    DateTimes, TruncationTest,
    testing::Values(
        CASE(trunc("datetime.truncate", "month", date_("2021-07-17")),
             "DateTime 2021-07-01T00:00Z"),
        CASE(trunc("datetime.truncate", "month", date_("2021-07-17"),
                   M({{"timezone", S("Europe/Berlin")}})),
             "DateTime 2021-07-01T00:00+02:00[Europe/Berlin]"),
        CASE(trunc("datetime.truncate", "month", date_("2021-01-17"),
                   M({{"timezone", S("Europe/Berlin")}})),
             "DateTime 2021-01-01T00:00+01:00[Europe/Berlin]"),
        CASE(trunc("datetime.truncate", "hour", date_("2021-07-17")),
             "error: Invalid argument: Invalid truncate unit 'hour' for date"),
        CASE(trunc("datetime.truncate", "hour", ldt_("2021-03-28T02:45"),
                   M({{"timezone", S("Europe/Stockholm")}})),
             "error: Invalid argument: Invalid datetime for timezone (DST gap)"),
        CASE(trunc("datetime.truncate", "hour", ldt_("2021-10-31T02:45"),
                   M({{"timezone", S("Europe/Stockholm")}})),
             "DateTime 2021-10-31T02:00+02:00[Europe/Stockholm]"),
        // A value on the later side of the repeated hour stays there (02:45+01:00 is 01:45Z).
        CASE(trunc("datetime.truncate", "hour",
                   call("datetime", {M({{"datetime", datetime_("2021-10-31T01:45:00Z")},
                                        {"timezone", S("Europe/Stockholm")}})})),
             "DateTime 2021-10-31T02:00+01:00[Europe/Stockholm]"),
        CASE(trunc("datetime.truncate", "minute",
                   call("datetime", {M({{"datetime", datetime_("2021-10-31T01:45:00Z")},
                                        {"timezone", S("Europe/Stockholm")}})}),
                   M({{"timezone", S("Europe/Stockholm")}})),
             "DateTime 2021-10-31T02:45+01:00[Europe/Stockholm]"),
        CASE(trunc("datetime.truncate", "day", datetime_("2021-10-31T12:00:00[Europe/Stockholm]"),
                   M({{"hour", I(2)}, {"minute", I(30)}})),
             "DateTime 2021-10-31T02:30+02:00[Europe/Stockholm]"),
        CASE(trunc("datetime.truncate", "nanosecond", ldt_("2021-10-31T02:45")),
             "error: Invalid argument: Invalid truncate unit 'nanosecond' for localdatetime"),
        CASE(trunc("datetime.truncate", "day", ldt_("2021-10-31T02:45"),
                   M({{"timezone", S("Mars/Olympus")}})),
             "error: Invalid argument: Unknown timezone: Mars/Olympus"),
        CASE(trunc("datetime.truncate", "day", ldt_("2021-10-31T02:45"), M({{"timezone", S("")}})),
             "error: Invalid argument: Unknown timezone: "),
        CASE(trunc("datetime.truncate", "day", ldt_("2021-10-31T02:45"), M({{"timezone", I(1)}})),
             "error: Invalid argument: timezone must be a string"),
        CASE(trunc("datetime.truncate", "day", ldt_("2021-10-31T02:45"),
                   M({{"timezone", S("-03:30")}})),
             "DateTime 2021-10-31T00:00-03:30"),
        // A named zone is consulted again at the truncated time: the summer offset of the
        // month start replaces the winter offset of the value.
        CASE(trunc("datetime.truncate", "year", datetime_("2021-07-17T12:00:00[Europe/Berlin]")),
             "DateTime 2021-01-01T00:00+01:00[Europe/Berlin]"),
        CASE(trunc("datetime.truncate", "month", datetime_("2021-03-31T12:00:00[Europe/Berlin]")),
             "DateTime 2021-03-01T00:00+01:00[Europe/Berlin]"),
        CASE(trunc("datetime.truncate", "day", datetime_("2021-07-17T12:00:00+05:00")),
             "DateTime 2021-07-17T00:00+05:00"),
        CASE(trunc("datetime.truncate", "hour", datetime_("2021-07-17T12:34:56+05:00"),
                   M({{"minute", I(30)}})),
             "DateTime 2021-07-17T12:30+05:00"),
        CASE(trunc("datetime.truncate", "month", time_("12:00")),
             "error: Invalid argument: datetime.truncate() requires a temporal value, got TIME"),
        CASE(trunc("datetime.truncate", "week", ldt_("+1000000-01-01T00:00")),
             "error: Invalid argument: datetime.truncate() requires a temporal value, got LOCAL "
             "DATE TIME"),
        CASE(trunc("localdatetime.truncate", "hour", datetime_("2021-07-17T12:34:56+05:00")),
             "LocalDateTime 2021-07-17T12:00:00"),
        CASE(trunc("localdatetime.truncate", "week", date_("2021-07-17"), M({{"hour", I(7)}})),
             "LocalDateTime 2021-07-12T07:00:00"),
        CASE(trunc("localdatetime.truncate", "fortnight", date_("2021-07-17")),
             "error: Invalid argument: Invalid truncate unit 'fortnight' for localdatetime"),
        CASE(trunc("truncate", "day", datetime_("2021-07-17T12:00:00[Europe/Berlin]")),
             "DateTime 2021-07-17T00:00+02:00[Europe/Berlin]"),
        CASE(trunc("truncate", "hour", ldt_("2021-07-17T12:34")),
             "LocalDateTime 2021-07-17T12:00:00"),
        CASE(call("truncate", {S("day")}),
             "error: Invalid argument: truncate() requires 2 or 3 arguments: unit, temporal "
             "value, and optional map")));

}  // namespace
}  // namespace zub::temporal
