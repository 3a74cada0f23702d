// Temporal and duration arithmetic behind + - * / on dates, times and durations.
//
// Durations keep four independent fields (months, days, seconds, nanos); results computed here
// hold nanos in 0..999,999,999 with the sign carried by seconds. Every component is computed
// exactly; a result without a 64-bit field raises "integer overflow: ...", a date leaving the
// calendar raises "Date overflow" or "Invalid date: year=.., month=..".
#pragma once

#include <cstdint>
#include <optional>

#include "result/value.h"

namespace zub::eval {

// Date, Time, LocalTime, DateTime, LocalDateTime and ExtendedDate take a duration.
bool accepts_duration(const Value& temporal);
// `temporal` + `duration` for a kind that accepts_duration.
Value add_duration(const Value& temporal, const DurationValue& duration);

DurationValue add_durations(const DurationValue& a, const DurationValue& b);
DurationValue subtract_durations(const DurationValue& a, const DurationValue& b);
DurationValue negate_duration(const DurationValue& d);
// Duration * Integer (k = 1 gives the duration unchanged).
DurationValue scale_duration(const DurationValue& d, int64_t k);
// Duration * factor, or Duration / factor when `divide` is set.
DurationValue scale_duration(const DurationValue& d, double factor, bool divide);

// left - right for the pairs of temporal values that subtract to a duration; none otherwise.
std::optional<DurationValue> temporal_difference(const Value& left, const Value& right);

}  // namespace zub::eval
