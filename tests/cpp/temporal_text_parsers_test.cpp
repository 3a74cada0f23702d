/*
 * Checks the text parsers for dates, times, zone offsets and RFC 3339 timestamps, and the builder
 * of calendar dates from numbers. Most checks are gtest tables: accepted inputs with their decoded
 * values, and rejected inputs with their exact error messages. Failures go through error_of, which
 * also requires the InvalidArgument kind. The ISO week tests cross-check iso_week_of,
 * days_from_iso_week and parse_date_text against the calendar helpers. The zone-name test shows
 * that parse_timezone_offset reads the instant from the StatementClock it is given.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "executor/functions/temporal/statement_clock.h"
#include "executor/functions/temporal/text_parsers.h"
#include "result/error.h"

namespace zub::temporal {
namespace {

// Runs f and returns the message of the Error it throws, and marks a failure if that error's kind
// is not InvalidArgument. When nothing is thrown it returns a text that matches no expected
// message, so the comparison fails visibly. Exceptions of other types are not caught here.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::InvalidArgument);
    return e.message();
  }
  return "(no error)";
}

// ---- dates ----

struct DateCase {
  std::string text;
  YearMonthDay expected;
};

class DateTextTest : public testing::TestWithParam<DateCase> {};

TEST_P(DateTextTest, Parses) {
  EXPECT_EQ(parse_date_text(GetParam().text), GetParam().expected) << GetParam().text;
}

// Covers extended, basic and unpadded calendar forms, ISO week dates, ordinal dates and reduced
// precision. Worked numbers: day 202 of 2015 is 181 days through June plus 21, so July 21.
// 2015-W30 without a weekday means its Monday, July 20, and a bare year or year-month takes the
// first day. Signed years go well past four digits, and year 1000000 is a leap year because it
// divides by 400.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateTextTest,
    testing::Values(DateCase{"2015-07-04", {2015, 7, 4}}, DateCase{"20150704", {2015, 7, 4}},
                    DateCase{"2015-7-4", {2015, 7, 4}}, DateCase{"2015-W30-2", {2015, 7, 21}},
                    DateCase{"2015w302", {2015, 7, 21}}, DateCase{"2015-W30", {2015, 7, 20}},
                    DateCase{"2015W30", {2015, 7, 20}}, DateCase{"2015-202", {2015, 7, 21}},
                    DateCase{"2015202", {2015, 7, 21}}, DateCase{"2015-07", {2015, 7, 1}},
                    DateCase{"201507", {2015, 7, 1}}, DateCase{"2015", {2015, 1, 1}},
                    DateCase{"-0044-03-15", {-44, 3, 15}}, DateCase{"+2015-07-04", {2015, 7, 4}},
                    DateCase{"+1000000-01-01", {1000000, 1, 1}},
                    DateCase{"+1000000-02-29", {1000000, 2, 29}},
                    DateCase{"-1000000-12-31", {-1000000, 12, 31}},
                    DateCase{"2020-W53-7", {2021, 1, 3}}, DateCase{"2016-366", {2016, 12, 31}},
                    DateCase{"+262142-12-31", {262142, 12, 31}},
                    DateCase{"-262143-01-01", {-262143, 1, 1}}));

class BadDateTextTest : public testing::TestWithParam<std::string> {};

TEST_P(BadDateTextTest, FailsWithText) {
  const std::string& text = GetParam();
  EXPECT_EQ(error_of([&] { parse_date_text(text); }),
            "Invalid argument: Invalid date string '" + text + "'");
}

// Each text must be rejected with the same message shape, which quotes the input. 2014 has only 52
// ISO weeks, so W53 fails there, and 1000001 is not a leap year. The empty string, a trailing T
// and an eleven-digit run are also refused.
INSTANTIATE_TEST_SUITE_P(Errors, BadDateTextTest,
                         testing::Values("2015-02-30", "+1000000-02-31", "+1000001-02-29",
                                         "+1000000000-01-01", "2015-W54-1", "2014-W53-1",
                                         "2015-W30-8", "2015-366", "2015-13", "20151301", "",
                                         "abcd", "2015-07-04T", "12345678901"));

// The ISO week form of every day from 1900 to 2100, and of the first and last weeks of the
// range, reads back as the same day.
TEST(IsoWeekRoundTrip, EveryDayReadsBack) {
  // ASSERT inside this lambda only returns from the lambda, so one bad day is reported and the
  // loop goes on to the next.
  auto check = [](int64_t days) {
    IsoWeek w = iso_week_of(days);
    YearMonthDay c = calendar::civil_from_days(days);
    // Zero-padded year and week, as in 2015-W30-2, which is the text form the parser must accept.
    std::string text = fmt::format("{:04}-W{:02}-{}", w.year, w.week, w.weekday);
    ASSERT_EQ(parse_date_text(text), c) << text;
    ASSERT_EQ(days_from_iso_week(w.year, w.week, w.weekday), days) << text;
  };
  int64_t from = calendar::days_from_civil({1900, 1, 1});
  int64_t to = calendar::days_from_civil({2100, 12, 31});
  // About 73,000 days, each checked both through the text parser and directly through
  // days_from_iso_week.
  for (int64_t d = from; d <= to; ++d) check(d);
}

TEST(IsoWeekRoundTrip, RangeEnds) {
  // The first and last days of the supported year range, the ends of their weeks, and the step
  // from year -1 to year 0, where a week can straddle the sign change.
  for (YearMonthDay c :
       {YearMonthDay{-262143, 1, 1}, YearMonthDay{-262143, 1, 7}, YearMonthDay{262142, 12, 31},
        YearMonthDay{262142, 12, 25}, YearMonthDay{0, 1, 1}, YearMonthDay{-1, 12, 31}}) {
    int64_t days = calendar::days_from_civil(c);
    IsoWeek w = iso_week_of(days);
    EXPECT_EQ(days_from_iso_week(w.year, w.week, w.weekday), days);
    EXPECT_EQ(w.weekday, calendar::iso_weekday(days));
  }
  // 2021-01-01 lies in week 53 of 2020.
  IsoWeek w = iso_week_of(calendar::days_from_civil({2021, 1, 1}));
  EXPECT_EQ(w.year, 2020);
  EXPECT_EQ(w.week, 53u);
  // ISO weekdays count Monday as 1, so 5 is Friday.
  EXPECT_EQ(w.weekday, 5u);
}

// ---- times ----

struct TimeCase {
  std::string text;
  uint32_t seconds;
  uint32_t nanos;
};

class TimeTextTest : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeTextTest, Parses) {
  EXPECT_EQ(parse_time_text(GetParam().text), (TimeOfDay{GetParam().seconds, GetParam().nanos}))
      << GetParam().text;
}

// Results are seconds since midnight plus nanoseconds: 9:5 is 9*3600 + 5*60 = 32700, and 1230 is
// 12.5 hours, or 45000. Fraction digits past the ninth are dropped, not rounded. The leap second
// 23:59:60 is kept as second 86399 with a full second, 1000000000, in the nanosecond field.
INSTANTIATE_TEST_SUITE_P(Forms, TimeTextTest,
                         testing::Values(TimeCase{"12:00", 43200, 0},
                                         TimeCase{"12:00:00.5", 43200, 500000000},
                                         TimeCase{"1230", 45000, 0}, TimeCase{"123000", 45000, 0},
                                         TimeCase{"12", 43200, 0}, TimeCase{"9:5", 32700, 0},
                                         TimeCase{"123000.25", 45000, 250000000},
                                         TimeCase{"23:59:59.1234567891", 86399, 123456789},
                                         TimeCase{"23:59:60", 86399, 1000000000},
                                         TimeCase{"00:00:00", 0, 0}));

class BadTimeTextTest : public testing::TestWithParam<std::string> {};

TEST_P(BadTimeTextTest, FailsWithText) {
  const std::string& text = GetParam();
  EXPECT_EQ(error_of([&] { parse_time_text(text); }),
            "Invalid argument: Invalid time string '" + text + "'");
}

// Rejected: an attached offset, hour 24, minute 60, second 61, a lone or odd count of compact
// digits, a dot with no digits, and a fraction after compact hours and minutes with no seconds.
INSTANTIATE_TEST_SUITE_P(Errors, BadTimeTextTest,
                         testing::Values("12:00+01:00", "24:00", "12:60", "1", "123", "12345",
                                         "12:00:00.", "", "ab", "12:00:61", "1200.5"));

// ---- offsets ----

struct OffsetCase {
  std::string text;
  int32_t seconds;
};

class OffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetTest, Parses) {
  // A default StatementClock is enough here, since none of these texts is a zone name.
  EXPECT_EQ(parse_timezone_offset(GetParam().text, StatementClock{}), GetParam().seconds) << GetParam().text;
}

// Offsets are in seconds east: +05:30 is 5*3600 + 30*60 = 19800, and +01:00:30 is 3630.
// Single-digit fields are allowed when separated by colons, but not in the compact form, as +5
// below shows.
INSTANTIATE_TEST_SUITE_P(Forms, OffsetTest,
                         testing::Values(OffsetCase{"Z", 0}, OffsetCase{"+05:30", 19800},
                                         OffsetCase{"+0530", 19800}, OffsetCase{"+05", 18000},
                                         OffsetCase{"-00:00", 0}, OffsetCase{"-08:00", -28800},
                                         OffsetCase{"+01:00:30", 3630},
                                         OffsetCase{"-23:59:59", -86399},
                                         OffsetCase{"+1:0", 3600}));

struct BadOffsetCase {
  std::string text;
  std::string message;
};

class BadOffsetTest : public testing::TestWithParam<BadOffsetCase> {};

TEST_P(BadOffsetTest, FailsWithText) {
  EXPECT_EQ(error_of([&] { parse_timezone_offset(GetParam().text, StatementClock{}); }),
            "Invalid argument: " + GetParam().message);
}

// The messages tell apart an out-of-range value, a wrong shape, and a non-numeric hours, minutes
// or seconds field, which is quoted alone. In compact text the fields are cut in pairs, so +01x0
// blames minutes x0. An unknown zone name and the empty string get the out-of-range wording.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadOffsetTest,
    testing::Values(BadOffsetCase{"+24:00", "Invalid timezone offset: +24:00"},
                    BadOffsetCase{"+01:75", "Invalid timezone offset: +01:75"},
                    BadOffsetCase{"+0175", "Invalid timezone offset: +0175"},
                    BadOffsetCase{"+01:00:60", "Invalid timezone offset: +01:00:60"},
                    BadOffsetCase{"+5", "Invalid timezone offset format: +5"},
                    BadOffsetCase{"+xx:00", "Invalid timezone offset hours: xx"},
                    BadOffsetCase{"+01:x", "Invalid timezone offset minutes: x"},
                    BadOffsetCase{"+01:00:y", "Invalid timezone offset seconds: y"},
                    BadOffsetCase{"+0x", "Invalid timezone offset hours: 0x"},
                    BadOffsetCase{"+01x0", "Invalid timezone offset minutes: x0"},
                    BadOffsetCase{"Mars/Olympus", "Invalid timezone offset: Mars/Olympus"},
                    BadOffsetCase{"", "Invalid timezone offset: "}));

// A zone name gives the offset in force at the statement clock's instant.
TEST(OffsetOfZoneName, ReadsTheStatementClock) {
  StatementClock clock;
  clock.set({calendar::days_from_civil({2021, 7, 1}) * 86400, 0});
  // 2021-07-01 falls in summer time, two hours east; the January instant below gives one hour.
  EXPECT_EQ(parse_timezone_offset("Europe/Berlin", clock), 7200);
  clock.set({calendar::days_from_civil({2021, 1, 15}) * 86400, 0});
  EXPECT_EQ(parse_timezone_offset("Europe/Berlin", clock), 3600);
}

// ---- calendar dates from numbers ----

struct CalendarCase {
  int64_t year, month, day;
  std::string error;  // empty when valid
};

class BuildCalendarDateTest : public testing::TestWithParam<CalendarCase> {};

TEST_P(BuildCalendarDateTest, ValidatesEveryYear) {
  const CalendarCase& c = GetParam();
  // An empty error string marks a row that must build and read back its own fields unchanged.
  if (c.error.empty()) {
    YearMonthDay d = build_calendar_date(c.year, c.month, c.day);
    EXPECT_EQ(d,
              (YearMonthDay{c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)}));
  } else {
    EXPECT_EQ(error_of([&] { build_calendar_date(c.year, c.month, c.day); }),
              "Invalid argument: " + c.error);
  }
}

// Invalid rows in the common year range report all three fields together. Beyond that range the
// builder names the specific field, so year 1000000 gets a day message and month 13 a month
// message. A year far outside the range, even INT64_MIN, is reported with its full decimal value.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildCalendarDateTest,
    testing::Values(CalendarCase{2024, 2, 29, ""}, CalendarCase{1000000, 1, 1, ""},
                    CalendarCase{1000000, 2, 29, ""}, CalendarCase{-1000000, 12, 31, ""},
                    CalendarCase{2023, 2, 29, "Invalid date: year=2023, month=2, day=29"},
                    CalendarCase{2023, -1, 1, "Invalid date: year=2023, month=-1, day=1"},
                    CalendarCase{1000000, 2, 30, "Invalid day 30 for year 1000000 month 2"},
                    CalendarCase{1000001, 2, 29, "Invalid day 29 for year 1000001 month 2"},
                    CalendarCase{1000000, 13, 1, "Invalid month: 13"},
                    CalendarCase{1000000000, 1, 1, "Invalid year: 1000000000"},
                    CalendarCase{INT64_MIN, 1, 1, "Invalid year: -9223372036854775808"}));

// ---- RFC 3339 ----

TEST(Rfc3339, ReadsOffsetsAndFractions) {
  // The result converts to bool on success and exposes date, time and offset. The offset +01:30
  // gives 5400 seconds, and .5 gives 500000000 nanoseconds.
  auto r = parse_rfc3339("2015-07-04T12:00:00.5+01:30");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->date, (YearMonthDay{2015, 7, 4}));
  EXPECT_EQ(r->time, (TimeOfDay{43200, 500000000}));
  EXPECT_EQ(r->offset, 5400);
  // A space may replace T, and a lowercase z means offset zero.
  auto z = parse_rfc3339("2015-07-04 12:00:00z");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->offset, 0);
  // Each of these must fail: seconds and an offset are required, the offset needs its colon, and
  // both the calendar date and the offset minutes are validated.
  for (const char* bad : {"2015-07-04T12:00Z", "2015-07-04T12:00:00", "2015-02-30T12:00:00Z",
                          "2015-07-04T12:00:00+0100", "2015-07-04T12:00:00+01:60"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

}  // namespace
}  // namespace zub::temporal
