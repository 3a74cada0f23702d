// The payloads of the stored ExtendedDate and ExtendedLocalDateTime property kinds: either an
// ordinary calendar value (`Standard`) or a record beyond the ordinary range (`Extended`), with
// their stored texts and parsers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "result/temporal.h"

namespace zub {

struct ExtendedDate {
  int64_t year = 0;
  uint8_t month = 1;
  uint8_t day = 1;
  friend bool operator==(const ExtendedDate&, const ExtendedDate&) = default;
};

struct ExtendedLocalDateTime {
  ExtendedDate date;
  TimeOfDay time;
  friend bool operator==(const ExtendedLocalDateTime&, const ExtendedLocalDateTime&) = default;
};

struct StoredExtendedDate {
  std::variant<CalendarDate, ExtendedDate> arm;  // Standard, Extended

  bool is_standard() const { return arm.index() == 0; }
  const CalendarDate& standard() const { return std::get<0>(arm); }
  const ExtendedDate& extended() const { return std::get<1>(arm); }

  // "2024-01-05", "+1000000-01-01", "-1000000-01-01".
  std::string to_text() const;

  friend bool operator==(const StoredExtendedDate&, const StoredExtendedDate&) = default;
};

struct StoredExtendedLocalDateTime {
  std::variant<LocalDateTime, ExtendedLocalDateTime> arm;  // Standard, Extended

  bool is_standard() const { return arm.index() == 0; }
  const LocalDateTime& standard() const { return std::get<0>(arm); }
  const ExtendedLocalDateTime& extended() const { return std::get<1>(arm); }

  // "2024-01-05T10:30:00.5", "+1000000-01-01T10:30:00".
  std::string to_text() const;

  friend bool operator==(const StoredExtendedLocalDateTime&,
                         const StoredExtendedLocalDateTime&) = default;
};

// A parsed value, or the parser's error message (the callers wrap it in their own error).
template <class T>
struct StoredTextResult {
  std::variant<T, std::string> result;  // the value, or the error message

  bool ok() const { return result.index() == 0; }
  const T& value() const { return std::get<0>(result); }
  const std::string& error() const { return std::get<1>(result); }
};

// Fails with "Invalid date: {text}".
StoredTextResult<StoredExtendedDate> parse_stored_extended_date(std::string_view text);
// Fails with "Invalid datetime: {text}", "Invalid time: {time part}" or "Invalid date: {date
// part}".
StoredTextResult<StoredExtendedLocalDateTime> parse_stored_extended_local_datetime(
    std::string_view text);

}  // namespace zub
