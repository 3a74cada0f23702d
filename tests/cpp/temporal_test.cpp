/*
 * Exercises the calendar layer directly: day numbering, date validity, and month and day shifts
 * over the extended year range. It also covers display texts, parsing and round-tripping of stored
 * date texts, pattern reading, and splitting text on a separator. Small helpers build values by
 * dereferencing the optional results of factory functions, so they are only given valid inputs.
 * Two date kinds recur: the standard CalendarDate with a narrower year range, and the extended
 * date reaching ±999999999. Stored values hold one or the other.
 */
#include "result/temporal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/calendar.h"
#include "result/extended_temporal.h"
#include "result/stored_extended.h"
#include "result/temporal_text.h"
#include "result/text_pieces.h"

namespace zub {
namespace {

// Dereferences the optional without a check, so callers must pass a date inside the standard
// range.
CalendarDate ymd(int64_t y, unsigned m, unsigned d) {
  return *CalendarDate::from_ymd(y, m, d);
}
// Like ymd, takes only a valid time; a nanosecond count of 1000000000 is used below to stand for
// second 60.
TimeOfDay hms(unsigned h, unsigned m, unsigned s, uint32_t ns = 0) {
  return *TimeOfDay::from_hms(h, m, s, ns);
}
// Keeps the optional, so rows can expect absence and expected values may be std::nullopt.
std::optional<ExtendedDateValue> ext(int64_t y, int64_t m, int64_t d) {
  return ExtendedDateValue::create(y, m, d);
}

// ---- the day line ----

TEST(Calendar, DayNumbersRoundTripAcrossTheExtendedRange) {
  // Walk the day line in big strides (and across every month boundary of two leap cycles) and
  // check that converting back and forth is the identity and that dates advance by one day.
  for (int64_t day = calendar::kMinExtendedDay; day <= calendar::kMaxExtendedDay;
       day += 7919 * 104729) {
    // Large strides sample the whole extended day range; each sampled day must survive conversion
    // to a civil date and back.
    EXPECT_EQ(calendar::days_from_civil(calendar::civil_from_days(day)), day) << day;
  }
  // Seed with the civil date one day before the dense walk, so the first ordering check has
  // something to compare against.
  auto prev = calendar::civil_from_days(calendar::days_from_civil(-401, 1, 1) - 1);
  // The dense walk spans about 802 years, passing years -400, 0 and 400, which the 400-year rule
  // makes leap, and every month end between them.
  for (int64_t day = calendar::days_from_civil(-401, 1, 1);
       day <= calendar::days_from_civil(401, 1, 1); ++day) {
    const auto cur = calendar::civil_from_days(day);
    ASSERT_TRUE(calendar::is_valid_ymd(cur.year, cur.month, cur.day)) << day;
    // Consecutive days must give strictly increasing triples, which catches a skipped or repeated
    // date.
    ASSERT_LT(prev, cur);
    ASSERT_EQ(calendar::days_from_civil(cur), day);
    prev = cur;
  }
  EXPECT_EQ(calendar::days_from_civil(1970, 1, 1), 0);
  // 1970 to 2000 is 30*365 + 7 leap days = 10957 days; January plus leap February add 60, giving
  // 11017.
  EXPECT_EQ(calendar::days_from_civil(2000, 3, 1), 11017);
  // ISO weekdays run from 1 for Monday to 7 for Sunday, so day 0, a Thursday, is 4.
  EXPECT_EQ(calendar::iso_weekday(0), 4u);  // a Thursday
}

struct CreateCase {
  int64_t year, month, day;
  bool present;
};
class ExtendedCreate : public testing::TestWithParam<CreateCase> {};
TEST_P(ExtendedCreate, ValidityOfTheTriple) {
  const auto& c = GetParam();
  EXPECT_EQ(ext(c.year, c.month, c.day).has_value(), c.present);
}
// 1900 is not leap, while 2000, 2024 and 1000000 (divisible by 400) are, and 1000001 is not. Years
// must stay within ±999999999. A month or day of 257 is rejected rather than read as 1, which
// keeping only the low 8 bits would give.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtendedCreate,
    testing::Values(CreateCase{2023, 2, 29, false}, CreateCase{2024, 2, 29, true},
                    CreateCase{1900, 2, 29, false}, CreateCase{2000, 2, 29, true},
                    CreateCase{1000000000, 1, 1, false}, CreateCase{-1000000000, 12, 31, false},
                    CreateCase{999999999, 12, 31, true}, CreateCase{-999999999, 1, 1, true},
                    CreateCase{1000000, 2, 29, true}, CreateCase{1000001, 2, 29, false},
                    CreateCase{2024, 0, 1, false}, CreateCase{2024, 13, 1, false},
                    CreateCase{2024, 4, 31, false}, CreateCase{2024, 4, 0, false},
                    CreateCase{2024, 256 + 1, 1, false}, CreateCase{2024, 1, 256 + 1, false},
                    CreateCase{INT64_MIN, 1, 1, false}));

struct ShiftCase {
  std::string name;
  ExtendedDateValue start;
  bool by_months;
  int64_t amount;
  std::optional<ExtendedDateValue> expected;
};
class ExtendedShift : public testing::TestWithParam<ShiftCase> {};
TEST_P(ExtendedShift, Result) {
  const auto& c = GetParam();
  const auto got = c.by_months ? c.start.add_months(c.amount) : c.start.add_days(c.amount);
  EXPECT_EQ(got, c.expected);
}
// Month shifts clamp the day to the target month's length, so January 31 plus one month in leap
// year 1000000 lands on February 29. Counts of INT64_MAX or INT64_MIN report out of range instead
// of wrapping. The whole range is 1999999998 years and 11 months, taking -999999999-01-31 to
// 999999999-12-31. 146097 days is exactly 400 Gregorian years, so a leap day maps to a leap day.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtendedShift,
    testing::Values(
        ShiftCase{"MonthEndClampsToLeapFebruary", *ext(1000000, 1, 31), true, 1,
                  ext(1000000, 2, 29)},
        ShiftCase{"BackIntoPreviousYear", *ext(-1, 1, 15), true, -1, ext(-2, 12, 15)},
        ShiftCase{"PastTheLastYear", *ext(999999999, 12, 1), true, 1, std::nullopt},
        ShiftCase{"BeforeTheFirstYear", *ext(-999999999, 1, 1), true, -1, std::nullopt},
        ShiftCase{"HugeMonthCountDoesNotWrap", *ext(0, 1, 1), true, INT64_MAX, std::nullopt},
        ShiftCase{"HugeNegativeMonthCount", *ext(0, 1, 1), true, INT64_MIN, std::nullopt},
        ShiftCase{"WholeRangeInMonths", *ext(-999999999, 1, 31), true,
                  int64_t(1999999998) * 12 + 11, ext(999999999, 12, 31)},
        ShiftCase{"NonLeapFebruary", *ext(2023, 3, 31), true, -1, ext(2023, 2, 28)},
        ShiftCase{"DayPastTheEnd", *ext(999999999, 12, 31), false, 1, std::nullopt},
        ShiftCase{"DayIntoFebruaryOfNegativeYear", *ext(-5, 3, 1), false, -1, ext(-5, 2, 28)},
        ShiftCase{"LeapDayOfNegativeYear", *ext(-4, 3, 1), false, -1, ext(-4, 2, 29)},
        ShiftCase{"HugeDayCountDoesNotWrap", *ext(999999999, 12, 31), false, INT64_MAX,
                  std::nullopt},
        ShiftCase{"HugeNegativeDayCount", *ext(-999999999, 1, 1), false, INT64_MIN, std::nullopt},
        ShiftCase{"FourHundredYearsIsAFixedCount", *ext(1000000, 2, 29), false, 146097,
                  ext(1000400, 2, 29)}),
    [](const auto& info) { return info.param.name; });

