/*
 * Implements a pull parser for JSON text that never recurses, plus a tree builder and a reader
 * that walks the tree. JsonReader reads through the window [begin_, end_). The window is either
 * the caller's whole text or a buffer refilled from a descriptor, and base_ plus the cursor gives
 * the offset behind every "line L column C". Each open container holds one byte in frames_, an
 * object bit and a first-item bit, which next_item uses to require or reject commas. Callers peek
 * a byte, then call begin_* or a read_*, and call next_key or next_element before each child.
 * parse_json_tree drives this with its own stack, and JsonTreeReader replays the tree under the
 * same method names.
 */
#include "persistence/json_reader.h"

#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "persistence/file_io.h"
#include "persistence/json_writer.h"

namespace zub::persistence {

namespace {

constexpr size_t kBufferSize = 1 << 16;

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Encodes a code point as 1 to 4 bytes, chosen by range. For example 0xE9 becomes 0xC3 0xA9:
// 0xC0|(233>>6)=0xC3 and 0x80|(233&0x3F)=0xA9. read_escape passes no lone surrogates.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// NaN and infinities are named here and never reach append_json_float, which pulls an exponent out
// of the scientific form.
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  std::string s;
  append_json_float(s, d);
  return s;
}

}  // namespace

// Integer kinds print their stored field. F64 leaves the switch and is printed by float_text, so
// 1.5 gives "floating point `1.5`".
std::string JsonNumber::describe() const {
  switch (kind) {
    case Kind::U64:
      return fmt::format("integer `{}`", u);
    case Kind::I64:
      return fmt::format("integer `{}`", i);
    case Kind::F64:
      break;
  }
  return fmt::format("floating point `{}`", float_text(f));
}

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

std::string JsonValue::describe() const {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return fmt::format("boolean `{}`", boolean);
    case Kind::Number:
      return number.describe();
    case Kind::String:
      return fmt::format("string \"{}\"", string);
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      break;
  }
  return "map";
}

// fd_ stays -1, so refill reports the end as soon as the window is used up.
JsonReader::JsonReader(std::string_view text)
    : text_(text), begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

// The window starts empty, so the first peek calls refill.
JsonReader::JsonReader(int fd) : fd_(fd), buffer_(kBufferSize) {
  begin_ = cur_ = end_ = buffer_.data();
}

// Callers refill only once cur_ has reached end_. Adding the spent window to base_ therefore keeps
// offset() counting from the start of the input. EINTR retries the read, other errors throw, and a
// read of 0 bytes returns false.
bool JsonReader::refill() {
  if (fd_ < 0) return false;
  base_ += uint64_t(end_ - begin_);
  begin_ = cur_ = end_ = buffer_.data();
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw JsonError(os_error_text(errno));
    }
    end_ = begin_ + n;
    return n > 0;
  }
}

std::string JsonReader::position_text() {
  const bool more = peek_raw() >= 0;
  const uint64_t column = offset() - line_start_ + (more ? 1 : 0);
  return fmt::format(" at line {} column {}", line_, column);
}

void JsonReader::fail(std::string_view message) {
  std::string text(message);
  text += position_text();
  throw JsonError(text);
}

// Skips whitespace without consuming the byte it returns. Each LF records line_start_ as the
// offset just after it, and refill lets whitespace span buffer boundaries.
int JsonReader::peek() {
  for (;;) {
    while (cur_ < end_) {
      const char c = *cur_;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++cur_;
      } else if (c == '\n') {
        ++cur_;
        ++line_;
        line_start_ = offset();
      } else {
        return static_cast<unsigned char>(c);
      }
    }
    if (!refill()) return -1;
  }
}

// The depth check comes before the bracket is consumed, so the error points at the bracket. A
// limit of 127 allows 127 open containers, and the 128th fails.
void JsonReader::push_frame(uint8_t kind) {
  if (frames_.size() == kMaxJsonDepth) fail("recursion limit exceeded");
  ++cur_;
  // kFirst lets the first item appear without a comma.
  frames_.push_back(kind | kFirst);
}

void JsonReader::begin_object() {
  push_frame(kObject);
}

void JsonReader::begin_array() {
  push_frame(0);
}

