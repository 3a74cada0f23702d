// ORDER BY on compact keys against the plain stable sort by order_values, and SKIP/LIMIT values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "executor/projection/order_by.h"
#include "executor/projection/paging.h"
#include "function_call_cases.h"
#include "result/error.h"
#include "result/value.h"
#include "result/value_order.h"

namespace zub::projection {
namespace {

using namespace testing_functions;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// 2 to the 53rd is the first point where doubles cannot hold every integer, so the integers beside
// it and the float equal to it make near ties.
constexpr int64_t kTwo53 = int64_t(1) << 53;

// The result of from_days is dereferenced directly, so the day count must be one it accepts.
Value Date(int64_t days) {
  return Value::date(DateValue{*CalendarDate::from_days(days)});
}
// The result of create is dereferenced directly, so year, month and day must form a date it
// accepts. Pairing it with Date puts both date kinds in one column.
Value XDate(int64_t year, unsigned month, unsigned day) {
  return Value::extended_date(*ExtendedDateValue::create(year, month, day));
}

// Pointers to each value, as a sort column holds them.
std::vector<const Value*> pointers(const std::vector<Value>& values) {
  // The pointers refer into values, which must stay alive and unchanged while they are used;
  // passing a temporary would leave them dangling.
  std::vector<const Value*> out;
  for (const Value& v : values) out.push_back(&v);
  return out;
}

// The reference: a stable sort of positions by order_values over every item.
std::vector<uint32_t> reference_order(const std::vector<SortColumn>& columns, size_t rows) {
  // Columns are compared in order, a descending column reverses its result, and the first unequal
  // one decides. Rows equal on every column return false, so stable_sort keeps them in input
  // order. Each column must hold at least rows keys.
  std::vector<uint32_t> order(rows);
  std::iota(order.begin(), order.end(), uint32_t(0));
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    for (const SortColumn& c : columns) {
      Ordering o = order_values(*c.keys[a], *c.keys[b]);
      if (c.descending) o = reverse(o);
      if (o != Ordering::Equal) return o == Ordering::Less;
    }
    return false;
  });
  return order;
}

// Values whose compact images tie or nearly tie: the exact comparison must decide.
std::vector<Value> awkward_values() {
  // Integers around 2^53 sit beside the float 2^53, and INT64_MAX and INT64_MIN sit beside the
  // floats plus and minus 2^63. There are zeros and NaNs of both signs, infinities, and strings
  // that agree on their first seven or eight characters, with "abcdefgh" twice so stability shows.
  // Null, booleans, both date kinds, lists and a map add mixed kinds.
  return {I(kTwo53 + 1),
          F(double(kTwo53)),
          I(kTwo53),
          I(kTwo53 - 1),
          I(-kTwo53 - 1),
          F(-double(kTwo53)),
          I(INT64_MAX),
          F(9223372036854775808.0),
          I(INT64_MIN),
          F(-9223372036854775808.0),
          F(0.0),
          F(-0.0),
          I(0),
          F(kNaN),
          F(-kNaN),
          F(kInf),
          F(-kInf),
          F(0.5),
          I(-1),
          S("abcdefgh"),
          S("abcdefghi"),
          S("abcdefgh\0"),
          S("abcdefg"),
          S("abcdefgh"),
          S(""),
          S("\xc3\xa9"),
          S("z"),
          Value::boolean(true),
          Value::boolean(false),
          Value(),
          Date(0),
          XDate(1970, 1, 1),
          Date(-1),
          XDate(-1000000, 1, 1),
          Value::list({I(1)}),
          Value::list({F(1.0), I(0)}),
          Value::map({{"a", I(1)}})};
}

// Every top_order size from 0 up to one past the row count is checked; a size beyond the rows must
// give the whole order.
TEST(OrderBy, AwkwardValuesSortExactlyAsTheReference) {
  const std::vector<Value> values = awkward_values();
  const std::vector<const Value*> keys = pointers(values);
  for (const bool descending : {false, true}) {
    const std::vector<SortColumn> columns = {{keys, descending}};
    const std::vector<uint32_t> expected = reference_order(columns, keys.size());
    EXPECT_EQ(sort_order(columns, keys.size()), expected) << descending;
    for (size_t k = 0; k <= keys.size() + 1; ++k) {
      const std::vector<uint32_t> top = top_order(columns, keys.size(), k);
      ASSERT_EQ(top, std::vector<uint32_t>(
                         expected.begin(),
                         expected.begin() + std::ptrdiff_t(std::min(k, expected.size()))))
          << "k = " << k << ", descending = " << descending;
    }
  }
}

// Ascending gives row 2 (1), row 3 (2.5) and row 0 (3), then the null at row 1. Descending is the
// exact reverse, with null first.
TEST(OrderBy, NullsLastAscendingFirstDescending) {
  const std::vector<Value> values = {I(3), Value(), I(1), F(2.5)};
  const std::vector<const Value*> keys = pointers(values);
  EXPECT_EQ(sort_order(std::vector<SortColumn>{{keys, false}}, 4),
            (std::vector<uint32_t>{2, 3, 0, 1}));
  EXPECT_EQ(sort_order(std::vector<SortColumn>{{keys, true}}, 4),
            (std::vector<uint32_t>{1, 0, 3, 2}));
}

// The ones at rows 1 and 3 come first, ordered by the descending second column (5, then 4). Among
// the twos, rows 2 and 4 tie at 3 and keep input order, then row 0 with 1 follows.
TEST(OrderBy, LaterItemsBreakTiesThenInputOrder) {
  const std::vector<Value> first_values = {I(2), I(1), I(2), I(1), I(2)};
  const std::vector<Value> second_values = {F(1), F(5), F(3), F(4), F(3)};
  const std::vector<const Value*> first = pointers(first_values);
  const std::vector<const Value*> second = pointers(second_values);
  const std::vector<SortColumn> columns = {{first, false}, {second, true}};
  EXPECT_EQ(sort_order(columns, 5), (std::vector<uint32_t>{1, 3, 2, 4, 0}));
  EXPECT_EQ(top_order(columns, 5, 2), (std::vector<uint32_t>{1, 3}));
}

