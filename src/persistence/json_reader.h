// JsonReader: a pull reader of JSON text, from memory or streamed from a file descriptor, that
// knows its line and column for messages and refuses nesting deeper than kMaxJsonDepth.
//
//   JsonReader r(text);
//   r.begin_object();
//   std::string key;
//   while (r.next_key(key)) { if (key == "id") id = r.read_u64("u64"); else r.skip_value(); }
//   r.finish();                                  // only whitespace may follow
//
// Every failure throws JsonError whose text ends with " at line L column C". Nothing here
// recurses: skipping and tree building keep their own stacks.
//
// JsonValue / parse_json_tree: the generic tree of one whole text (used for log lines, whose
// members may come in any order).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub::persistence {

// Arrays and objects may nest this deep; one level more is "recursion limit exceeded".
inline constexpr size_t kMaxJsonDepth = 127;

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The continuation bytes a UTF-8 lead byte announces (0: not a lead byte) and the range the first
// of them must lie in (later ones lie in 0x80..0xBF).
struct Utf8Lead {
  size_t more = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
};
Utf8Lead utf8_lead(unsigned char lead);
bool valid_utf8(std::string_view s);

// A parsed number: non-negative integers as U64, negative ones as I64, everything else (and
// integers beyond 64 bits) as F64.
struct JsonNumber {
  enum class Kind : uint8_t { U64, I64, F64 };
  Kind kind = Kind::U64;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;

  // "integer `5`", "floating point `1.5`": the found-value text of type errors.
  std::string describe() const;
  double as_double() const {
    return kind == Kind::U64 ? double(u) : kind == Kind::I64 ? double(i) : f;
  }
};

class JsonReader {
 public:
  // Reads a text held in memory (not copied: it must outlive the reader).
  explicit JsonReader(std::string_view text);
  // Streams from an open file descriptor through a buffer; read errors become JsonError.
  explicit JsonReader(int fd);

  // The next byte after white space, or -1 at the end of the input.
  int peek();

  // Containers. begin_* consume the bracket (the caller has peeked it).
  void begin_object();
  void begin_array();
  // The next member's key, or false after the closing "}".
  bool next_key(std::string& key);
  // True when another element follows, false after the closing "]".
  bool next_element();

  // Scalars, checked against their JSON kind; `expected` names what the caller wanted in
  // "invalid type: {found}, expected {expected}".
  void read_string(std::string& out, const char* expected);
  std::string read_string(const char* expected) {
    std::string s;
    read_string(s, expected);
    return s;
  }
  JsonNumber read_number(const char* expected);
  bool read_bool(const char* expected);
  void read_null(const char* expected);

  // Skips one value of any kind.
  void skip_value();
  // Closes an object that must end after its first member: "expected value" otherwise.
  void end_single_member();
  // Throws "invalid type: {what is next}, expected {expected}" (consuming a scalar to show it).
  [[noreturn]] void fail_invalid_type(const char* expected);
  // After the top-level value: only white space may follow.
  void finish();

  // Throws JsonError with the message and the current position.
  [[noreturn]] void fail(std::string_view message);
  std::string position_text();
  size_t depth() const { return frames_.size(); }
  // Bytes consumed so far.
  uint64_t offset() const { return base_ + uint64_t(cur_ - begin_); }

 private:
  static constexpr uint8_t kObject = 1;
  static constexpr uint8_t kFirst = 2;

