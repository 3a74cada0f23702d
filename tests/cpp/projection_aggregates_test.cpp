// The aggregate functions fed by hand: results per input list, DISTINCT, and their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "executor/projection/aggregates.h"
#include "function_call_cases.h"
#include "result/error.h"
#include "result/value.h"

namespace zub::projection {
namespace {

using namespace testing_functions;

// A quiet NaN, used both as an input and as an expected result; since results compare as debug
// text, a NaN result can match a NaN expectation even though NaN != NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shorthand for a map value, alongside the value helpers taken from testing_functions.
Value M(ValueMap m) {
  return Value::map(std::move(m));
}

// A default-constructed Value, standing for null as an input and as an expected result.
const Value null;

// One aggregate run: the label gtest prints, the function name, the DISTINCT flag, the extra
// arguments, the inputs fed in order, and the value finish must give.
struct AggregateCase {
  std::string label;
  std::string name;  // as a call would write it
  bool distinct;
  // Arguments other than the aggregated value, given once to the constructor; the percentile
  // functions read their percentile from here.
  std::vector<Value> extra;
  std::vector<Value> inputs;
  Value expected;
};

// Lets gtest print a failing case by its label instead of by its bytes.
void PrintTo(const AggregateCase& c, std::ostream* os) {
  *os << c.label;
}

// Feeds every input to update in order and then calls finish; order matters for collect and for
// which of two equal values min and max keep.
Value run(const AggregateCase& c) {
  Aggregator agg(c.name, c.distinct, c.extra);
  for (const Value& v : c.inputs) agg.update(v);
  return agg.finish();
}

class AggregateResult : public testing::TestWithParam<AggregateCase> {};

// Debug texts compare kind and payload exactly (Integer 3 is not Float 3.0).
TEST_P(AggregateResult, Finishes) {
  EXPECT_EQ(run(GetParam()).debug_text(), GetParam().expected.debug_text());
}

// The mean is 5 and the squared deviations add up to 32, so stdevp is sqrt(32 / 8) = 2 and stdev
// is sqrt(32 / 7).
const std::vector<Value> kSpread = {I(2), I(4), I(4), I(4), I(5), I(5), I(7), I(9)};
// percentileCont at 0.5 sits at position 0.5 × 3 = 1.5, halfway between 2 and 3, which gives 2.5;
// percentileDisc rounds 1.5 up to index 2, which gives 3.
const std::vector<Value> kOneToFour = {I(1), I(2), I(3), I(4)};
// With three values the position is p × 2: at 0.25 that is 0.5, which percentileCont interpolates
// to 15 and percentileDisc rounds to index 1, which gives 20.
const std::vector<Value> kTens = {I(10), I(20), I(30)};

// An empty group gives 0 for count and sum, an empty list for collect, and null for every other
// function, the percentiles included.
INSTANTIATE_TEST_SUITE_P(
    EmptyGroup, AggregateResult,
    testing::Values(AggregateCase{"Count", "count", false, {}, {}, I(0)},
                    AggregateCase{"Sum", "sum", false, {}, {}, I(0)},
                    AggregateCase{"Avg", "avg", false, {}, {}, null},
                    AggregateCase{"Min", "min", false, {}, {}, null},
                    AggregateCase{"Max", "max", false, {}, {}, null},
                    AggregateCase{"Collect", "collect", false, {}, {}, L({})},
                    AggregateCase{"Stdev", "stdev", false, {}, {}, null},
                    AggregateCase{"StdevP", "stdevp", false, {}, {}, null},
                    AggregateCase{"PercentileCont", "percentileCont", false, {F(0.5)}, {}, null},
                    AggregateCase{"PercentileDisc", "percentileDisc", false, {F(0.5)}, {}, null},
                    // Nulls are skipped, so a group of nulls is an empty group.
                    AggregateCase{"CountOfNulls", "count", false, {}, {null, null}, I(0)},
                    AggregateCase{"SumOfNulls", "sum", false, {}, {null}, I(0)},
                    AggregateCase{"CollectOfNulls", "collect", true, {}, {null}, L({})}),
    [](const auto& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    Values, AggregateResult,
    testing::Values(
        AggregateCase{"CountAnyKind", "COUNT", false, {}, {I(1), S("a"), null, L({})}, I(3)},
        // 1, 1.0 and '1' are three different values.
        AggregateCase{
            "CountDistinctKeepsKinds", "count", true, {}, {I(1), F(1.0), S("1"), I(1)}, I(3)},
        AggregateCase{"CountDistinctMapsByEntryOrder",
                      "count",
                      true,
                      {},
                      {M({{"a", I(1)}, {"b", I(2)}}), M({{"b", I(2)}, {"a", I(1)}}),
                       M({{"a", I(1)}, {"b", I(2)}})},
                      I(2)},
        AggregateCase{"CountDistinctNaNOnce", "count", true, {}, {F(kNaN), F(-kNaN)}, I(1)},
        AggregateCase{"CountDistinctSignedZeros", "count", true, {}, {F(0.0), F(-0.0)}, I(2)},
        AggregateCase{"Collect",
                      "collect",
                      false,
                      {},
                      {I(3), I(1), I(3), null, I(2)},
                      L({I(3), I(1), I(3), I(2)})},
        AggregateCase{"CollectDistinctFirstPlace",
                      "collect",
                      true,
                      {},
                      {I(3), I(1), I(3), null, I(2)},
                      L({I(3), I(1), I(2)})},
        AggregateCase{"SumIntegers", "sum", false, {}, {I(1), I(2)}, I(3)},
        AggregateCase{"SumMixed", "sum", false, {}, {I(1), F(2.5)}, F(3.5)},
        AggregateCase{"SumFloatsStayFloat", "sum", false, {}, {F(1.5), F(1.5)}, F(3.0)},
        AggregateCase{
            "SumIsExactAbove2p53", "sum", false, {}, {I(9007199254740993)}, I(9007199254740993)},
        AggregateCase{"SumExactThroughLargePartials",
                      "sum",
                      false,
                      {},
                      {I(INT64_MAX), I(1), I(-2)},
                      I(INT64_MAX - 1)},
        AggregateCase{"SumDistinct", "sum", true, {}, {I(2), I(2), F(2.0)}, F(4.0)},
        AggregateCase{"Avg", "avg", false, {}, {I(1), I(2)}, F(1.5)},
        AggregateCase{"AvgDistinct", "avg", true, {}, {I(1), I(1), I(4)}, F(2.5)},
        AggregateCase{"MinKeepsFirstOfEquals", "min", false, {}, {I(1), F(1.0)}, I(1)},
        AggregateCase{"MaxKeepsFirstOfEquals", "max", false, {}, {F(1.0), I(1)}, F(1.0)},
        AggregateCase{"MinStringBeforeNumber", "min", false, {}, {S("a"), I(1)}, S("a")},
        AggregateCase{"MaxNumberAfterString", "max", false, {}, {S("a"), I(1)}, I(1)},
        AggregateCase{"MaxNaNAfterNumbers", "max", false, {}, {I(1), F(kNaN)}, F(kNaN)},
        AggregateCase{"MinSkipsNull", "min", false, {}, {null, I(5)}, I(5)},
        AggregateCase{"Stdev", "stdev", false, {}, kSpread, F(std::sqrt(32.0 / 7.0))},
        AggregateCase{"StdevP", "stdevp", false, {}, kSpread, F(2.0)},
        AggregateCase{"StdevOfOne", "stdev", false, {}, {I(3)}, null},
        AggregateCase{"StdevPOfOne", "stdevp", false, {}, {I(3)}, F(0.0)},
        AggregateCase{"StdevDistinct", "stdevp", true, {}, {I(1), I(1), I(3)}, F(1.0)},
        AggregateCase{
            "PercentileContMiddle", "percentileCont", false, {F(0.5)}, kOneToFour, F(2.5)},
        AggregateCase{
            "PercentileDiscRoundsUp", "percentileDisc", false, {F(0.5)}, kOneToFour, F(3.0)},
        AggregateCase{
            "PercentileDiscHalfAwayFromZero", "percentiledisc", false, {F(0.25)}, kTens, F(20.0)},
        AggregateCase{"PercentileContQuarter", "percentilecont", false, {F(0.25)}, kTens, F(15.0)},
        AggregateCase{"PercentileContOne", "percentileCont", false, {I(1)}, kTens, F(30.0)},
        AggregateCase{"PercentileDiscOne", "percentileDisc", false, {I(1)}, kTens, F(30.0)},
        AggregateCase{"PercentileIntegerZero", "percentileCont", false, {I(0)}, kTens, F(10.0)},
        AggregateCase{"PercentileUnsortedInput",
                      "percentileDisc",
                      false,
                      {F(0.0)},
                      {I(30), I(10), I(20)},
                      F(10.0)},
        // NaN sorts after every number.
        AggregateCase{
            "PercentileNaNLast", "percentileDisc", false, {I(1)}, {I(1), F(kNaN), I(2)}, F(kNaN)},
        AggregateCase{"PercentileNaNNotFirst",
                      "percentileDisc",
                      false,
                      {I(0)},
                      {F(kNaN), I(2), I(1)},
                      F(1.0)},
        AggregateCase{"PercentileDistinct",
                      "percentileCont",
                      true,
                      {F(0.5)},
                      {I(1), I(1), I(1), I(3)},
                      F(2.0)}),
    [](const auto& info) { return info.param.label; });

// A run that must throw, with its exact message; run is always given false for DISTINCT here.
struct ErrorCase {
  std::string label;
  std::string name;
  std::vector<Value> extra;
  std::vector<Value> inputs;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.label;
}

class AggregateError : public testing::TestWithParam<ErrorCase> {};

// An exception that is not an Error escapes and fails the test; a run that returns normally
// reaches FAIL.
TEST_P(AggregateError, Fails) {
  const ErrorCase& c = GetParam();
  try {
    // The null expected value is never read, because these runs must throw.
    run({c.label, c.name, false, c.extra, c.inputs, null});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), c.message);
  }
}

// Messages use each function's own wording: stdevp reports as stdev(), the two percentiles share
// one type message, and a missing, string or null percentile gives the same error even with no
// inputs. The bounds are inclusive, since 0 and 1 succeed above while 1.5, 2, -0.5 and NaN fail,
// and integer 2 prints without a decimal point. A namespaced name is not an aggregate at all.
INSTANTIATE_TEST_SUITE_P(
    Errors, AggregateError,
    testing::Values(
        ErrorCase{"SumOfString",
                  "sum",
                  {},
                  {I(1), S("a")},
                  "Type error: sum() requires numeric values, got STRING"},
        ErrorCase{
            "AvgOfList", "avg", {}, {L({})}, "Type error: avg() requires numeric values, got LIST"},
        ErrorCase{"StdevPOfBoolean",
                  "stdevp",
                  {},
                  {Value::boolean(true)},
                  "Type error: stdev() requires numeric values, got BOOLEAN"},
        ErrorCase{"PercentileOfString",
                  "percentileDisc",
                  {F(0.5)},
                  {S("x")},
                  "Type error: percentile functions require numeric values, got STRING"},
        ErrorCase{"PercentileMissing",
                  "percentileCont",
                  {},
                  {},
                  "Invalid argument: percentileCont requires a percentile argument"},
        ErrorCase{"PercentileString",
                  "percentileCont",
                  {S("0.5")},
                  {},
                  "Invalid argument: percentileCont requires a percentile argument"},
        ErrorCase{"PercentileNull",
                  "percentileDisc",
                  {null},
                  {},
                  "Invalid argument: percentileDisc requires a percentile argument"},
        ErrorCase{"PercentileAboveOne",
                  "percentileCont",
                  {F(1.5)},
                  {I(1)},
                  "Invalid argument: percentileCont percentile must be between 0.0 and 1.0, got "
                  "1.5"},
        ErrorCase{"PercentileTwo",
                  "percentileDisc",
                  {I(2)},
                  {I(1)},
                  "Invalid argument: percentileDisc percentile must be between 0.0 and 1.0, got "
                  "2"},
        ErrorCase{"PercentileNegative",
                  "percentileDisc",
                  {F(-0.5)},
                  {I(1)},
                  "Invalid argument: percentileDisc percentile must be between 0.0 and 1.0, got "
                  "-0.5"},
        ErrorCase{"PercentileNaN",
                  "percentileCont",
                  {F(kNaN)},
                  {I(1)},
                  "Invalid argument: percentileCont percentile must be between 0.0 and 1.0, got "
                  "NaN"},
        ErrorCase{"NamespacedName", "x.Count", {}, {}, "Unknown function: x.Count"},
        ErrorCase{"SumOverflows",
                  "sum",
                  {},
                  {I(INT64_MAX), I(1)},
                  "Invalid argument: integer overflow: sum() leaves the 64-bit integer range"},
        ErrorCase{"SumUnderflows",
                  "sum",
                  {},
                  {I(INT64_MIN), I(-1)},
                  "Invalid argument: integer overflow: sum() leaves the 64-bit integer range"}),
    [](const auto& info) { return info.param.label; });

// A rejected value leaves the aggregate as it was.
TEST(Aggregator, FailedUpdateChangesNothing) {
  // Built from an AggregateKind rather than from a name.
  Aggregator agg(AggregateKind::Sum, false, {});
  agg.update(I(2));
  // The string is rejected, and the later 3 still adds to the earlier 2, which gives 5.
  EXPECT_THROW(agg.update(S("x")), Error);
  agg.update(I(3));
  EXPECT_EQ(agg.finish().debug_text(), I(5).debug_text());
}

// count appears in two spellings, so these eleven spellings cover the ten functions.
TEST(AggregateNames, TenNamesInAnyCase) {
  for (const char* name : {"count", "COUNT", "Sum", "avg", "MIN", "max", "collect", "stdev",
                           "stdevP", "percentileCont", "PERCENTILEDISC"}) {
    EXPECT_TRUE(is_aggregate(name)) << name;
  }
  // Namespaced names, longer names, prefixes, other function names and the empty string are all
  // rejected.
  for (const char* name : {"x.count", "counts", "size", "", "percentile", "coun"}) {
    EXPECT_FALSE(is_aggregate(name)) << name;
  }
}

}  // namespace
}  // namespace zub::projection
