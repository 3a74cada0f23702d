// Reading and writing numbers as text for the conversion functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zub::functions {

// A float text: an optional sign, then digits with an optional point and fraction (at least one
// digit on one side of the point) and an optional exponent, or inf, infinity or nan in any case.
// Rounded to the nearest double; too large gives an infinity, too small a zero. No white space.
std::optional<double> parse_float_text(std::string_view text);

// An integer text: an optional sign and one or more ASCII digits whose value fits in int64.
std::optional<int64_t> parse_integer_text(std::string_view text);

// A double truncated toward zero into int64 and saturated: NaN gives 0, values at or above 2^63
// (+inf included) give the largest int64, values at or below -2^63 the smallest.
int64_t float_to_int(double value);

// The shortest decimal that reads back as the same double, never with an exponent: "1", "2.5",
// "0.00000015", "-0", "1" followed by 21 zeros for 1e21; "NaN", "inf", "-inf".
std::string float_to_plain_text(double value);

}  // namespace zub::functions
