// JsonWriter: a streaming JSON writer with two layouts.
//
//   compact: no whitespace at all                  {"Time":{"time":"12:00:00","offset":3600}}
//   pretty:  two spaces per level, "key": value,   {\n  "Time": {\n    "time": ...
//            empty containers as {} and [], no line break at the end
//
// Usage:
//   JsonWriter w(JsonLayout::Pretty);
//   w.begin_object(); w.key("id"); w.write_uint(1); w.end_object();
//   std::string text = w.take();
// With a sink, the buffered text is handed to the sink whenever it grows past a threshold, so a
// dump of any size is written without holding its text in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zub::persistence {

enum class JsonLayout : uint8_t { Compact, Pretty };

// Receives the writer's text in pieces. Throws to abort the write.
class JsonSink {
 public:
  virtual ~JsonSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Makes room for `extra` more bytes at the end of `out`. A text past a megabyte grows here rather
// than in std::string, which would copy it to its new place in one go: a log entry or a dump
// record may reach hundreds of MB, whose copy into fresh memory takes most of a second. Here it is
// copied in pieces with a poll between them, one step per 4 KiB as for writing the text.
void grow_json_text(std::string& out, size_t extra);
inline void make_room(std::string& out, size_t extra) {
  if (out.capacity() - out.size() < extra) [[unlikely]] grow_json_text(out, extra);
}

// What one JsonWriter call appends at most besides strings and line breaks (a separator, a
// number, a bracket, the colon after a key). Strings leave this much room after them.
inline constexpr size_t kJsonRoom = 64;

// Appends `s` as a JSON string: quote and backslash escaped, \b \t \n \f \r, other control
// characters as \u00xx (lower-case hex); everything else, non-ASCII included, as its bytes.
void append_json_string(std::string& out, std::string_view s);
// The shortest text that reads back to the same double: plain between 1e-5 and 1e16 with a
// fractional part ("1.0", "0.00001"), else "1e+16", "2.5e-7". Only for finite values.
void append_json_float(std::string& out, double d);

class JsonWriter {
 public:
  explicit JsonWriter(JsonLayout layout, JsonSink* sink = nullptr) : layout_(layout), sink_(sink) {
    out_.reserve(sink ? kFlushAt + 4096 : 128);
  }

  // Starts writing at a nesting level other than the top (for values inside a larger document).
  void set_base_level(size_t level) { base_level_ = level; }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The key of the next member.
  void key(std::string_view k);

  void write_string(std::string_view s) {
    before_value();
    append_json_string(out_, s);
  }
  void write_int(int64_t v);
  void write_uint(uint64_t v);
  // Finite values only; the caller decides how to write NaN and the infinities.
  void write_float(double v) {
    before_value();
    append_json_float(out_, v);
  }
  void write_bool(bool v) {
    before_value();
    out_ += v ? "true" : "false";
  }
  void write_null() {
    before_value();
    out_ += "null";
  }

  // Hands everything buffered to the sink.
  void flush();
  // The text written so far (without a sink).
  std::string take() {
    limit_ = 0;
    return std::move(out_);
  }
  // The writer's next call looks at the text anew.
  std::string& buffer() {
    limit_ = 0;
    return out_;
  }
  const std::string& text() const { return out_; }

 private:
  static constexpr size_t kFlushAt = 1 << 16;

  void open(char bracket);
  void close(char bracket);
  // Separator, line break and indentation before a value that is an array element (a member's
  // value follows its key directly).
  void before_value();
  void newline_indent(size_t level);
  // Every call checks the size of its text before it appends to it, except a member's value,
  // for which its key left room. Past limit_ the sink takes the text, or the text makes room for
  // kJsonRoom more bytes: the text never grows by itself, only through make_room, which polls
  // while it copies a large text. limit_ 0 has the next call look again.
  void check_size() {
    if (out_.size() >= limit_) [[unlikely]] reached_limit();
  }
  void reached_limit();

  JsonLayout layout_;
  JsonSink* sink_;
  std::string out_;
  // Per open container: whether it has an element yet. A key marks its member as started.
  std::vector<bool> has_items_;
  bool after_key_ = false;
  size_t base_level_ = 0;
  size_t limit_ = 0;
};

}  // namespace zub::persistence
