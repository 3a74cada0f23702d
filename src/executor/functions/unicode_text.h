// Text services of the string functions: full Unicode case mapping. Walking UTF-8 by character
// and the White_Space property are in base/utf8_text.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zub::functions {

// Full Unicode case mapping with the root locale: one character may map to several (sharp s to
// SS), and a capital sigma that ends a word lower-cases to the final form.
std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);

// Lower-cases `text` into `buffer` (capacity `size`) without allocating when the text is plain
// ASCII and fits; returns the lower-cased view, or an empty view with *fits = false otherwise.
std::string_view ascii_lower_into(std::string_view text, char* buffer, size_t size, bool* fits);

}  // namespace zub::functions
