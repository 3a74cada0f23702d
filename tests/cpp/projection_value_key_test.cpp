// Values as keys: which values are the same key, the hash agreeing with it, and tuple sets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "executor/projection/value_key.h"
#include "function_call_cases.h"
#include "result/value.h"

namespace zub::projection {
namespace {

using namespace testing_functions;

// Negated in the NaNs case, which expects a NaN and its negation to be one key even though their
// sign bits differ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the entries in the order given; the MapsOtherOrder case relies on that, since it expects
// the same entries in another order to be a different key.
Value M(ValueMap m) {
  return Value::map(std::move(m));
}

// The node cases compare id, labels and properties together: the same id with a different property
// value is expected to be a different key.
Value Node(uint64_t id, std::vector<std::string> labels, ValueMap props) {
  return Value::node(NodeValue{id, std::move(labels), std::move(props)});
}
// Splits a UTC second count into whole days and the seconds left over. For example, 3600 gives day
// 0 at 3600 seconds. A null zone becomes no zone name, so the zone cases can compare a named zone
// against a bare offset.
Value DT(int64_t utc_seconds, int32_t offset, const char* zone) {
  const LocalDateTime utc{*CalendarDate::from_days(utc_seconds / 86400),
                          TimeOfDay{uint32_t(utc_seconds % 86400), 0}};
  return Value::datetime(
      DateTimeValue::make(utc, offset, zone ? std::optional<std::string>(zone) : std::nullopt));
}

// One pair and whether the two values should be one key; the label names the instantiated test.
struct KeyCase {
  std::string label;
  Value a;
  Value b;
  bool same;
};

// gtest prints a failing parameter through this overload, so a failure shows the case label rather
// than raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.label;
}

class SameKey : public testing::TestWithParam<KeyCase> {};

// Checks both argument orders, agreement with debug_text equality, and equal hashes only when the
// values are the same key, because different keys may still share a hash.
TEST_P(SameKey, AgreesWithDebugTextAndHash) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(same_key(c.a, c.b), c.same);
  EXPECT_EQ(same_key(c.b, c.a), c.same);
  // The identity is the one of the debug texts.
  EXPECT_EQ(c.a.debug_text() == c.b.debug_text(), c.same);
  if (c.same) {
    EXPECT_EQ(key_hash(c.a), key_hash(c.b));
  }
}

// Values of different kinds never match, even when numerically equal. NaNs match each other,
// signed zeros do not, map entry order counts, and datetimes differ by offset or zone name even at
// the same instant.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SameKey,
    testing::Values(KeyCase{"IntegerNotFloat", I(1), F(1.0), false},
                    KeyCase{"IntegerNotString", I(1), S("1"), false},
                    KeyCase{"NaNs", F(kNaN), F(-kNaN), true},
                    KeyCase{"SignedZeros", F(0.0), F(-0.0), false},
                    KeyCase{"Nulls", Value(), Value(), true},
                    KeyCase{"NullNotFalse", Value(), Value::boolean(false), false},
                    KeyCase{"Strings", S("ab"), S("ab"), true},
                    KeyCase{"ListsElementwise", L({I(1), F(2.0)}), L({I(1), F(2.0)}), true},
                    KeyCase{"ListElementKinds", L({I(1)}), L({F(1.0)}), false},
                    KeyCase{"ListLengths", L({I(1)}), L({I(1), I(1)}), false},
                    KeyCase{"MapsSameOrder", M({{"a", I(1)}, {"b", I(2)}}),
                            M({{"a", I(1)}, {"b", I(2)}}), true},
                    KeyCase{"MapsOtherOrder", M({{"a", I(1)}, {"b", I(2)}}),
                            M({{"b", I(2)}, {"a", I(1)}}), false},
                    KeyCase{"NodesByAllFields", Node(1, {"A"}, {{"x", I(1)}}),
                            Node(1, {"A"}, {{"x", I(1)}}), true},
                    KeyCase{"NodesSameIdOtherProperty", Node(1, {"A"}, {{"x", I(1)}}),
                            Node(1, {"A"}, {{"x", I(2)}}), false},
                    KeyCase{"NodesOtherIds", Node(1, {}, {}), Node(2, {}, {}), false},
                    KeyCase{"DateTimeSameInstantOtherOffset", DT(3600, 0, nullptr),
                            DT(3600, 3600, nullptr), false},
                    KeyCase{"DateTimeZoneName", DT(3600, 3600, "Europe/Paris"),
                            DT(3600, 3600, "Europe/Paris"), true},
                    KeyCase{"DateTimeZoneAgainstNone", DT(3600, 3600, "Europe/Paris"),
                            DT(3600, 3600, nullptr), false}),
    [](const auto& info) { return info.param.label; });

