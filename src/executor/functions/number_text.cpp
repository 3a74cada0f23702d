#include "executor/functions/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zub::functions {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<double> parse_float_text(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view body = text.substr(pos);
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Validate the decimal grammar by hand; from_chars is then only asked to round.
  size_t int_digits = 0;
  size_t leading_zeros = 0;  // zeros before the first significant digit, integer and fraction
  bool significant = false;
  int64_t first_significant_order = 0;  // decimal order of the first non-zero digit
  while (pos < text.size() && is_digit(text[pos])) {
    if (!significant && text[pos] != '0') {
      significant = true;
      first_significant_order = 0;  // counted below from the integer digit count
    }
    if (!significant) ++leading_zeros;
    ++int_digits;
    ++pos;
  }
  // Order of the first significant digit in the integer part: digits after it, so order >= 0.
  if (significant) first_significant_order = static_cast<int64_t>(int_digits - leading_zeros) - 1;
  size_t frac_digits = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && is_digit(text[pos])) {
      ++frac_digits;
      if (!significant && text[pos] != '0') {
        significant = true;
        first_significant_order = -static_cast<int64_t>(frac_digits);
      }
      ++pos;
    }
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  int64_t exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exp_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exp_negative = text[pos] == '-';
      ++pos;
    }
    if (pos >= text.size() || !is_digit(text[pos])) return std::nullopt;
    while (pos < text.size() && is_digit(text[pos])) {
      // Saturate: any exponent beyond a billion decides overflow or underflow alone.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (pos != text.size()) return std::nullopt;

  const std::string_view unsigned_text = text.substr(text[0] == '+' || text[0] == '-' ? 1 : 0);
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value,
                      std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; decide between an infinity and a zero by the order
    // of magnitude of the first significant digit.
    const bool huge = significant && first_significant_order + exponent > 0;
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != unsigned_text.data() + unsigned_text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<int64_t> parse_integer_text(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos == text.size()) return std::nullopt;
  // Accumulate negatively so that the minimum fits.
  int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (!is_digit(text[pos])) return std::nullopt;
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_sub_overflow(value, text[pos] - '0', &value)) {
      return std::nullopt;
    }
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

int64_t float_to_int(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; every double in (-2^63, 2^63) converts without overflow, and
  // the cast is never applied outside that range.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

std::string float_to_plain_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits come in scientific form ("-1.5e-07"); lay them out plainly.
  // (The fixed form of to_chars prints every exact digit of large values, not the shortest.)
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;  // cannot fail with this buffer size
  const std::string_view sci(buffer, static_cast<size_t>(end - buffer));
  const size_t e = sci.find('e');
  std::string digits;
  bool negative = false;
  for (char c : sci.substr(0, e)) {
    if (c == '-') negative = true;
    if (is_digit(c)) digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  // digits = d0 d1 d2 ..., value = d0.d1d2... x 10^exponent.
  std::string out;
  if (negative) out.push_back('-');
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    const size_t int_len = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
    } else {
      out.append(digits, 0, int_len);
      out.push_back('.');
      out.append(digits, int_len, std::string::npos);
    }
  }
  return out;
}

}  // namespace zub::functions
