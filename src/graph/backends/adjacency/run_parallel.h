// run_parallel: calls work(0) .. work(count - 1) at once, work(0) on the calling thread and each
// other on a thread of its own, and returns when all are done. run_phases does the same for two
// steps, the second starting once the first is done everywhere (with a step between them, run
// once), on the same threads: on some systems a new thread takes milliseconds to start running.
//
// `count` is at least 1. A part whose thread cannot be started runs on the caller, so the work is
// done either way; the first exception a part throws is rethrown to the caller once every part has
// ended (run_phases then skips what has not started yet).
//
// Serves the copies of large graphs made for algorithm calls: their passes over memory split into
// independent ranges (split_by_entries), and a few cores read and write more memory in a given
// time than one.
#pragma once

#include <atomic>
#include <barrier>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "result/thread_storage.h"

namespace zub::adjacency {

template <class First, class Between, class Second>
void run_phases(unsigned count, const First& first, const Between& between, const Second& second) {
  std::vector<std::exception_ptr> failures(count + 1);  // the last: between's
  std::atomic<bool> failed{false};
  auto guarded = [&](unsigned i, const auto& step) {
    if (failed.load()) return;
    try {
      step(i);
    } catch (...) {
      failures[i] = std::current_exception();
      failed.store(true);
    }
  };
  auto middle = [&]() noexcept { guarded(count, [&](unsigned) { between(); }); };
  std::barrier sync(static_cast<std::ptrdiff_t>(count), middle);
  auto part = [&](unsigned i) {
    prepare_thread_storage();
    guarded(i, first);
    sync.arrive_and_wait();
    guarded(i, second);
  };
  std::vector<std::thread> threads;
  threads.reserve(count);
  std::vector<unsigned> left;  // parts no thread could be started for
  for (unsigned i = 1; i < count; ++i) {
    try {
      threads.emplace_back(part, i);
    } catch (const std::system_error&) {
      left.push_back(i);
    }
  }
  // The caller takes the first step of the parts left over before it waits for the others.
  guarded(0, first);
  for (unsigned i : left) {
    guarded(i, first);
    sync.arrive_and_drop();
  }
  sync.arrive_and_wait();
  guarded(0, second);
  for (unsigned i : left) guarded(i, second);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& f : failures) {
    if (f) std::rethrow_exception(f);
  }
}

// Splits indexes 0 .. n - 1 into `from.size() - 1` runs holding about equal shares of their
// entries: run t is from[t] .. from[t + 1] - 1. before(u) counts the entries of the indexes
// below u, ascending in u (before(n) is all of them).
template <class EntriesBefore>
void split_by_entries(uint64_t n, const EntriesBefore& before, std::vector<uint64_t>& from) {
  const auto parts = static_cast<unsigned>(from.size() - 1);
  const uint64_t total = before(n);
  from[0] = 0;
  from[parts] = n;
  for (unsigned t = 1; t < parts; ++t) {
    // The first index whose entries before it reach run t's share.
    uint64_t lo = from[t - 1], hi = n;
    const uint64_t goal = total * t / parts;
    while (lo < hi) {
      const uint64_t mid = lo + (hi - lo) / 2;
      if (before(mid) < goal)
        lo = mid + 1;
      else
        hi = mid;
    }
    from[t] = lo;
  }
}

template <class Work>
void run_parallel(unsigned count, const Work& work) {
  run_phases(
      count, work, [] {}, [](unsigned) {});
}

}  // namespace zub::adjacency
