/*
 * Tests the time-zone adapter in three parts: exact-name zone lookup, the offset a zone applies at
 * a UTC instant, and how a local wall-clock time resolves to one offset, a gap or two ambiguous
 * offsets. Each case builds its seconds value from a civil date with seconds_at and fetches the
 * zone through zone(). The parameterised tables span present-day, far-future and pre-record
 * instants. A loop then checks Berlin's switch instants in each year of a 400-year span.
 */
#include <gtest/gtest.h>

#include <string>

#include "executor/functions/temporal/zone_adapter.h"
#include "result/calendar.h"

namespace zub::temporal {
namespace {

// Day count from days_from_civil times 86400, plus the time of day in seconds; for example hour
// 12, minute 0 adds 43200. No zone is applied, so the same number serves as a UTC instant or as a
// local wall time.
int64_t seconds_at(calendar::YearMonthDay date, int hour, int minute) {
  return calendar::days_from_civil(date) * 86400 + hour * 3600 + minute * 60;
}

// A missing name records a test failure that carries the name, so the message shows which zone
// lookup failed.
const TimeZone& zone(const char* name) {
  const TimeZone* z = find_time_zone(name);
  EXPECT_NE(z, nullptr) << name;
  return *z;
}

// Lookup is exact: unknown names, a lowercased form of a valid name and the empty string all
// return null.
TEST(FindTimeZone, ExactNamesOnly) {
  EXPECT_NE(find_time_zone("Europe/Stockholm"), nullptr);
  EXPECT_NE(find_time_zone("UTC"), nullptr);
  EXPECT_EQ(find_time_zone("Mars/Olympus"), nullptr);
  EXPECT_EQ(find_time_zone("europe/stockholm"), nullptr);
  EXPECT_EQ(find_time_zone(""), nullptr);
}

// Expected offset is in seconds east of UTC at hour:00 UTC on the date; for example Berlin in July
// is 7200, which is +02:00.
struct OffsetCase {
  const char* zone;
  calendar::YearMonthDay date;
  int hour;
  int32_t offset;
};

class ZoneOffsetTest : public testing::TestWithParam<OffsetCase> {};

// The failure message prints the zone and date so a failing row of the table can be found.
TEST_P(ZoneOffsetTest, OffsetAtInstant) {
  const OffsetCase& c = GetParam();
  EXPECT_EQ(zone_offset_at(zone(c.zone), seconds_at(c.date, c.hour, 0)), c.offset)
      << c.zone << " " << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

// Far-future instants keep following the zone's current rules; instants before any record keep
// local mean time and never leave the zone library's range.
INSTANTIATE_TEST_SUITE_P(Instants, ZoneOffsetTest,
                         testing::Values(OffsetCase{"Europe/Berlin", {2021, 1, 15}, 12, 3600},
                                         OffsetCase{"Europe/Berlin", {2021, 7, 15}, 12, 7200},
                                         OffsetCase{"Europe/Berlin", {2050, 7, 15}, 12, 7200},
                                         OffsetCase{"Europe/Berlin", {2050, 1, 15}, 12, 3600},
                                         OffsetCase{"Europe/Berlin", {2100, 7, 15}, 12, 7200},
                                         OffsetCase{"Europe/Berlin", {262142, 7, 15}, 12, 7200},
                                         OffsetCase{"America/New_York", {2077, 7, 4}, 12, -14400},
                                         OffsetCase{"America/New_York", {2077, 12, 25}, 12, -18000},
                                         OffsetCase{"Australia/Sydney", {2060, 1, 10}, 12, 39600},
                                         OffsetCase{"Australia/Sydney", {2060, 7, 10}, 12, 36000},
                                         // Rules that changed after 2010 hold in later
                                         // years too: Cairo's summer time since 2023, Nuuk's
                                         // new standard time, Mexico City and Moscow without
                                         // summer time.
                                         OffsetCase{"Africa/Cairo", {2040, 7, 15}, 12, 10800},
                                         OffsetCase{"America/Nuuk", {2040, 7, 15}, 12, -3600},
                                         OffsetCase{
                                             "America/Mexico_City", {2040, 7, 15}, 12, -21600},
                                         OffsetCase{"Europe/Moscow", {2040, 1, 15}, 12, 10800},
                                         OffsetCase{"Europe/Stockholm", {1800, 1, 1}, 0, 4332},
                                         OffsetCase{"Europe/Stockholm", {-262143, 1, 1}, 0, 4332},
                                         OffsetCase{"UTC", {2021, 7, 1}, 0, 0}));

// Beyond the listed years Berlin changes at 01:00 UTC on the last Sundays of March and October,
// in every year of a whole 400-year cycle.
TEST(ZoneOffsetFarFuture, ChangesFollowTheRulesEveryYear) {
  const TimeZone& berlin = zone("Europe/Berlin");
  for (int64_t y = 2038; y < 2438; ++y) {
    for (unsigned month : {3u, 10u}) {
      // March and October both have 31 days, so this is the month's last day. Subtracting
      // iso_weekday % 7 steps back to Sunday, where ISO Sunday 7 gives 0. If the 31st is a
      // Wednesday (3), it steps back three days to Sunday the 28th.
      int64_t last_sunday = calendar::days_from_civil(y, month, 31);
      last_sunday -= calendar::iso_weekday(last_sunday) % 7;
      // The switch instant is 01:00 UTC on that Sunday. One second earlier must still show the old
      // offset.
      int64_t change = last_sunday * 86400 + 3600;
      int32_t summer = 7200, winter = 3600;
      // In March the offset moves from winter to summer, and in October it moves back.
      EXPECT_EQ(zone_offset_at(berlin, change - 1), month == 3 ? winter : summer) << y;
      EXPECT_EQ(zone_offset_at(berlin, change), month == 3 ? summer : winter) << y;
    }
  }
}

// first and second are the two offsets resolve_local_time reports. For a Gap they are the offsets
// before and after the jump. For Ambiguous they are the earlier reading, then the later one. For
// Unique both hold the same offset.
struct LocalCase {
  const char* zone;
  calendar::YearMonthDay date;
  int hour, minute;
  LocalResolution::Kind kind;
  int32_t first, second;
};

class ResolveLocalTest : public testing::TestWithParam<LocalCase> {};

TEST_P(ResolveLocalTest, Resolves) {
  const LocalCase& c = GetParam();
  // Here seconds_at gives a local wall-clock time, not a UTC instant.
  LocalResolution r = resolve_local_time(zone(c.zone), seconds_at(c.date, c.hour, c.minute));
  EXPECT_EQ(r.kind, c.kind);
  EXPECT_EQ(r.first_offset, c.first);
  EXPECT_EQ(r.second_offset, c.second);
}

using K = LocalResolution::Kind;
// On Stockholm's March change, 02:30 falls in the skipped hour, and on the October change it
// occurs twice. 03:00 on either day has a single reading. The 2050 rows check that gaps and
// overlaps still come from the rules beyond the listed years. UTC never reports a gap.
INSTANTIATE_TEST_SUITE_P(
    Transitions, ResolveLocalTest,
    testing::Values(LocalCase{"Europe/Stockholm", {2021, 3, 28}, 2, 30, K::Gap, 3600, 7200},
                    LocalCase{"Europe/Stockholm", {2021, 10, 31}, 2, 30, K::Ambiguous, 7200, 3600},
                    LocalCase{"Europe/Stockholm", {2021, 10, 31}, 3, 0, K::Unique, 3600, 3600},
                    LocalCase{"Europe/Stockholm", {2021, 3, 28}, 3, 0, K::Unique, 7200, 7200},
                    LocalCase{"Europe/Stockholm", {2050, 3, 27}, 2, 30, K::Gap, 3600, 7200},
                    LocalCase{"Europe/Stockholm", {2050, 10, 30}, 2, 30, K::Ambiguous, 7200, 3600},
                    LocalCase{"America/New_York", {2021, 3, 14}, 2, 30, K::Gap, -18000, -14400},
                    LocalCase{"UTC", {2021, 3, 28}, 2, 30, K::Unique, 0, 0}));

}  // namespace
}  // namespace zub::temporal
