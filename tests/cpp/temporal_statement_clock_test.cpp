#include <gtest/gtest.h>

#include <string>

#include "executor/functions/temporal/statement_clock.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub::temporal {
namespace {

TEST(StatementClock, KeepsOneReadingUntilReset) {
  StatementClock clock;
  ClockReading first = clock.now();
  EXPECT_EQ(clock.now(), first);
  clock.set({1'000, 5});
  EXPECT_EQ(clock.now(), (ClockReading{1'000, 5}));
  clock.reset();
  // A fresh reading comes from the system clock: after 2001 and never the fixed one above.
  ClockReading fresh = clock.now();
  EXPECT_GT(fresh.unix_seconds, 978'307'200);
  EXPECT_LT(fresh.nanos, 1'000'000'000u);
}

TEST(StatementClock, ClocksAreIndependent) {
  StatementClock a;
  StatementClock b;
  a.set({42, 0});
  b.set({7, 0});
  EXPECT_EQ(a.now(), (ClockReading{42, 0}));
  EXPECT_EQ(b.now(), (ClockReading{7, 0}));
}

// Every "now" of one statement is one instant, across rows and readers; the query's clock is its
// own, so a fixed instant never leaks from one query into the next.
TEST(StatementClock, OneInstantPerStatement) {
  PropertyGraph store;
  auto result = execute_with_params(
      store,
      "UNWIND range(1, 2000) AS i WITH i, datetime() AS a, localtime.realtime() AS b "
      "WITH collect(DISTINCT a) AS as, collect(DISTINCT b) AS bs "
      "RETURN size(as) AS na, size(bs) AS nb",
      {});
  ASSERT_TRUE(result.ok()) << result.error()->message();
  const Record& row = result.result().rows.at(0);
  EXPECT_EQ(row.value_at(0).as_int(), 1);
  EXPECT_EQ(row.value_at(1).as_int(), 1);
}

}  // namespace
}  // namespace zub::temporal
