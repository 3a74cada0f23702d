#include "result/interrupt.h"

namespace zub {
namespace {

// A check costs some 20 ns, a step polled from a few to some tens of microseconds (a match and
// the copy of its row, a traversal's node, a row created with its journal entry): 1024 steps
// keep the gap between checks well below the 100 ms a person notices.
constexpr int32_t kStepsPerCheck = 1024;

std::atomic<InterruptCheck> installed{nullptr};
std::atomic<int> held{0};

}  // namespace

void install_interrupt_check(InterruptCheck check) noexcept {
  installed.store(check, std::memory_order_release);
}

InterruptsHeld::InterruptsHeld() noexcept {
  held.fetch_add(1, std::memory_order_relaxed);
}

InterruptsHeld::~InterruptsHeld() {
  held.fetch_sub(1, std::memory_order_relaxed);
}

namespace interrupt_detail {

void check_now() {
  steps_left.store(kStepsPerCheck, std::memory_order_relaxed);
  if (held.load(std::memory_order_relaxed) > 0) return;
  const InterruptCheck check = installed.load(std::memory_order_acquire);
  if (check != nullptr && check()) throw Interrupted{};
}

}  // namespace interrupt_detail
}  // namespace zub