// Holds the comma rules shared by keys and elements. The first call after opening accepts the
// close or an item directly. Later calls need a comma before anything but the close, and a close
// right after a comma fails. For "[1,]", the ',' is consumed, ']' is seen, and "trailing comma" is
// thrown. On the close the frame is popped and -1 returned. Otherwise the item's first byte is
// returned unconsumed.
int JsonReader::next_item(char close, const char* eof_message, const char* separator_message) {
  uint8_t& frame = frames_.back();
  int c = peek();
  if (frame & kFirst) {
    frame &= uint8_t(~kFirst);
  } else if (c != close) {
    if (c < 0) fail(eof_message);
    if (c != ',') fail(separator_message);
    ++cur_;
    c = peek();
    if (c == close) fail("trailing comma");
  }
  if (c == close) {
    ++cur_;
    frames_.pop_back();
    return -1;
  }
  if (c < 0) fail(eof_message);
  return c;
}

// Duplicate keys are not detected here. The key is read into the caller's string, then the colon
// must follow.
bool JsonReader::next_key(std::string& key) {
  const int c = next_item('}', "EOF while parsing an object", "expected `,` or `}`");
  if (c < 0) return false;
  if (c != '"') fail("key must be a string");
  ++cur_;
  key.clear();
  read_string_body(key);
  const int colon = peek();
  if (colon < 0) fail("EOF while parsing an object");
  if (colon != ':') fail("expected `:`");
  ++cur_;
  return true;
}

bool JsonReader::next_element() {
  return next_item(']', "EOF while parsing a list", "expected `,` or `]`") >= 0;
}

// Copies runs of plain ASCII in bulk. A run stops at a quote, a backslash, a control byte or a
// byte ≥0x80, and that byte is consumed and dispatched. A run that hits the window's end refills
// and continues, so a string may span refills.
void JsonReader::read_string_body(std::string& out) {
  for (;;) {
    if (cur_ == end_ && !refill()) fail("EOF while parsing a string");
    const char* p = cur_;
    while (p < end_) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p;
    }
    out.append(cur_, p);
    cur_ = p;
    // The run ended at the window's end, not at a special byte.
    if (p == end_) continue;
    const unsigned char c = static_cast<unsigned char>(*cur_++);
    if (c == '"') return;
    if (c == '\\') {
      read_escape(out);
    } else if (c < 0x20) {
      fail("control character (\\u0000-\\u001F) found while parsing a string");
    } else {
      // A byte ≥0x80 must start a well-formed UTF-8 sequence.
      read_utf8_tail(out, c);
    }
  }
}

// Only lead bytes C2–DF, E0–EF and F0–F4 announce continuations; C0, C1 and F5 or above return
// more 0. The narrowed first-continuation ranges reject overlong forms (E0, F0), surrogates (ED)
// and code points above 0x10FFFF (F4). For example, E0 80 80 fails because 0x80 < 0xA0.
Utf8Lead utf8_lead(unsigned char lead) {
  Utf8Lead l;
  if (lead >= 0xC2 && lead <= 0xDF) {
    l.more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    l.more = 2;
    if (lead == 0xE0) l.lo = 0xA0;
    if (lead == 0xED) l.hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    l.more = 3;
    if (lead == 0xF0) l.lo = 0x90;
    if (lead == 0xF4) l.hi = 0x8F;
  }
  return l;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const Utf8Lead l = utf8_lead(c);
    // A sequence covers i..i+more, so i+more ≥ size means its last continuation byte lies past the
    // end.
    if (l.more == 0 || i + l.more >= s.size()) return false;
    for (size_t k = 1; k <= l.more; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if (d < (k == 1 ? l.lo : 0x80) || d > (k == 1 ? l.hi : 0xBF)) return false;
    }
    i += l.more + 1;
  }
  return true;
}

// The lead byte is already consumed and is appended first. Continuations are read with next_raw,
// so they may cross a refill.
void JsonReader::read_utf8_tail(std::string& out, unsigned char lead) {
  const Utf8Lead l = utf8_lead(lead);
  const size_t more = l.more;
  const unsigned char lo = l.lo, hi = l.hi;
  if (more == 0) fail("invalid unicode code point");
  out += char(lead);
  for (size_t k = 0; k < more; ++k) {
    const int c = next_raw();
    if (c < 0) fail("EOF while parsing a string");
    if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) fail("invalid unicode code point");
    out += char(c);
  }
}