  bool refill();
  int peek_raw() {
    if (cur_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(*cur_);
  }
  int next_raw() {
    const int c = peek_raw();
    if (c >= 0) ++cur_;
    return c;
  }
  void push_frame(uint8_t kind);
  // The first byte of the next member or element, or -1 after the closing bracket.
  int next_item(char close, const char* eof_message, const char* separator_message);
  void expect_literal(std::string_view rest);
  void read_string_body(std::string& out);
  void read_escape(std::string& out);
  uint16_t read_hex4();
  void read_utf8_tail(std::string& out, unsigned char lead);
  JsonNumber parse_number();
  [[noreturn]] void fail_eof_in_value();

  std::string_view text_;
  int fd_ = -1;
  std::vector<char> buffer_;
  const char* begin_ = nullptr;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  uint64_t base_ = 0;        // offset of begin_ in the whole input
  uint64_t line_ = 1;
  uint64_t line_start_ = 0;  // offset of the first byte of the current line
  std::vector<uint8_t> frames_;
  std::string scratch_;
};

// A generic JSON value. Object members keep their order and their repetitions.
struct JsonValue {
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  JsonNumber number;
  std::string string;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // Defined where JsonValue is complete (clang needs the pair's type whole for them).
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  // "null", "boolean `true`", "integer `5`", "string \"x\"", "sequence", "map".
  std::string describe() const;
};

// Parses one whole text into a tree; only white space may follow the value.
JsonValue parse_json_tree(JsonReader& reader);

// The pull interface of JsonReader over a parsed tree, so that one record reader serves both the
// text and the tree. Failures carry no position (the caller knows where the tree came from).
class JsonTreeReader {
 public:
  explicit JsonTreeReader(const JsonValue& root) : next_(&root) {}

  int peek() const;
  void begin_object() { frames_.push_back({next_, 0}); }
  void begin_array() { frames_.push_back({next_, 0}); }
  bool next_key(std::string& key);
  bool next_element();
  void read_string(std::string& out, const char* expected);
  std::string read_string(const char* expected) {
    std::string s;
    read_string(s, expected);
    return s;
  }
  JsonNumber read_number(const char* expected);
  bool read_bool(const char* expected);
  void read_null(const char* expected);
  // The value is passed over by the next next_key / next_element.
  void skip_value() {}
  // The caller has checked that the object has one member.
  void end_single_member() { frames_.pop_back(); }
  [[noreturn]] void fail_invalid_type(const char* expected);
  [[noreturn]] void fail(std::string_view message) { throw JsonError(std::string(message)); }
  // The number of elements of the innermost open array.
  size_t array_size() const { return frames_.back().container->items.size(); }
  const JsonValue& current() const { return *next_; }

 private:
  struct Frame {
    const JsonValue* container;
    size_t index;
  };
  const JsonValue* next_;
  std::vector<Frame> frames_;
};

// Integer readers over either reader: the JSON kind must be a number, then the value must fit.
// "invalid type: floating point `1.5`, expected u64", "invalid value: integer `-1`, expected u64".
template <class R>
uint64_t read_u64(R& r, const char* expected = "u64") {
  const JsonNumber n = r.read_number(expected);
  if (n.kind == JsonNumber::Kind::U64) return n.u;
  r.fail(std::string(n.kind == JsonNumber::Kind::F64 ? "invalid type: " : "invalid value: ") +
         n.describe() + ", expected " + expected);
}
template <class R>
int64_t read_i64(R& r, const char* expected = "i64") {
  const JsonNumber n = r.read_number(expected);
  if (n.kind == JsonNumber::Kind::I64) return n.i;
  if (n.kind == JsonNumber::Kind::U64 && n.u <= uint64_t(INT64_MAX)) return int64_t(n.u);
  r.fail(std::string(n.kind == JsonNumber::Kind::F64 ? "invalid type: " : "invalid value: ") +
         n.describe() + ", expected " + expected);
}
template <class R>
uint32_t read_u32(R& r, const char* expected = "u32") {
  const uint64_t v = read_u64(r, expected);
  if (v > UINT32_MAX) r.fail("invalid value: integer `" + std::to_string(v) + "`, expected " + expected);
  return uint32_t(v);
}
template <class R>
int32_t read_i32(R& r, const char* expected = "i32") {
  const JsonNumber n = r.read_number(expected);
  if (n.kind == JsonNumber::Kind::I64 && n.i >= INT32_MIN) return int32_t(n.i);
  if (n.kind == JsonNumber::Kind::U64 && n.u <= uint64_t(INT32_MAX)) return int32_t(n.u);
  r.fail(std::string(n.kind == JsonNumber::Kind::F64 ? "invalid type: " : "invalid value: ") +
         n.describe() + ", expected " + expected);
}

}  // namespace zub::persistence
