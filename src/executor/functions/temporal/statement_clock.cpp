#include "executor/functions/temporal/statement_clock.h"

#include <chrono>
#include <optional>

namespace zub::temporal {
namespace {

thread_local std::optional<ClockReading> t_cell;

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

}  // namespace

ClockReading statement_clock_now() {
  if (!t_cell) t_cell = read_system_clock();
  return *t_cell;
}

void reset_statement_clock() {
  t_cell.reset();
}

void set_statement_clock(ClockReading reading) {
  t_cell = reading;
}

}  // namespace zub::temporal