// Takes hex digits in either case, so "00E9" and "00e9" both give 0xE9.
uint16_t JsonReader::read_hex4() {
  uint16_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const int c = next_raw();
    if (c < 0) fail("EOF while parsing a string");
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      fail("invalid escape");
    }
    v = uint16_t(v * 16 + d);
  }
  return v;
}

void JsonReader::read_escape(std::string& out) {
  const int c = next_raw();
  switch (c) {
    case -1:
      fail("EOF while parsing a string");
    case '"':
    case '\\':
    case '/':
      out += char(c);
      return;
    case 'b':
      out += '\b';
      return;
    case 'f':
      out += '\f';
      return;
    case 'n':
      out += '\n';
      return;
    case 'r':
      out += '\r';
      return;
    case 't':
      out += '\t';
      return;
    case 'u':
      break;
    default:
      fail("invalid escape");
  }
  uint32_t cp = read_hex4();
  if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (next_raw() != '\\' || next_raw() != 'u') fail("unexpected end of hex escape");
    const uint32_t low = read_hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
}

// Uses peek_raw, not peek, because whitespace ends a number. The text is checked against the JSON
// grammar while it is copied into scratch_: optional minus, a lone 0 or a run of digits, optional
// fraction, optional exponent. The exponent letter is written as 'e'.
JsonNumber JsonReader::parse_number() {
  std::string& s = scratch_;
  s.clear();
  int c = peek_raw();
  if (c == '-') {
    s += '-';
    ++cur_;
    c = peek_raw();
  }
  if (c == '0') {
    s += '0';
    ++cur_;
    c = peek_raw();
    // A leading zero followed by a digit, as in "01", is rejected.
    if (is_digit(c)) fail("invalid number");
  } else if (is_digit(c)) {
    while (is_digit(c)) {
      s += char(c);
      ++cur_;
      c = peek_raw();
    }
  } else {
    if (c < 0) fail("EOF while parsing a value");
    fail("invalid number");
  }
  bool is_float = false;
  if (c == '.') {
    is_float = true;
    s += '.';
    ++cur_;
    c = peek_raw();
    if (!is_digit(c)) fail(c < 0 ? "EOF while parsing a value" : "invalid number");
    while (is_digit(c)) {
      s += char(c);
      ++cur_;
      c = peek_raw();
    }
  }
  if (c == 'e' || c == 'E') {
    is_float = true;
    s += 'e';
    ++cur_;
    c = peek_raw();
    if (c == '+' || c == '-') {
      s += char(c);
      ++cur_;
      c = peek_raw();
    }
    if (!is_digit(c)) fail(c < 0 ? "EOF while parsing a value" : "invalid number");
    while (is_digit(c)) {
      s += char(c);
      ++cur_;
      c = peek_raw();
    }
  }
  JsonNumber n;
  // Text without fraction or exponent is tried as a 64-bit magnitude. Magnitudes above 2^64−1 make
  // from_chars fail and fall through to F64, and so do negatives below −2^63. "-0" becomes I64 0.
  if (!is_float) {
    const bool negative = s[0] == '-';
    uint64_t magnitude = 0;
    const char* first = s.data() + (negative ? 1 : 0);
    const auto res = std::from_chars(first, s.data() + s.size(), magnitude);
    if (res.ec == std::errc()) {
      if (!negative) {
        n.kind = JsonNumber::Kind::U64;
        n.u = magnitude;
        return n;
      }
      if (magnitude <= uint64_t(1) << 63) {
        n.kind = JsonNumber::Kind::I64;
        // −int64_t(2^63) would overflow, so −9223372036854775808 is mapped to the minimum
        // directly.
        n.i = magnitude == uint64_t(1) << 63 ? std::numeric_limits<int64_t>::min()
                                             : -int64_t(magnitude);
        return n;
      }
    }
    // Integers beyond 64 bits are read as floats.
  }
  n.kind = JsonNumber::Kind::F64;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), n.f);
  // When the result is out of range, strtod recomputes the value. Underflow such as "1e-400" is
  // kept as zero or a subnormal, while "1e400" gives infinity and fails.
  if (res.ec == std::errc::result_out_of_range) {
    n.f = std::strtod(s.c_str(), nullptr);  // underflow reads as zero or a subnormal
    if (std::isinf(n.f)) fail("number out of range");
  }
  return n;
}

