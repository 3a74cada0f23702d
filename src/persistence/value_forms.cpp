/*
 * Writes stored property values as externally tagged JSON and reads them back through either
 * reader, with one template serving both the text road and the tree road. Writing starts from
 * `write_property_value`, which keeps nested lists and maps open on an explicit stack of frames
 * and hands scalars to `write_flat_payload`. Reading starts from `read_value`, which calls
 * `read_value_head` for each value, pushes non-empty containers onto a stack and folds each
 * finished value into the container above it. Temporal records go through `read_record` with a
 * `RecordShape`, so both the object form and the array form are accepted. `parse_rfc3339` and
 * `rfc3339_text` convert date-times between the UTC instant with its offset and the text at that
 * offset.
 */
#include "persistence/value_forms.h"

#include "persistence/record_reader.h"

#include <fmt/format.h>

#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "result/error.h"
#include "result/interrupt.h"
#include "result/temporal_text.h"

namespace zub::persistence {

namespace {

// `variant_by_name` tries the kinds `PropertyKind(0)` through `PropertyKind(14)` by name, so a
// kind beyond this count can be written but never read back.
constexpr int kVariantCount = 15;

// ---- writing ----

void write_date_record(JsonWriter& w, const DateValue& v) {
  w.begin_object();
  w.key("date");
  w.write_string(pattern_date_text(v.date));
  w.end_object();
}

// Serves both Time and LocalTime: a null `offset` leaves out the "offset" member, which is what
// marks a local time.
void write_time_record(JsonWriter& w, const TimeOfDay& time, const int32_t* offset) {
  w.begin_object();
  w.key("time");
  w.write_string(pattern_time_text(time));
  if (offset != nullptr) {
    w.key("offset");
    w.write_int(*offset);
  }
  w.end_object();
}

void write_datetime_record(JsonWriter& w, const DateTimeValue& v) {
  w.begin_object();
  w.key("datetime");
  w.write_string(rfc3339_text(v));
  // A date-time without a zone writes no member at all; `kDateTimeShape` requires only "datetime",
  // so the reader accepts that.
  if (v.timezone_name) {
    w.key("timezone_name");
    w.write_string(*v.timezone_name);
  }
  w.end_object();
}

void write_local_datetime_record(JsonWriter& w, const LocalDateTimeValue& v) {
  w.begin_object();
  w.key("datetime");
  w.write_string(pattern_local_datetime_text(v.datetime));
  w.end_object();
}

void write_duration_record(JsonWriter& w, const DurationValue& v) {
  w.begin_object();
  w.key("months");
  w.write_int(v.months);
  w.key("days");
  w.write_int(v.days);
  w.key("seconds");
  w.write_int(v.seconds);
  w.key("nanos");
  w.write_int(v.nanos);
  w.end_object();
}

// `write_float` takes only finite values, so NaN and the infinities become the strings that
// `read_float_payload` maps back.
void write_float_payload(JsonWriter& w, double d) {
  if (std::isnan(d)) {
    w.write_string("NaN");
  } else if (std::isinf(d)) {
    w.write_string(d < 0 ? "-inf" : "inf");
  } else {
    w.write_float(d);
  }
}

// The payload of a kind that holds no nested values.
void write_flat_payload(JsonWriter& w, const PropertyValue& v) {
  // Null, List and Map write nothing here: `write_property_value` handles them before it gets to
  // this function. Each other case writes exactly one JSON value, the payload after the kind's
  // key.
  switch (v.kind()) {
    case PropertyKind::Bool:
      return w.write_bool(v.as_bool());
    case PropertyKind::Integer:
      return w.write_int(v.as_int());
    case PropertyKind::Float:
      return write_float_payload(w, v.as_float());
    case PropertyKind::String:
      return w.write_string(v.as_string());
    case PropertyKind::Date:
      return write_date_record(w, v.as_date());
    case PropertyKind::Time:
      return write_time_record(w, v.as_time().time, &v.as_time().offset);
    case PropertyKind::LocalTime:
      return write_time_record(w, v.as_local_time().time, nullptr);
    case PropertyKind::DateTime:
      return write_datetime_record(w, v.as_datetime());
    case PropertyKind::LocalDateTime:
      return write_local_datetime_record(w, v.as_local_datetime());
    case PropertyKind::Duration:
      return write_duration_record(w, v.as_duration());
    case PropertyKind::ExtendedDate:
      return w.write_string(v.as_extended_date().to_text());
    case PropertyKind::ExtendedLocalDateTime:
      return w.write_string(v.as_extended_local_datetime().to_text());
    case PropertyKind::Null:
    case PropertyKind::List:
    case PropertyKind::Map:
      break;
  }
}

// ---- reading ----

template <class R>
PropertyKind variant_by_name(R& r, const std::string& name) {
  // On failure the message lists every name in kind order, for example "unknown variant `Foo`,
  // expected one of `...`".
  for (int k = 0; k < kVariantCount; ++k) {
    if (name == property_kind_name(PropertyKind(k))) return PropertyKind(k);
  }
  std::string list;
  for (int k = 0; k < kVariantCount; ++k) {
    if (k > 0) list += ", ";
    fmt::format_to(std::back_inserter(list), "`{}`", property_kind_name(PropertyKind(k)));
  }
  r.fail(fmt::format("unknown variant `{}`, expected one of {}", name, list));
}

// `required` is the number of leading fields the object form must hold, and `array_len` is the
// exact length of the array form. For a DateTime the object may leave out "timezone_name", but an
// array must hold both elements.
const RecordShape kDateShape{"struct DateValue", "struct DateValue with 1 element", {"date"}, 1, 1};
const RecordShape kTimeShape{
    "struct TimeValue", "struct TimeValue with 2 elements", {"time", "offset"}, 2, 2};
const RecordShape kLocalTimeShape{
    "struct LocalTimeValue", "struct LocalTimeValue with 1 element", {"time"}, 1, 1};
// A missing timezone_name means no zone.
const RecordShape kDateTimeShape{"struct DateTimeValue", "struct DateTimeValue with 2 elements",
                                 {"datetime", "timezone_name"}, 1, 2};
const RecordShape kLocalDateTimeShape{"struct LocalDateTimeValue",
                                      "struct LocalDateTimeValue with 1 element", {"datetime"}, 1,
                                      1};
const RecordShape kDurationShape{"struct DurationValue", "struct DurationValue with 4 elements",
                                 {"months", "days", "seconds", "nanos"}, 4, 4};

template <class T, class R>
T pattern_value(R& r, const PatternResult<T>& parsed) {
  // A failed parse is reported through the reader, so on the text road the pattern's error message
  // carries the reader's position.
  if (!parsed) r.fail(pattern_error_message(parsed.error));
  return *parsed.value;
}

template <class R>
int32_t read_offset(R& r) {
  const int32_t offset = read_i32(r);
  // Offsets are limited to the same bound in both directions, ±kMaxOffsetSeconds.
  if (offset < -kMaxOffsetSeconds || offset > kMaxOffsetSeconds) r.fail("invalid timezone offset");
  return offset;
}

template <class R>
PropertyValue read_temporal(R& r, PropertyKind kind) {
  // Shared by every field callback so that each string read reuses one buffer.
  std::string text;
  switch (kind) {
    case PropertyKind::Date: {
      DateValue v;
      // A single-field shape, so the field index is ignored.
      read_record(r, kDateShape, [&](size_t) {
        r.read_string(text, "a string");
        v.date = pattern_value(r, parse_pattern_date(text));
      });
      return PropertyValue::date(v);
    }
    case PropertyKind::Time: {
      TimeValue v;
      read_record(r, kTimeShape, [&](size_t i) {
        // Index 1 is "offset" in both forms; index 0 is the time text.
        if (i == 1) {
          v.offset = read_offset(r);
          return;
        }
        r.read_string(text, "a string");
        v.time = pattern_value(r, parse_pattern_time(text, true));
      });
      return PropertyValue::time(v);
    }
    case PropertyKind::LocalTime: {
      LocalTimeValue v;
      read_record(r, kLocalTimeShape, [&](size_t) {
        r.read_string(text, "a string");
        v.time = pattern_value(r, parse_pattern_time(text, true));
      });
      return PropertyValue::local_time(v);
    }
    case PropertyKind::DateTime: {
      DateTimeValue v;
      read_record(r, kDateTimeShape, [&](size_t i) {
        if (i == 1) {
          // An explicit null for the zone is read the same way as an absent member: no zone.
          if (r.peek() == 'n') {
            r.read_null("a string");
            v.timezone_name = nullptr;
          } else {
            v.timezone_name = std::make_shared<const std::string>(r.read_string("a string"));
          }
          return;
        }
        r.read_string(text, "a string");
        // The parsed instant is in UTC, and the offset is kept beside it; `rfc3339_text` adds the
        // offset back when it writes.
        const auto parsed = pattern_value(r, parse_rfc3339(text));
        v.datetime = parsed.first;
        v.offset = parsed.second;
      });
      return PropertyValue::datetime(std::move(v));
    }
    case PropertyKind::LocalDateTime: {
      LocalDateTimeValue v;
      read_record(r, kLocalDateTimeShape, [&](size_t) {
        r.read_string(text, "a string");
        v.datetime = pattern_value(r, parse_pattern_local_datetime(text, true));
      });
      return PropertyValue::local_datetime(v);
    }
    default:
      break;
  }
  // Only Duration reaches this point: List and Map are handled in `read_value_head`, and
  // `read_flat_payload` handles the other kinds before its default case.
  DurationValue v;
  read_record(r, kDurationShape, [&](size_t i) {
    switch (i) {
      case 0:
        v.months = read_i64(r);
        break;
      case 1:
        v.days = read_i64(r);
        break;
      case 2:
        v.seconds = read_i64(r);
        break;
      // Index 3, "nanos", is the only field read as 32-bit.
      default:
        v.nanos = read_i32(r);
    }
  });
  return PropertyValue::duration(v);
}

template <class R>
double read_float_payload(R& r) {
  // `null` is accepted as NaN in addition to the three strings that the writer produces. Any other
  // string fails, and anything else must be a number.
  const int c = r.peek();
  if (c == 'n') {
    r.read_null("f64");
    return std::nan("");
  }
  if (c == '"') {
    const std::string s = r.read_string("f64");
    if (s == "NaN") return std::nan("");
    if (s == "inf") return INFINITY;
    if (s == "-inf") return -INFINITY;
    r.fail(fmt::format("invalid value: string \"{}\", expected f64", s));
  }
  return r.read_number("f64").as_double();
}

template <class R>
PropertyValue read_flat_payload(R& r, PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Null:
      r.read_null("unit");
      return PropertyValue::null();
    case PropertyKind::Bool:
      return PropertyValue::boolean(r.read_bool("a boolean"));
    case PropertyKind::Integer:
      return PropertyValue::integer(read_i64(r));
    case PropertyKind::Float:
      return PropertyValue::floating(read_float_payload(r));
    case PropertyKind::String:
      return PropertyValue::string(r.read_string("a string"));
    case PropertyKind::ExtendedDate: {
      auto parsed = parse_stored_extended_date(r.read_string("a string"));
      if (!parsed.ok()) r.fail(parsed.error());
      return PropertyValue::extended_date(parsed.value());
    }
    case PropertyKind::ExtendedLocalDateTime: {
      auto parsed = parse_stored_extended_local_datetime(r.read_string("a string"));
      if (!parsed.ok()) r.fail(parsed.error());
      return PropertyValue::extended_local_datetime(parsed.value());
    }
    default:
      return read_temporal(r, kind);
  }
}

// A list or map being read: the values read so far, and the key of the member being read.
struct OpenContainer {
  // `is_map` decides whether `list` or `map` collects the children. `key` holds the name of the
  // member whose value is being read.
  bool is_map = false;
  PropertyList list;
  PropertyMap map;
  std::string key;
};

// Reads the start of a value. A scalar (or an empty container) is complete and goes to `out`;
// a non-empty list or map is pushed onto `stack` with its first element pending (returns true).
template <class R>
bool read_value_head(R& r, std::vector<OpenContainer>& stack, PropertyValue& out,
                     std::string& name) {
  // A bare string is only valid as the unit variant "Null"; any other known kind name given bare
  // is refused as a unit variant.
  const int c = r.peek();
  if (c == '"') {
    r.read_string(name, "variant identifier");
    if (variant_by_name(r, name) != PropertyKind::Null) {
      r.fail("invalid type: unit variant, expected newtype variant");
    }
    out = PropertyValue::null();
    return false;
  }
  if (c != '{') {
    if constexpr (kTreeRoad<R>) {
      r.fail_invalid_type("string or map");
    } else {
      r.fail(c < 0 ? "EOF while parsing a value" : "expected value");
    }
  }
  // The tree road can see the whole object at once, so it rejects a wrapper without exactly one
  // member before reading anything.
  if constexpr (kTreeRoad<R>) {
    if (r.current().members.size() != 1) {
      r.fail("invalid value: map, expected map with a single key");
    }
  }
  r.begin_object();
  if (!r.next_key(name)) r.fail("expected value");
  const PropertyKind kind = variant_by_name(r, name);
  // For a non-empty container, the wrapper object stays open until `read_value` has read the
  // container's last element, and `end_single_member` is called there instead.
  if (kind == PropertyKind::List) {
    if (r.peek() != '[') r.fail_invalid_type("a sequence");
    r.begin_array();
    if (r.next_element()) {
      // `next_element` has already moved onto the first element, which the next call to
      // `read_value_head` reads.
      stack.emplace_back();
      return true;
    }
    out = PropertyValue::list({});
  } else if (kind == PropertyKind::Map) {
    if (r.peek() != '{') r.fail_invalid_type("a map");
    r.begin_object();
    OpenContainer open;
    open.is_map = true;
    if (r.next_key(open.key)) {
      stack.push_back(std::move(open));
      return true;
    }
    out = PropertyValue::map({});
  } else {
    out = read_flat_payload(r, kind);
  }
  // Closes the single-member wrapper after an empty container or a flat payload.
  r.end_single_member();
  return false;
}

template <class R>
PropertyValue read_value(R& r) {
  // The explicit stack keeps arbitrarily deep nesting from using native stack depth. `name` is
  // reused as the buffer for each variant name.
  std::vector<OpenContainer> stack;
  std::string name;
  for (;;) {
    PropertyValue v;
    if (read_value_head(r, stack, v, name)) continue;
    // Hand the finished value to the containers above it, closing those that are complete.
    for (;;) {
      if (stack.empty()) return v;
      OpenContainer& top = stack.back();
      bool more;
      if (top.is_map) {
        // `top.key` is moved out here and then refilled by `next_key` with the following member's
        // name.
        top.map.insert_or_assign(std::move(top.key), std::move(v));
        more = r.next_key(top.key);
      } else {
        top.list.push_back(std::move(v));
        more = r.next_element();
      }
      // The container has more children, so go back to read the next head. Otherwise it is
      // complete and is itself handed to the container below.
      if (more) break;
      r.end_single_member();
      // The finished container is moved out before `pop_back`, because `top` refers into the stack
      // element that is being removed.
      v = top.is_map ? PropertyValue::map(std::move(top.map))
                     : PropertyValue::list(std::move(top.list));
      stack.pop_back();
    }
  }
}

template <class R>
PropertyMap read_map(R& r) {
  // A properties object is a plain JSON object: its keys are untagged, and only the values carry a
  // kind wrapper.
  if (r.peek() != '{') r.fail_invalid_type("a map");
  r.begin_object();
  PropertyMap map;
  std::string key;
  while (r.next_key(key)) {
    PropertyValue v = read_value(r);
    map.insert_or_assign(std::move(key), std::move(v));
  }
  return map;
}

// Reads the two digits at `at`, for example "07" gives 7. TooShort means fewer than two characters
// remain; Invalid means a non-digit.
bool two_digits(std::string_view s, size_t at, unsigned& out, PatternError& error) {
  if (s.size() < at + 2) {
    error = PatternError::TooShort;
    return false;
  }
  if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') {
    error = PatternError::Invalid;
    return false;
  }
  out = unsigned(s[at] - '0') * 10 + unsigned(s[at + 1] - '0');
  return true;
}

}  // namespace