// The standard range runs from -262143-01-01 to 262142-12-31; one day past either end gives no
// value, whether given as a triple or as a day number.
TEST(CalendarDate, RangeEnds) {
  EXPECT_TRUE(CalendarDate::from_ymd(-262143, 1, 1));
  EXPECT_FALSE(CalendarDate::from_ymd(-262144, 12, 31));
  EXPECT_TRUE(CalendarDate::from_ymd(262142, 12, 31));
  EXPECT_FALSE(CalendarDate::from_ymd(262143, 1, 1));
  EXPECT_EQ(CalendarDate::min().ymd(), (calendar::YearMonthDay{-262143, 1, 1}));
  EXPECT_EQ(CalendarDate::max().ymd(), (calendar::YearMonthDay{262142, 12, 31}));
  EXPECT_FALSE(CalendarDate::from_days(calendar::kMaxDay + 1));
  const auto d = ymd(2024, 2, 29);
  EXPECT_EQ(DateValue{d}.day(), 29u);
  EXPECT_EQ(DateValue{d}.month(), 2u);
  // Converting a standard date to the extended kind keeps year, month and day, negative years
  // included.
  EXPECT_EQ(ExtendedDateValue::from_date(ymd(-44, 3, 15)), *ext(-44, 3, 15));
}

