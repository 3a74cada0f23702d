// Heap bytes asked for by reduce steps that build on their accumulator: built in place, n steps
// ask for bytes in proportion to n (the doublings of a growing list, a small list per step), so
// twice the steps ask for twice the bytes. A step that copied the accumulator would ask for all
// of it again at each step (a list that long, or one list per level of one nested that deep):
// bytes in n^2, four times as many for twice the steps. Unlike a time, the count does not
// depend on the machine or its load.
//
// The steps that put something before the accumulator (`[i] + a`, `i + a`) are linear in time
// and in bytes alike: a list accumulator is held back to front while they run, so each of them
// appends, and a copy shows in the bytes as above. The count sees copies only: moving the whole
// list along inside the block it already has, to make room at the front, would cost time in n^2
// and no bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "counted_allocations.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"

namespace zub {
namespace {

struct Built {
  uint64_t bytes;
  int64_t size;  // of the built list, or -1
};

Built run(PropertyGraph& g, const std::string& query, int64_t n) {
  ValueMap params;
  params.insert_or_assign("n", Value::integer(n));
  const uint64_t before = test_support::bytes_allocated_so_far();
  QueryOutcome out = execute_with_params(g, query, params);
  const uint64_t bytes = test_support::bytes_allocated_so_far() - before;
  if (!out.ok()) {
    ADD_FAILURE() << query << ": " << out.error()->message();
    return {bytes, -1};
  }
  const auto& rows = out.result().rows;
  const bool one_int = rows.size() == 1 && rows[0].value_at(0).is_int();
  return {bytes, one_int ? rows[0].value_at(0).as_int() : -1};
}

struct StepCase {
  const char* name;
  const char* step;
  int64_t size;  // of the list built, in elements; 0 for one element per step
};

class ReduceStepAllocations : public ::testing::TestWithParam<StepCase> {};

TEST_P(ReduceStepAllocations, GrowLinearlyWithTheSteps) {
  constexpr int64_t kSteps = 20'000;
  const StepCase& c = GetParam();
  const std::string query =
      std::string("RETURN size(reduce(a = [], i IN range(1, $n) | ") + c.step + ")) AS r";
  PropertyGraph g;
  run(g, query, 1);  // caches filled by a first call (the bound statement) stay out of the count
  const Built once = run(g, query, kSteps);
  const Built twice = run(g, query, 2 * kSteps);
  ASSERT_EQ(once.size, c.size == 0 ? kSteps : c.size) << c.step;
  ASSERT_EQ(twice.size, c.size == 0 ? 2 * kSteps : c.size) << c.step;
  // A few values per step: the range walked, the doublings of the list (about twice its final
  // size in all), the literal of the step. The bound also keeps fixed costs small beside n, so
  // that they cannot pull the ratio below 3 over a copy per step.
  EXPECT_LT(once.bytes, 8 * kSteps * sizeof(Value)) << c.step;
  EXPECT_LT(twice.bytes, 3 * once.bytes) << c.step << ": " << once.bytes << " bytes for " << kSteps
                                         << " steps, " << twice.bytes << " for twice as many";
}

INSTANTIATE_TEST_SUITE_P(Steps, ReduceStepAllocations,
                         ::testing::Values(StepCase{"AppendList", "a + [i]", 0},
                                           StepCase{"AppendElement", "a + i", 0},
                                           StepCase{"Wrap", "[a]", 1},
                                           StepCase{"WrapBetween", "[i, a]", 2},
                                           StepCase{"PrependList", "[i] + a", 0},
                                           StepCase{"PrependElement", "i + a", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zub
