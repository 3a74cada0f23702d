// String functions and toString(). Positions and counts are in characters (Unicode scalar
// values); comparisons and searches are by bytes.
#include <string>
#include <string_view>

#include "base/utf8_text.h"
#include "executor/functions/families.h"
#include "executor/functions/function_args.h"
#include "executor/functions/number_text.h"
#include "executor/functions/unicode_text.h"

namespace zub::functions {

namespace {

using K = ValueKind;

// True for any Null among the arguments, whatever the kinds of the others.
bool any_null(FunctionArgs args) {
  for (const Value& v : args) {
    if (v.is_null()) return true;
  }
  return false;
}

// For the functions whose arguments are all texts: Null when any is Null, else each must be a
// String.
bool strings_or_null(FunctionArgs args, const char* name) {
  // The Null check comes before the kind check, so startsWith(null, 5) gives Null rather than a
  // type error.
  if (any_null(args)) return false;
  for (const Value& v : args) {
    if (v.kind() != K::String) {
      throw Error::Type(std::string(name) + "() requires string arguments");
    }
  }
  return true;
}

Value starts_with_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, "startsWith");
  if (!strings_or_null(args, "startsWith")) return Value();
  // A byte-wise prefix test; an empty prefix always matches.
  return Value::boolean(std::string_view(args[0].as_string()).starts_with(args[1].as_string()));
}

Value ends_with_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, "endsWith");
  if (!strings_or_null(args, "endsWith")) return Value();
  return Value::boolean(std::string_view(args[0].as_string()).ends_with(args[1].as_string()));
}

Value contains_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, "contains");
  if (!strings_or_null(args, "contains")) return Value();
  // A byte search: contains("abc", "") is true because finding an empty needle succeeds at 0.
  return Value::boolean(args[0].as_string().find(args[1].as_string()) != std::string::npos);
}

Value split_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, "split");
  if (!strings_or_null(args, "split")) return Value();
  const std::string_view text = args[0].as_string();
  const std::string_view sep = args[1].as_string();
  ValueList out;
  if (sep.empty()) {
    // The empty separator matches before, between and after every character.
    out.push_back(Value::string(std::string()));
    for (size_t pos = 0; pos < text.size();) {
      // Stepping by whole UTF-8 characters keeps each multi-byte character in one piece.
      const size_t length = utf8_char_length(text, pos);
      out.push_back(Value::string(std::string(text.substr(pos, length))));
      pos += length;
    }
    out.push_back(Value::string(std::string()));
    return Value::list(std::move(out));
  }
  size_t start = 0;
  // Matches are non-overlapping and found from the left: split("a,,b", ",") gives ["a", "", "b"].
  for (size_t found; (found = text.find(sep, start)) != std::string_view::npos;
       start = found + sep.size()) {
    out.push_back(Value::string(std::string(text.substr(start, found - start))));
  }
  // The piece after the last match is always added, so a trailing separator yields a trailing
  // empty text, and split("", ",") gives [""].
  out.push_back(Value::string(std::string(text.substr(start))));
  return Value::list(std::move(out));
}

Value replace_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 3, "replace");
  if (!strings_or_null(args, "replace")) return Value();
  const std::string_view text = args[0].as_string();
  const std::string_view search = args[1].as_string();
  const std::string_view replacement = args[2].as_string();
  std::string out;
  if (search.empty()) {
    // Matches before every character and at the end.
    out.reserve(text.size() + (utf8_count(text) + 1) * replacement.size());
    for (size_t pos = 0; pos < text.size();) {
      const size_t length = utf8_char_length(text, pos);
      out += replacement;
      out += text.substr(pos, length);
      pos += length;
    }
    out += replacement;
    return Value::string(std::move(out));
  }
  size_t start = 0;
  // Matches are non-overlapping and scanned from the left: replace("aaa", "aa", "b") gives "ba".
  for (size_t found; (found = text.find(search, start)) != std::string_view::npos;
       start = found + search.size()) {
    out += text.substr(start, found - start);
    out += replacement;
  }
  out += text.substr(start);
  return Value::string(std::move(out));
}

// left() and right(): a text and a count, Null when either is Null.
bool text_and_count(FunctionArgs args, const char* name) {
  // Null wins over kind: left(null, "x") gives Null.
  if (any_null(args)) return false;
  if (args[0].kind() != K::String || args[1].kind() != K::Integer) {
    throw Error::Type(std::string(name) + "() requires a string and an integer");
  }
  return true;
}

Value left_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, "left");
  if (!text_and_count(args, "left")) return Value();
  const int64_t count = args[1].as_int();
  // A zero or negative count gives the empty text before the text is looked at.
  if (count <= 0) return Value::string(std::string());
  const std::string_view text = args[0].as_string();
  // utf8_offset turns the character count into a byte offset; substr clamps a length that runs
  // past the end.
  return Value::string(std::string(text.substr(0, utf8_offset(text, static_cast<size_t>(count)))));
}

Value right_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 2, "right");
  if (!text_and_count(args, "right")) return Value();
  const int64_t count = args[1].as_int();
  if (count <= 0) return Value::string(std::string());
  const std::string_view text = args[0].as_string();
  const size_t total = utf8_count(text);
  // count is positive here, so the unsigned comparison is exact; a count at or above the length
  // returns the whole text.
  if (static_cast<uint64_t>(count) >= total) return Value::string(std::string(text));
  // Example: right("héllo", 2) has a total of 5 characters, skips 3 and returns "lo".
  return Value::string(
      std::string(text.substr(utf8_offset(text, total - static_cast<size_t>(count)))));
}

