/*
 * Accumulates one aggregate function over the values of one group. feed() skips nulls, checks
 * numeric kinds, and on DISTINCT drops values already in a TupleSet. accumulate() then updates the
 * state for the kind, and finish() turns that state into a Value. Count, sum and avg use only
 * scalar fields. Every other kind, and any deduplicating aggregator, allocates a Kept. Standard
 * deviation and the percentiles are computed at the end from all the numbers collected.
 */
#include "executor/projection/aggregates.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "executor/functions/number_text.h"
#include "result/checked_math.h"
#include "result/error.h"
#include "result/value_order.h"

namespace zub::projection {
namespace {

const char* percentile_name(AggregateKind kind) {
  return kind == AggregateKind::PercentileCont ? "percentileCont" : "percentileDisc";
}

std::string number_text(const Value& v) {
  // Integers print exactly; floats print through float_to_plain_text, for the out-of-range message
  // below.
  return v.is_int() ? std::to_string(v.as_int()) : functions::float_to_plain_text(v.as_float());
}

// The percentile argument: a number from 0 to 1.
double read_percentile(AggregateKind kind, std::span<const Value> extra) {
  // The percentile is the first extra argument and must be a number, integer or float.
  if (extra.empty() || !extra.front().is_number()) {
    throw Error::InvalidArgument(std::string(percentile_name(kind)) +
                                 " requires a percentile argument");
  }
  const double p = extra.front().number();
  // Written so that NaN fails too.
  if (!(p >= 0.0 && p <= 1.0)) {
    throw Error::InvalidArgument(std::string(percentile_name(kind)) +
                                 " percentile must be between 0.0 and 1.0, got " +
                                 number_text(extra.front()));
  }
  return p;
}

const char* numeric_error(AggregateKind kind) {
  switch (kind) {
    case AggregateKind::Sum:
      return "sum() requires numeric values, got ";
    case AggregateKind::Avg:
      return "avg() requires numeric values, got ";
    case AggregateKind::Stdev:
    case AggregateKind::StdevP:
      return "stdev() requires numeric values, got ";
    default:
      // Among the kinds is_numeric_kind accepts, only the two percentiles reach this default.
      return "percentile functions require numeric values, got ";
  }
}

bool is_numeric_kind(AggregateKind kind) {
  switch (kind) {
    case AggregateKind::Sum:
    case AggregateKind::Avg:
    case AggregateKind::Stdev:
    case AggregateKind::StdevP:
    case AggregateKind::PercentileCont:
    case AggregateKind::PercentileDisc:
      return true;
    default:
      return false;
  }
}

// Ascending, NaN after every number (a total order, unlike `<`).
void sort_numbers(std::vector<double>& values) {
  std::stable_sort(values.begin(), values.end(), [](double a, double b) {
    // A NaN never comes before anything, and every number comes before a NaN; stable_sort keeps
    // equal values in feed order.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
  });
}

Value stdev_of(const std::vector<double>& values, bool population) {
  const size_t n = values.size();
  // No values gives null for both stdev and stdevp.
  if (n == 0) return Value();
  double sum = 0;
  for (double x : values) sum += x;
  const double mean = sum / double(n);
  double m2 = 0;
  for (double x : values) m2 += (x - mean) * (x - mean);
  // The sample form divides by n - 1, so one value gives null. For 2 and 4: mean 3, m2 2, sample
  // sqrt(2), population sqrt(1) = 1.
  const double divisor = population ? double(n) : double(n) - 1;
  if (divisor <= 0) return Value();
  return Value::floating(std::sqrt(m2 / divisor));
}

Value percentile_cont(std::vector<double>& values, double p) {
  if (values.empty()) return Value();
  sort_numbers(values);
  // Linear interpolation between neighbours: for 5 values and p 0.3, position 1.2, so 0.2 *
  // values[2] + 0.8 * values[1].
  const double position = p * double(values.size() - 1);
  const auto lower = size_t(std::floor(position));
  const auto upper = size_t(std::ceil(position));
  // An exact position, including p of 0 or 1, returns that value without interpolating.
  if (lower == upper) return Value::floating(values[lower]);
  const double fraction = position - double(lower);
  return Value::floating(fraction * values[upper] + (1 - fraction) * values[lower]);
}

Value percentile_disc(std::vector<double>& values, double p) {
  if (values.empty()) return Value();
  sort_numbers(values);
  // Nearest rank by rounding: 5 values with p 0.3 give 1.2, which rounds to index 1.
  const auto index = size_t(std::round(p * double(values.size() - 1)));
  return Value::floating(values[std::min(index, values.size() - 1)]);
}

}  // namespace

Aggregator::Aggregator(AggregateKind kind, bool distinct, std::span<const Value> extra)
    : kind_(kind) {
  if (kind == AggregateKind::PercentileCont || kind == AggregateKind::PercentileDisc) {
    // The percentile is checked once, when the group's aggregator is built, so a bad argument
    // fails before any value is fed.
    percentile_ = read_percentile(kind, extra);
  }
  // Only count, sum and avg can work from the scalar fields alone.
  const bool keeps =
      kind != AggregateKind::Count && kind != AggregateKind::Sum && kind != AggregateKind::Avg;
  // DISTINCT cannot change a minimum or a maximum.
  const bool dedups = distinct && kind != AggregateKind::Min && kind != AggregateKind::Max;
  if (keeps || dedups) kept_ = std::make_unique<Kept>();
  // The set exists only when duplicates must be dropped; feed() takes that path whenever it is
  // present.
  if (dedups) kept_->seen.emplace(1);
}

namespace {
AggregateKind kind_by_name(std::string_view name) {
  if (const auto kind = aggregate_kind(name)) return *kind;
  throw Error::UnknownFunction(std::string(name));
}
}  // namespace

Aggregator::Aggregator(std::string_view name, bool distinct, std::span<const Value> extra)
    : Aggregator(kind_by_name(name), distinct, extra) {}

template <class V>
void Aggregator::feed(V&& value) {
  // Nulls are dropped before the type check, so a null never raises a type error in sum or avg.
  if (value.is_null()) return;
  if (is_numeric_kind(kind_) && !value.is_number()) {
    throw Error::Type(numeric_error(kind_) + std::string(value_type_name(value)));
  }
  // Without a set the value goes straight on, moved when it was passed as an rvalue.
  if (!kept_ || !kept_->seen) return accumulate(std::forward<V>(value));
  Value copy = std::forward<V>(value);
  auto [id, inserted] = kept_->seen->insert(copy);
  // A value already in the set is ignored, so it never reaches any accumulator.
  if (!inserted) return;
  // Collect and count read the set itself when they finish.
  if (kind_ != AggregateKind::Collect && kind_ != AggregateKind::Count) {
    // The stored copy in the set is passed on, so min, max, sum and the others read the
    // deduplicated value.
    accumulate(kept_->seen->tuple(id).front());
  }
}

template <class V>
void Aggregator::accumulate(V&& value) {
  switch (kind_) {
    case AggregateKind::Count:
      ++count_;
      return;
    case AggregateKind::Sum:
    case AggregateKind::Avg:
      ++count_;
      if (value.is_int()) {
        float_total_ += double(value.as_int());
        int_total_ += value.as_int();  // 128 bits: no run of 64-bit addends can overflow it
      } else {
        float_total_ += value.as_float();
        // A single float anywhere makes the whole sum a float, taken from float_total_.
        any_float_ = true;
      }
      return;
    case AggregateKind::Min:
    case AggregateKind::Max: {
      std::optional<Value>& best = kept_->best;
      if (!best) {
        best = std::forward<V>(value);
        return;
      }
      const Ordering o = order_values_inline(value, *best);
      // Only a strictly smaller (min) or greater (max) value replaces the best, so among equal
      // values the first one stays.
      if (o == (kind_ == AggregateKind::Min ? Ordering::Less : Ordering::Greater)) {
        best = std::forward<V>(value);
      }
      return;
    }
    case AggregateKind::Collect:
      kept_->values.push_back(std::forward<V>(value));
      return;
    case AggregateKind::Stdev:
    case AggregateKind::StdevP:
    case AggregateKind::PercentileCont:
    case AggregateKind::PercentileDisc:
      kept_->numbers.push_back(value.number());
      return;
  }
}

void Aggregator::update_general(const Value& value) {
  feed(value);
}

void Aggregator::update(Value&& value) {
  feed(std::move(value));
}

Value Aggregator::finish() {
  switch (kind_) {
    case AggregateKind::Count:
      // A count has a Kept only when it is DISTINCT, and then its set exists, so it counts the
      // distinct values; a plain count uses count_.
      return Value::integer(kept_ ? int64_t(kept_->seen->size()) : count_);
    case AggregateKind::Sum:
      // A sum over no values is integer 0, while an average over none is null.
      if (count_ == 0) return Value::integer(0);
      if (any_float_) return Value::floating(float_total_);
      // The range is checked only here: intermediate totals past int64 are fine if the final sum
      // fits.
      if (int_total_ > INT64_MAX || int_total_ < INT64_MIN) {
        checked::fail_overflow("sum() leaves the 64-bit integer range");
      }
      return Value::integer(int64_t(int_total_));
    case AggregateKind::Avg:
      if (count_ == 0) return Value();
      // The average is always a float, even over integers.
      return Value::floating(float_total_ / double(count_));
    case AggregateKind::Min:
    case AggregateKind::Max:
      // The best value is moved out, which is why finish() may be called only once.
      return kept_->best ? std::move(*kept_->best) : Value();
    case AggregateKind::Collect:
      // DISTINCT collect takes its list from the set; otherwise the values are returned in the
      // order they were fed.
      return Value::list(kept_->seen ? kept_->seen->take_values() : std::move(kept_->values));
    case AggregateKind::Stdev:
    case AggregateKind::StdevP:
      return stdev_of(kept_->numbers, kind_ == AggregateKind::StdevP);
    case AggregateKind::PercentileCont:
      return percentile_cont(kept_->numbers, percentile_);
    case AggregateKind::PercentileDisc:
      return percentile_disc(kept_->numbers, percentile_);
  }
  // Reached only by a kind outside the cases above.
  return Value();
}

}  // namespace zub::projection
