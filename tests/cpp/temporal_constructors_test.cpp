/*
 * Checks the temporal constructors date, time, localtime, datetime and localdatetime under a
 * fixed-clock fixture. Each case pairs a call or a parsed literal with the expected text of its
 * outcome: a kind name and a value, "null", or "error: " and a message. The cases cover ISO
 * strings in extended, basic, week and ordinal forms. They also cover maps built from components
 * or from a base value with overrides, conversions between temporal kinds, time-zone rules around
 * daylight-saving changes, and the exact error messages.
 */
#include <gtest/gtest.h>

#include "temporal_test_support.h"

namespace zub::temporal {
namespace {

using namespace testing_support;

// Short alias so the long case lists fit. A macro ignores the namespace it is written in and stays
// defined to the end of the file.
#define CASE CALL_CASE

// Empty subclass that gives these cases a suite name. The no-argument cases show the fixture's
// current instant as 2021-07-15T10:30:00.123456789Z, and defaults such as date({}) giving
// 2021-01-01 take their year from it.
class ConstructorTest : public FixedClockTest {};

// Every case goes through outcome, so a failing constructor is compared by its message text
// exactly like a successful value.
TEST_P(ConstructorTest, Result) {
  EXPECT_EQ(outcome(GetParam().run), GetParam().expected);
}

// 2021-10-31T02:30 in Stockholm on the later side of the repeated hour (01:30Z).
Value later_stockholm_0230() {
  // 01:30Z on that day falls in Stockholm's second 02:30, after clocks went back from +02:00 to
  // +01:00, so the result carries +01:00. Cases use it as a base already on the later side and to
  // check that its printed text parses back to that same side.
  return call(
      "datetime",
      {M({{"datetime", datetime_("2021-10-31T01:30:00Z")}, {"timezone", S("Europe/Stockholm")}})});
}

// Date strings accept week form ("2015-W30-2"), ordinal form ("2015202", day 202) and year-month
// form, with the day defaulting to 1. Seven-digit years give ExtendedDate but still reject
// impossible days. On a base date, "week" keeps the weekday (week 1 of 2015 on a Tuesday is
// 2014-12-30) and "quarter" keeps the day in the quarter, so day 21 of Q3 becomes 2015-01-21. Q3
// has 92 days, so 93 is rejected. A DateTime keeps its local date, not the UTC one.
INSTANTIATE_TEST_SUITE_P(
    Date, ConstructorTest,
    testing::Values(
        CASE(call("date", {}), "Date 2021-07-15"), CASE(call("date", {N()}), "null"),
        CASE(date_("2015-W30-2"), "Date 2015-07-21"), CASE(date_("2015202"), "Date 2015-07-21"),
        CASE(date_("201507"), "Date 2015-07-01"), CASE(date_("-0044-03-15"), "Date -0044-03-15"),
        CASE(date_("+1000000-01-01"), "ExtendedDate 1000000-01-01"),
        CASE(date_("+1000000-02-31"),
             "error: Invalid argument: Invalid date string '+1000000-02-31'"),
        CASE(call("date", {M({{"date", date_("2015-07-21")}, {"week", I(1)}})}), "Date 2014-12-30"),
        CASE(call("date", {M({{"date", date_("2015-07-21")}, {"quarter", I(1)}})}),
             "Date 2015-01-21"),
        CASE(call("date", {M({{"date", date_("2015-07-21")}, {"ordinalDay", I(32)}})}),
             "Date 2015-02-01"),
        CASE(call("date", {M({{"date", date_("2015-07-21")}, {"day", I(31)}})}), "Date 2015-07-31"),
        CASE(call("date", {M({{"date", I(1)}})}),
             "error: Invalid argument: date parameter must be a Date, DateTime, or LocalDateTime"),
        CASE(call("date", {M({{"date", date_("2015-07-21")}, {"week", S("1")}})}),
             "error: Invalid argument: week must be an integer"),
        CASE(call("date", {M({{"date", date_("2015-07-21")}, {"week", I(60)}})}),
             "error: Invalid argument: Invalid ISO week date: year=2015, week=60, dayOfWeek=2"),
        CASE(call("date", {M({{"year", I(1000000)}})}), "ExtendedDate 1000000-01-01"),
        CASE(call("date", {M({{"year", I(1000000)}, {"month", I(2)}, {"day", I(30)}})}),
             "error: Invalid argument: Invalid day 30 for year 1000000 month 2"),
        CASE(call("date", {M({})}), "Date 2021-01-01"),
        CASE(call("date", {M({{"year", I(2015)}, {"week", I(54)}})}),
             "error: Invalid argument: week must be 1-53, got 54"),
        CASE(call("date", {M({{"year", I(2015)}, {"week", I(30)}, {"dayOfWeek", I(2)}})}),
             "Date 2015-07-21"),
        CASE(call("date", {M({{"year", I(2014)}, {"week", I(53)}})}),
             "error: Invalid argument: Invalid ISO week date: year=2014, week=53, dayOfWeek=1"),
        CASE(call("date", {M({{"week", I(3)}})}),
             "error: Invalid argument: week date requires 'year'"),
        CASE(call("date", {M({{"year", I(2015)}, {"quarter", I(3)}, {"dayOfQuarter", I(45)}})}),
             "Date 2015-08-14"),
        CASE(call("date", {M({{"year", I(2015)}, {"quarter", I(3)}, {"dayOfQuarter", I(93)}})}),
             "error: Invalid argument: dayOfQuarter 93 is out of range for quarter 3"),
        CASE(call("date", {M({{"year", I(2015)}, {"quarter", I(3)}, {"dayOfQuarter", I(0)}})}),
             "error: Invalid argument: dayOfQuarter 0 is out of range for quarter 3"),
        CASE(call("date", {M({{"year", I(2015)}, {"quarter", I(5)}})}),
             "error: Invalid argument: quarter must be 1-4, got 5"),
        CASE(call("date", {M({{"year", I(2016)}, {"ordinalDay", I(366)}})}), "Date 2016-12-31"),
        CASE(call("date", {M({{"year", I(2015)}, {"ordinalDay", I(366)}})}),
             "error: Invalid argument: Invalid ordinal date: year=2015, ordinalDay=366"),
        // Components are checked as 64-bit numbers: no truncation to 32 bits.
        CASE(call("date", {M({{"year", I(2015)}, {"month", I(4294967297)}})}),
             "error: Invalid argument: Invalid date: year=2015, month=4294967297, day=1"),
        CASE(call("date", {M({{"year", I(2015)}, {"month", I(-1)}})}),
             "error: Invalid argument: Invalid date: year=2015, month=-1, day=1"),
        CASE(call("date", {datetime_("2015-07-04T23:30-05:00")}), "Date 2015-07-04"),
        CASE(call("date", {ldt_("2015-07-04T23:30")}), "Date 2015-07-04"),
        CASE(call("date", {time_("12:00")}),
             "error: Invalid argument: date() requires a string, map, Date, DateTime, or "
             "LocalDateTime"),
        CASE(call("date", {date_("+1000000-01-01")}),
             "error: Invalid argument: date() requires a string, map, Date, DateTime, or "
             "LocalDateTime"),
        CASE(call("date", {N(), N()}), "error: Invalid argument: date() takes 0 or 1 arguments")));

// Time strings take an offset or Z, default to UTC and accept "123000" and "12". Offset minutes
// above 59 are refused. A base time given a new timezone keeps its instant, so 12:00+01:00 becomes
// 13:00+02:00, but an explicit hour keeps 12:00. Sub-second fields add up, and 1500 ms past
// 23:59:59 gives 23:59:60.5. A named zone takes its offset at the clock's July date unless a dated
// base supplies one. localtime drops the offset, and its string form refuses one.
INSTANTIATE_TEST_SUITE_P(
    Time, ConstructorTest,
    testing::Values(
        CASE(call("time", {}), "Time 10:30:00.123456789Z"),
        CASE(time_("12:00+01:00"), "Time 12:00:00+01:00"), CASE(time_("123000"), "Time 12:30:00Z"),
        CASE(time_("12"), "Time 12:00:00Z"), CASE(time_("12:00Z"), "Time 12:00:00Z"),
        CASE(time_("12:00:00.5-05:30"), "Time 12:00:00.5-05:30"),
        CASE(time_("25:00"), "error: Invalid argument: Invalid time string '25:00'"),
        CASE(time_("12:00+01:75"), "error: Invalid argument: Invalid timezone offset: +01:75"),
        CASE(call("time", {M({{"time", time_("12:00+01:00")}, {"timezone", S("+02:00")}})}),
             "Time 13:00:00+02:00"),
        CASE(
            call("time",
                 {M({{"time", time_("12:00+01:00")}, {"timezone", S("+02:00")}, {"hour", I(12)}})}),
            "Time 12:00:00+02:00"),
        CASE(call("time", {M({{"hour", I(25)}})}),
             "error: Invalid argument: Invalid time: hour=25, minute=0, second=0, nanosecond=0"),
        CASE(call("time", {M({{"hour", I(-1)}})}),
             "error: Invalid argument: Invalid time: hour=-1, minute=0, second=0, nanosecond=0"),
        // Sub-second entries are summed beyond 64 bits and shown exactly.
        CASE(call("time", {M({{"millisecond", I(INT64_MAX)}})}),
             "error: Invalid argument: Invalid time: hour=0, minute=0, second=0, "
             "nanosecond=9223372036854775807000000"),
        CASE(call("time", {M({{"hour", I(23)},
                              {"minute", I(59)},
                              {"second", I(59)},
                              {"millisecond", I(1500)}})}),
             "Time 23:59:60.5Z"),
        CASE(call("time", {M({{"hour", I(10)},
                              {"millisecond", I(1)},
                              {"microsecond", I(2)},
                              {"nanosecond", I(3)}})}),
             "Time 10:00:00.001002003Z"),
        CASE(call("time", {M({{"hour", I(10)}, {"timezone", S("Europe/Berlin")}})}),
             "Time 10:00:00+02:00"),
        // A LocalDateTime base dates the zone's offset: January in Berlin is +01:00 although
        // the clock is in July.
        CASE(call("time",
                  {M({{"time", ldt_("2021-01-15T10:30")}, {"timezone", S("Europe/Berlin")}})}),
             "Time 10:30:00+01:00"),
        CASE(call("time", {M({{"time", datetime_("2021-01-15T10:30:00Z")},
                              {"timezone", S("Europe/Berlin")}})}),
             "Time 11:30:00+01:00"),
        CASE(call("time", {M({{"hour", I(10)}, {"timezone", I(1)}})}),
             "error: Invalid argument: timezone must be a string"),
        CASE(call("time", {M({{"time", I(1)}})}),
             "error: Invalid argument: time parameter must be a Time, DateTime, LocalTime, or "
             "LocalDateTime"),
        CASE(call("time", {lt_("10:15")}), "Time 10:15:00Z"),
        CASE(call("time", {datetime_("2015-07-04T10:15+03:00")}), "Time 10:15:00+03:00"),
        CASE(call("localtime", {time_("12:00+01:00")}), "LocalTime 12:00:00"),
        CASE(lt_("12:00+01:00"), "error: Invalid argument: Invalid time string '12:00+01:00'"),
        CASE(call("localtime", {M({{"time", time_("12:34:56+01:00")}, {"second", I(0)}})}),
             "LocalTime 12:34:00"),
        CASE(call("localtime", {date_("2015-07-04")}),
             "error: Invalid argument: localtime() requires a string, map, LocalTime, Time, "
             "DateTime, or LocalDateTime")));

// Offsets parse as +0100, -05 or +01:00, and a string needs both a "T" and an offset or zone. A
// bracketed zone overrides a written offset, and a zone at UTC+0 prints as Z. When parsed, a bare
// local time in Stockholm's spring gap or repeated autumn hour is rejected, while an offset of
// +01:00 or +02:00 picks one of the two repeated instants. Maps instead take the +02:00 side in
// the repeated hour and still reject the gap. Seven-digit years cannot carry a zone.
INSTANTIATE_TEST_SUITE_P(
    DateTime, ConstructorTest,
    testing::Values(
        CASE(call("datetime", {}), "DateTime 2021-07-15T10:30:00.123456789Z"),
        CASE(datetime_("2015-07-04T12:00:00Z"), "DateTime 2015-07-04T12:00Z"),
        CASE(datetime_("2015-07-04T12:00+0100"), "DateTime 2015-07-04T12:00+01:00"),
        CASE(datetime_("2015-07-04T12:00-05"), "DateTime 2015-07-04T12:00-05:00"),
        CASE(datetime_("2015-07-04T12:00:00"),
             "error: Invalid argument: Invalid datetime string '2015-07-04T12:00:00': must contain "
             "'T' separator"),
        CASE(datetime_("20150704T120000"),
             "error: Invalid argument: Invalid datetime string '20150704T120000': missing "
             "timezone"),
        CASE(datetime_("2015-07-04T12:00:00[Europe/Berlin]"),
             "DateTime 2015-07-04T12:00+02:00[Europe/Berlin]"),
        CASE(datetime_("2015-01-04T12:00:00+05:00[Europe/Berlin]"),
             "DateTime 2015-01-04T12:00+01:00[Europe/Berlin]"),
        // A zone at UTC+0 displays its offset as "Z"; that text reads back.
        CASE(datetime_("2021-01-15T12:00Z[Europe/London]"),
             "DateTime 2021-01-15T12:00Z[Europe/London]"),
        CASE(datetime_("2021-07-15T12:00Z[Europe/London]"),
             "DateTime 2021-07-15T12:00+01:00[Europe/London]"),
        CASE(datetime_("2015-07-04T12:00:00[Mars/Olympus]"),
             "error: Invalid argument: Unknown timezone: Mars/Olympus"),
        CASE(datetime_("2021-03-28T02:30:00[Europe/Stockholm]"),
             "error: Invalid argument: Ambiguous or invalid datetime for timezone "
             "Europe/Stockholm: 2021-03-28T02:30:00[Europe/Stockholm]"),
        CASE(datetime_("2021-10-31T02:30:00[Europe/Stockholm]"),
             "error: Invalid argument: Ambiguous or invalid datetime for timezone "
             "Europe/Stockholm: 2021-10-31T02:30:00[Europe/Stockholm]"),
        // A written offset picks one of the two instants of a repeated time (so every display
        // text reads back); one that is neither does not make the time unambiguous.
        CASE(datetime_("2021-10-31T02:30+01:00[Europe/Stockholm]"),
             "DateTime 2021-10-31T02:30+01:00[Europe/Stockholm]"),
        CASE(datetime_("2021-10-31T02:30+02:00[Europe/Stockholm]"),
             "DateTime 2021-10-31T02:30+02:00[Europe/Stockholm]"),
        CASE(datetime_("2021-10-31T02:30+03:00[Europe/Stockholm]"),
             "error: Invalid argument: Ambiguous or invalid datetime for timezone "
             "Europe/Stockholm: 2021-10-31T02:30+03:00[Europe/Stockholm]"),
        CASE(datetime_("2021-03-28T02:30+01:00[Europe/Stockholm]"),
             "error: Invalid argument: Ambiguous or invalid datetime for timezone "
             "Europe/Stockholm: 2021-03-28T02:30+01:00[Europe/Stockholm]"),
        CASE(call("datetime", {S(later_stockholm_0230().as_datetime().fmt())}),
             "DateTime 2021-10-31T02:30+01:00[Europe/Stockholm]"),
        CASE(datetime_("+1000000-01-01T12:00Z"),
             "error: Invalid argument: Invalid datetime string '+1000000-01-01T12:00Z': a date "
             "beyond the standard range cannot carry a timezone"),
        // Zone names resolve at the date concerned: Berlin in January is +01:00 although the
        // statement clock is in July.
        CASE(call("datetime", {M({{"year", I(2021)},
                                  {"month", I(1)},
                                  {"day", I(15)},
                                  {"hour", I(12)},
                                  {"timezone", S("Europe/Berlin")}})}),
             "DateTime 2021-01-15T12:00+01:00[Europe/Berlin]"),
        CASE(call("datetime", {M({{"year", I(2021)},
                                  {"month", I(3)},
                                  {"day", I(28)},
                                  {"hour", I(2)},
                                  {"minute", I(30)},
                                  {"timezone", S("Europe/Stockholm")}})}),
             "error: Invalid argument: Invalid datetime for timezone (DST gap)"),
        CASE(call("datetime", {M({{"year", I(2021)},
                                  {"month", I(10)},
                                  {"day", I(31)},
                                  {"hour", I(2)},
                                  {"minute", I(30)},
                                  {"timezone", S("Europe/Stockholm")}})}),
             "DateTime 2021-10-31T02:30+02:00[Europe/Stockholm]"),
        // A zoned base seen in another zone keeps its instant (the date moves too).
        CASE(call("datetime", {M({{"datetime", datetime_("2020-01-01T23:00:00Z")},
                                  {"timezone", S("+02:00")}})}),
             "DateTime 2020-01-02T01:00+02:00"),
        CASE(call("datetime", {M({{"datetime", datetime_("2020-01-01T23:00:00Z")},
                                  {"timezone", S("Europe/Berlin")}})}),
             "DateTime 2020-01-02T00:00+01:00[Europe/Berlin]"),
        // In the hour Stockholm repeats, the instant decides the side: 01:30Z is the second
        // 02:30 (+01:00), 00:30Z the first; a base already on the later side stays there.
        CASE(call("datetime", {M({{"datetime", datetime_("2021-10-31T01:30:00Z")},
                                  {"timezone", S("Europe/Stockholm")}})}),
             "DateTime 2021-10-31T02:30+01:00[Europe/Stockholm]"),
        CASE(call("datetime", {M({{"datetime", datetime_("2021-10-31T00:30:00Z")},
                                  {"timezone", S("Europe/Stockholm")}})}),
             "DateTime 2021-10-31T02:30+02:00[Europe/Stockholm]"),
        CASE(call("datetime", {M({{"datetime", later_stockholm_0230()}, {"minute", I(0)}})}),
             "DateTime 2021-10-31T02:00+01:00[Europe/Stockholm]"),
        // A base from elsewhere moved into the repeated hour takes the earlier instant, though
        // its own winter offset equals the later one's.
        CASE(call("datetime", {M({{"datetime", datetime_("2021-03-15T12:00:00[Europe/Stockholm]")},
                                  {"month", I(10)},
                                  {"day", I(31)},
                                  {"hour", I(2)},
                                  {"minute", I(30)}})}),
             "DateTime 2021-10-31T02:30+02:00[Europe/Stockholm]"),
        // A base instant before the first representable day cannot be moved to another zone.
        CASE(call("datetime", {M({{"date", date_("-262143-01-01")},
                                  {"time", time_("00:30+01:00")},
                                  {"timezone", S("-01:00")}})}),
             "error: Invalid argument: Ambiguous or invalid datetime for timezone"),
        // Without a timezone entry a named base is placed in its zone at the new date.
        CASE(call("datetime", {M({{"datetime", datetime_("2020-01-15T12:00:00[Europe/Berlin]")},
                                  {"month", I(7)}})}),
             "DateTime 2020-07-15T12:00+02:00[Europe/Berlin]"),
        CASE(call("datetime", {M({{"date", date_("2015-07-04")}, {"time", time_("10:00+03:00")}})}),
             "DateTime 2015-07-04T10:00+03:00"),
        CASE(call("datetime", {M({{"date", date_("2015-07-21")}, {"week", I(60)}})}),
             "error: Invalid argument: Invalid ISO week date: year=2015, week=60"),
        CASE(call("datetime", {M({{"year", I(1000000)}})}),
             "error: Invalid argument: Invalid date: year=1000000, month=1, day=1"),
        CASE(call("datetime", {M({{"year", I(2020)}, {"timezone", S("Nowhere/Land")}})}),
             "error: Invalid argument: Invalid timezone offset: Nowhere/Land"),
        CASE(call("datetime", {ldt_("2015-07-04T10:00")}), "DateTime 2015-07-04T10:00Z"),
        CASE(call("datetime", {date_("2015-07-04")}),
             "error: Invalid argument: datetime() requires a string, map, DateTime, or "
             "LocalDateTime"),
        CASE(call("datetime", {M({{"datetime", date_("2015-07-04")}})}),
             "error: Invalid argument: datetime parameter must be a DateTime or LocalDateTime")));

// A string without a time gets midnight, week dates accept a time, and seven-digit years give
// ExtendedLocalDateTime. An error in either half is reported against that half's text ("25:00" or
// "2015-13-04"), not the whole string. A DateTime argument or base keeps its wall time and drops
// the offset, so 23:30-05:00 stays 23:30 on 2015-07-04. In maps, a missing day defaults to 1, and
// missing minutes and seconds default to 0.
INSTANTIATE_TEST_SUITE_P(
    LocalDateTime, ConstructorTest,
    testing::Values(
        CASE(call("localdatetime", {}), "LocalDateTime 2021-07-15T10:30:00.123456789"),
        CASE(ldt_("2015-07-04"), "LocalDateTime 2015-07-04T00:00:00"),
        CASE(ldt_("2015-W30-2T10:15:30.5"), "LocalDateTime 2015-07-21T10:15:30.5"),
        CASE(ldt_("+1000000-06-01T10:00"), "ExtendedLocalDateTime 1000000-06-01T10:00:00"),
        CASE(ldt_("2015-07-04T25:00"), "error: Invalid argument: Invalid time string '25:00'"),
        CASE(ldt_("2015-13-04T10:00"), "error: Invalid argument: Invalid date string '2015-13-04'"),
        CASE(call("localdatetime", {M({{"year", I(2015)}, {"month", I(7)}, {"hour", I(5)}})}),
             "LocalDateTime 2015-07-01T05:00:00"),
        CASE(call("localdatetime",
                  {M({{"datetime", datetime_("2015-07-04T23:30-05:00")}, {"minute", I(0)}})}),
             "LocalDateTime 2015-07-04T23:00:00"),
        CASE(call("localdatetime", {M({{"datetime", I(3)}})}),
             "error: Invalid argument: datetime parameter must be a LocalDateTime or DateTime"),
        CASE(call("localdatetime", {datetime_("2015-07-04T23:30-05:00")}),
             "LocalDateTime 2015-07-04T23:30:00"),
        CASE(call("localdatetime", {date_("2015-07-04")}),
             "error: Invalid argument: localdatetime() requires a string, map, LocalDateTime, or "
             "DateTime")));

}  // namespace
}  // namespace zub::temporal