Value substring_fn(FunctionArgs args, const FunctionContext&) {
  // There are two arity forms, so the count is checked here rather than with require_count.
  if (args.size() != 2 && args.size() != 3) {
    throw Error::InvalidArgument("substring() requires 2 or 3 arguments");
  }
  const Value& text_value = args[0];
  const Value& start_value = args[1];
  if (text_value.is_null()) return Value();
  // A Null start gives Null only once the kinds fail to fit, which includes a non-string text
  // together with a Null start.
  if (text_value.kind() != K::String || start_value.kind() != K::Integer) {
    if (start_value.is_null()) return Value();
    throw Error::Type("substring() requires (string, integer, integer?)");
  }
  const std::string_view text = text_value.as_string();
  // A negative start counts as 0.
  const uint64_t start = start_value.as_int() < 0 ? 0 : static_cast<uint64_t>(start_value.as_int());
  const size_t begin = utf8_offset(text, start);
  // A start at or past the end gives the empty text before the length is looked at.
  if (begin >= text.size()) return Value::string(std::string());
  if (args.size() == 2) return Value::string(std::string(text.substr(begin)));
  const Value& length_value = args[2];
  // The length's Null and kind checks run only for a start inside the text: substring("abc", 1,
  // null) gives Null, but substring("abc", 5, null) gives "".
  if (length_value.is_null()) return Value();
  if (length_value.kind() != K::Integer) {
    throw Error::Type("substring() length must be an integer");
  }
  // A negative length gives the empty text.
  const int64_t length = length_value.as_int() < 0 ? 0 : length_value.as_int();
  const std::string_view rest = text.substr(begin);
  // The length is counted in characters from begin: substring("héllo", 1, 3) gives "éll".
  return Value::string(std::string(rest.substr(0, utf8_offset(rest, static_cast<size_t>(length)))));
}

// The one-text functions: count, Null, then a String.
const std::string* single_text(FunctionArgs args, const char* name) {
  // Returns a pointer into args, valid while the caller's arguments live; nullptr stands for a
  // Null argument.
  require_count(args, 1, name);
  const Value& v = args[0];
  if (v.is_null()) return nullptr;
  if (v.kind() != K::String) throw_kind_error(name, "a string", v);
  return &v.as_string();
}

Value trim_fn(FunctionArgs args, const FunctionContext&) {
  const std::string* text = single_text(args, "trim");
  if (text == nullptr) return Value();
  return Value::string(std::string(trim_white_space(*text, true, true)));
}

Value ltrim_fn(FunctionArgs args, const FunctionContext&) {
  const std::string* text = single_text(args, "ltrim");
  if (text == nullptr) return Value();
  return Value::string(std::string(trim_white_space(*text, true, false)));
}

Value rtrim_fn(FunctionArgs args, const FunctionContext&) {
  const std::string* text = single_text(args, "rtrim");
  if (text == nullptr) return Value();
  return Value::string(std::string(trim_white_space(*text, false, true)));
}

Value to_lower_fn(FunctionArgs args, const FunctionContext&) {
  const std::string* text = single_text(args, "toLower");
  if (text == nullptr) return Value();
  return Value::string(to_lower_full(*text));
}

Value to_upper_fn(FunctionArgs args, const FunctionContext&) {
  const std::string* text = single_text(args, "toUpper");
  if (text == nullptr) return Value();
  return Value::string(to_upper_full(*text));
}

Value to_string_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "toString");
  // Taken by non-const reference so that a String argument can be moved out rather than copied.
  Value& v = args[0];
  switch (v.kind()) {
    case K::Null:
      return Value();
    case K::Boolean:
      return Value::string(v.as_bool() ? "true" : "false");
    case K::Integer:
      return Value::string(std::to_string(v.as_int()));
    case K::Float:
      return Value::string(float_to_plain_text(v.as_float()));
    case K::String:
      return std::move(v);
    case K::Date:
      return Value::string(v.as_date().fmt());
    case K::Time:
      return Value::string(v.as_time().fmt());
    case K::LocalTime:
      return Value::string(v.as_local_time().fmt());
    case K::DateTime:
      return Value::string(v.as_datetime().fmt());
    case K::LocalDateTime:
      return Value::string(v.as_local_datetime().fmt());
    case K::Duration:
      return Value::string(v.as_duration().fmt());
    case K::ExtendedDate:
      return Value::string(v.as_extended_date().fmt());
    case K::ExtendedLocalDateTime:
      return Value::string(v.as_extended_local_datetime().fmt());
    // Any kind without a case here is a type error that names the kind.
    default:
      throw Error::Type("toString() cannot convert " + std::string(type_name(v)) + " to string");
  }
}

}  // namespace

// Keys are written lower-case, as add requires; the case-insensitive lookup in find maps calls
// such as toUpper onto them.
void register_string_functions(FunctionRegistry& r) {
  r.add("tostring", to_string_fn);
  r.add("toupper", to_upper_fn);
  r.add("tolower", to_lower_fn);
  r.add("trim", trim_fn);
  r.add("ltrim", ltrim_fn);
  r.add("rtrim", rtrim_fn);
  r.add("replace", replace_fn);
  r.add("substring", substring_fn);
  r.add("left", left_fn);
  r.add("right", right_fn);
  r.add("split", split_fn);
  r.add("startswith", starts_with_fn);
  r.add("endswith", ends_with_fn);
  r.add("contains", contains_fn);
}

}  // namespace zub::functions
