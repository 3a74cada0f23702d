/*
 * Checks the three ways Values are compared: equality through `eq`, partial comparison through
 * `compare_values` (an empty optional when two values cannot be compared), and the total order of
 * `order_values` and `ValueOrderLess`. It also checks that `projection::sort_order` and
 * `top_order` agree with a stable sort by that order. Short builders turn plain numbers into
 * Values. Parameterised tables check each named case and its mirror, and seeded random mixtures
 * check the strict weak order laws in bulk.
 */
#include "result/value_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "executor/projection/order_by.h"
#include "result/value.h"

namespace zub {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Dereferences the optional unchecked, so every call here passes a valid calendar date; `hms`
// below relies on the same.
CalendarDate ymd(int64_t y, unsigned m, unsigned d) {
  return *CalendarDate::from_ymd(y, m, d);
}
TimeOfDay hms(unsigned h, unsigned m, unsigned s, uint32_t ns = 0) {
  return *TimeOfDay::from_hms(h, m, s, ns);
}
Value I(int64_t i) {
  return Value::integer(i);
}
Value F(double d) {
  return Value::floating(d);
}
Value S(std::string s) {
  return Value::string(std::move(s));
}
Value L(ValueList l) {
  return Value::list(std::move(l));
}
Value M(ValueMap m) {
  return Value::map(std::move(m));
}
Value B(bool b) {
  return Value::boolean(b);
}
// The id is what equality looks at; `NodeById` gives two nodes the same id but different
// properties and still expects them equal.
Value N(uint64_t id, ValueMap props = {}) {
  return Value::node(NodeValue{id, {}, std::move(props)});
}
Value R(uint64_t id) {
  // Only the id varies, and the other fields are fixed, so relationship cases differ by id alone.
  return Value::relationship(RelationshipValue{id, "T", 1, 2, {}});
}
// Builds a path from node ids and relationship ids only; every other field is fixed or empty, so
// path cases turn on these id lists.
Value P(std::vector<uint64_t> nodes, std::vector<uint64_t> rels = {}) {
  PathValue p;
  for (auto n : nodes) p.nodes.push_back(std::make_shared<NodeValue>(NodeValue{n, {}, {}}));
  for (auto r : rels) {
    p.relationships.push_back(
        std::make_shared<RelationshipValue>(RelationshipValue{r, "T", 0, 0, {}}));
  }
  return Value::path(std::move(p));
}
Value Date(int64_t y, unsigned m, unsigned d) {
  return Value::date({ymd(y, m, d)});
}
Value XDate(int64_t y, unsigned m, unsigned d) {
  return Value::extended_date(*ExtendedDateValue::create(y, m, d));
}
// The offset is in seconds and is subtracted to reach UTC. For example, 10:00 at 7200 is 08:00
// UTC, which is why it sorts before 9:00 at 0.
Value Time(unsigned h, unsigned m, int32_t offset, uint32_t ns = 0) {
  return Value::time({hms(h, m, 0, ns), offset});
}
Value LTime(unsigned h, unsigned m) {
  return Value::local_time({hms(h, m, 0)});
}
Value DT(int64_t y, unsigned mo, unsigned d, unsigned h, int32_t offset,
         std::optional<std::string> zone = std::nullopt) {
  return Value::datetime(DateTimeValue::make({ymd(y, mo, d), hms(h, 0, 0)}, offset, zone));
}
Value LDT(int64_t y, unsigned mo, unsigned d, unsigned h) {
  return Value::local_datetime({{ymd(y, mo, d), hms(h, 0, 0)}});
}
Value XLDT(int64_t y, unsigned mo, unsigned d, unsigned h) {
  return Value::extended_local_datetime(
      {*ExtendedDateValue::create(y, mo, d), uint8_t(h), 0, 0, 0});
}
// The fields are months, days, seconds and nanos, kept apart, so 1,500,000,000 nanos is not folded
// into seconds unless a comparison normalises it.
Value Dur(int64_t months, int64_t days, int64_t seconds, int32_t nanos) {
  return Value::duration({months, days, seconds, nanos});
}

// ---- equality ----

struct EqCase {
  std::string name;
  Value a, b;
  bool equal;
};
class ValueEq : public testing::TestWithParam<EqCase> {};
// Checks both argument orders, because `eq` must be symmetric even across kinds such as integer
// against float.
TEST_P(ValueEq, BothDirections) {
  const auto& c = GetParam();
  EXPECT_EQ(c.a.eq(c.b), c.equal) << c.a << " vs " << c.b;
  EXPECT_EQ(c.b.eq(c.a), c.equal) << c.b << " vs " << c.a;
}
// An integer meets a float as the nearest double, so 2^53+1 rounds to 2^53 and compares equal. NaN
// never equals anything, even itself inside a list. Nodes, relationships and paths match by ids. A
// Time must match its offset, while a DateTime matches by instant but also by zone name. Durations
// match field by field.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueEq,
    testing::Values(
        EqCase{"NullNull", Value(), Value(), true}, EqCase{"NullZero", Value(), I(0), false},
        EqCase{"IntFloat", I(1), F(1.0), true}, EqCase{"IntFloatFraction", I(1), F(1.5), false},
        EqCase{"IntBeyond2p53ConvertsToNearestFloat", I(9007199254740993), F(9007199254740992.0),
               true},
        EqCase{"NaNNaN", F(kNaN), F(kNaN), false}, EqCase{"ZeroNegZero", F(0.0), F(-0.0), true},
        EqCase{"BoolInt", B(true), I(1), false}, EqCase{"StringBytes", S("a"), S("a"), true},
        EqCase{"StringNotInt", S("1"), I(1), false},
        EqCase{"ListIntFloat", L({I(1), I(2)}), L({F(1.0), I(2)}), true},
        EqCase{"ListLength", L({I(1)}), L({I(1), I(2)}), false},
        EqCase{"ListWithNaN", L({F(kNaN)}), L({F(kNaN)}), false},
        EqCase{"MapOrderDoesNotMatter", M({{"a", I(1)}, {"b", I(2)}}),
               M({{"b", I(2)}, {"a", I(1)}}), true},
        EqCase{"MapDifferentKey", M({{"a", I(1)}}), M({{"b", I(1)}}), false},
        EqCase{"MapDifferentSize", M({{"a", I(1)}}), M({{"a", I(1)}, {"b", I(1)}}), false},
        EqCase{"NodeById", N(1, {{"x", I(1)}}), N(1, {{"x", I(2)}}), true},
        EqCase{"NodeOtherId", N(1), N(2), false}, EqCase{"NodeNotRelationship", N(1), R(1), false},
        EqCase{"RelationshipById", R(5), R(5), true},
        EqCase{"PathByIds", P({1, 2}, {3}), P({1, 2}, {3}), true},
        EqCase{"PathOtherRelationship", P({1, 2}, {3}), P({1, 2}, {4}), false},
        EqCase{"PathOtherLength", P({1}), P({1, 2}, {3}), false},
        EqCase{"Date", Date(2024, 1, 5), Date(2024, 1, 5), true},
        EqCase{"DateNotExtendedDate", Date(2024, 1, 5), XDate(2024, 1, 5), false},
        EqCase{"TimeComparesOffset", Time(12, 0, 3600), Time(11, 0, 0), false},
        EqCase{"TimeSame", Time(12, 0, 3600), Time(12, 0, 3600), true},
        EqCase{"TimeNotLocalTime", Time(12, 0, 0), LTime(12, 0), false},
        EqCase{"DateTimeSameInstantOtherOffset", DT(2024, 1, 1, 12, 0), DT(2024, 1, 1, 12, 3600),
               true},
        EqCase{"DateTimeZoneNameMatters", DT(2024, 1, 1, 12, 0, "UTC"), DT(2024, 1, 1, 12, 0),
               false},
        EqCase{"DateTimeSameZoneName", DT(2024, 1, 1, 12, 0, "UTC"), DT(2024, 1, 1, 12, 0, "UTC"),
               true},
        EqCase{"LocalDateTimeNotExtended", LDT(2024, 1, 1, 0), XLDT(2024, 1, 1, 0), false},
        EqCase{"DurationFieldByField", Dur(0, 0, 0, 1000000000), Dur(0, 0, 1, 0), false},
        EqCase{"DurationSame", Dur(1, 2, 3, 4), Dur(1, 2, 3, 4), true},
        EqCase{"ExtendedDate", XDate(1000000, 1, 1), XDate(1000000, 1, 1), true},
        EqCase{"ExtendedLocalDateTime", XLDT(1000000, 1, 1, 5), XLDT(1000000, 1, 1, 6), false}),
    [](const auto& info) { return info.param.name; });

