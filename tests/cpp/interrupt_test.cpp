// Polls end work once the installed check asks for it, never while it is held off, and a query
// ended that way leaves its store as it found it.
#include "result/interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "result/interruptible_sort.h"

namespace zub {
namespace {

int checks = 0;
int end_after = 0;  // the check asks to end from this call on; 0: never

bool counting_check() {
  ++checks;
  return end_after != 0 && checks >= end_after;
}

class Interrupts : public testing::Test {
 protected:
  void SetUp() override {
    checks = 0;
    end_after = 0;
    install_interrupt_check(&counting_check);
  }
  void TearDown() override { install_interrupt_check(nullptr); }

  static int polls_until_interrupted(int most) {
    for (int i = 0; i < most; ++i) {
      try {
        poll_interrupt();
      } catch (const Interrupted&) {
        return i;
      }
    }
    return -1;
  }
};

TEST_F(Interrupts, PollsAskTheCheckNowAndThenAndEndWhenItSaysSo) {
  EXPECT_EQ(polls_until_interrupted(100000), -1);  // a check that finds nothing lets work go on
  EXPECT_GT(checks, 10);
  EXPECT_LT(checks, 1000);
  end_after = checks + 1;
  EXPECT_GE(polls_until_interrupted(100000), 0);
}

TEST_F(Interrupts, HeldOffTheyNeverEnd) {
  end_after = 1;
  {
    const InterruptsHeld held;
    EXPECT_EQ(polls_until_interrupted(100000), -1);
  }
  EXPECT_GE(polls_until_interrupted(100000), 0);
}

std::string state(PropertyGraph& g) {
  QueryOutcome out = execute_with_params(
      g,
      "MATCH (n) RETURN count(n) AS c, collect(properties(n)) AS p, sum(size(labels(n))) AS l, "
      "sum(size([(n)-->() | 1])) AS r",
      {});
  EXPECT_TRUE(out.ok());
  std::string text;
  for (size_t i = 0; i < 4; ++i) text += out.result().rows.at(0).value_at(i).debug_text() + ";";
  return text;
}

TEST_F(Interrupts, AnEndedQueryIsUndoneAndTheInterruptPassesOn) {
  const char* const queries[] = {
      "UNWIND range(1, 100000) AS i CREATE (:New {i: i})",
      "MATCH (n:Old) SET n.k = 0, n:Changed WITH count(*) AS c UNWIND range(1, 100000) AS i "
      "CREATE (:New)",
      "MATCH (n:Old) DETACH DELETE n WITH count(*) AS c UNWIND range(1, 100000) AS i RETURN i",
      "MATCH (a:Old), (b:Old) CREATE (a)-[:R]->(b) WITH count(*) AS c "
      "RETURN reduce(s = [], i IN range(1, 100000) | s + [i]) AS r",
  };
  for (const char* query : queries) {
    PropertyGraph g;
    ASSERT_TRUE(execute_with_params(g, "UNWIND range(1, 50) AS k CREATE (:Old {k: k})", {}).ok());
    const std::string before = state(g);
    checks = 0;
    end_after = 20;
    EXPECT_THROW(execute_with_params(g, query, {}), Interrupted) << query;
    end_after = 0;
    EXPECT_EQ(state(g), before) << query;
  }
}

// The sort in pieces orders exactly as std::stable_sort: sizes around its run length (one run, a
// run and a bit, passes ending in the buffer or in place), keys with many ties.
TEST_F(Interrupts, SortInPiecesMatchesStableSort) {
  constexpr size_t kRun = size_t{1} << 17;
  std::mt19937 random(7);
  for (size_t n : {size_t{0}, size_t{1}, size_t{1000}, kRun - 1, kRun, kRun + 1, 2 * kRun + 3,
                   3 * kRun + 17}) {
    std::vector<std::pair<int, size_t>> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = {int(random() % 500), i};
    auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    interruptible_stable_sort(items.begin(), items.end(), by_key);
    EXPECT_EQ(items, expected) << n;
  }
}

// A sort polls as it goes, so an interrupt ends it.
TEST_F(Interrupts, SortInPiecesCanBeEnded) {
  std::vector<int> items(size_t{1} << 20);
  std::mt19937 random(3);
  for (int& x : items) x = int(random());
  end_after = 1;
  EXPECT_THROW(interruptible_stable_sort(items.begin(), items.end(), std::less<>()), Interrupted);
}

// The strided poll counts units: light steps poll rarely, a heavy one at once.
TEST_F(Interrupts, StridedPollWeighsItsSteps) {
  end_after = 1;
  StridedPoll light;
  EXPECT_NO_THROW(for (int i = 0; i < 200; ++i) light());
  StridedPoll heavy;
  EXPECT_THROW(
      {
        for (int i = 0; i < 2000; ++i) heavy(1u << 20);
      },
      Interrupted);
}

}  // namespace
}  // namespace zub
