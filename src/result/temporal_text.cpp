/*
 * Writes temporal values in the strftime-style patterns and reads them back with a cursor-based
 * reader. The append_pattern_* helpers build each text piece by piece, showing a leap second
 * (nanos of 10^9 or more) as second 60 with the leap part dropped from the fraction. Reading runs
 * a PatternReader field by field, keeps only its first error and rejects trailing text. Only then
 * are the fields converted, so syntax errors are reported before range errors.
 */
#include "result/temporal_text.h"

#include <fmt/format.h>

#include <limits>

namespace zub {

namespace {
constexpr uint32_t kNs = uint32_t(calendar::kNanosPerSecond);

// Drops the leap-second marker: 1,500,000,000 gives 500,000,000.
uint32_t without_leap(uint32_t nanos) {
  return nanos >= kNs ? nanos - kNs : nanos;
}
}  // namespace

// Examples: 42 gives "0042", 12345 gives "+12345", -5 gives "-0005".
void append_pattern_year(std::string& out, int64_t year) {
  if (year >= 0 && year <= 9999) {
    fmt::format_to(std::back_inserter(out), "{:04}", year);
  } else if (year > 0) {
    fmt::format_to(std::back_inserter(out), "+{:04}", year);
  } else {
    // Avoid negating INT64_MIN: print the magnitude as unsigned.
    fmt::format_to(std::back_inserter(out), "-{:04}", uint64_t(0) - uint64_t(year));
  }
}

void append_pattern_date(std::string& out, int64_t year, unsigned month, unsigned day) {
  append_pattern_year(out, year);
  fmt::format_to(std::back_inserter(out), "-{:02}-{:02}", month, day);
}

void append_pattern_hms(std::string& out, const TimeOfDay& time) {
  // A leap second is held as second 59 with marked nanos, so adding one prints 86,399 s with
  // 1,200,000,000 ns as "23:59:60".
  const unsigned second = time.second() + (time.nanos >= kNs ? 1 : 0);
  fmt::format_to(std::back_inserter(out), "{:02}:{:02}:{:02}", time.hour(), time.minute(), second);
}

void append_pattern_fraction(std::string& out, uint32_t nanos) {
  nanos = without_leap(nanos);
  if (nanos == 0) return;
  // Uses the shortest exact width: 500,000,000 gives ".500", 250,000 gives ".000250", 1 gives
  // ".000000001".
  if (nanos % 1000000 == 0) {
    fmt::format_to(std::back_inserter(out), ".{:03}", nanos / 1000000);
  } else if (nanos % 1000 == 0) {
    fmt::format_to(std::back_inserter(out), ".{:06}", nanos / 1000);
  } else {
    fmt::format_to(std::back_inserter(out), ".{:09}", nanos);
  }
}

std::string trimmed_fraction(uint32_t nanos) {
  nanos = without_leap(nanos);
  if (nanos == 0) return {};
  // Padding to nine digits before trimming keeps the leading zeros: 250,000 gives "000250000",
  // then "00025".
  std::string digits = fmt::format("{:09}", nanos);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}

std::string pattern_date_text(CalendarDate date) {
  std::string out;
  append_pattern_date(out, date);
  return out;
}

std::string pattern_time_text(const TimeOfDay& time) {
  std::string out;
  append_pattern_hms(out, time);
  append_pattern_fraction(out, time.nanos);
  return out;
}

std::string pattern_local_datetime_text(const LocalDateTime& dt) {
  std::string out;
  append_pattern_date(out, dt.date);
  out += 'T';
  append_pattern_hms(out, dt.time);
  append_pattern_fraction(out, dt.time.nanos);
  return out;
}

const char* pattern_error_message(PatternError e) {
  switch (e) {
    case PatternError::OutOfRange:
      return "input is out of range";
    case PatternError::Impossible:
      return "no possible date and time matching input";
    case PatternError::NotEnough:
      return "input is not enough for unique date and time";
    case PatternError::Invalid:
      return "input contains invalid characters";
    case PatternError::TooShort:
      return "premature end of input";
    case PatternError::TooLong:
      return "trailing input";
    case PatternError::BadFormat:
      return "bad or unsupported format string";
  }
  // Reached only for a value outside the enumerators.
  return "input contains invalid characters";
}

namespace {

// A reader of one pattern over a text; the first failure sticks.
class PatternReader {
 public:
  explicit PatternReader(std::string_view text) : s_(text) {}

  // Once an error is set, every step consumes nothing and returns 0, so callers run all steps and
  // check ok() once.
  bool ok() const { return !error_; }
  PatternError error() const { return *error_; }
  bool at_end() const { return s_.empty(); }

  void literal(char c) {
    if (error_) return;
    if (s_.empty()) return fail(PatternError::TooShort);
    if (s_.front() != c) return fail(PatternError::Invalid);
    s_.remove_prefix(1);
  }

  // Between `min` and `max` decimal digits.
  int64_t number(size_t min, size_t max) {
    if (error_) return 0;
    if (s_.size() < min) {
      fail(PatternError::TooShort);
      return 0;
    }
    int64_t n = 0;
    size_t i = 0;
    // Greedy up to max digits; further digits stay for the next step: "123" read with max 2 yields
    // 12 and leaves "3".
    for (; i < s_.size() && i < max; ++i) {
      const char c = s_[i];
      if (c < '0' || c > '9') break;
      // Checked before multiplying so n never passes INT64_MAX; a longer number fails as
      // OutOfRange.
      if (n > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) {
        fail(PatternError::OutOfRange);
        return 0;
      }
      n = n * 10 + (c - '0');
    }
    // Enough characters but a non-digit before min digits is Invalid, unlike running out of text,
    // which is TooShort.
    if (i < min) {
      fail(PatternError::Invalid);
      return 0;
    }
    s_.remove_prefix(i);
    return n;
  }

