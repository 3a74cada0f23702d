/*
 * Case-maps UTF-8 text: all-ASCII input is mapped byte by byte, other text goes through ICU's full
 * case mapping, and ascii_lower_into lower-cases plain ASCII into a caller's buffer without
 * allocating.
 */
#include "executor/functions/unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utypes.h>

#include <climits>

#include "result/error.h"

namespace zub::functions {

namespace {

std::string map_case(std::string_view text, bool upper) {
  bool ascii = true;
  // One byte of 0x80 or more sends the whole text to ICU; "aB1" stays on this path and upper-cases
  // to "AB1".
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
  // StringPiece holds an int32_t length, so longer text is refused rather than cut short.
  if (text.size() > static_cast<size_t>(INT32_MAX)) {
    throw Error::InvalidArgument("text too long for case mapping");
  }
  // A hint only: full mapping can grow the text, "straße" upper-casing to "STRASSE", and the sink
  // appends as needed.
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

// *fits is cleared first, so every early return reports false, possibly after part of buffer was
// written; empty text gives an empty view with *fits true, so callers must test fits, not
// emptiness.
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

}  // namespace zub::functions