PatternResult<std::pair<LocalDateTime, int32_t>> parse_rfc3339(std::string_view s) {
  using Result = PatternResult<std::pair<LocalDateTime, int32_t>>;
  auto failed = [](PatternError e) {
    Result r;
    r.error = e;
    return r;
  };
  PatternError error = PatternError::Invalid;
  size_t i = 0;
  // Year: four digits, or a sign and at least four digits.
  bool negative = false;
  // An unsigned year is exactly four digits. A signed year takes 4 to 10 digits. A fifth unsigned
  // digit is left in place, so the '-' check then fails with Invalid.
  size_t min_digits = 4, max_digits = 4;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    max_digits = 10;
    i = 1;
  }
  int64_t year = 0;
  size_t digits = 0;
  while (i < s.size() && digits < max_digits && s[i] >= '0' && s[i] <= '9') {
    year = year * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  // Running out of text, as in "202", reports TooShort; a non-digit, as in "20a4", reports
  // Invalid.
  if (digits < min_digits) return failed(i == s.size() ? PatternError::TooShort : PatternError::Invalid);
  if (negative) year = -year;
  unsigned month, day, hour, minute, second;
  auto expect = [&](size_t at, std::string_view allowed) {
    if (at >= s.size()) {
      error = PatternError::TooShort;
      return false;
    }
    if (allowed.find(s[at]) == std::string_view::npos) {
      error = PatternError::Invalid;
      return false;
    }
    return true;
  };
  // Fixed positions from the end of the year: month at i+1, day at i+4, separator at i+6, hour at
  // i+7, minute at i+10 and second at i+13. With i=4, "2024-03-01T10:15:00" ends its seconds at
  // index 18, and the next step sets i to 19.
  if (!expect(i, "-") || !two_digits(s, i + 1, month, error) || !expect(i + 3, "-") ||
      !two_digits(s, i + 4, day, error) || !expect(i + 6, "Tt ") ||
      !two_digits(s, i + 7, hour, error) || !expect(i + 9, ":") ||
      !two_digits(s, i + 10, minute, error) || !expect(i + 12, ":") ||
      !two_digits(s, i + 13, second, error)) {
    return failed(error);
  }
  i += 15;
  uint32_t nanos = 0;
  // Digits past the ninth are consumed but dropped. Fewer than nine are scaled up: ".25" gives 25
  // × 10^7 = 250000000 ns.
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++n) {
      if (n < 9) nanos = nanos * 10 + uint32_t(s[i] - '0');
    }
    if (n == 0) return failed(i == s.size() ? PatternError::TooShort : PatternError::Invalid);
    for (; n < 9; ++n) nanos *= 10;
  }
  // A zone designator is mandatory, so text that ends after the seconds or fraction is TooShort.
  if (i >= s.size()) return failed(PatternError::TooShort);
  int32_t offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    const int sign = s[i] == '-' ? -1 : 1;
    unsigned oh, om, os = 0;
    // "+01:00:30" gives oh=1, om=0, os=30, an offset of 3630; a '-' sign gives -3630.
    if (!two_digits(s, i + 1, oh, error) || !expect(i + 3, ":") ||
        !two_digits(s, i + 4, om, error)) {
      return failed(error);
    }
    i += 6;
    if (i < s.size() && s[i] == ':') {
      if (!two_digits(s, i + 1, os, error)) return failed(error);
      i += 3;
    }
    if (oh > 23 || om > 59 || os > 59) return failed(PatternError::OutOfRange);
    offset = sign * int32_t(oh * 3600 + om * 60 + os);
  } else {
    return failed(PatternError::Invalid);
  }
  if (i != s.size()) return failed(PatternError::TooLong);
  // Second 60 is allowed as a leap second. Checking whether the day exists in its month is left to
  // `from_ymd`.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return failed(PatternError::OutOfRange);
  }
  const auto date = CalendarDate::from_ymd(year, month, day);
  if (!date) return failed(PatternError::OutOfRange);
  TimeOfDay time{hour * 3600 + minute * 60 + second, nanos};
  // A leap second is held as second 59 with an extra second of nanos: "23:59:60.5" gives 86399 s
  // and 1500000000 ns.
  if (second == 60) time = TimeOfDay{hour * 3600 + minute * 60 + 59, nanos + 1000000000u};
  // Subtracting the offset yields UTC, so 10:15+01:00 becomes 09:15. The range check below is made
  // after this shift, so a local time inside the range can still fall outside it.
  const LocalDateTime utc = shift_local(LocalDateTime{*date, time}, -int64_t(offset));
  if (utc.date.days() < calendar::kMinDay || utc.date.days() > calendar::kMaxDay) {
    return failed(PatternError::OutOfRange);
  }
  Result r;
  r.value = std::make_pair(utc, offset);
  return r;
}

