// run_phases / run_parallel: the steps of every part run, the step between runs once after all
// first steps and before any second step, and a part's exception reaches the caller only after
// every started part has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "graph/backends/adjacency/run_parallel.h"

namespace zub::adjacency {
namespace {

TEST(RunPhases, TheStepBetweenSeesEveryFirstStepAndEverySecondStepSeesIt) {
  for (const unsigned count : {1u, 2u, 4u}) {
    std::atomic<unsigned> firsts{0};
    unsigned seen_between = 0;
    std::vector<unsigned> seen_second(count, 0);
    run_phases(
        count, [&](unsigned) { ++firsts; }, [&] { seen_between = firsts.load(); },
        [&](unsigned i) { seen_second[i] = seen_between; });
    EXPECT_EQ(seen_between, count);
    EXPECT_EQ(seen_second, std::vector<unsigned>(count, count)) << count << " parts";
  }
}

TEST(RunPhases, AThrowingStepIsRethrownOnceAllPartsHaveEnded) {
  enum class Where { FirstOfLast, Between, SecondOfFirst };
  for (const Where where : {Where::FirstOfLast, Where::Between, Where::SecondOfFirst}) {
    constexpr unsigned kParts = 3;
    std::atomic<unsigned> firsts{0}, seconds{0}, ended{0};
    bool between_ran = false;
    auto first = [&](unsigned i) {
      ++firsts;
      if (where == Where::FirstOfLast && i == kParts - 1) throw std::runtime_error("first");
    };
    auto between = [&] {
      between_ran = true;
      if (where == Where::Between) throw std::runtime_error("between");
    };
    auto second = [&](unsigned i) {
      ++seconds;
      if (where == Where::SecondOfFirst && i == 0) throw std::runtime_error("second");
      ++ended;
    };
    EXPECT_THROW(run_phases(kParts, first, between, second), std::runtime_error);
    // A failure skips every step not yet started (which of the other parts' steps of the same
    // phase had started is up to the threads); steps already running end as they would.
    EXPECT_EQ(between_ran, where != Where::FirstOfLast);
    if (where != Where::FirstOfLast) {
      EXPECT_EQ(firsts.load(), kParts);
    }
    if (where == Where::SecondOfFirst) {
      EXPECT_GE(seconds.load(), 1u);
      EXPECT_EQ(ended.load(), seconds.load() - 1);
    } else {
      EXPECT_EQ(seconds.load(), 0u);
    }
  }
}

TEST(RunParallel, EveryPartRunsOnce) {
  std::vector<std::atomic<int>> runs(5);
  run_parallel(5, [&](unsigned i) { ++runs[i]; });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
}

}  // namespace
}  // namespace zub::adjacency