// Consumes the already-peeked first letter, then matches the rest byte by byte. "tru" at the end
// fails with EOF and "trxe" with "expected ident". A byte following the literal is left to the
// caller's next step.
void JsonReader::expect_literal(std::string_view rest) {
  ++cur_;
  for (char want : rest) {
    const int c = next_raw();
    if (c < 0) fail("EOF while parsing a value");
    if (c != want) fail("expected ident");
  }
}

void JsonReader::fail_eof_in_value() {
  fail("EOF while parsing a value");
}

// Builds the found-value text, consuming a scalar in order to show it. Brackets are only named,
// not consumed, and every path throws.
void JsonReader::fail_invalid_type(const char* expected) {
  const int c = peek();
  std::string found;
  switch (c) {
    case -1:
      fail_eof_in_value();
    case '"': {
      std::string s;
      ++cur_;
      read_string_body(s);
      found = fmt::format("string \"{}\"", s);
      break;
    }
    case 't':
      expect_literal("rue");
      found = "boolean `true`";
      break;
    case 'f':
      expect_literal("alse");
      found = "boolean `false`";
      break;
    case 'n':
      expect_literal("ull");
      found = "null";
      break;
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (c == '-' || is_digit(c)) {
        found = parse_number().describe();
        break;
      }
      fail("expected value");
  }
  fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

void JsonReader::read_string(std::string& out, const char* expected) {
  if (peek() != '"') fail_invalid_type(expected);
  ++cur_;
  out.clear();
  read_string_body(out);
}

JsonNumber JsonReader::read_number(const char* expected) {
  const int c = peek();
  // Only the first byte is checked here; parse_number checks the rest.
  if (c != '-' && !is_digit(c)) fail_invalid_type(expected);
  return parse_number();
}

bool JsonReader::read_bool(const char* expected) {
  const int c = peek();
  if (c == 't') {
    expect_literal("rue");
    return true;
  }
  if (c == 'f') {
    expect_literal("alse");
    return false;
  }
  fail_invalid_type(expected);
}

void JsonReader::read_null(const char* expected) {
  if (peek() != 'n') fail_invalid_type(expected);
  expect_literal("ull");
}

// Skips without recursing. base is the depth on entry, and the loop keeps walking next_key and
// next_element until the frame count is back to base. need_value is false right after a container
// closes, so the enclosing container goes straight to its separator check. For "[[1],2]", the
// inner ']' pops to depth 1, the comma leads to 2, and the outer ']' returns to depth 0.
void JsonReader::skip_value() {
  const size_t base = frames_.size();
  bool need_value = true;
  for (;;) {
    if (need_value) {
      const int c = peek();
      switch (c) {
        case -1:
          fail_eof_in_value();
        case '{':
          begin_object();
          break;
        case '[':
          begin_array();
          break;
        case '"':
          ++cur_;
          scratch_.clear();
          read_string_body(scratch_);
          break;
        case 't':
          expect_literal("rue");
          break;
        case 'f':
          expect_literal("alse");
          break;
        case 'n':
          expect_literal("ull");
          break;
        default:
          if (c != '-' && !is_digit(c)) fail("expected value");
          parse_number();
      }
    }
    if (frames_.size() == base) return;
    if (frames_.back() & kObject) {
      std::string key;
      need_value = next_key(key);
    } else {
      need_value = next_element();
    }
  }
}

// For callers that consumed one member: only '}' may follow, and a comma or anything else gets
// "expected value".
void JsonReader::end_single_member() {
  const int c = peek();
  if (c == '}') {
    ++cur_;
    frames_.pop_back();
    return;
  }
  if (c < 0) fail("EOF while parsing an object");
  fail("expected value");
}

void JsonReader::finish() {
  if (peek() >= 0) fail("trailing characters");
}

// Builds the tree without recursion. slot is where the next value is written, and open holds the
// containers still being filled. A parent's vector grows only after its open child is popped, so
// the pointers in open and in slot stay valid. A null leaves the slot's default Null kind.
JsonValue parse_json_tree(JsonReader& reader) {
  JsonValue root;
  std::vector<JsonValue*> open;  // containers still being filled, innermost last
  JsonValue* slot = &root;
  std::string key;
  for (;;) {
    const int c = reader.peek();
    switch (c) {
      case '{':
        reader.begin_object();
        slot->kind = JsonValue::Kind::Object;
        open.push_back(slot);
        break;
      case '[':
        reader.begin_array();
        slot->kind = JsonValue::Kind::Array;
        open.push_back(slot);
        break;
      case '"':
        slot->kind = JsonValue::Kind::String;
        reader.read_string(slot->string, "a string");
        break;
      case 't':
      case 'f':
        slot->kind = JsonValue::Kind::Bool;
        slot->boolean = reader.read_bool("a boolean");
        break;
      case 'n':
        reader.read_null("unit");
        break;
      case -1:
        reader.fail("EOF while parsing a value");
      default:
        if (c != '-' && !is_digit(c)) reader.fail("expected value");
        slot->kind = JsonValue::Kind::Number;
        slot->number = reader.read_number("a number");
    }
    // Move to the place of the next value, closing finished containers.
    for (;;) {
      // With no container open, the top-level value is complete and finish rejects trailing text.
      if (open.empty()) {
        reader.finish();
        return root;
      }
      JsonValue* top = open.back();
      if (top->kind == JsonValue::Kind::Object) {
        if (reader.next_key(key)) {
          // Moving key out is harmless because next_key clears it before reading the next one.
          // Repeated keys become separate members.
          top->members.emplace_back(std::move(key), JsonValue{});
          slot = &top->members.back().second;
          break;
        }
      } else if (reader.next_element()) {
        top->items.emplace_back();
        slot = &top->items.back();
        break;
      }
      // The reader has already popped its own frame after the close. The matching pointer is
      // dropped here, and the enclosing container continues.
      open.pop_back();
    }
  }
}

// Maps a node to the byte a text reader would peek, so shared callers branch the same way. Every
// number maps to '0'.
int JsonTreeReader::peek() const {
  switch (next_->kind) {
    case JsonValue::Kind::Null:
      return 'n';
    case JsonValue::Kind::Bool:
      return next_->boolean ? 't' : 'f';
    case JsonValue::Kind::Number:
      return '0';
    case JsonValue::Kind::String:
      return '"';
    case JsonValue::Kind::Array:
      return '[';
    case JsonValue::Kind::Object:
      break;
  }
  return '{';
}

// index walks members in order. At the end the frame is popped and false returned, as JsonReader
// does after '}'. next_ points into the tree, which must outlive this reader.
bool JsonTreeReader::next_key(std::string& key) {
  Frame& f = frames_.back();
  if (f.index == f.container->members.size()) {
    frames_.pop_back();
    return false;
  }
  const auto& member = f.container->members[f.index++];
  key = member.first;
  next_ = &member.second;
  return true;
}

bool JsonTreeReader::next_element() {
  Frame& f = frames_.back();
  if (f.index == f.container->items.size()) {
    frames_.pop_back();
    return false;
  }
  next_ = &f.container->items[f.index++];
  return true;
}

// Carries no position, only the current node's description.
void JsonTreeReader::fail_invalid_type(const char* expected) {
  fail(fmt::format("invalid type: {}, expected {}", next_->describe(), expected));
}

// The read_* methods check the kind and never advance; the next next_key or next_element moves on.
void JsonTreeReader::read_string(std::string& out, const char* expected) {
  if (next_->kind != JsonValue::Kind::String) fail_invalid_type(expected);
  out = next_->string;
}

JsonNumber JsonTreeReader::read_number(const char* expected) {
  if (next_->kind != JsonValue::Kind::Number) fail_invalid_type(expected);
  return next_->number;
}

bool JsonTreeReader::read_bool(const char* expected) {
  if (next_->kind != JsonValue::Kind::Bool) fail_invalid_type(expected);
  return next_->boolean;
}

void JsonTreeReader::read_null(const char* expected) {
  if (next_->kind != JsonValue::Kind::Null) fail_invalid_type(expected);
}

}  // namespace zub::persistence
