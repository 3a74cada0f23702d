#include "persistence/json_writer.h"

#include <algorithm>
#include <charconv>

#include "result/interrupt.h"

namespace zub::persistence {

namespace {

// For each byte: 0 when written as is, else the letter of its short escape, or 'u'.
struct EscapeTable {
  char code[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) code[c] = 'u';
    set('\b', 'b');
    set('\t', 't');
    set('\n', 'n');
    set('\f', 'f');
    set('\r', 'r');
    set('"', '"');
    set('\\', '\\');
  }
  // Indexed as an unsigned byte, as the writer reads it.
  constexpr void set(char c, char escape) { code[static_cast<unsigned char>(c)] = escape; }
};
constexpr EscapeTable kEscapes;

// Text is written and moved at one poll step per page of it.
constexpr size_t kPolledBytes = 4096;
constexpr size_t kGrowthPiece = size_t{1} << 20;

}  // namespace

void grow_json_text(std::string& out, size_t extra) {
  const size_t wanted = std::max(2 * out.capacity(), out.size() + extra);
  if (out.size() <= kGrowthPiece) return out.reserve(wanted);  // a copy too short to poll
  std::string grown;
  grown.reserve(wanted);
  for (size_t at = 0; at < out.size(); at += kGrowthPiece) {
    poll_interrupt(int32_t{kGrowthPiece / kPolledBytes});
    grown.append(out, at, kGrowthPiece);
  }
  out.swap(grown);
}

void append_json_string(std::string& out, std::string_view s) {
  // Room for the bytes as they are, the quotes and what follows. An escape makes room for its own
  // length and the rest again, so that the string never grows `out` by itself.
  make_room(out, s.size() + 2 + kJsonRoom);
  out += '"';
  const char* p = s.data();
  const char* const end = p + s.size();
  const char* run = p;  // start of the bytes not yet copied
  // A string stored as given may run to gigabytes: one poll per page of it, after the page is
  // copied.
  while (true) {
    const char* const page_end = p + std::min(size_t(end - p), kPolledBytes);
    for (; p != page_end; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      const char e = kEscapes.code[c];
      if (e == 0) continue;
      out.append(run, size_t(p - run));
      run = p + 1;
      make_room(out, size_t(end - p) + 6 + kJsonRoom);
      out += '\\';
      out += e;
      if (e == 'u') {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    out.append(run, size_t(p - run));
    if (p == end) break;
    run = p;
    poll_interrupt();
  }
  out += '"';
}

void append_json_float(std::string& out, double d) {
  // The shortest round-trip digits come from to_chars in scientific form: "-1.2345e+06".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, size_t(res.ptr - buf));
  size_t pos = 0;
  if (sci[0] == '-') {
    out += '-';
    pos = 1;
  }
  const size_t e_pos = sci.find('e');
  char digits[32];
  size_t n = 0;
  for (size_t i = pos; i < e_pos; ++i) {
    if (sci[i] != '.') digits[n++] = sci[i];
  }
  int exp = 0;
  for (size_t i = e_pos + 2; i < sci.size(); ++i) exp = exp * 10 + (sci[i] - '0');
  if (sci[e_pos + 1] == '-') exp = -exp;
  if (exp >= -5 && exp <= 15) {
    if (exp >= 0) {
      const size_t int_len = size_t(exp) + 1;
      if (n <= int_len) {
        out.append(digits, n);
        out.append(int_len - n, '0');
        out += ".0";
      } else {
        out.append(digits, int_len);
        out += '.';
        out.append(digits + int_len, n - int_len);
      }
    } else {
      out += "0.";
      out.append(size_t(-exp - 1), '0');
      out.append(digits, n);
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, n - 1);
  }
  out += 'e';
  out += exp < 0 ? '-' : '+';
  char ebuf[8];
  const auto eres = std::to_chars(ebuf, ebuf + sizeof ebuf, exp < 0 ? -exp : exp);
  out.append(ebuf, eres.ptr);
}

void JsonWriter::newline_indent(size_t level) {
  const size_t indent = 2 * (base_level_ + level);
  make_room(out_, 1 + indent + kJsonRoom);
  out_ += '\n';
  out_.append(indent, ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {  // the key left room for its value
    after_key_ = false;
    return;
  }
  check_size();
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (layout_ == JsonLayout::Pretty) newline_indent(has_items_.size());
}

void JsonWriter::key(std::string_view k) {
  check_size();
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (layout_ == JsonLayout::Pretty) newline_indent(has_items_.size());
  append_json_string(out_, k);
  out_ += layout_ == JsonLayout::Pretty ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  has_items_.push_back(false);
}

void JsonWriter::close(char bracket) {
  check_size();
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items && layout_ == JsonLayout::Pretty) newline_indent(has_items_.size());
  out_ += bracket;
}

void JsonWriter::write_int(int64_t v) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JsonWriter::write_uint(uint64_t v) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JsonWriter::reached_limit() {
  if (sink_ != nullptr && out_.size() >= kFlushAt) flush();
  make_room(out_, kJsonRoom);
  // From here on less than kJsonRoom would be left.
  limit_ = out_.capacity() - kJsonRoom + 1;
  if (sink_ != nullptr) limit_ = std::min(limit_, kFlushAt);
}

void JsonWriter::flush() {
  if (sink_ == nullptr || out_.empty()) return;
  sink_->write(out_);
  out_.clear();
}

}  // namespace zub::persistence
