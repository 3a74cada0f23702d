// Temporal values in expressions: their components, and arithmetic with durations.
#include <gtest/gtest.h>

#include "evaluator_test_support.h"

namespace zub::evaluator_testing {
namespace {

// No bindings are set: each value is built inline, and comprehensions over one-element lists read
// several components of one value.
class TemporalCases : public testing::TestWithParam<EvalCase> {};

TEST_P(TemporalCases, Evaluate) {
  EvalHarness h;
  EXPECT_EQ(h.show(GetParam().expression), GetParam().expected);
}

// Mid-May of a leap year: ordinalDay 136 is 31 + 29 + 31 + 30 + 15, dayOfQuarter 45 is 30 + 15,
// and weekDay counts Monday as 1. Weeks follow ISO numbering, so the first days of a year can fall
// in week 53 of the previous weekYear and the last days in week 1 of the next. Property names are
// case-sensitive, and an unknown one yields an error naming the type.
INSTANTIATE_TEST_SUITE_P(
    DateComponents, TemporalCases,
    testing::Values(
        EvalCase{"[d IN [date('2024-05-15')] | [d.year, d.quarter, d.month, d.week, d.weekYear, "
                 "d.weekDay, d.day, d.ordinalDay, d.dayOfQuarter]]",
                 "[[2024, 2, 5, 20, 2024, 3, 15, 136, 45]]"},
        EvalCase{"[date('2021-01-01').week, date('2021-01-01').weekYear]", "[53, 2020]"},
        EvalCase{"[date('2024-12-30').week, date('2024-12-30').weekYear]", "[1, 2025]"},
        EvalCase{"date('2024-12-31').ordinalDay", "366"},
        EvalCase{"date('2024-05-15').Year", "!Property not found: Date has no property 'Year'"},
        EvalCase{"date('2024-05-15').hour", "!Property not found: Date has no property 'hour'"},
        EvalCase{"date('2024-05-15').dayOfWeek",
                 "!Property not found: Date has no property 'dayOfWeek'"}));

// Each fraction field truncates the nanoseconds: 123456789 gives millisecond 123 and microsecond
// 123456. The offset -05:30 is -330 minutes or -19800 seconds, and with no named zone, timezone
// repeats the offset text. LocalTime has no offset, and Time has no date fields.
INSTANTIATE_TEST_SUITE_P(
    TimeComponents, TemporalCases,
    testing::Values(
        EvalCase{"[t IN [time('10:15:30.123456789-05:30')] | [t.hour, t.minute, t.second, "
                 "t.millisecond, t.microsecond, t.nanosecond, t.offset, t.timezone, "
                 "t.offsetMinutes, t.offsetSeconds]]",
                 "[[10, 15, 30, 123, 123456, 123456789, '-05:30', '-05:30', -330, -19800]]"},
        EvalCase{"localtime('10:15').offset",
                 "!Property not found: LocalTime has no property 'offset'"},
        EvalCase{"time('10:15Z').year", "!Property not found: Time has no property 'year'"},
        EvalCase{"localdatetime('2024-01-02T03:04:05').epochSeconds",
                 "!Property not found: LocalDateTime has no property 'epochSeconds'"},
        EvalCase{"[x IN [localdatetime('2024-01-02T03:04:05')] | [x.year, x.day, x.hour, x.second]]",
                 "[[2024, 2, 3, 5]]"}));

// epochSeconds uses the UTC instant, so 01:30 at +02:00 counts from 23:30 UTC on the previous day.
// A named zone gives its name as timezone and the offset in force, +02:00, as offset, while Z
// shows as '+00:00'. Before the epoch the counts round down: half a second before gives
// epochSeconds -1 and epochMillis -500.
INSTANTIATE_TEST_SUITE_P(
    DateTimeComponents, TemporalCases,
    testing::Values(
        EvalCase{"[d IN [datetime('2024-01-01T01:30:00+02:00')] | [d.year, d.month, d.day, d.hour, "
                 "d.weekYear, d.epochSeconds, d.offset, d.timezone]]",
                 "[[2024, 1, 1, 1, 2024, 1704065400, '+02:00', '+02:00']]"},
        EvalCase{"[d IN [datetime('2024-07-01T12:00:00[Europe/Berlin]')] | [d.timezone, d.offset]]",
                 "[['Europe/Berlin', '+02:00']]"},
        EvalCase{"datetime('2024-01-01T00:00:00Z').timezone", "'+00:00'"},
        EvalCase{"[d IN [datetime('1969-12-31T23:59:59.5Z')] | [d.epochSeconds, d.epochMillis]]",
                 "[[-1, -500]]"},
        EvalCase{"datetime('2024-01-01T00:00Z').week1",
                 "!Property not found: DateTime has no property 'week1'"},
        EvalCase{"date({year: 300000, month: 1, day: 1}).year",
                 "!Type error: Cannot access property 'year' on type DATE"}));

// 14 months give years 1 with 2 monthsOfYear, and quarters 4 with 0 quartersOfYear and 2
// monthsOfQuarter; 10 days give weeks 1 and daysOfWeek 3. 3725 s give hours 1 and minutes 62, with
// minutesOfHour 2 and secondsOfMinute 5, and milliseconds is 3725 * 1000 + 500. Negative months
// split toward zero, so -14 gives -1 and -2, and the * 1000 step checks for overflow.
INSTANTIATE_TEST_SUITE_P(
    DurationComponents, TemporalCases,
    testing::Values(
        EvalCase{"[d IN [duration({months: 14, days: 10, seconds: 3725, nanoseconds: 500000000})] | "
                 "[d.years, d.months, d.monthsOfYear, d.quarters, d.quartersOfYear, "
                 "d.monthsOfQuarter, d.weeks, d.days, d.daysOfWeek, d.hours, d.minutes, "
                 "d.minutesOfHour, d.seconds, d.secondsOfMinute, d.milliseconds, "
                 "d.millisecondsOfSecond, d.microsecondsOfSecond, d.nanosecondsOfSecond]]",
                 "[[1, 14, 2, 4, 0, 2, 1, 10, 3, 1, 62, 2, 3725, 5, 3725500, 500, 500000, "
                 "500000000]]"},
        EvalCase{"[d IN [duration({months: -14})] | [d.years, d.monthsOfYear, d.quarters, "
                 "d.quartersOfYear, d.monthsOfQuarter]]",
                 "[[-1, -2, -4, 0, -2]]"},
        EvalCase{"duration({seconds: 9223372036854775807}).milliseconds",
                 "!Invalid argument: integer overflow: 9223372036854775807 * 1000"},
        EvalCase{"duration('P1D').hour", "!Property not found: Duration has no property 'hour'"}));

// Month steps clamp the day to the target month's length: the 31st plus one month gives the 29th
// in a leap year and the 28th otherwise. Seconds count only in whole days, truncated toward zero,
// so 86399 s leaves the date alone either way, while 86400 s or 36 hours moves it one day. Date
// minus date is a day count. 3200000 months is 266666 years and 8 months, which carries the result
// to year 268691, month 1.
INSTANTIATE_TEST_SUITE_P(
    DateArithmetic, TemporalCases,
    testing::Values(
        EvalCase{"date('2024-01-31') + duration('P1M')", "date 2024-02-29"},
        EvalCase{"date('2023-01-31') + duration('P1M')", "date 2023-02-28"},
        EvalCase{"date('2024-03-31') - duration('P1M')", "date 2024-02-29"},
        EvalCase{"date('2024-12-15') + duration('P1M')", "date 2025-01-15"},
        EvalCase{"date('2024-01-15') - duration('P1M')", "date 2023-12-15"},
        EvalCase{"date('2024-02-29') + duration('P12M')", "date 2025-02-28"},
        EvalCase{"date('2024-05-15') + duration('PT86399S')", "date 2024-05-15"},
        EvalCase{"date('2024-05-15') + duration('PT86400S')", "date 2024-05-16"},
        EvalCase{"date('2024-05-15') - duration('PT86400S')", "date 2024-05-14"},
        EvalCase{"date('2024-05-15') - duration('PT86399S')", "date 2024-05-15"},
        EvalCase{"date('2024-05-15') + duration('PT36H')", "date 2024-05-16"},
        EvalCase{"duration('P1D') + date('2024-05-15')", "date 2024-05-16"},
        EvalCase{"date('2024-05-16') - date('2024-05-15')", "duration(0M 1D 0s 0ns)"},
        EvalCase{"date('2024-05-15') - date('2024-05-16')", "duration(0M -1D 0s 0ns)"},
        EvalCase{"date('2024-05-15') + duration({months: 3200000})",
                 "!Invalid argument: Invalid date: year=268691, month=1"},
        EvalCase{"date('2024-05-15') - localdate('2024-05-15')", "!Unknown function: localdate"},
        EvalCase{"date('2024-05-15') - localtime('10:00')",
                 "!Type error: Cannot subtract LOCAL TIME from DATE"},
        EvalCase{"date('2024-05-15') + 1", "null"}));

// Local times wrap past midnight both ways. Day parts do not move a time, so P1D leaves it alone
// and P1DT1H adds only the hour. Differences come as seconds and nanoseconds: 12:00 minus
// 10:30:00.5 is 5399.5 s. A datetime at 23:00-02:00 is 01:00 UTC, an hour after 00:00Z, so the
// difference is -3600 s.
INSTANTIATE_TEST_SUITE_P(
    TimeArithmetic, TemporalCases,
    testing::Values(
        EvalCase{"localtime('23:30') + duration('PT1H')", "localtime 00:30:00"},
        EvalCase{"localtime('00:30') - duration('PT1H')", "localtime 23:30:00"},
        EvalCase{"time('10:00+02:00') + duration('P1D')", "time 10:00:00+02:00"},
        EvalCase{"time('10:00+02:00') + duration('P1DT1H')", "time 11:00:00+02:00"},
        // Times subtract as instants, as they compare.
        EvalCase{"time('12:00+01:00') - time('12:00+00:00')", "duration(0M 0D -3600s 0ns)"},
        EvalCase{"time('13:00+01:00') - time('12:00Z')", "duration(0M 0D 0s 0ns)"},
        EvalCase{"localtime('12:00') - localtime('10:30:00.5')", "duration(0M 0D 5399s 500000000ns)"},
        EvalCase{"localdatetime('2024-01-31T10:00') + duration('P1M1DT1H')",
                 "localdatetime 2024-03-01T11:00:00"},
        EvalCase{"localdatetime('2024-01-02T00:00') - localdatetime('2024-01-01T12:00')",
                 "duration(0M 0D 43200s 0ns)"},
        EvalCase{"datetime('2024-01-01T00:00Z') - datetime('2023-12-31T23:00-02:00')",
                 "duration(0M 0D -3600s 0ns)"},
        EvalCase{"datetime('2000-01-01T00:00Z') - datetime('1000-01-01T00:00:00.5Z')",
                 "duration(0M 0D 31556908799s 500000000ns)"}));

// A value in a named zone keeps the zone and takes the offset the zone has at the new instant.
INSTANTIATE_TEST_SUITE_P(
    DateTimeArithmetic, TemporalCases,
    testing::Values(
        EvalCase{"datetime('2024-03-30T12:00[Europe/Berlin]') + duration('P1D')",
                 "datetime 2024-03-31T12:00+02:00[Europe/Berlin]"},
        // Durations move the wall clock, hours as well as days.
        EvalCase{"datetime('2024-03-30T12:00[Europe/Berlin]') + duration('PT24H')",
                 "datetime 2024-03-31T12:00+02:00[Europe/Berlin]"},
        EvalCase{"datetime('2024-10-27T12:00[Europe/Berlin]') - duration('PT12H')",
                 "datetime 2024-10-27T00:00+02:00[Europe/Berlin]"},
        EvalCase{"datetime('2024-03-30T12:00+01:00') + duration('P1D')",
                 "datetime 2024-03-31T12:00+01:00"},
        EvalCase{"datetime('2024-03-31T12:00[Europe/Berlin]') + duration('PT0S')",
                 "datetime 2024-03-31T12:00+02:00[Europe/Berlin]"},
        EvalCase{"datetime('2024-03-30T02:30[Europe/Berlin]') + duration('P1D')",
                 "!Internal error: DateTime conversion failed during DST transition"}));

// Nanoseconds stay non-negative and within one second, borrowing from seconds: 0 minus 1.5 s is -2
// s plus 500000000 ns, and 0.6 s twice carries to 1 s 200000000 ns. Fractions spill into smaller
// units: 1.5 days is 1 day plus 43200 s, and half a month is 15 days 18873 s, as if a month were
// 30 days 37746 s. Division by zero gives null, and each component's overflow is checked.
INSTANTIATE_TEST_SUITE_P(
    DurationArithmetic, TemporalCases,
    testing::Values(
        EvalCase{"-duration('PT1.5S')", "!Type error: Cannot negate DURATION"},
        EvalCase{"duration('PT0S') - duration('PT1.5S')", "duration(0M 0D -2s 500000000ns)"},
        EvalCase{"duration('PT0.6S') + duration('PT0.6S')", "duration(0M 0D 1s 200000000ns)"},
        EvalCase{"duration('P1D') / 2", "duration(0M 0D 43200s 0ns)"},
        EvalCase{"duration('P1D') * 1.5", "duration(0M 1D 43200s 0ns)"},
        EvalCase{"duration('P1M') / 2", "duration(0M 15D 18873s 0ns)"},
        EvalCase{"2 * duration('P1M1D')", "duration(2M 2D 0s 0ns)"},
        EvalCase{"duration('P1D') * 1", "duration(0M 1D 0s 0ns)"},
        EvalCase{"duration('P1D') / 1.0", "duration(0M 1D 0s 0ns)"},
        EvalCase{"duration('P1D') / 0", "null"}, EvalCase{"duration('P1D') / 0.0", "null"},
        EvalCase{"duration('P1D') % 2", "!Type error: Cannot compute DURATION % INTEGER"},
        EvalCase{"1 / duration('P1D')", "!Type error: Cannot divide INTEGER by DURATION"},
        EvalCase{"duration('P1D') + 1", "null"},
        EvalCase{"duration('P1D') - 1", "!Type error: Cannot subtract INTEGER from DURATION"},
        EvalCase{"duration({months: 9223372036854775807}) + duration('P1M')",
                 "!Invalid argument: integer overflow: 9223372036854775807 + 1"},
        EvalCase{"duration({days: 4611686018427387904}) * 2",
                 "!Invalid argument: integer overflow: 4611686018427387904 * 2"},
        EvalCase{"duration({seconds: 9223372036854775807}) * 2",
                 "!Invalid argument: integer overflow: duration component out of range"}));

// Years beyond the usual range display as "extended" yet take part in arithmetic: 300000 minus
// 297980 years returns to 2020 with the usual display, and the leap year 300000 gives February 29
// days. Past the largest date, adding a day reports Date overflow.
INSTANTIATE_TEST_SUITE_P(
    ExtendedDates, TemporalCases,
    testing::Values(
        EvalCase{"date({year: 300000, month: 1, day: 1}) + duration('P0Y')", "extended 300000-01-01"},
        EvalCase{"date({year: 300000, month: 1, day: 1}) - duration({years: 297980})",
                 "date 2020-01-01"},
        EvalCase{"date({year: 300000, month: 3, day: 1}) - date({year: 300000, month: 2, day: 1})",
                 "duration(0M 29D 0s 0ns)"},
        EvalCase{"date({year: 999999999, month: 12, day: 31}) + duration('P1D')",
                 "!Invalid argument: Date overflow"}));

}  // namespace
}  // namespace zub::evaluator_testing