std::string rfc3339_text(const DateTimeValue& dt) {
  const LocalDateTime local = dt.local();
  std::string out;
  append_pattern_date(out, local.date);
  out += 'T';
  append_pattern_hms(out, local.time);
  append_pattern_fraction(out, local.time.nanos);
  out += offset_text(dt.offset);
  return out;
}

// Each frame holds a container and the index of its next child. The pointers stay valid because
// the value tree is only read while writing.
void write_property_value(JsonWriter& w, const PropertyValue& root) {
  struct Frame {
    const PropertyValue* container;
    size_t next;
  };
  std::vector<Frame> stack;
  // Writes the start of a value; a non-empty list or map is left open on the stack.
  auto start = [&](const PropertyValue& v) {
    const PropertyKind kind = v.kind();
    // Null is the only kind written without a wrapper object.
    if (kind == PropertyKind::Null) {
      w.write_string("Null");
      return;
    }
    w.begin_object();
    w.key(property_kind_name(kind));
    if (kind == PropertyKind::List) {
      w.begin_array();
      // Both the inner bracket and the wrapper object stay open. The main loop closes the bracket
      // first and the wrapper after it.
      if (!v.as_list().empty()) return stack.push_back({&v, 0});
      w.end_array();
    } else if (kind == PropertyKind::Map) {
      w.begin_object();
      if (!v.as_map().empty()) return stack.push_back({&v, 0});
      w.end_object();
    } else {
      write_flat_payload(w, v);
    }
    w.end_object();
  };
  start(root);
  StridedPoll poll;  // a value stored as given may hold millions of items: seconds of text
  while (!stack.empty()) {
    poll();
    // `top` may dangle once `start` pushes a frame, so it is only used before that call.
    // `top.next++` is evaluated as an argument, before the push.
    Frame& top = stack.back();
    const PropertyValue& c = *top.container;
    if (c.kind() == PropertyKind::List) {
      const PropertyList& list = c.as_list();
      if (top.next < list.size()) {
        start(list[top.next++]);
        continue;
      }
      w.end_array();
    } else {
      const PropertyMap& map = c.as_map();
      if (top.next < map.size()) {
        // Entries are taken by position, which keeps the map's order in the output.
        const auto& entry = map.entry(top.next++);
        w.key(entry.first);
        start(entry.second);
        continue;
      }
      w.end_object();
    }
    // Closes the kind wrapper that `start` left open around this container.
    w.end_object();
    stack.pop_back();
  }
}

void write_property_map(JsonWriter& w, const PropertyMap& map) {
  w.begin_object();
  // Each value is written with its kind wrapper, while the keys are plain member names.
  for (const auto& [key, value] : map) {
    w.key(key);
    write_property_value(w, value);
  }
  w.end_object();
}

// One instantiation of the shared template for each reader road.
PropertyValue read_property_value(JsonReader& r) {
  return read_value(r);
}
PropertyValue read_property_value(JsonTreeReader& r) {
  return read_value(r);
}
PropertyMap read_property_map(JsonReader& r) {
  return read_map(r);
}
PropertyMap read_property_map(JsonTreeReader& r) {
  return read_map(r);
}

}  // namespace zub::persistence
