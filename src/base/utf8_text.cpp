/*
 * Decodes UTF-8 one scalar value at a time and treats any malformed byte as a one-byte character.
 * Counting, offsetting, reversing and White_Space trimming all rest on that single decoder, so
 * every walk steps by the same lengths.
 */
#include "base/utf8_text.h"

namespace zub {

namespace {

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

char32_t utf8_decode(std::string_view text, size_t pos, size_t* length) {
  // Callers keep pos < text.size(), because p[0] is read without a check.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const size_t left = text.size() - pos;
  const unsigned char b0 = p[0];
  size_t need;
  char32_t cp;
  char32_t min;
  if (b0 < 0x80) {
    *length = 1;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    // The lead byte gives the sequence length, its payload bits and the smallest value that length
    // may encode. For example, C3 A9 builds (0x03 << 6) | 0x29 = 0xE9.
    need = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    *length = 1;
    // A lone continuation byte, or a lead of F8 to FF, stands as a stray byte.
    return b0;
  }
  // A sequence cut off by the end of the text stays a single stray byte, so nothing past the end
  // is read.
  if (left < need) {
    *length = 1;
    return b0;
  }
  for (size_t i = 1; i < need; ++i) {
    if (!is_continuation(p[i])) {
      *length = 1;
      return b0;
    }
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms (C0 80 would give 0, below 0x80), values above U+10FFFF and surrogates leave
  // the lead byte alone as the character.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *length = 1;
    return b0;
  }
  *length = need;
  return cp;
}

size_t utf8_char_length(std::string_view text, size_t pos) {
  size_t length;
  utf8_decode(text, pos, &length);
  return length;
}

size_t utf8_count(std::string_view text) {
  size_t count = 0;
  // Each step is at least one byte, so the loop always ends.
  for (size_t pos = 0; pos < text.size(); pos += utf8_char_length(text, pos)) ++count;
  return count;
}

size_t utf8_offset(std::string_view text, size_t chars) {
  size_t pos = 0;
  // When chars exceeds the count, the walk stops at text.size().
  for (size_t i = 0; i < chars && pos < text.size(); ++i) pos += utf8_char_length(text, pos);
  return pos;
}

std::string utf8_reverse(std::string_view text) {
  // Each character's bytes are copied to the mirrored position in their own order, so 61 C3 A9
  // becomes C3 A9 61.
  std::string out(text.size(), '\0');
  size_t end = text.size();
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = utf8_char_length(text, pos);
    end -= length;
    out.replace(end, length, text.data() + pos, length);
    pos += length;
  }
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The block U+2000 to U+200A holds the typographic spaces.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text, bool start, bool end) {
  size_t begin = 0;
  if (start) {
    while (begin < text.size()) {
      size_t length;
      if (!is_white_space(utf8_decode(text, begin, &length))) break;
      begin += length;
    }
  }
  size_t stop = text.size();
  if (end) {
    while (stop > begin) {
      // Step back to the start of the last character.
      size_t pos = stop - 1;
      while (pos > begin && is_continuation(static_cast<unsigned char>(text[pos]))) --pos;
      size_t length;
      const char32_t c = utf8_decode(text, pos, &length);
      // Trailing stray bytes decode one byte at a time from pos, so pos + length falls short of
      // stop.
      if (pos + length != stop) {
        // A stray continuation byte: it is a character of its own, and not white space.
        break;
      }
      if (!is_white_space(c)) break;
      stop = pos;
    }
  }
  return text.substr(begin, stop - begin);
}

}  // namespace zub
