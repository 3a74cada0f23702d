// Sorting query values: 1,000,000 mixed integers and floats with the ORDER BY order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "result/order_by.h"
#include "result/record.h"
#include "result/value.h"
#include "result/value_order.h"

namespace {

std::vector<zub::Value> mixed_numbers(size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int64_t> ints(-1000000000, 1000000000);
  std::uniform_real_distribution<double> floats(-1e9, 1e9);
  std::vector<zub::Value> values;
  values.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    values.push_back(i % 2 ? zub::Value::integer(ints(rng)) : zub::Value::floating(floats(rng)));
  }
  return values;
}

void BM_StableSortMixedNumbers(benchmark::State& state) {
  const auto input = mixed_numbers(size_t(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<zub::Value> values = input;
    state.ResumeTiming();
    std::stable_sort(values.begin(), values.end(), zub::ValueOrderLess{});
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StableSortMixedNumbers)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same values as the one ORDER BY key of rows sharing one column list (the projection's path:
// keys resolved once, row positions sorted, rows moved once).
void BM_OrderByMixedNumbers(benchmark::State& state) {
  const auto values = mixed_numbers(size_t(state.range(0)));
  const auto columns = std::make_shared<const zub::RecordColumns>(
      std::vector<std::string>{"n", zub::sort_column_name(0)});
  std::vector<zub::Record> input;
  input.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    input.emplace_back(columns,
                       std::vector<zub::Value>{zub::Value::integer(int64_t(i)), values[i]});
  }
  const std::vector<zub::OrderItem> items = {{zub::sort_column_name(0), false}};
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<zub::Record> rows = input;
    state.ResumeTiming();
    zub::sort_records(rows, items);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OrderByMixedNumbers)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