// ---- display texts ----

struct TextCase {
  std::string name;
  std::string got;
  std::string expected;
};
class DisplayText : public testing::TestWithParam<TextCase> {};
// Each row carries text already rendered while the table was built, so the test only compares
// strings.
TEST_P(DisplayText, Exact) {
  EXPECT_EQ(GetParam().got, GetParam().expected);
}

// Builds a datetime from a UTC date and time plus an offset in seconds. Display applies the
// offset, so hms(9, 15, 30) with 3600 shows as 10:15:30+01:00.
DateTimeValue utc(CalendarDate d, TimeOfDay t, int32_t offset,
                  std::optional<std::string> zone = std::nullopt) {
  return DateTimeValue::make({d, t}, offset, std::move(zone));
}

// Years come from months (14 is 1Y2M) and hours and minutes from seconds (3661 is 1H1M1S); zero
// parts are left out and an empty duration prints PT0S. Seconds and nanoseconds are combined
// first, so 1 s with -1000000000 ns prints PT0S. The extreme row shows no overflow: INT64_MIN
// months is -768614336404564650 years and -8 months. INT64_MIN seconds with INT32_MIN ns splits
// into 2562047788015215 hours, 30 minutes and 10.147483648 s.
INSTANTIATE_TEST_SUITE_P(
    Durations, DisplayText,
    testing::Values(
        TextCase{"Zero", DurationValue{0, 0, 0, 0}.fmt(), "PT0S"},
        TextCase{"AllParts", DurationValue{14, 3, 3661, 500000000}.fmt(), "P1Y2M3DT1H1M1.5S"},
        TextCase{"NegativeSeconds", DurationValue{0, 0, -90, 0}.fmt(), "PT-1M-30S"},
        TextCase{"OneDay", DurationValue{0, 1, 0, 0}.fmt(), "P1D"},
        TextCase{"TwoHours", DurationValue{0, 0, 7200, 0}.fmt(), "PT2H"},
        TextCase{"NegativeMonths", DurationValue{-14, 0, 0, 0}.fmt(), "P-1Y-2M"},
        TextCase{"NanosCancelSeconds", DurationValue{0, 0, 1, -1000000000}.fmt(), "PT0S"},
        TextCase{"HalfSecond", DurationValue{0, 0, 0, 500000000}.fmt(), "PT0.5S"},
        TextCase{"OneYear", DurationValue{12, 0, 0, 0}.fmt(), "P1Y"},
        TextCase{"MonthsOnlyNoTime", DurationValue{1, 0, 0, 0}.fmt(), "P1M"},
        TextCase{"NegativeFraction", DurationValue{0, 0, -1, 500000000}.fmt(), "PT-0.5S"},
        TextCase{"SmallFraction", DurationValue{0, 0, 0, 250000}.fmt(), "PT0.00025S"},
        TextCase{"MixedSigns", DurationValue{-1, 2, 3600, 0}.fmt(), "P-1M2DT1H"},
        TextCase{"ExtremeSeconds", DurationValue{INT64_MIN, INT64_MIN, INT64_MIN, INT32_MIN}.fmt(),
                 "P-768614336404564650Y-8M-9223372036854775808DT-2562047788015215H-30M-"
                 "10.147483648S"},
        TextCase{"MaxSeconds", DurationValue{0, 0, INT64_MAX, 999999999}.fmt(),
                 "PT2562047788015215H30M7.999999999S"}),
    [](const auto& info) { return info.param.name; });