// ---- partial comparison ----

struct CompareCase {
  std::string name;
  Value a, b;
  std::optional<Ordering> expected;
};
class CompareValues : public testing::TestWithParam<CompareCase> {};
TEST_P(CompareValues, AndItsMirror) {
  const auto& c = GetParam();
  EXPECT_EQ(compare_values(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  // The mirror is skipped when either side is null; `NullInt` and `IntNull` list both orders
  // explicitly instead.
  if (!c.a.is_null() && !c.b.is_null()) {
    // An incomparable pair stays incomparable when swapped, so an empty expectation mirrors to
    // empty.
    const auto mirrored = c.expected ? std::optional(reverse(*c.expected)) : std::nullopt;
    EXPECT_EQ(compare_values(c.b, c.a), mirrored) << c.b << " vs " << c.a;
  }
}
constexpr auto kLess = Ordering::Less;
constexpr auto kEqual = Ordering::Equal;
constexpr auto kGreater = Ordering::Greater;
// Null against anything but null gives no answer, and null against null is Equal. Strings compare
// by bytes: 'B' (0x42) is less than 'a' (0x61), and a byte above 0x7F sorts after 'z'. Lists
// compare element by element, and the first deciding element wins before any later incomparable
// one is reached. Maps, nodes, relationships and paths never compare.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareValues,
    testing::Values(
        CompareCase{"IntFloat", I(1), F(2.5), kLess},
        CompareCase{"IntFloatEqual", I(2), F(2.0), kEqual},
        CompareCase{"NaN", I(1), F(kNaN), std::nullopt},
        CompareCase{"NaNNaN", F(kNaN), F(kNaN), std::nullopt},
        CompareCase{"NullInt", Value(), I(1), std::nullopt},
        CompareCase{"IntNull", I(1), Value(), std::nullopt},
        CompareCase{"NullNull", Value(), Value(), kEqual},
        CompareCase{"StringInt", S("a"), I(1), std::nullopt},
        CompareCase{"StringBytes", S("B"), S("a"), kLess},
        CompareCase{"StringPrefix", S("ab"), S("abc"), kLess},
        CompareCase{"StringNonAsciiAfterAscii", S("\xc3\xa9"), S("z"), kGreater},
        CompareCase{"Bool", B(false), B(true), kLess},
        CompareCase{"ListPrefix", L({I(1), I(2)}), L({I(1), I(2), I(0)}), kLess},
        CompareCase{"ListIncomparableElement", L({I(1), S("a")}), L({I(1), I(2)}), std::nullopt},
        CompareCase{"ListDecidedBeforeIncomparable", L({I(0), S("a")}), L({I(1), I(2)}), kLess},
        CompareCase{"Maps", M({{"a", I(1)}}), M({{"a", I(1)}}), std::nullopt},
        CompareCase{"Nodes", N(1), N(1), std::nullopt},
        CompareCase{"Relationships", R(1), R(2), std::nullopt},
        CompareCase{"Paths", P({1}), P({2}), std::nullopt},
        CompareCase{"Dates", Date(2024, 1, 5), Date(-1, 1, 1), kGreater},
        CompareCase{"DateWithExtendedDate", Date(2024, 1, 5), XDate(2024, 1, 6), std::nullopt},
        CompareCase{"TimeNormalisedToUtc", Time(10, 0, 7200), Time(9, 0, 0), kLess},
        CompareCase{"TimeNotWrappedIntoOneDay", Time(23, 0, -18000), Time(1, 0, 0), kGreater},
        CompareCase{"TimeSameInstantIsEqual", Time(12, 0, 3600), Time(11, 0, 0), kEqual},
        CompareCase{"TimeNanos", Time(12, 0, 0, 1), Time(12, 0, 0), kGreater},
        CompareCase{"TimeWithLocalTime", Time(12, 0, 0), LTime(12, 0), std::nullopt},
        CompareCase{"LocalTimes", LTime(1, 0), LTime(0, 59), kGreater},
        CompareCase{"DateTimeByInstantIgnoringZone", DT(2024, 1, 1, 12, 3600, "A"),
                    DT(2024, 1, 1, 12, 0, "B"), kEqual},
        CompareCase{"DateTimeInstant", DT(2024, 1, 1, 11, 7200), DT(2024, 1, 1, 12, 0), kLess},
        CompareCase{"DateTimeWithLocal", DT(2024, 1, 1, 12, 0), LDT(2024, 1, 1, 12), std::nullopt},
        CompareCase{"LocalDateTimes", LDT(2024, 1, 2, 0), LDT(2024, 1, 1, 23), kGreater},
        CompareCase{"DurationNormalisesNanos", Dur(0, 0, 0, 1500000000), Dur(0, 0, 1, 500000000),
                    kEqual},
        CompareCase{"DurationNegativeNanos", Dur(0, 0, 1, -500000000), Dur(0, 0, 0, 600000000),
                    kLess},
        CompareCase{"DurationMonthBeatsDays", Dur(1, 0, 0, 0), Dur(0, 100, 0, 0), kGreater},
        CompareCase{"DurationNoOverflow", Dur(0, 0, INT64_MAX, 0), Dur(0, 0, INT64_MIN, 0),
                    kGreater},
        CompareCase{"ExtendedDates", XDate(-1000000, 12, 31), XDate(1000000, 1, 1), kLess},
        CompareCase{"ExtendedLocalDateTimes", XLDT(1000000, 1, 1, 5), XLDT(1000000, 1, 1, 4),
                    kGreater}),
    [](const auto& info) { return info.param.name; });

// ---- total order ----

TEST(OrderValues, KindsSortInRankOrder) {
  // One value per rank, in ascending order: maps, nodes, relationships, lists, paths, strings,
  // booleans (false first), numbers, date, time, datetime, duration, and null last. Integers and
  // floats interleave by value, with NaN after both. No two entries tie, so the sorted result is
  // fully determined.
  const std::vector<Value> expected = {M({{"a", I(1)}}), N(1),           R(1),
                                       L({I(1)}),        P({1}),         S("a"),
                                       B(false),         B(true),        I(-1),
                                       F(0.5),           I(2),           F(kNaN),
                                       Date(2024, 1, 1), Time(12, 0, 0), DT(2024, 1, 1, 0, 0),
                                       Dur(0, 0, 1, 0),  Value()};
  std::vector<Value> shuffled = expected;
  // Uses a fixed seed so that any failing shuffle can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<Value> sorted = shuffled;
    std::stable_sort(sorted.begin(), sorted.end(), ValueOrderLess{});
    for (size_t i = 0; i < expected.size(); ++i) {
      // Compares by debug text, which tells the entries apart, so any misplaced rank shows up at
      // its position.
      ASSERT_EQ(sorted[i].debug_text(), expected[i].debug_text()) << "position " << i;
    }
  }
}

