/*
 * Implements the behaviour of the tagged Value: kind names, deep copy and destruction, debug texts
 * and equality. In this file nested lists and maps are walked without recursion. Copying and
 * release go through NestedWalk, while printing, equality and read_stored keep an explicit stack
 * of pending containers or pairs. The float and string text helpers stand alone and are reused by
 * the debug texts; strings escape controls, invalid UTF-8 and invisible code points. Temporal
 * payloads print through the pattern helpers of temporal_text.
 */
#include "result/value.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <ostream>

#include "result/error.h"
#include "result/interrupt.h"
#include "result/nested_walk.h"
#include "result/polled_copy.h"
#include "result/temporal_text.h"

namespace zub {

// Rows are vectors of values: keep a value at five words (payload plus kind).
static_assert(sizeof(Value) <= 40, "Value grew beyond 40 bytes");

// Extended kinds share the names of their ordinary counterparts, so ExtendedDate shows as DATE and
// ExtendedLocalDateTime as LOCAL DATE TIME.
const char* value_kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::Null:
      return "NULL";
    case ValueKind::Boolean:
      return "BOOLEAN";
    case ValueKind::Integer:
      return "INTEGER";
    case ValueKind::Float:
      return "FLOAT";
    case ValueKind::String:
      return "STRING";
    case ValueKind::List:
      return "LIST";
    case ValueKind::Map:
      return "MAP";
    case ValueKind::Node:
      return "NODE";
    case ValueKind::Relationship:
      return "RELATIONSHIP";
    case ValueKind::Path:
      return "PATH";
    case ValueKind::Date:
    case ValueKind::ExtendedDate:
      return "DATE";
    case ValueKind::Time:
      return "TIME";
    case ValueKind::LocalTime:
      return "LOCAL TIME";
    case ValueKind::DateTime:
      return "DATE TIME";
    case ValueKind::LocalDateTime:
    case ValueKind::ExtendedLocalDateTime:
      return "LOCAL DATE TIME";
    case ValueKind::Duration:
      return "DURATION";
  }
  // Reached only for a value outside the enumerators.
  return "NULL";
}

// ---- copying and destruction without recursion ----

