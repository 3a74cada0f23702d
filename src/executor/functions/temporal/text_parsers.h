// Readers of date, time and offset texts shared by the temporal constructors and truncation.
//
// Every failure is thrown as Error::InvalidArgument with the reader's fixed message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "executor/functions/temporal/iso_calendar.h"
#include "executor/functions/temporal/statement_clock.h"
#include "executor/functions/temporal/zone_adapter.h"
#include "result/calendar.h"
#include "result/temporal.h"

namespace zub::temporal {

using calendar::YearMonthDay;

// Whether hour/minute/second/nanosecond form a time of day (leap second at second 59 only).
bool is_valid_time_fields(int64_t hour, int64_t minute, int64_t second, int64_t nanos);

// A date text in any of the accepted forms (calendar, compact, year-month, ISO week, ordinal,
// year only, signed extended year). A year outside the standard range means an extended date.
YearMonthDay parse_date_text(std::string_view text);

// A time text "HH:MM[:SS[.fff]]" or its compact forms "HH", "HHMM", "HHMMSS[.fff]".
TimeOfDay parse_time_text(std::string_view text);

// A zone written either as a fixed offset or as a zone name of the database.
struct ZoneSpec {
  const TimeZone* zone = nullptr;  // set for a zone name
  int32_t offset = 0;              // the fixed offset when `zone` is null
};

// Reads "Z", "±HH", "±HHMM", "±HH:MM[:SS]" or a zone name; unknown names fail.
ZoneSpec parse_zone_spec(std::string_view text);

// The offset of a text; a zone name gives its offset at the statement clock's instant (for values
// that carry no date, such as times of day).
int32_t parse_timezone_offset(std::string_view text, const StatementClock& clock);

// A validated calendar date; years beyond the standard range give extended dates.
YearMonthDay build_calendar_date(int64_t year, int64_t month, int64_t day);

// An RFC 3339 date-time ("2015-07-04T12:00:00.5+01:00"): the local fields and the offset.
struct Rfc3339 {
  YearMonthDay date;
  TimeOfDay time;
  int32_t offset = 0;
};
std::optional<Rfc3339> parse_rfc3339(std::string_view text);

// The message texts used by several readers.
[[noreturn]] void fail_invalid(std::string message);

}  // namespace zub::temporal
