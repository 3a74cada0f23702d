// The per-thread statement clock: every "now" of one query statement is the same instant.
//
// The first reading in a statement takes the system clock in UTC and keeps it; later readings
// return the kept instant until the statement runner resets the clock for the next statement.
#pragma once

#include <cstdint>

namespace zub::temporal {

// An instant: whole seconds since 1970-01-01T00:00:00Z (floor) and the nanoseconds past them.
struct ClockReading {
  int64_t unix_seconds = 0;
  uint32_t nanos = 0;
  bool operator==(const ClockReading&) const = default;
};

// The statement's instant, taken from the system clock on first use.
ClockReading statement_clock_now();

// Empties the cell; called at the start of every query statement.
void reset_statement_clock();

// Fills the cell with a fixed instant, as if the statement had read it (used by tests so that no
// result depends on the wall clock).
void set_statement_clock(ClockReading reading);

}  // namespace zub::temporal
