/*
 * Reads the system clock as seconds and nanoseconds since the Unix epoch; before 1970 the seconds
 * are floored so the nanoseconds stay non-negative.
 */
#include "executor/functions/temporal/statement_clock.h"

#include <chrono>

namespace zub::temporal {

ClockReading read_system_clock() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  int64_t s = ns / 1'000'000'000;
  int64_t rem = ns % 1'000'000'000;
  if (rem < 0) {
    rem += 1'000'000'000;
    --s;
  }
  return ClockReading{s, static_cast<uint32_t>(rem)};
}

}  // namespace zub::temporal