// With no columns every row ties, so input order is kept and top_order still stops after k rows.
TEST(OrderBy, NoItemsKeepsInputOrder) {
  EXPECT_EQ(top_order({}, 4, 2), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(sort_order({}, 3), (std::vector<uint32_t>{0, 1, 2}));
}

// Two and three items drawn from small pools, so that ties on every level are common.
TEST(OrderBy, RandomMultiItemSortsAsTheReference) {
  // A fixed seed keeps each failure reproducible.
  std::mt19937_64 rng(31337);
  const std::vector<Value> pool = awkward_values();
  const size_t rows = 3000;
  for (int round = 0; round < 6; ++round) {
    // Rounds alternate between two and three columns.
    const size_t width = 2 + size_t(round % 2);
    std::vector<std::vector<const Value*>> keys(width);
    std::vector<SortColumn> columns;
    for (size_t i = 0; i < width; ++i) {
      // Each item picks from a few pool values only.
      const size_t offset = rng() % pool.size();
      for (size_t r = 0; r < rows; ++r) {
        // Each row takes one of four neighbouring pool values starting at the column's offset,
        // wrapping at the pool end, so ties on every column are frequent.
        keys[i].push_back(&pool[(offset + rng() % 4) % pool.size()]);
      }
    }
    // Each column's direction is chosen at random.
    for (size_t i = 0; i < width; ++i) columns.push_back({keys[i], bool(rng() % 2)});
    const std::vector<uint32_t> expected = reference_order(columns, rows);
    ASSERT_EQ(sort_order(columns, rows), expected) << round;
    ASSERT_EQ(top_order(columns, rows, 25),
              std::vector<uint32_t>(expected.begin(), expected.begin() + 25))
        << round;
  }
}

// The orders include empty, identity, reversed and a two-row subset. After apply_order the rows
// vector holds exactly order.size() rows, and row k is the original row order[k] with both of its
// values moved together.
TEST(OrderBy, ApplyOrderMovesRows) {
  const std::vector<std::vector<uint32_t>> orders = {
      {2, 0}, {}, {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 2, 0, 4, 3}, {3, 0, 4, 1, 2}};
  for (const auto& order : orders) {
    std::vector<ValueList> rows;
    for (int64_t i = 0; i < 5; ++i) rows.push_back({I(i), S(std::to_string(i))});
    apply_order(rows, order);
    ASSERT_EQ(rows.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      EXPECT_EQ(rows[k][0].as_int(), int64_t(order[k]));
      EXPECT_EQ(rows[k][1].as_string(), std::to_string(order[k]));
    }
  }
}

// count is the expected result, and error is the expected message, empty when the call must
// succeed.
struct PagingCase {
  std::string label;
  bool skip;  // else LIMIT
  Value value;
  std::optional<uint64_t> count;
  std::string error;
};

void PrintTo(const PagingCase& c, std::ostream* os) {
  *os << c.label;
}

class Paging : public testing::TestWithParam<PagingCase> {};

TEST_P(Paging, ReadsTheValue) {
  const PagingCase& c = GetParam();
  // skip_count returns a plain count, wrapped here for comparison. limit_count returns an optional
  // in which a null LIMIT yields no value, while a null SKIP yields 0.
  try {
    const std::optional<uint64_t> count =
        c.skip ? std::optional<uint64_t>(skip_count(c.value)) : limit_count(c.value);
    // This is reached only without an exception, so a case that expects an error fails here.
    EXPECT_TRUE(c.error.empty()) << "no error";
    EXPECT_EQ(count, c.count);
  } catch (const Error& e) {
    // Every rejection must be InvalidArgument with the exact message. Floats are refused even when
    // integral, as with 2.0.
    EXPECT_EQ(e.kind(), Error::Kind::InvalidArgument);
    EXPECT_EQ(e.message(), c.error);
  }
}

// Test names come from label, so each label must be unique.
INSTANTIATE_TEST_SUITE_P(
    Values, Paging,
    testing::Values(
        PagingCase{"SkipNull", true, Value(), 0, ""}, PagingCase{"SkipZero", true, I(0), 0, ""},
        PagingCase{"SkipFive", true, I(5), 5, ""},
        PagingCase{"LimitNull", false, Value(), std::nullopt, ""},
        PagingCase{"LimitZero", false, I(0), 0, ""},
        PagingCase{"LimitLarge", false, I(INT64_MAX), uint64_t(INT64_MAX), ""},
        PagingCase{"SkipNegative", true, I(-1), std::nullopt,
                   "Invalid argument: SKIP: Cannot skip a negative number of rows: -1"},
        PagingCase{"LimitNegative", false, I(-3), std::nullopt,
                   "Invalid argument: LIMIT: Cannot limit to a negative number of rows: -3"},
        PagingCase{"SkipFloat", true, F(2.0), std::nullopt,
                   "Invalid argument: Syntax error: SKIP requires an integer value, got float"},
        PagingCase{"LimitFloat", false, F(1.5), std::nullopt,
                   "Invalid argument: Syntax error: LIMIT requires an integer value, got float"},
        PagingCase{"SkipBoolean", true, Value::boolean(true), std::nullopt,
                   "Invalid argument: SKIP: Expected integer, got BOOLEAN"},
        PagingCase{"LimitString", false, S("a"), std::nullopt,
                   "Invalid argument: LIMIT: Expected integer, got STRING"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace zub::projection
