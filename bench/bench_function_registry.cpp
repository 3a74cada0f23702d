// Cost of resolving a called function name: the lookup lower-cases the name and probes the hash
// map without allocating.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "executor/functions/registry.h"

// Counts heap allocations of this benchmark binary, to show that a lookup makes none.
static std::atomic<uint64_t> g_allocations{0};

// GCC sees the malloc behind the replaced operator new and the free behind the replaced delete
// once both are inlined, and takes the pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

void BM_FindMixedCaseName(benchmark::State& state) {
  const zub::FunctionRegistry& registry = zub::FunctionRegistry::builtin();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(registry.find("toUpper"));
  state.counters["allocations"] = double(g_allocations.load() - before);
}
BENCHMARK(BM_FindMixedCaseName);

void BM_FindUnknownName(benchmark::State& state) {
  const zub::FunctionRegistry& registry = zub::FunctionRegistry::builtin();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(registry.find("noSuchFunction"));
  state.counters["allocations"] = double(g_allocations.load() - before);
}
BENCHMARK(BM_FindUnknownName);

void BM_CallSize(benchmark::State& state) {
  const zub::FunctionRegistry& registry = zub::FunctionRegistry::builtin();
  std::vector<zub::Value> args{zub::Value::string("hello")};
  for (auto _ : state) benchmark::DoNotOptimize(registry.call("size", args));
}
BENCHMARK(BM_CallSize);

}  // namespace
