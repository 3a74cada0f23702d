#include <gtest/gtest.h>

#include <thread>

#include "executor/functions/temporal/statement_clock.h"

namespace zub::temporal {
namespace {

TEST(StatementClock, KeepsOneReadingUntilReset) {
  reset_statement_clock();
  ClockReading first = statement_clock_now();
  EXPECT_EQ(statement_clock_now(), first);
  set_statement_clock({1'000, 5});
  EXPECT_EQ(statement_clock_now(), (ClockReading{1'000, 5}));
  reset_statement_clock();
  // A fresh reading comes from the system clock: after 2001 and never the fixed one above.
  ClockReading fresh = statement_clock_now();
  EXPECT_GT(fresh.unix_seconds, 978'307'200);
  EXPECT_LT(fresh.nanos, 1'000'000'000u);
  reset_statement_clock();
}

TEST(StatementClock, EachThreadHasItsOwnCell) {
  set_statement_clock({42, 0});
  ClockReading other{};
  std::thread t([&] {
    set_statement_clock({7, 0});
    other = statement_clock_now();
  });
  t.join();
  EXPECT_EQ(other, (ClockReading{7, 0}));
  EXPECT_EQ(statement_clock_now(), (ClockReading{42, 0}));
  reset_statement_clock();
}

}  // namespace
}  // namespace zub::temporal