// An offset of whole minutes prints as ±HH:MM, and any other offset adds seconds, so -3630 gives
// -01:00:30. Years pad to four digits and take a sign when negative or longer. A datetime drops
// zero seconds that have no fraction and shows local time after the offset, so 01:00 UTC at -7200
// is 23:00 the day before. timezone_text gives the zone name when present and the offset
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    Times, DisplayText,
    testing::Values(
        TextCase{"TimeUtc", TimeValue{hms(9, 30, 0), 0}.fmt(), "09:30:00Z"},
        TextCase{"TimeFractionOffset", TimeValue{hms(9, 30, 0, 500000000), 7200}.fmt(),
                 "09:30:00.5+02:00"},
        TextCase{"TimeOffsetSeconds", TimeValue{hms(9, 30, 0), -3630}.fmt(), "09:30:00-01:00:30"},
        TextCase{"LocalTime", LocalTimeValue{hms(23, 59, 59, 250000)}.fmt(), "23:59:59.00025"},
        TextCase{"LocalTimeLeap", LocalTimeValue{hms(23, 59, 59, 1000000000)}.fmt(), "23:59:60"},
        TextCase{"Date", DateValue{ymd(-44, 3, 15)}.fmt(), "-0044-03-15"},
        TextCase{"DateFiveDigitYear", DateValue{ymd(12345, 1, 1)}.fmt(), "+12345-01-01"},
        TextCase{"LocalDateTime", LocalDateTimeValue{{ymd(2024, 3, 1), hms(10, 15, 0, 1)}}.fmt(),
                 "2024-03-01T10:15:00.000000001"},
        TextCase{"DateTimeSecondsLeftOut", utc(ymd(2024, 3, 1), hms(10, 15, 0), 0).fmt(),
                 "2024-03-01T10:15Z"},
        TextCase{"DateTimeWithSeconds", utc(ymd(2024, 3, 1), hms(9, 15, 30), 3600).fmt(),
                 "2024-03-01T10:15:30+01:00"},
        TextCase{"DateTimeZoneNamed",
                 utc(ymd(2024, 3, 1), hms(9, 15, 0, 250000000), 3600, "Europe/Berlin").fmt(),
                 "2024-03-01T10:15:00.25+01:00[Europe/Berlin]"},
        TextCase{"DateTimeLocalCrossesYear", utc(ymd(2024, 1, 1), hms(1, 0, 0), -7200).fmt(),
                 "2023-12-31T23:00-02:00"},
        TextCase{"DateTimeTimezoneTextWithoutZone",
                 utc(ymd(2024, 1, 1), hms(1, 0, 0), 0).timezone_text(), "+00:00"},
        TextCase{"DateTimeTimezoneTextWithZone",
                 utc(ymd(2024, 1, 1), hms(1, 0, 0), 0, "UTC").timezone_text(), "UTC"},
        TextCase{"OffsetText", offset_text(-19800), "-05:30"},
        TextCase{"OffsetTextZero", offset_text(0), "+00:00"},
        TextCase{"OffsetTextSeconds", offset_text(3630), "+01:00:30"},
        TextCase{"OffsetTextMax", offset_text(-86399), "-23:59:59"}),
    [](const auto& info) { return info.param.name; });

// Extended display pads short years but puts no plus sign before long positive years, unlike the
// stored texts below; 1500000000 ns shows as 60.5.
INSTANTIATE_TEST_SUITE_P(
    Extended, DisplayText,
    testing::Values(
        TextCase{"Date", ext(1000000, 1, 1)->fmt(), "1000000-01-01"},
        TextCase{"NegativeDate", ext(-1000000, 12, 31)->fmt(), "-1000000-12-31"},
        TextCase{"SmallYearPadded", ext(44, 3, 15)->fmt(), "0044-03-15"},
        TextCase{"SmallNegativeYearPadded", ext(-44, 3, 15)->fmt(), "-0044-03-15"},
        TextCase{"DateTime", ExtendedLocalDateTimeValue{*ext(1000000, 1, 1), 10, 30, 0, 0}.fmt(),
                 "1000000-01-01T10:30:00"},
        TextCase{"DateTimeFraction",
                 ExtendedLocalDateTimeValue{*ext(1000000, 1, 1), 10, 30, 0, 500000000}.fmt(),
                 "1000000-01-01T10:30:00.5"},
        TextCase{"DateTimeLeap",
                 ExtendedLocalDateTimeValue{*ext(1000000, 2, 29), 23, 59, 59, 1500000000}.fmt(),
                 "1000000-02-29T23:59:60.5"}),
    [](const auto& info) { return info.param.name; });

