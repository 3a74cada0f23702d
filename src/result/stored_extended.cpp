/*
 * Writes and reads the stored text of extended dates and extended local date-times. A value in the
 * ordinary calendar uses the ordinary date text, and a value outside it uses a signed year of any
 * width. Parsing tries the ordinary patterns first. It then falls back to a signed year with a
 * month and a day, and chooses the Standard arm whenever the year lies in the ordinary range.
 */
#include "result/stored_extended.h"

#include <fmt/format.h>

#include <limits>

#include "result/extended_temporal.h"
#include "result/temporal_text.h"
#include "result/text_pieces.h"

namespace zub {

namespace {

void append_stored_year(std::string& out, int64_t year) {
  // Years 0 to 9999 are padded to four digits (5 gives "0005"), later years get a '+', and
  // negative years print their own minus sign.
  if (year >= 0 && year <= 9999) {
    fmt::format_to(std::back_inserter(out), "{:04}", year);
  } else if (year > 9999) {
    fmt::format_to(std::back_inserter(out), "+{}", year);
  } else {
    fmt::format_to(std::back_inserter(out), "{}", year);
  }
}

void append_stored_date(std::string& out, const ExtendedDate& d) {
  append_stored_year(out, d.year);
  fmt::format_to(std::back_inserter(out), "-{:02}-{:02}", d.month, d.day);
}

// An unsigned decimal of ASCII digits only, at least one, that fits in 64 bits signed.
std::optional<int64_t> read_digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checks that n*10+digit stays within INT64_MAX without overflowing: with n at
    // 922337203685477580, the digit 7 passes and the digit 8 is refused.
    if (n > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

template <class T>
StoredTextResult<T> fail(std::string message) {
  return StoredTextResult<T>{
      std::variant<T, std::string>(std::in_place_index<1>, std::move(message))};
}

template <class T>
StoredTextResult<T> succeed(T value) {
  return StoredTextResult<T>{
      std::variant<T, std::string>(std::in_place_index<0>, std::move(value))};
}

}  // namespace

std::string StoredExtendedDate::to_text() const {
  std::string out;
  if (is_standard()) {
    append_pattern_date(out, standard());
  } else {
    append_stored_date(out, extended());
  }
  return out;
}

std::string StoredExtendedLocalDateTime::to_text() const {
  std::string out;
  if (is_standard()) {
    const LocalDateTime& dt = standard();
    append_pattern_date(out, dt.date);
    out += 'T';
    append_pattern_hms(out, dt.time);
    std::string f = trimmed_fraction(dt.time.nanos);
    if (!f.empty()) out += '.' + f;
  } else {
    const ExtendedLocalDateTime& dt = extended();
    append_stored_date(out, dt.date);
    out += 'T';
    append_pattern_hms(out, dt.time);
    std::string f = trimmed_fraction(dt.time.nanos);
    if (!f.empty()) out += '.' + f;
  }
  return out;
}

StoredTextResult<StoredExtendedDate> parse_stored_extended_date(std::string_view text) {
  using R = StoredExtendedDate;
  if (auto d = parse_pattern_date(text)) return succeed(R{*d.value});
  auto invalid = [&] { return fail<R>(fmt::format("Invalid date: {}", text)); };
  // The extended form must start with a sign, so an unsigned text that failed the ordinary pattern
  // is invalid.
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return invalid();
  const bool negative = text.front() == '-';
  const std::string_view body = text.substr(1);
  const size_t dash = body.find('-');
  if (dash == std::string_view::npos) return invalid();
  const auto year_digits = read_digits(body.substr(0, dash));
  if (!year_digits) return invalid();
  const auto pieces = collect_str_pieces(body.substr(dash + 1), '-');
  if (pieces.size() != 2) return invalid();
  const auto month = read_digits(pieces[0]);
  const auto day = read_digits(pieces[1]);
  if (!month || !day) return invalid();
  // Negating never overflows, because read_digits caps the magnitude at INT64_MAX.
  const int64_t year = negative ? -*year_digits : *year_digits;
  if (year >= calendar::kMinYear && year <= calendar::kMaxYear) {
    // Bounding the month and day first keeps the casts to unsigned from wrapping a huge number
    // onto a valid one.
    if (*month > 12 || *day > 31) return invalid();
    auto d = CalendarDate::from_ymd(year, unsigned(*month), unsigned(*day));
    if (!d) return invalid();
    return succeed(R{*d});
  }
  // Years outside the ordinary range take the Extended arm, as with "+1000000-01-01".
  auto e = ExtendedDateValue::create(year, *month, *day);
  if (!e) return invalid();
  return succeed(R{ExtendedDate{e->year, e->month, e->day}});
}

StoredTextResult<StoredExtendedLocalDateTime> parse_stored_extended_local_datetime(
    std::string_view text) {
  using R = StoredExtendedLocalDateTime;
  // The ordinary pattern is tried with both settings of its flag before the text is split at its
  // first 'T'.
  if (auto dt = parse_pattern_local_datetime(text, true)) return succeed(R{*dt.value});
  if (auto dt = parse_pattern_local_datetime(text, false)) return succeed(R{*dt.value});
  const size_t t = text.find('T');
  if (t == std::string_view::npos) return fail<R>(fmt::format("Invalid datetime: {}", text));
  const std::string_view date_part = text.substr(0, t);
  const std::string_view time_part = text.substr(t + 1);
  auto time = parse_pattern_time(time_part, true);
  if (!time) time = parse_pattern_time(time_part, false);
  if (!time) return fail<R>(fmt::format("Invalid time: {}", time_part));
  auto date = parse_stored_extended_date(date_part);
  // The message from the date parser passes through unchanged, so it names only the date part.
  if (!date.ok()) return fail<R>(date.error());
  // A signed date inside the ordinary range makes the whole value Standard.
  if (date.value().is_standard()) {
    return succeed(R{LocalDateTime{date.value().standard(), *time.value}});
  }
  return succeed(R{ExtendedLocalDateTime{date.value().extended(), *time.value}});
}

}  // namespace zub
