// Text services of the string functions: character-wise walking of UTF-8, full Unicode case
// mapping and the White_Space property.
//
// A character is a Unicode scalar value. Texts come from the query parser and the Python layer and
// are valid UTF-8; should a stray byte slip through anyway, it counts as one character of its own,
// so cutting never splits a valid sequence and never reads past the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zub::functions {

// Byte length of the character that starts at text[pos] (1 for a stray byte); pos < text.size().
size_t utf8_char_length(std::string_view text, size_t pos);

// The code point of the character at text[pos] and its byte length; a stray byte decodes as itself.
char32_t utf8_decode(std::string_view text, size_t pos, size_t* length);

// Number of characters of the text.
size_t utf8_count(std::string_view text);

// Byte offset of the character with index `chars` (text.size() when the text is shorter).
size_t utf8_offset(std::string_view text, size_t chars);

// The characters of the text in reverse order.
std::string utf8_reverse(std::string_view text);

// Full Unicode case mapping with the root locale: one character may map to several (sharp s to
// SS), and a capital sigma that ends a word lower-cases to the final form.
std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);

// Lower-cases `text` into `buffer` (capacity `size`) without allocating when the text is plain
// ASCII and fits; returns the lower-cased view, or an empty view with *fits = false otherwise.
std::string_view ascii_lower_into(std::string_view text, char* buffer, size_t size, bool* fits);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at the start and/or the end.
std::string_view trim_white_space(std::string_view text, bool start, bool end);

}  // namespace zub::functions
