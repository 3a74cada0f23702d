// run_parallel: calls work(0) .. work(count - 1) at once, work(0) on the calling thread and each
// other on a thread of its own, and returns when all are done. A part whose thread cannot be
// started runs on the caller afterwards, so the work is done either way; the first exception a
// part throws is rethrown to the caller once every part has ended.
//
// Serves the copies of large graphs made for algorithm calls: their passes over memory split into
// independent ranges, and a few cores read and write more memory in a given time than one.
#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace zub::adjacency {

template <class Work>
void run_parallel(unsigned count, const Work& work) {
  std::vector<std::exception_ptr> failures(count);
  auto part = [&](unsigned i) {
    try {
      work(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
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
  part(0);
  for (unsigned i : left) part(i);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& f : failures) {
    if (f) std::rethrow_exception(f);
  }
}

}  // namespace zub::adjacency
