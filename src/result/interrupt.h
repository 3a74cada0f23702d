// Ending long work early on the host's request (Ctrl-C in the interpreter).
//
// Loops that can run long (rows, matches, algorithm passes, dump records, bulk items) call
// `poll_interrupt()` once per step. It costs a decrement; every few thousand steps it asks the
// check the host installed, which may run the host's signal handlers. When the check says the
// call is to end, the poll throws `Interrupted`: what the call changed is undone on the way out,
// as for any failure, and the host's own exception (already set by its check) is what the caller
// sees. A check that finds nothing, or a handler that returns, lets the work go on.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace zub {

// Thrown by a poll whose check asks the call to end. Not an Error: no error handler turns it into
// a message, and it is never swallowed.
struct Interrupted {};

// Returns true when the current call is to end. Runs on whatever thread polls: it must ignore
// threads it cannot act for.
using InterruptCheck = bool (*)();

void install_interrupt_check(InterruptCheck check) noexcept;

namespace interrupt_detail {
// Steps left until the next check. Relaxed and unsynchronised on purpose: worker threads polling
// at once only make the count approximate.
inline std::atomic<int32_t> steps_left{0};
void check_now();
}  // namespace interrupt_detail

inline void poll_interrupt() {
  const int32_t left = interrupt_detail::steps_left.load(std::memory_order_relaxed);
  if (left > 0) {
    interrupt_detail::steps_left.store(left - 1, std::memory_order_relaxed);
    return;
  }
  interrupt_detail::check_now();
}

// A poll for one step worth `steps` ordinary ones: a pass over many items polled once.
inline void poll_interrupt(int32_t steps) {
  const int32_t left = interrupt_detail::steps_left.load(std::memory_order_relaxed);
  if (left > steps) {
    interrupt_detail::steps_left.store(left - steps, std::memory_order_relaxed);
    return;
  }
  interrupt_detail::check_now();
}

// A poll for loops whose steps take nanoseconds (a queue entry of a search, an edge of a
// union-find pass): counts work down in a local and polls once per kStride units, so such a loop
// pays a subtraction per step. A step may weigh more than one unit (the entries it reads).
class StridedPoll {
 public:
  void operator()(uint64_t units = 1) {
    left_ -= static_cast<int64_t>(units);
    if (left_ <= 0) [[unlikely]] {
      const int64_t done = kStride - left_;
      left_ = kStride;
      poll_interrupt(static_cast<int32_t>(std::min<int64_t>(done / kStride, 1024)));
    }
  }

 private:
  static constexpr int64_t kStride = 256;
  int64_t left_ = kStride;
};

// Runs `body(i)` for every i in [begin, end) in order, polling once per block of 256 items, each
// weighed `weight` units: for passes over millions of items that do a few nanoseconds' work each,
// which a poll per item would make noticeably slower.
template <class Body>
void polled_for(uint64_t begin, uint64_t end, StridedPoll& poll, Body&& body, uint64_t weight = 1) {
  constexpr uint64_t kBlock = 256;
  for (uint64_t block = begin; block < end; block += kBlock) {
    const uint64_t stop = std::min(end, block + kBlock);
    poll((stop - block) * weight);
    for (uint64_t i = block; i < stop; ++i) body(i);
  }
}

// While one lives, polls never end the call: for work that must finish once begun (the
// checkpoint after a committed change). A signal stays pending for the host to handle later.
class InterruptsHeld {
 public:
  InterruptsHeld() noexcept;
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace zub