TEST(DateTimeValue, AccessorsUseTheLocalDateTime) {
  // The offset is 3600 + 900 = 4500 seconds, so 23:30 UTC on January 31 is 00:45 local on February
  // 1, which is what the accessors report.
  const auto v = utc(ymd(2024, 1, 31), hms(23, 30, 0), 3600 + 15 * 60);
  EXPECT_EQ(v.day(), 1u);
  EXPECT_EQ(v.month(), 2u);
  EXPECT_EQ(v.minute(), 45u);
  // Equality: instant and zone name; the offset is not compared.
  EXPECT_EQ(v, utc(ymd(2024, 1, 31), hms(23, 30, 0), 0));
  EXPECT_FALSE(v == utc(ymd(2024, 1, 31), hms(23, 30, 0), 0, "Europe/Paris"));
  EXPECT_EQ(utc(ymd(2024, 1, 31), hms(23, 30, 0), 0, "X"),
            utc(ymd(2024, 1, 31), hms(23, 30, 0), 3600, "X"));
}

// ---- stored texts ----

struct StoredDateCase {
  std::string text;
  std::optional<StoredExtendedDate> expected;  // absent: fails with "Invalid date: {text}"
};
class StoredDateParse : public testing::TestWithParam<StoredDateCase> {};
// A success must equal the expected value; a failure must report exactly "Invalid date: " followed
// by the whole input.
TEST_P(StoredDateParse, Result) {
  const auto& c = GetParam();
  const auto r = parse_stored_extended_date(c.text);
  if (c.expected) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), *c.expected);
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Invalid date: " + c.text);
  }
}
StoredExtendedDate standard(int64_t y, unsigned m, unsigned d) {
  return {ymd(y, m, d)};
}
StoredExtendedDate extended(int64_t y, uint8_t m, uint8_t d) {
  return {ExtendedDate{y, m, d}};
}
// Years inside the standard range parse to the standard variant and years outside it to the
// extended one, so the variant switches at +262143 and -262144. An unsigned year allows at most
// four digits, so "12345-01-01" fails, while a leading sign allows more. One-digit month and day
// parts are accepted. Month 4294967297, which is 2^32 + 1, is rejected rather than wrapped to 1.
// Empty text, a trailing space, extra or missing pieces and doubled signs fail.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredDateParse,
    testing::Values(
        StoredDateCase{"2024-01-05", standard(2024, 1, 5)},
        StoredDateCase{"+2024-01-05", standard(2024, 1, 5)},
        StoredDateCase{"-0044-03-15", standard(-44, 3, 15)},
        StoredDateCase{"2024-1-5", standard(2024, 1, 5)},
        StoredDateCase{"+1000000-02-29", extended(1000000, 2, 29)},
        StoredDateCase{"-1000000-01-01", extended(-1000000, 1, 1)},
        StoredDateCase{"+262142-12-31", standard(262142, 12, 31)},
        StoredDateCase{"-262143-01-01", standard(-262143, 1, 1)},
        StoredDateCase{"+262143-01-01", extended(262143, 1, 1)},
        StoredDateCase{"-262144-12-31", extended(-262144, 12, 31)},
        StoredDateCase{"+999999999-12-31", extended(999999999, 12, 31)},
        StoredDateCase{"-999999999-01-01", extended(-999999999, 1, 1)},
        StoredDateCase{"+1000001-02-29", std::nullopt}, StoredDateCase{"12345-01-01", std::nullopt},
        StoredDateCase{"+1000000000-01-01", std::nullopt},
        StoredDateCase{"+99999999999999999999-01-01", std::nullopt},
        StoredDateCase{"+2024-02-30", std::nullopt}, StoredDateCase{"+1000000-13-01", std::nullopt},
        StoredDateCase{"+1000000-01", std::nullopt},
        StoredDateCase{"+1000000-01-01-01", std::nullopt},
        StoredDateCase{"+1000000-01-x1", std::nullopt}, StoredDateCase{"+-01-01", std::nullopt},
        StoredDateCase{"++5-01-01", std::nullopt},
        StoredDateCase{"+1000000-4294967297-01", std::nullopt}, StoredDateCase{"", std::nullopt},
        StoredDateCase{"2024-01-05 ", std::nullopt}));

