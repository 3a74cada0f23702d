// The statement clock: every "now" of one query statement is the same instant.
//
// The first reading in a statement takes the system clock in UTC and keeps it; later readings
// return the kept instant until the statement runner resets the clock for the next statement.
// Each query holds its own clock (in its function context), so queries on other threads or nested
// calls never see each other's instant.
#pragma once

#include <cstdint>
#include <optional>

namespace zub::temporal {

// An instant: whole seconds since 1970-01-01T00:00:00Z (floor) and the nanoseconds past them.
struct ClockReading {
  int64_t unix_seconds = 0;
  uint32_t nanos = 0;
  bool operator==(const ClockReading&) const = default;
};

// The system clock now.
ClockReading read_system_clock();

class StatementClock {
 public:
  // The statement's instant, taken from the system clock on first use.
  ClockReading now() const {
    if (!reading_) reading_ = read_system_clock();
    return *reading_;
  }
  // Forgets the instant; the statement runner calls it at the start of every statement.
  void reset() { reading_.reset(); }
  // Fixes the instant, as if the statement had read it (tests use it so that no result depends
  // on the wall clock).
  void set(ClockReading reading) { reading_ = reading; }

 private:
  // Filled on the first reading of a statement; functions see the clock through a const context.
  mutable std::optional<ClockReading> reading_;
};

}  // namespace zub::temporal