  // "%Y": 1..4 digits, or a sign followed by any number of digits.
  int64_t year() {
    if (error_) return 0;
    // A signed year takes any number of digits, so "-0044" reads as -44; whether it lies in range
    // is checked later by from_ymd.
    if (!s_.empty() && (s_.front() == '+' || s_.front() == '-')) {
      const bool negative = s_.front() == '-';
      s_.remove_prefix(1);
      const int64_t v = number(1, std::numeric_limits<size_t>::max());
      return negative ? -v : v;
    }
    // Unsigned years take at most four digits: in "12345-01-01" the fifth digit meets the '-'
    // literal and fails as Invalid.
    return number(1, 4);
  }

  // A two-digit field checked against [lo, hi].
  unsigned field(unsigned lo, unsigned hi) {
    const int64_t v = number(1, 2);
    if (error_) return 0;
    if (v < lo || v > hi) fail(PatternError::OutOfRange);
    return unsigned(v);
  }

  // "%.f": an optional "." and digits, of which the first nine count.
  uint32_t fraction() {
    // No '.' means no fraction: nothing is consumed and 0 is returned without an error.
    if (error_ || s_.empty() || s_.front() != '.') return 0;
    s_.remove_prefix(1);
    size_t i = 0;
    uint32_t n = 0;
    for (; i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; ++i) {
      // Digits past the ninth are consumed but dropped, truncating: ".1234567899" gives
      // 123,456,789.
      if (i < 9) n = n * 10 + uint32_t(s_[i] - '0');
    }
    if (i == 0) {
      fail(s_.empty() ? PatternError::TooShort : PatternError::Invalid);
      return 0;
    }
    // Scales to nanoseconds: ".5" reads 5 and becomes 500,000,000.
    for (size_t k = i; k < 9; ++k) n *= 10;
    s_.remove_prefix(i);
    return n;
  }

  void fail(PatternError e) {
    if (!error_) error_ = e;
  }

 private:
  std::string_view s_;
  std::optional<PatternError> error_;
};

struct DateFields {
  int64_t year = 0;
  unsigned month = 0, day = 0;
};
struct TimeFields {
  unsigned hour = 0, minute = 0, second = 0;
  uint32_t nanos = 0;
};

DateFields read_date_fields(PatternReader& r) {
  DateFields f;
  f.year = r.year();
  r.literal('-');
  f.month = r.field(1, 12);
  r.literal('-');
  // The day is checked only against 1..31 here; "2023-02-30" reads, then fails in to_date as
  // OutOfRange.
  f.day = r.field(1, 31);
  return f;
}

TimeFields read_time_fields(PatternReader& r, bool with_fraction) {
  TimeFields f;
  f.hour = r.field(0, 23);
  r.literal(':');
  f.minute = r.field(0, 59);
  r.literal(':');
  f.second = r.field(0, 60);
  if (with_fraction) f.nanos = r.fraction();
  return f;
}

template <class T>
PatternResult<T> failed(PatternError e) {
  PatternResult<T> r;
  r.error = e;
  return r;
}

std::optional<CalendarDate> to_date(const DateFields& f) {
  return CalendarDate::from_ymd(f.year, f.month, f.day);
}

// Example: 23:59:60.5 gives seconds 86,399 and nanos 1,500,000,000.
TimeOfDay to_time(const TimeFields& f) {
  // Second 60 is a leap second: second 59 with the nanoseconds raised by one second.
  if (f.second == 60) return TimeOfDay{f.hour * 3600 + f.minute * 60 + 59, f.nanos + kNs};
  return TimeOfDay{f.hour * 3600 + f.minute * 60 + f.second, f.nanos};
}

}  // namespace

PatternResult<CalendarDate> parse_pattern_date(std::string_view text) {
  PatternReader r(text);
  const DateFields f = read_date_fields(r);
  // Trailing text counts as TooLong only when all fields read; an earlier error stays the one
  // reported.
  if (r.ok() && !r.at_end()) r.fail(PatternError::TooLong);
  if (!r.ok()) return failed<CalendarDate>(r.error());
  auto date = to_date(f);
  // The text is well formed, but the date does not exist or its year is outside the ordinary
  // range.
  if (!date) return failed<CalendarDate>(PatternError::OutOfRange);
  return PatternResult<CalendarDate>{date};
}

PatternResult<TimeOfDay> parse_pattern_time(std::string_view text, bool with_fraction) {
  PatternReader r(text);
  const TimeFields f = read_time_fields(r, with_fraction);
  if (r.ok() && !r.at_end()) r.fail(PatternError::TooLong);
  if (!r.ok()) return failed<TimeOfDay>(r.error());
  return PatternResult<TimeOfDay>{to_time(f)};
}

PatternResult<LocalDateTime> parse_pattern_local_datetime(std::string_view text,
                                                          bool with_fraction) {
  PatternReader r(text);
  const DateFields d = read_date_fields(r);
  r.literal('T');
  const TimeFields t = read_time_fields(r, with_fraction);
  if (r.ok() && !r.at_end()) r.fail(PatternError::TooLong);
  if (!r.ok()) return failed<LocalDateTime>(r.error());
  auto date = to_date(d);
  if (!date) return failed<LocalDateTime>(PatternError::OutOfRange);
  return PatternResult<LocalDateTime>{LocalDateTime{*date, to_time(t)}};
}

}  // namespace zub