struct StoredDateTimeCase {
  std::string text;
  std::optional<StoredExtendedLocalDateTime> expected;
  // Exact failure text when expected is empty; left empty otherwise.
  std::string error;
};
class StoredDateTimeParse : public testing::TestWithParam<StoredDateTimeCase> {};
TEST_P(StoredDateTimeParse, Result) {
  const auto& c = GetParam();
  const auto r = parse_stored_extended_local_datetime(c.text);
  if (c.expected) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), *c.expected);
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}
StoredExtendedLocalDateTime standard_dt(int64_t y, unsigned mo, unsigned d, TimeOfDay t) {
  return {LocalDateTime{ymd(y, mo, d), t}};
}
StoredExtendedLocalDateTime extended_dt(int64_t y, uint8_t mo, uint8_t d, TimeOfDay t) {
  return {ExtendedLocalDateTime{ExtendedDate{y, mo, d}, t}};
}
// Fractions beyond nine digits are cut, not rounded, so .1234567891 reads as 123456789 ns. Second
// 60 reads as 59 s plus 1000000000 ns. Seconds are required, so "10:30" fails. Each failure names
// the faulty piece: the time, the date, or the whole text when there is no T.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredDateTimeParse,
    testing::Values(
        StoredDateTimeCase{"2024-01-05T10:30:00", standard_dt(2024, 1, 5, hms(10, 30, 0)), ""},
        StoredDateTimeCase{"2024-01-05T10:30:00.25",
                           standard_dt(2024, 1, 5, hms(10, 30, 0, 250000000)), ""},
        StoredDateTimeCase{"2024-01-05T10:30:00.1234567891",
                           standard_dt(2024, 1, 5, hms(10, 30, 0, 123456789)), ""},
        StoredDateTimeCase{"2024-06-30T23:59:60",
                           standard_dt(2024, 6, 30, hms(23, 59, 59, 1000000000)), ""},
        StoredDateTimeCase{"+1000000-01-01T10:30:00", extended_dt(1000000, 1, 1, hms(10, 30, 0)),
                           ""},
        StoredDateTimeCase{"-1000000-01-01T00:00:00.5",
                           extended_dt(-1000000, 1, 1, hms(0, 0, 0, 500000000)), ""},
        StoredDateTimeCase{"+1000000-01-01T25:00:00", std::nullopt, "Invalid time: 25:00:00"},
        StoredDateTimeCase{"+1000000-01-01T10:30", std::nullopt, "Invalid time: 10:30"},
        StoredDateTimeCase{"2024-01-05", std::nullopt, "Invalid datetime: 2024-01-05"},
        StoredDateTimeCase{"+1000001-02-29T00:00:00", std::nullopt, "Invalid date: +1000001-02-29"},
        StoredDateTimeCase{"2024-02-30T00:00:00", std::nullopt, "Invalid date: 2024-02-30"}));