Value& Value::operator=(const Value& other) {
  // The copy is made first and then move-assigned, so *this stays unchanged if copying throws. It
  // also works when other lives inside this value, such as an element of its own list, because the
  // copy exists before the old payload is released.
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void Value::copy_nested(const Value& other) {
  NestedWalk<Value>::copy(*this, other);
}

// Calls poll once per item and hands the same poll to NestedWalk for lists and maps; other values
// are copied plainly.
void append_polled_copies(ValueList& out, std::span<const Value> items, StridedPoll& poll) {
  for (const Value& item : items) {
    poll();
    if (item.is_list() || item.is_map()) {
      // A default value is appended first and the nested copy is built in place inside the output
      // list.
      out.emplace_back();
      NestedWalk<Value>::copy(out.back(), item, poll);
    } else {
      out.push_back(item);
    }
  }
}

Value polled_copy(const Value& value, StridedPoll& poll) {
  Value out;
  NestedWalk<Value>::copy(out, value, poll);
  return out;
}

void Value::release_nested() noexcept {
  NestedWalk<Value>::release(*this);
}

void Value::destroy_owned() noexcept {
  // Nested contents are released first through NestedWalk, so the payload destructor that follows
  // meets no deep nesting.
  if (is_nonempty_container()) release_nested();
  data_.~Data();
}

void Value::read_stored() const {
  // Values that are neither records nor non-empty containers hold nothing to read, so the common
  // case returns before allocating the stack.
  if (!is_node() && !is_relationship() && !is_nonempty_container()) return;
  std::vector<const Value*> stack{this};
  while (!stack.empty()) {
    const Value* v = stack.back();
    stack.pop_back();
    switch (v->kind()) {
      // Reading a record copies its labels and properties: a million of them take seconds.
      case ValueKind::Node:
        poll_interrupt();
        // The result is discarded; the call is made only for its reading of the stored record.
        v->node_ref();
        break;
      case ValueKind::Relationship:
        poll_interrupt();
        v->relationship_ref();
        break;
      case ValueKind::List:
        // Every node and relationship reachable through lists and maps is visited once per
        // occurrence; the order of visiting does not matter.
        for (const Value& e : v->as_list()) stack.push_back(&e);
        break;
      case ValueKind::Map:
        for (const auto& entry : v->as_map()) stack.push_back(&entry.second);
        break;
      default:
        break;
    }
  }
}

void Value::wrong_kind(ValueKind wanted) const {
  // Example message: "value of kind STRING read as INTEGER".
  throw Error::Internal(
      fmt::format("value of kind {} read as {}", value_kind_name(kind()), value_kind_name(wanted)));
}

double Value::number() const {
  // Integers are converted to double, which is exact up to 2^53 in magnitude.
  if (is_int()) return double(as_int());
  return as_float();
}

// ---- float and string texts ----

void append_float_text(std::string& out, double d) {
  // Non-finite values and zero are written directly; -0.0 keeps its sign.
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  if (d == 0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: "d.ddde[+-]xx".
  char buf[64];
  // With no precision given, to_chars writes the shortest digits that read back to the same
  // double.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, size_t(res.ptr - buf));
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const size_t e_pos = sci.find('e');
  std::string digits;
  // digits holds the significant digits without the point: "1.2345e+03" gives "12345" and exponent
  // 3.
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is skipped; a '-' is parsed as part of the
  // number.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  const double magnitude = std::fabs(d);
  // Plain notation is used for magnitudes in [1e-4, 1e16), scientific notation otherwise.
  if (magnitude >= 1e-4 && magnitude < 1e16) {
    if (exponent >= 0) {
      const size_t int_len = size_t(exponent) + 1;
      // With too few digits, the integer part is padded with zeros and ".0" is added: 100 is
      // "1e+02", digits "1", int_len 3, giving "100.0". Otherwise the point goes after int_len
      // digits: 1234.5 gives "1234.5".
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len, std::string::npos);
      }
    } else {
      // Negative exponent: 0.00125 is "1.25e-03", giving "0." plus two zeros plus "125".
      out += "0.";
      out.append(size_t(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  // One digit goes before the point and the exponent is written bare: 1.5e-5 gives "1.5e-5", 1e16
  // gives "1e16".
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1, std::string::npos);
  }
  fmt::format_to(std::back_inserter(out), "e{}", exponent);
}

std::string float_text(double d) {
  std::string out;
  append_float_text(out, d);
  return out;
}

namespace {

// Decodes one UTF-8 scalar at s[i]; returns its length, or 0 for an invalid sequence.
size_t decode_utf8(std::string_view s, size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len;
  char32_t min;
  // The lead byte decides the length: 110xxxxx means two bytes, 1110xxxx three, 11110xxx four; a
  // continuation byte or a byte from 0xF8 up is invalid.
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (a value that fits in fewer bytes, such as C0 80 for U+0000), values
  // above U+10FFFF and surrogate halves.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool needs_unicode_escape(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return false;
  const auto c = UChar32(cp);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

}  // namespace

void append_string_text(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    // Short escapes are used for NUL, tab, CR, LF, backslash and quote: the text a"b prints as
    // "a\"b".
    switch (c) {
      case '\0':
        out += "\\0";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '"':
        out += "\\\"";
        ++i;
        continue;
      default:
        break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += c;
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = decode_utf8(s, i, cp);
    if (len == 0) {
      // Not UTF-8: show the byte itself so that distinct texts stay distinct.
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    if (needs_unicode_escape(cp)) {
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", uint32_t(cp));
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

std::string string_text(std::string_view s) {
  std::string out;
  append_string_text(out, s);
  return out;
}

// ---- temporal texts ----

void append_date_debug_text(std::string& out, CalendarDate date) {
  append_pattern_date(out, date);
}

// Same text as pattern_time_text: second 60 for a leap second, then a fraction of 3, 6 or 9
// digits.
void append_time_debug_text(std::string& out, const TimeOfDay& time) {
  append_pattern_hms(out, time);
  append_pattern_fraction(out, time.nanos);
}

void append_local_datetime_debug_text(std::string& out, const LocalDateTime& dt) {
  append_pattern_date(out, dt.date);
  out += 'T';
  append_time_debug_text(out, dt.time);
}

void append_debug_text(std::string& out, const DateValue& v) {
  out += "DateValue { date: ";
  append_date_debug_text(out, v.date);
  out += " }";
}

void append_debug_text(std::string& out, const TimeValue& v) {
  out += "TimeValue { time: ";
  append_time_debug_text(out, v.time);
  out += ", offset: ";
  out += offset_text(v.offset);
  out += " }";
}

void append_debug_text(std::string& out, const LocalTimeValue& v) {
  out += "LocalTimeValue { time: ";
  append_time_debug_text(out, v.time);
  out += " }";
}

void append_debug_text(std::string& out, const DateTimeValue& v) {
  out += "DateTimeValue { datetime: ";
  // Shows the local date-time followed directly by its offset, e.g. "2024-03-01T10:15:00+01:00",
  // rather than the stored UTC instant.
  append_local_datetime_debug_text(out, v.local());
  out += offset_text(v.offset);
  out += ", timezone_name: ";
  if (v.timezone_name) {
    out += "Some(";
    append_string_text(out, *v.timezone_name);
    out += ')';
  } else {
    out += "None";
  }
  out += " }";
}

void append_debug_text(std::string& out, const LocalDateTimeValue& v) {
  out += "LocalDateTimeValue { datetime: ";
  append_local_datetime_debug_text(out, v.datetime);
  out += " }";
}

void append_debug_text(std::string& out, const DurationValue& v) {
  fmt::format_to(std::back_inserter(out),
                 "DurationValue {{ months: {}, days: {}, seconds: {}, nanos: {} }}", v.months,
                 v.days, v.seconds, v.nanos);
}

void append_debug_text(std::string& out, const ExtendedDateValue& v) {
  fmt::format_to(std::back_inserter(out), "ExtendedDateValue {{ year: {}, month: {}, day: {} }}",
                 v.year, v.month, v.day);
}

void append_debug_text(std::string& out, const ExtendedLocalDateTimeValue& v) {
  out += "ExtendedLocalDateTimeValue { date: ";
  append_debug_text(out, v.date);
  fmt::format_to(std::back_inserter(out), ", hour: {}, minute: {}, second: {}, nanosecond: {} }}",
                 v.hour, v.minute, v.second, v.nanosecond);
}

// ---- nodes, relationships, paths, lists, maps ----

namespace {

// Used for node and relationship properties; keys are quoted string texts and each value runs its
// own iterative walk.
void append_map_text(std::string& out, const ValueMap& m) {
  out += '{';
  bool first = true;
  for (const auto& [k, v] : m) {
    if (!first) out += ", ";
    first = false;
    append_string_text(out, k);
    out += ": ";
    v.append_debug_text(out);
  }
  out += '}';
}

}  // namespace

void append_debug_text(std::string& out, const NodeValue& v) {
  fmt::format_to(std::back_inserter(out), "NodeValue {{ id: {}, labels: [", v.id);
  for (size_t i = 0; i < v.labels.size(); ++i) {
    if (i) out += ", ";
    append_string_text(out, v.labels[i]);
  }
  out += "], properties: ";
  append_map_text(out, v.properties);
  out += " }";
}

void append_debug_text(std::string& out, const RelationshipValue& v) {
  fmt::format_to(std::back_inserter(out), "RelationshipValue {{ id: {}, rel_type: ", v.id);
  append_string_text(out, v.rel_type);
  fmt::format_to(std::back_inserter(out),
                 ", start_node_id: {}, end_node_id: {}, properties: ", v.start_node_id,
                 v.end_node_id);
  append_map_text(out, v.properties);
  out += " }";
}

void append_debug_text(std::string& out, const PathValue& v) {
  out += "PathValue { nodes: [";
  for (size_t i = 0; i < v.nodes.size(); ++i) {
    if (i) out += ", ";
    // Path nodes and relationships are held by pointer and printed in full.
    append_debug_text(out, *v.nodes[i]);
  }
  out += "], relationships: [";
  for (size_t i = 0; i < v.relationships.size(); ++i) {
    if (i) out += ", ";
    append_debug_text(out, *v.relationships[i]);
  }
  out += "] }";
}

namespace {

// Text of a value that is not a list or a map.
void append_flat_debug_text(std::string& out, const Value& v) {
  // Null, Boolean and Integer finish their text and return; the other kinds break so the shared
  // ')' below closes them.
  switch (v.kind()) {
    case ValueKind::Null:
      out += "Null";
      return;
    case ValueKind::Boolean:
      out += v.as_bool() ? "Boolean(true)" : "Boolean(false)";
      return;
    case ValueKind::Integer:
      fmt::format_to(std::back_inserter(out), "Integer({})", v.as_int());
      return;
    case ValueKind::Float:
      out += "Float(";
      append_float_text(out, v.as_float());
      break;
    case ValueKind::String:
      out += "String(";
      append_string_text(out, v.as_string());
      break;
    case ValueKind::List:
    case ValueKind::Map:
      return;  // printed by Value::append_debug_text
    case ValueKind::Node:
      out += "Node(";
      zub::append_debug_text(out, v.as_node());
      break;
    case ValueKind::Relationship:
      out += "Relationship(";
      zub::append_debug_text(out, v.as_relationship());
      break;
    case ValueKind::Path:
      out += "Path(";
      zub::append_debug_text(out, v.as_path());
      break;
    case ValueKind::Date:
      out += "Date(";
      zub::append_debug_text(out, v.as_date());
      break;
    case ValueKind::Time:
      out += "Time(";
      zub::append_debug_text(out, v.as_time());
      break;
    case ValueKind::LocalTime:
      out += "LocalTime(";
      zub::append_debug_text(out, v.as_local_time());
      break;
    case ValueKind::DateTime:
      out += "DateTime(";
      zub::append_debug_text(out, v.as_datetime());
      break;
    case ValueKind::LocalDateTime:
      out += "LocalDateTime(";
      zub::append_debug_text(out, v.as_local_datetime());
      break;
    case ValueKind::Duration:
      out += "Duration(";
      zub::append_debug_text(out, v.as_duration());
      break;
    case ValueKind::ExtendedDate:
      out += "ExtendedDate(";
      zub::append_debug_text(out, v.as_extended_date());
      break;
    case ValueKind::ExtendedLocalDateTime:
      out += "ExtendedLocalDateTime(";
      zub::append_debug_text(out, v.as_extended_local_datetime());
      break;
  }
  out += ')';
}

}  // namespace

void Value::append_debug_text(std::string& out) const {
  // Lists and maps are walked with an explicit stack (one frame per open container).
  struct Frame {
    const Value* container;
    // Index of the next element of the container to print.
    size_t next;
  };
  std::vector<Frame> stack;
  // Flat values are printed at once; a list or map prints its opening and pushes a frame that the
  // loop finishes.
  auto open = [&](const Value& v) {
    if (v.is_list()) {
      out += "List([";
    } else if (v.is_map()) {
      out += "Map({";
    } else {
      append_flat_debug_text(out, v);
      return;
    }
    stack.push_back({&v, 0});
  };
  open(*this);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Value& c = *f.container;
    const bool is_list = c.is_list();
    const size_t size = is_list ? c.as_list().size() : c.as_map().size();
    // All elements done: close with "])" or "})". A list of 1 and {a: 2} prints List([Integer(1),
    // Map({"a": Integer(2)})]).
    if (f.next == size) {
      out += is_list ? "])" : "})";
      stack.pop_back();
      continue;
    }
    // The index is taken and advanced before open, because open may push a frame and reallocate
    // the stack.
    const size_t i = f.next++;
    if (i > 0) out += ", ";
    if (is_list) {
      open(c.as_list()[i]);  // may invalidate f
    } else {
      // Map entries are visited by index, so the text follows the map's own order.
      append_string_text(out, c.as_map().key_at(i));
      out += ": ";
      open(c.as_map().value_at(i));
    }
  }
}

std::string Value::debug_text() const {
  std::string out;
  append_debug_text(out);
  return out;
}

std::ostream& operator<<(std::ostream& os, const Value& v) {
  return os << v.debug_text();
}

// ---- equality ----

namespace {

// Equality of two values that are not both lists or both maps.
bool flat_eq(const Value& self, const Value& other) {
  const ValueKind a = self.kind(), b = other.kind();
  if (a == b && (a == ValueKind::List || a == ValueKind::Map)) {
    // At least one side is empty here: equal exactly when both are.
    return a == ValueKind::List ? self.as_list().size() == other.as_list().size()
                                : self.as_map().size() == other.as_map().size();
  }
  if (a != b) {
    // A mixed Integer and Float pair compares as doubles, so Integer(1) equals Float(1.0); any
    // other mix of kinds is unequal.
    if (self.is_number() && other.is_number()) return self.number() == other.number();
    return false;
  }
  switch (a) {
    case ValueKind::Null:
      return true;
    case ValueKind::Boolean:
      return self.as_bool() == other.as_bool();
    case ValueKind::Integer:
      return self.as_int() == other.as_int();
    case ValueKind::Float:
      // Plain double equality: NaN is unequal to itself, and 0.0 equals -0.0.
      return self.as_float() == other.as_float();
    case ValueKind::String:
      return self.as_string() == other.as_string();
    case ValueKind::List:
    case ValueKind::Map:
      return false;  // handled by Value::eq
    case ValueKind::Node:
      // Nodes and relationships are equal by id alone; labels and properties are not compared.
      return self.node_id() == other.node_id();
    case ValueKind::Relationship:
      return self.relationship_id() == other.relationship_id();
    case ValueKind::Path: {
      const PathValue& l = self.as_path();
      const PathValue& r = other.as_path();
      // Paths are equal when their nodes and relationships have the same ids in the same order.
      if (l.nodes.size() != r.nodes.size() || l.relationships.size() != r.relationships.size()) {
        return false;
      }
      for (size_t i = 0; i < l.nodes.size(); ++i) {
        if (l.nodes[i]->id != r.nodes[i]->id) return false;
      }
      for (size_t i = 0; i < l.relationships.size(); ++i) {
        if (l.relationships[i]->id != r.relationships[i]->id) return false;
      }
      return true;
    }
    case ValueKind::Date:
      return self.as_date() == other.as_date();
    case ValueKind::Time:
      return self.as_time() == other.as_time();
    case ValueKind::LocalTime:
      return self.as_local_time() == other.as_local_time();
    case ValueKind::DateTime:
      return self.as_datetime() == other.as_datetime();
    case ValueKind::LocalDateTime:
      return self.as_local_datetime() == other.as_local_datetime();
    case ValueKind::Duration:
      return self.as_duration() == other.as_duration();
    case ValueKind::ExtendedDate:
      return self.as_extended_date() == other.as_extended_date();
    case ValueKind::ExtendedLocalDateTime:
      return self.as_extended_local_datetime() == other.as_extended_local_datetime();
  }
  return false;
}

}  // namespace

bool Value::eq(const Value& other) const {
  // Any pair involving a flat or empty value is settled by flat_eq without building the stack.
  if (!is_nonempty_container() || !other.is_nonempty_container()) return flat_eq(*this, other);
  // Pairs still to compare; lists and maps push their element pairs instead of recursing.
  std::vector<std::pair<const Value*, const Value*>> pending{{this, &other}};
  // Pairs are popped last-in first-out; the order only changes which mismatch ends the walk first,
  // not the result.
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a->is_list() && b->is_list()) {
      const ValueList& l = a->as_list();
      const ValueList& r = b->as_list();
      if (l.size() != r.size()) return false;
      // Sizes are checked before pairing so that element i meets element i.
      for (size_t i = 0; i < l.size(); ++i) pending.emplace_back(&l[i], &r[i]);
    } else if (a->is_map() && b->is_map()) {
      const ValueMap& l = a->as_map();
      const ValueMap& r = b->as_map();
      if (l.size() != r.size()) return false;
      // Each key of l is looked up in r and a missing key makes the maps unequal; values are
      // paired by key, so entry order does not matter.
      for (const auto& [k, v] : l) {
        const Value* w = r.find(k);
        if (!w) return false;
        pending.emplace_back(&v, w);
      }
    } else if (!flat_eq(*a, *b)) {
      return false;
    }
  }
  return true;
}

}  // namespace zub
