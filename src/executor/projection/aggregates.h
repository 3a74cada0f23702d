// The aggregate functions: count, sum, avg, min, max, collect, stdev, stdevp, percentileCont and
// percentileDisc.
//
// Usage, for one aggregate call over one group of rows:
//   Aggregator agg(AggregateKind::Sum, /*distinct=*/false, /*extra=*/{});
//   for (each row) agg.update(value of the first argument);   // may throw zub::Error
//   Value result = agg.finish();                               // may throw zub::Error
//
// Null inputs are skipped by every aggregate. With DISTINCT, a value is fed only the first time its
// key (value_key.h: 1 and 1.0 differ) is seen, for every aggregate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "executor/functions/aggregate_registry.h"
#include "executor/projection/value_key.h"
#include "result/value.h"

namespace zub::projection {

inline bool is_aggregate(std::string_view name) {
  return aggregate_kind(name).has_value();
}

class Aggregator {
 public:
  // `extra` are the call's arguments after the first, evaluated once per group; only the two
  // percentiles read one (the percentile, a number from 0 to 1).
  Aggregator(AggregateKind kind, bool distinct, std::span<const Value> extra);
  // By the name as the call wrote it (namespace parts joined by "."): an unknown name is
  // "Unknown function: {name}".
  Aggregator(std::string_view name, bool distinct, std::span<const Value> extra);

  // One row's value. A value the aggregate keeps is copied, or moved from the rvalue overload.
  // A plain count, fed once per matched row by the commonest aggregate query, takes no call.
  void update(const Value& value) {
    if (kind_ == AggregateKind::Count && !kept_) {
      count_ += value.is_null() ? 0 : 1;
      return;
    }
    update_general(value);
  }
  void update(Value&& value);
  // update() of a plain count (no DISTINCT), told only whether the row's value is not null.
  void count_row(bool counted) { count_ += counted ? 1 : 0; }
  // The result; call once. A sum of integers that leaves the 64-bit range throws "integer
  // overflow".
  Value finish();

 private:
  // What only some aggregates need, so that a count or a sum stays small and allocation-free.
  struct Kept {
    std::optional<Value> best;     // min and max
    std::vector<Value> values;     // collect without DISTINCT
    std::vector<double> numbers;   // stdev and the percentiles
    std::optional<TupleSet> seen;  // DISTINCT (for collect, also the collected values)
  };

  void update_general(const Value& value);
  template <class V>
  void feed(V&& value);
  template <class V>
  void accumulate(V&& value);

  AggregateKind kind_;
  bool any_float_ = false;
  int64_t count_ = 0;
  double percentile_ = 0;
  double float_total_ = 0;
  __int128 int_total_ = 0;  // exact; checked against the 64-bit range when the sum finishes
  std::unique_ptr<Kept> kept_;
};

}  // namespace zub::projection
