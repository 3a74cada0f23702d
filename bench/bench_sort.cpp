// Sorting query values: 1,000,000 mixed integers and floats with the ORDER BY order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "executor/projection/order_by.h"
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

// For scale: the same number of plain 64-bit integers.
void BM_SortPlainInt64(benchmark::State& state) {
  std::mt19937_64 rng(42);
  std::vector<int64_t> input(size_t(state.range(0)));
  for (int64_t& x : input) x = int64_t(rng());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<int64_t> values = input;
    state.ResumeTiming();
    std::sort(values.begin(), values.end());
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SortPlainInt64)->Arg(1000000)->Unit(benchmark::kMillisecond);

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

// Rows of two slots (a row number and the value) ordered by the value: the projection's road,
// with the keys in a side column, the order computed on compact keys, the rows moved once.
// range(1) is the LIMIT (0: none).
void BM_OrderByMixedNumbers(benchmark::State& state) {
  const auto keys = mixed_numbers(size_t(state.range(0)));
  std::vector<std::vector<zub::Value>> input;
  input.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    input.push_back({zub::Value::integer(int64_t(i)), keys[i]});
  }
  std::vector<const zub::Value*> pointers;
  for (const zub::Value& k : keys) pointers.push_back(&k);
  const zub::projection::SortColumn column{pointers, false};
  const auto limit = size_t(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<zub::Value>> rows = input;
    state.ResumeTiming();
    std::vector<uint32_t> order = limit
                                      ? zub::projection::top_order({&column, 1}, rows.size(), limit)
                                      : zub::projection::sort_order({&column, 1}, rows.size());
    zub::projection::apply_order(rows, std::move(order));
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    rows.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OrderByMixedNumbers)
    ->Args({1000000, 0})
    ->Args({1000000, 10})
    ->Unit(benchmark::kMillisecond);

}  // namespace