// Every text the writers produce reads back to the same value, at both ends of every range.
TEST(StoredText, RoundTripsAtTheEndsOfEveryRange) {
  // Both ends of both ranges, years around the four-digit boundary, years 0 and -1, and leap days.
  const std::vector<StoredExtendedDate> dates = {
      standard(-262143, 1, 1),     standard(262142, 12, 31),   standard(0, 1, 1),
      standard(9999, 12, 31),      standard(10000, 1, 1),      standard(-1, 12, 31),
      standard(2024, 2, 29),       extended(262143, 1, 1),     extended(-262144, 12, 31),
      extended(999999999, 12, 31), extended(-999999999, 1, 1), extended(1000000, 2, 29)};
  // Midnight, the last nanosecond of the day, a microsecond-scale fraction and the leap second.
  const std::vector<TimeOfDay> times = {hms(0, 0, 0), hms(23, 59, 59, 999999999),
                                        hms(10, 30, 0, 500000000), hms(1, 2, 3, 4000),
                                        hms(23, 59, 59, 1000000000)};
  for (const auto& d : dates) {
    const std::string text = d.to_text();
    const auto r = parse_stored_extended_date(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(r.value(), d) << text;
    for (const auto& t : times) {
      // The datetime takes the same variant as its date, since each variant has its own local
      // datetime type.
      StoredExtendedLocalDateTime dt =
          d.is_standard() ? StoredExtendedLocalDateTime{LocalDateTime{d.standard(), t}}
                          : StoredExtendedLocalDateTime{ExtendedLocalDateTime{d.extended(), t}};
      const std::string dt_text = dt.to_text();
      const auto rd = parse_stored_extended_local_datetime(dt_text);
      ASSERT_TRUE(rd.ok()) << dt_text << ": " << rd.error();
      EXPECT_EQ(rd.value(), dt) << dt_text;
    }
  }
  // Stored text, unlike display text, puts a plus sign before long positive years.
  EXPECT_EQ(extended(1000000, 1, 1).to_text(), "+1000000-01-01");
  EXPECT_EQ(extended(-1000000, 1, 1).to_text(), "-1000000-01-01");
  EXPECT_EQ(standard(-44, 3, 15).to_text(), "-0044-03-15");
  EXPECT_EQ(extended_dt(1000000, 1, 1, hms(10, 30, 0, 500000000)).to_text(),
            "+1000000-01-01T10:30:00.5");
}

// ---- the strftime-style patterns ----

struct PatternCase {
  std::string text;
  std::optional<PatternError> error;  // absent: reads
};
class DatePattern : public testing::TestWithParam<PatternCase> {};
TEST_P(DatePattern, ReadsOrNamesTheFault) {
  const auto& c = GetParam();
  const auto r = parse_pattern_date(c.text);
  // A value is present exactly when no error is expected.
  EXPECT_EQ(r.value.has_value(), !c.error.has_value());
  if (c.error) {
    EXPECT_EQ(pattern_error_message(r.error), std::string(pattern_error_message(*c.error)));
  } else {
    // A successful read must print back as its input, so valid rows are written in canonical form.
    EXPECT_EQ(pattern_date_text(*r.value), c.text);
  }
}
// Pattern dates stay within the standard range, so +262143 is OutOfRange, like month 13 and
// 2023-02-29. Empty text is TooShort, while "x" is Invalid.
INSTANTIATE_TEST_SUITE_P(Table, DatePattern,
                         testing::Values(PatternCase{"2024-01-05", std::nullopt},
                                         PatternCase{"+10000-01-05", std::nullopt},
                                         PatternCase{"-0001-12-31", std::nullopt},
                                         PatternCase{"2024-01-x5", PatternError::Invalid},
                                         PatternCase{"2024-01-", PatternError::TooShort},
                                         PatternCase{"2024-01-05x", PatternError::TooLong},
                                         PatternCase{"2024-13-05", PatternError::OutOfRange},
                                         PatternCase{"2023-02-29", PatternError::OutOfRange},
                                         PatternCase{"+262143-01-01", PatternError::OutOfRange},
                                         PatternCase{"x", PatternError::Invalid},
                                         PatternCase{"", PatternError::TooShort}));

// The second argument decides whether a fraction is allowed: with false, "10:30:00.5" is TooLong.
// A dot with no digits is TooShort and hour 24 is OutOfRange.
TEST(TimePattern, FractionAndLeapSecond) {
  EXPECT_EQ(parse_pattern_time("10:30:00.5", true).value, hms(10, 30, 0, 500000000));
  EXPECT_EQ(parse_pattern_time("10:30:00", true).value, hms(10, 30, 0));
  EXPECT_EQ(parse_pattern_time("23:59:60", false).value, hms(23, 59, 59, 1000000000));
  EXPECT_EQ(parse_pattern_time("10:30:00.5", false).error, PatternError::TooLong);
  EXPECT_EQ(parse_pattern_time("10:30:00.", true).error, PatternError::TooShort);
  EXPECT_EQ(parse_pattern_time("24:00:00", true).error, PatternError::OutOfRange);
  // The fraction prints as three digits here, so 500000000 ns shows as .500.
  EXPECT_EQ(pattern_time_text(hms(12, 0, 0, 500000000)), "12:00:00.500");
}

}  // namespace
}  // namespace zub

namespace zub {
namespace {

struct PiecesCase {
  std::string text;
  std::vector<std::string_view> pieces;
};
class StrPieces : public testing::TestWithParam<PiecesCase> {};
// Splitting on '-' keeps empty pieces. Empty text yields one empty piece, a lone separator yields
// two, and a trailing separator adds a final empty one.
TEST_P(StrPieces, KeepsEmptyPieces) {
  EXPECT_EQ(collect_str_pieces(GetParam().text, '-'), GetParam().pieces);
}
INSTANTIATE_TEST_SUITE_P(Table, StrPieces,
                         testing::Values(PiecesCase{"01-05", {"01", "05"}},
                                         PiecesCase{"0105", {"0105"}}, PiecesCase{"", {""}},
                                         PiecesCase{"-", {"", ""}},
                                         PiecesCase{"a--b-", {"a", "", "b", ""}}));

}  // namespace
}  // namespace zub