struct OrderCase {
  std::string name;
  Value a, b;
  Ordering expected;
};
class OrderValuesTable : public testing::TestWithParam<OrderCase> {};
TEST_P(OrderValuesTable, AndItsMirror) {
  const auto& c = GetParam();
  EXPECT_EQ(order_values(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  // Unlike `compare_values`, the total order always answers, so every case must reverse exactly
  // when the operands are swapped.
  EXPECT_EQ(order_values(c.b, c.a), reverse(c.expected)) << c.b << " vs " << c.a;
}
// Maps compare key text before size, so {b} sorts after {a, z}. A list holding a string sorts
// before one holding an integer in the same place, because strings rank below numbers. Paths
// compare node count, then node ids, and ignore relationships. Integer against float is exact, so
// 2^53+1 is greater than 2^53 and INT64_MAX is less than 2^63. NaNs are equal whatever their sign.
INSTANTIATE_TEST_SUITE_P(
    Table, OrderValuesTable,
    testing::Values(
        OrderCase{"MapKeyTextFirst", M({{"b", I(1)}}), M({{"a", I(5)}, {"z", I(0)}}), kGreater},
        OrderCase{"MapValuesAfterKeys", M({{"a", I(1)}}), M({{"a", I(2)}}), kLess},
        OrderCase{"MapFewerEntries", M({{"a", I(1)}}), M({{"a", I(1)}, {"b", I(0)}}), kLess},
        OrderCase{"MapInsertionOrderIgnored", M({{"b", I(1)}, {"a", I(2)}}),
                  M({{"a", I(2)}, {"b", I(1)}}), kEqual},
        OrderCase{"NodeById", N(3), N(10), kLess},
        OrderCase{"ListByElements", L({I(1), S("a")}), L({I(1), I(2)}), kLess},
        OrderCase{"ListShorterFirst", L({I(1)}), L({I(1), Value()}), kLess},
        OrderCase{"PathFewerNodesFirst", P({9, 9}, {1}), P({1, 2, 3}, {1, 2}), kLess},
        OrderCase{"PathNodeIds", P({1, 3}, {7}), P({1, 2}, {1}), kGreater},
        OrderCase{"PathRelationshipsIgnored", P({1, 2}, {7}), P({1, 2}, {8}), kEqual},
        OrderCase{"NaNAfterInfinity", F(kNaN), F(kInf), kGreater},
        OrderCase{"NaNAfterBigInt", F(kNaN), I(INT64_MAX), kGreater},
        OrderCase{"NaNsEqual", F(kNaN), F(-kNaN), kEqual},
        OrderCase{"NullLast", Value(), Dur(0, 0, 0, 0), kGreater},
        OrderCase{"IntFloatExactAbove2p53", I(9007199254740993), F(9007199254740992.0), kGreater},
        OrderCase{"IntFloatExactBelowMinus2p53", I(-9007199254740993), F(-9007199254740992.0),
                  kLess},
        OrderCase{"IntMaxBelowTwoTo63", I(INT64_MAX), F(9223372036854775808.0), kLess},
        OrderCase{"IntMinEqualsMinusTwoTo63", I(INT64_MIN), F(-9223372036854775808.0), kEqual},
        OrderCase{"IntAgainstFraction", I(-1), F(-0.5), kLess},
        OrderCase{"IntAgainstNegativeFraction", I(-1), F(-1.5), kGreater},
        OrderCase{"IntAgainstInfinity", I(INT64_MIN), F(-kInf), kGreater},
        OrderCase{"FloatZeros", F(-0.0), I(0), kEqual},
        OrderCase{"DateBeforeLaterExtendedDate", Date(2024, 1, 1), XDate(1000000, 1, 1), kLess},
        OrderCase{"ExtendedDateBeforeLaterDate", XDate(-1000000, 1, 1), Date(-262143, 1, 1), kLess},
        OrderCase{"SameDayDateBeforeExtendedDate", Date(2024, 1, 1), XDate(2024, 1, 1), kLess},
        OrderCase{"LocalTimeAgainstTimeByUtcValue", LTime(10, 0), Time(10, 0, 3600), kGreater},
        OrderCase{"TimeBeforeLocalTimeOnTie", Time(10, 0, 0), LTime(10, 0), kLess},
        OrderCase{"DateTimeAgainstLocalDateTime", DT(2024, 1, 1, 12, 0), LDT(2024, 1, 1, 11),
                  kGreater},
        OrderCase{"LocalDateTimeAgainstExtended", LDT(2024, 1, 1, 11), XLDT(1000000, 1, 1, 0),
                  kLess},
        OrderCase{"ExtendedBeforeDateTime", XLDT(-1000000, 1, 1, 0), DT(2024, 1, 1, 0, 0), kLess},
        OrderCase{"DurationsByCmp", Dur(0, 1, 0, 0), Dur(0, 0, 1000000, 0), kGreater}),
    [](const auto& info) { return info.param.name; });

// ---- strict weak order over random mixtures ----

Value random_value(std::mt19937_64& rng) {
  auto pick = [&](uint64_t n) { return rng() % n; };
  const int64_t two53 = int64_t(1) << 53;
  // Sixteen buckets: cases 0 to 14 plus the default list case. The values are chosen to collide
  // across kinds and near precision edges, so that ties and cross-kind comparisons occur often.
  switch (pick(16)) {
    case 0:
      // Integers from 2^53-4 to 2^53+4, where not every integer has its own double.
      return I(two53 + int64_t(pick(9)) - 4);
    case 1:
      // Floats from 2^53-8 to 2^53+8 in steps of 2, all exactly representable. They land beside
      // and between the integers of case 0.
      return F(double(two53) + double(int64_t(pick(9)) - 4) * 2);
    case 2:
      return I(int64_t(pick(7)) - 3);
    case 3:
      return F((double(pick(13)) - 6) / 4);
    case 4:
      return pick(2) ? F(kNaN) : F(pick(2) ? kInf : -kInf);
    case 5:
      // Tests the top edge: INT64_MAX and the two integers below it against 2^63, a float that no
      // int64 reaches.
      return pick(2) ? I(INT64_MAX - int64_t(pick(3))) : F(9223372036854775808.0);
    case 6:
      return Date(2024, 1, 1 + unsigned(pick(3)));
    case 7:
      return XDate(2024, 1, 1 + unsigned(pick(3)));
    case 8:
      // Hours and offsets combine so that different pairs reach the same UTC time. For example,
      // 11:00 at +1h and 10:00 at 0 are both 10:00 UTC.
      return Time(10 + unsigned(pick(3)), 0, int32_t(pick(3)) * 3600);
    case 9:
      return LTime(10 + unsigned(pick(3)), 0);
    case 10:
      return DT(2024, 1, 1, unsigned(pick(3)), int32_t(pick(2)) * 3600, pick(2) ? "Z" : "Y");
    case 11:
      return LDT(2024, 1, 1, unsigned(pick(3)));
    case 12:
      return XLDT(2024, 1, 1, unsigned(pick(3)));
    case 13:
      // The nanos are either 0 or exactly one second, so some durations tie with others only after
      // normalisation.
      return Dur(int64_t(pick(2)), 0, int64_t(pick(3)), int32_t(pick(2)) * 1000000000);
    case 14:
      return pick(2) ? Value() : S(std::string(1, char('a' + pick(3))));
    default:
      // A list that may hold NaN, so list ordering must stay consistent when an element is NaN.
      return L({I(int64_t(pick(2))), pick(2) ? F(kNaN) : F(0.5)});
  }
}

TEST(OrderValues, RandomMixtureIsAStrictWeakOrder) {
  // Uses a fixed seed so that any failing triple can be reproduced.
  std::mt19937_64 rng(20240101);
  std::vector<Value> values;
  for (int i = 0; i < 10000; ++i) values.push_back(random_value(rng));

  // Irreflexivity and antisymmetry on sampled pairs, transitivity of "less" and of "equivalent"
  // on sampled triples.
  auto ord = [](const Value& a, const Value& b) { return order_values(a, b); };
  for (int k = 0; k < 200000; ++k) {
    const Value& a = values[rng() % values.size()];
    const Value& b = values[rng() % values.size()];
    const Value& c = values[rng() % values.size()];
    // Irreflexivity: each value is Equal to itself under the total order, NaN included, although
    // `eq` says otherwise.
    ASSERT_EQ(ord(a, a), Ordering::Equal) << a;
    const Ordering ab = ord(a, b), bc = ord(b, c), ac = ord(a, c);
    ASSERT_EQ(ord(b, a), reverse(ab)) << a << " / " << b;
    // a < b with b ≤ c, or a ≡ b with b < c, must give a < c. Otherwise a sort could place
    // elements inconsistently.
    const bool chain_less = (ab == Ordering::Less && bc != Ordering::Greater) ||
                            (ab == Ordering::Equal && bc == Ordering::Less);
    if (chain_less) {
      ASSERT_EQ(ac, Ordering::Less) << a << " / " << b << " / " << c;
    }
    // Equivalence must be transitive too, so that ties form clean groups for a stable sort to keep
    // together.
    if (ab == Ordering::Equal && bc == Ordering::Equal) {
      ASSERT_EQ(ac, Ordering::Equal) << a << " / " << b << " / " << c;
    }
  }

  std::vector<Value> sorted = values;
  std::stable_sort(sorted.begin(), sorted.end(), ValueOrderLess{});
  for (size_t i = 1; i < sorted.size(); ++i) {
    // Adjacent elements of the sorted copy must never be out of order; this catches a comparator
    // that breaks the laws on pairs the sampling missed.
    ASSERT_NE(order_values(sorted[i - 1], sorted[i]), Ordering::Greater) << i;
  }
  // Stability: equivalent values keep their input order (checked through debug-text identity of
  // equivalent neighbours' original positions).
  std::vector<size_t> idx(values.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  // The indices start ascending, so a stable sort must leave each group of equivalent values in
  // ascending index order.
  std::stable_sort(idx.begin(), idx.end(),
                   [&](size_t x, size_t y) { return ValueOrderLess{}(values[x], values[y]); });
  for (size_t i = 1; i < idx.size(); ++i) {
    if (order_values(values[idx[i - 1]], values[idx[i]]) == Ordering::Equal) {
      ASSERT_LT(idx[i - 1], idx[i]);
    }
  }
  // A minimum and a maximum can always be picked.
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end(), ValueOrderLess{});
  EXPECT_EQ(order_values(*lo, sorted.front()), Ordering::Equal);
  EXPECT_EQ(order_values(*hi, sorted.back()), Ordering::Equal);
}

// ORDER BY over the same kind of mixture, both directions, as a full sort and as a bounded
// selection: exactly the order of a stable sort by order_values.
TEST(OrderBy, RandomMixtureSortsAsTheStableSortDoes) {
  // Uses a fixed seed so that the expected order can be reproduced.
  std::mt19937_64 rng(777);
  std::vector<Value> keys;
  for (int i = 0; i < 10000; ++i) keys.push_back(random_value(rng));
  for (const bool descending : {false, true}) {
    std::vector<uint32_t> expected(keys.size());
    for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
    // The reference keeps ties in input order in both directions. Descending swaps which outcome
    // counts as "before"; it does not reverse the result.
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
      const Ordering o = order_values(keys[a], keys[b]);
      return o == (descending ? Ordering::Greater : Ordering::Less);
    });
    std::vector<const Value*> pointers;
    for (const Value& k : keys) pointers.push_back(&k);
    // The column holds pointers into `keys`, so `keys` must not grow or be destroyed while the
    // column is in use.
    const projection::SortColumn column{pointers, descending};
    EXPECT_EQ(projection::sort_order({&column, 1}, keys.size()), expected) << descending;
    // The bounded selection must give exactly the first 100 rows of the full stable order, with
    // ties at the cutoff broken by input position.
    const std::vector<uint32_t> top = projection::top_order({&column, 1}, keys.size(), 100);
    EXPECT_EQ(top, std::vector<uint32_t>(expected.begin(), expected.begin() + 100)) << descending;
  }
}

}  // namespace
}  // namespace zub
