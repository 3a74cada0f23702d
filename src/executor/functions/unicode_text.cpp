#include "executor/functions/unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utypes.h>

#include <climits>

#include "result/error.h"

namespace zub::functions {

namespace {

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

char32_t utf8_decode(std::string_view text, size_t pos, size_t* length) {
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
    need = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    *length = 1;
    return b0;
  }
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
  for (size_t pos = 0; pos < text.size(); pos += utf8_char_length(text, pos)) ++count;
  return count;
}

size_t utf8_offset(std::string_view text, size_t chars) {
  size_t pos = 0;
  for (size_t i = 0; i < chars && pos < text.size(); ++i) pos += utf8_char_length(text, pos);
  return pos;
}

std::string utf8_reverse(std::string_view text) {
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

namespace {

std::string map_case(std::string_view text, bool upper) {
  bool ascii = true;
  for (unsigned char c : text) ascii &= c < 0x80;
  std::string out;
  if (ascii) {
    // The common case needs no trip through ICU: ASCII letters map one to one.
    out.assign(text);
    for (char& c : out) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  if (text.size() > static_cast<size_t>(INT32_MAX)) {
    throw Error::InvalidArgument("text too long for case mapping");
  }
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale (""): no Turkish or Lithuanian tailoring, whatever the process locale is.
  const icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
  if (upper) {
    icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
  } else {
    icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
  }
  if (U_FAILURE(status))
    throw Error::Internal(std::string("case mapping failed: ") + u_errorName(status));
  return out;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  return map_case(text, false);
}

std::string to_upper_full(std::string_view text) {
  return map_case(text, true);
}

std::string_view ascii_lower_into(std::string_view text, char* buffer, size_t size, bool* fits) {
  *fits = false;
  if (text.size() > size) return {};
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return {};
    buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  }
  *fits = true;
  return std::string_view(buffer, text.size());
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

}  // namespace zub::functions
