// Polls end work once the installed check asks for it, never while it is held off, and a query
// ended that way leaves its store as it found it.
#include "result/interrupt.h"

#include <gtest/gtest.h>

#include <string>

#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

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

}  // namespace
}  // namespace zub