// Nesting depth costs heap, not stack.
TEST(ValueKey, DeepNestingNeedsNoRecursion) {
  // Wraps the integer 7 in `depth` one-element lists, moving the value inward at each step.
  auto nest = [](int depth) {
    Value v = I(7);
    for (int i = 0; i < depth; ++i) {
      ValueList wrapper;
      wrapper.push_back(std::move(v));
      v = L(std::move(wrapper));
    }
    return v;
  };
  // c is one level shallower than a, so the mismatch only shows up at the innermost level, after
  // 199999 matching levels.
  const Value a = nest(200000), b = nest(200000), c = nest(199999);
  EXPECT_TRUE(same_key(a, b));
  EXPECT_FALSE(same_key(a, c));
  EXPECT_EQ(key_hash(a), key_hash(b));
}

// The ids follow first sight. (1, "a") gets 0; (1.0, "a") gets 1 because a float is not an integer
// key; the null pair gets 2; the repeats return their earlier id with inserted false.
TEST(TupleSet, NumbersTuplesInFirstSeenOrder) {
  TupleSet set(2);
  std::vector<std::vector<Value>> inputs = {
      {I(1), S("a")}, {F(1.0), S("a")}, {I(1), S("a")}, {Value(), Value()}, {F(1.0), S("a")}};
  std::vector<uint32_t> ids;
  std::vector<bool> fresh;
  for (auto& tuple : inputs) {
    const auto [id, inserted] = set.insert(tuple);
    ids.push_back(id);
    fresh.push_back(inserted);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 0, 2, 1}));
  EXPECT_EQ(fresh, (std::vector<bool>{true, true, false, true, false}));
  ASSERT_EQ(set.size(), 3u);
  // The tuple stored under id 1 keeps its float kind.
  EXPECT_EQ(set.tuple(1)[0].debug_text(), "Float(1.0)");
  // A known tuple is left where it was.
  EXPECT_EQ(inputs[2][1].as_string(), "a");
  // Lays out the three tuples of width 2 as six values. Index 4 is the first value of tuple 2, the
  // null pair.
  const std::vector<Value> all = set.take_values();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_TRUE(all[4].is_null());
}

TEST(TupleSet, WidthZeroIsOneTuple) {
  // With width zero, every insert is the same empty tuple, so only the first insert is new.
  TupleSet set(0);
  EXPECT_TRUE(set.insert(std::span<Value>()).second);
  EXPECT_FALSE(set.insert(std::span<Value>()).second);
  EXPECT_EQ(set.size(), 1u);
}

// Many tuples through several table growths: every one is found again under its number.
TEST(TupleSet, GrowsAndFindsEveryTuple) {
  // Alternates float and integer keys. No two values are the same key, so each new value gets the
  // next id, i.
  TupleSet set(1);
  for (int64_t i = 0; i < 5000; ++i) {
    Value v = i % 2 ? I(i) : F(double(i));
    ASSERT_EQ(set.insert(v).first, uint32_t(i));
  }
  for (int64_t i = 0; i < 5000; ++i) {
    Value v = i % 2 ? I(i) : F(double(i));
    const auto [id, inserted] = set.insert(v);
    ASSERT_FALSE(inserted);
    ASSERT_EQ(id, uint32_t(i));
  }
}

}  // namespace
}  // namespace zub::projection
