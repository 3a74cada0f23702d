// Character-wise walking of UTF-8 and the Unicode White_Space property.
//
// A character is a Unicode scalar value. Texts come from the query parser, the Python layer and
// stored files that were checked to be valid UTF-8; should a stray byte slip through anyway, it
// counts as one character of its own, so cutting never splits a valid sequence and never reads
// past the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zub {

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

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at the start and/or the end.
std::string_view trim_white_space(std::string_view text, bool start, bool end);

}  // namespace zub
