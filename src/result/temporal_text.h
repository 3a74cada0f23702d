// Writing and reading the strftime-style patterns of temporal texts ("%Y-%m-%d",
// "%H:%M:%S%.f", "%Y-%m-%dT%H:%M:%S%.f") and the fraction forms shared by the display texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result/temporal.h"

namespace zub {

// "%Y": four digits zero-padded for years 0..9999, else the sign and at least four digits.
void append_pattern_year(std::string& out, int64_t year);
// "%Y-%m-%d".
void append_pattern_date(std::string& out, int64_t year, unsigned month, unsigned day);
inline void append_pattern_date(std::string& out, CalendarDate date) {
  const auto p = date.ymd();
  append_pattern_date(out, p.year, p.month, p.day);
}
// "%H:%M:%S" (second 60 during a leap second).
void append_pattern_hms(std::string& out, const TimeOfDay& time);
// "%.f": nothing for zero nanoseconds, else "." and 3, 6 or 9 digits (leap part removed).
void append_pattern_fraction(std::string& out, uint32_t nanos);
// Display fraction, without the point: nine digits with trailing zeros removed ("5", "00025").
// Empty for zero nanoseconds (leap part removed).
std::string trimmed_fraction(uint32_t nanos);

std::string pattern_date_text(CalendarDate date);                  // "%Y-%m-%d"
std::string pattern_time_text(const TimeOfDay& time);              // "%H:%M:%S%.f"
std::string pattern_local_datetime_text(const LocalDateTime& dt);  // "%Y-%m-%dT%H:%M:%S%.f"

// Why a text did not read with a pattern; the messages are those of the date library.
enum class PatternError : uint8_t {
  OutOfRange,  // "input is out of range"
  Impossible,  // "no possible date and time matching input"
  NotEnough,   // "input is not enough for unique date and time"
  Invalid,     // "input contains invalid characters"
  TooShort,    // "premature end of input"
  TooLong,     // "trailing input"
  BadFormat,   // "bad or unsupported format string"
};
const char* pattern_error_message(PatternError e);

template <class T>
struct PatternResult {
  std::optional<T> value;
  PatternError error = PatternError::Invalid;  // meaningful only without a value

  explicit operator bool() const { return value.has_value(); }
};

// "%Y-%m-%d". The year takes 1..4 digits, or a sign and any number of digits; the other fields
// one or two digits; the date must exist within the ordinary range.
PatternResult<CalendarDate> parse_pattern_date(std::string_view text);
// "%H:%M:%S%.f" (with_fraction) or "%H:%M:%S". Second 60 reads as a leap second.
PatternResult<TimeOfDay> parse_pattern_time(std::string_view text, bool with_fraction);
// "%Y-%m-%dT%H:%M:%S%.f" (with_fraction) or "%Y-%m-%dT%H:%M:%S".
PatternResult<LocalDateTime> parse_pattern_local_datetime(std::string_view text,
                                                          bool with_fraction);

}  // namespace zub
