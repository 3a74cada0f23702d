// Heap allocations of stored strings: a text that lies in place costs none, a longer one exactly
// one block per copy made and one release per copy dropped, and a move costs nothing. A text kept
// behind two pointers (a box holding a string holding its bytes) would show two of each.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "counted_allocations.h"
#include "result/property_value.h"

namespace zub {
namespace {

struct Counts {
  uint64_t allocations;
  uint64_t releases;
};

template <class F>
Counts counted(F&& f) {
  const uint64_t allocations = test_support::allocations_so_far();
  const uint64_t releases = test_support::releases_so_far();
  f();
  return {test_support::allocations_so_far() - allocations,
          test_support::releases_so_far() - releases};
}

struct TextCase {
  size_t length;
  uint64_t blocks;  // heap blocks a value of the text owns
};

class StoredTextAllocationTest : public testing::TestWithParam<TextCase> {};

TEST_P(StoredTextAllocationTest, OneBlockPerCopyAndNonePerMove) {
  const std::string text(GetParam().length, 'x');
  const uint64_t blocks = GetParam().blocks;
  std::optional<PropertyValue> made, copy;

  const Counts make = counted([&] { made.emplace(PropertyValue::string(text)); });
  const Counts copy_made = counted([&] { copy.emplace(*made); });
  PropertyValue assigned = PropertyValue::integer(1);
  const Counts copy_assigned = counted([&] { assigned = *made; });
  PropertyValue moved;
  const Counts move = counted([&] {
    PropertyValue taken(std::move(*copy));
    moved = std::move(taken);
  });
  const Counts drop = counted([&] { made.reset(); });

  EXPECT_EQ(make.allocations, blocks);
  EXPECT_EQ(copy_made.allocations, blocks);
  EXPECT_EQ(copy_assigned.allocations, blocks);
  EXPECT_EQ(copy_assigned.releases, 0u);  // the integer it replaced owned nothing
  EXPECT_EQ(move.allocations, 0u);
  EXPECT_EQ(move.releases, 0u);
  EXPECT_EQ(drop.releases, blocks);
  EXPECT_EQ(moved.as_string(), text);
  EXPECT_EQ(assigned.as_string(), text);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StoredTextAllocationTest,
                         testing::Values(TextCase{0, 0}, TextCase{15, 0}, TextCase{16, 1},
                                         TextCase{17, 1}, TextCase{1 << 20, 1}),
                         [](const auto& info) {
                           return "Bytes" + std::to_string(info.param.length);
                         });

}  // namespace
}  // namespace zub
