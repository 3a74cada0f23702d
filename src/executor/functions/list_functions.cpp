// List and path functions, reverse() of texts and lists, and the explanatory extract().
#include <algorithm>
#include <string>

#include "base/utf8_text.h"
#include "executor/functions/families.h"
#include "executor/functions/function_args.h"
#include "executor/functions/integer_range.h"
#include "result/interrupt.h"

namespace zub::functions {

namespace {

using K = ValueKind;

// Longest list range() builds; a longer one would exhaust memory rather than answer.
constexpr int64_t kMaxRangeLength = 100'000'000;

// std::to_string has no overload for 128-bit integers, so digits are prepended one at a time: 120
// builds "0", then "20", then "120". The do-while makes zero give "0" instead of an empty string.
std::string decimal(unsigned __int128 n) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  return digits;
}

// A String is measured with utf8_count, not by its byte length, and a List by its element count.
Value size_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "size");
  const Value& v = args[0];
  switch (v.kind()) {
    case K::Null:
      return Value();
    case K::List:
      return Value::integer(static_cast<int64_t>(v.as_list().size()));
    case K::String:
      return Value::integer(static_cast<int64_t>(utf8_count(v.as_string())));
    default:
      throw_kind_error("size", "a list or string", v);
  }
}

// A path's length is its number of relationships, so a path holding a single node has length 0.
Value length_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "length");
  const Value& v = args[0];
  switch (v.kind()) {
    case K::Null:
      return Value();
    case K::Path:
      return Value::integer(static_cast<int64_t>(v.as_path().relationships.size()));
    case K::String:
      return Value::integer(static_cast<int64_t>(utf8_count(v.as_string())));
    case K::List:
      return Value::integer(static_cast<int64_t>(v.as_list().size()));
    default:
      throw_kind_error("length", "a path, string, or list", v);
  }
}

// The one-list functions: count, Null, then a List.
ValueList* single_list(FunctionArgs args, const char* name) {
  // Checks in order: count, then Null (returned as nullptr), then kind. The returned pointer aims
  // into args, so callers may move elements out of the list.
  require_count(args, 1, name);
  Value& v = args[0];
  if (v.is_null()) return nullptr;
  if (v.kind() != K::List) throw_kind_error(name, "a list", v);
  return &v.as_list();
}

Value head_fn(FunctionArgs args, const FunctionContext&) {
  ValueList* list = single_list(args, "head");
  if (list == nullptr || list->empty()) return Value();
  // Moves the first element out of the argument rather than copying it. An empty list gives Null,
  // as a Null list does.
  return std::move(list->front());
}

Value last_fn(FunctionArgs args, const FunctionContext&) {
  ValueList* list = single_list(args, "last");
  if (list == nullptr || list->empty()) return Value();
  return std::move(list->back());
}

Value tail_fn(FunctionArgs args, const FunctionContext&) {
  ValueList* list = single_list(args, "tail");
  if (list == nullptr) return Value();
  // Erases in place and moves the rest out. An empty list gives an empty list, not Null.
  if (!list->empty()) list->erase(list->begin());
  return Value::list(std::move(*list));
}

// nodes() and relationships(): count, Null, then a Path.
const PathValue* single_path(FunctionArgs args, const char* name) {
  require_count(args, 1, name);
  Value& v = args[0];
  if (v.is_null()) return nullptr;
  if (v.kind() != K::Path) throw_kind_error(name, "a path", v);
  return &v.as_path();
}

Value nodes_fn(FunctionArgs args, const FunctionContext&) {
  const PathValue* path = single_path(args, "nodes");
  if (path == nullptr) return Value();
  ValueList out;
  out.reserve(path->nodes.size());
  // Node and relationship payloads are shared, not copied.
  for (const NodeRef& node : path->nodes) out.push_back(Value::node(node));
  return Value::list(std::move(out));
}

Value relationships_fn(FunctionArgs args, const FunctionContext&) {
  const PathValue* path = single_path(args, "relationships");
  if (path == nullptr) return Value();
  ValueList out;
  out.reserve(path->relationships.size());
  for (const RelationshipRef& rel : path->relationships) out.push_back(Value::relationship(rel));
  return Value::list(std::move(out));
}

}  // namespace

// Checks in a fixed order: argument count, then each argument for Null or kind, then the zero
// step. So range(1, null, 0) gives Null, not the step error.
std::optional<IntegerRange> integer_range(FunctionArgs args) {
  if (args.size() != 2 && args.size() != 3) {
    throw Error::InvalidArgument("range() requires 2 or 3 arguments");
  }
  // start, end, step in order: the first Null gives Null, the first non-Integer fails.
  for (const Value& v : args) {
    if (v.is_null()) return std::nullopt;
    if (v.kind() != K::Integer) throw_kind_error("range", "integers", v);
  }
  const int64_t start = args[0].as_int();
  const int64_t end = args[1].as_int();
  const int64_t step = args.size() == 3 ? args[2].as_int() : 1;
  if (step == 0) throw Error::InvalidArgument("range() step cannot be 0");
  // Count the elements first in 128 bits: every element then lies between start and end, so
  // stepping never passes the 64-bit limits.
  const __int128 span = static_cast<__int128>(end) - start;
  // A step that points away from end gives an empty range: range(5, 1) has span -4 with step 1, so
  // it holds no elements.
  if ((step > 0 && span < 0) || (step < 0 && span > 0)) return IntegerRange{start, step, 0};
  // Division truncates toward zero. range(0, 10, 3) gives span 10, 10/3 = 3, count 4: 0, 3, 6, 9.
  // range(10, 0, -3) gives -10/-3 = 3, count 4: 10, 7, 4, 1. The span of range(min, max) is 2^64 -
  // 1, which needs the 128 bits.
  const __int128 count = span / step + 1;
  if (count > kMaxRangeLength) {
    // count may reach 2^64, beyond both int64 and uint64, which is why it is printed through
    // decimal().
    throw Error::InvalidArgument(
        "range() would hold " + decimal(static_cast<unsigned __int128>(count)) +
        " elements, more than the limit of " + std::to_string(kMaxRangeLength));
  }
  return IntegerRange{start, step, static_cast<uint64_t>(count)};
}

Value range_function(FunctionArgs args, const FunctionContext&) {
  const std::optional<IntegerRange> range = integer_range(args);
  if (!range) return Value();
  ValueList out;
  // Reserved all at once, which is bounded by kMaxRangeLength once integer_range has returned.
  out.reserve(static_cast<size_t>(range->count));
  for (uint64_t i = 0; i < range->count; ++i) {
    poll_interrupt();  // a long list's fresh pages take their time
    out.push_back(Value::integer(range->at(i)));
  }
  return Value::list(std::move(out));
}

namespace {

// A String is reversed with utf8_reverse. A List is reversed in place and moved out. With two
// arguments, reverse(1, 2) reports the kind error while reverse('a', 2) reports the count error.
Value reverse_fn(FunctionArgs args, const FunctionContext&) {
  // The kind of the first argument is examined before the count.
  if (args.empty()) throw_count_error("reverse", 1);
  Value& v = args[0];
  switch (v.kind()) {
    case K::String:
      require_count(args, 1, "reverse");
      return Value::string(utf8_reverse(v.as_string()));
    case K::Null:
      require_count(args, 1, "reverse");
      return Value();
    case K::List: {
      require_count(args, 1, "reverse");
      ValueList& list = v.as_list();
      std::reverse(list.begin(), list.end());
      return Value::list(std::move(list));
    }
    default:
      throw_kind_error("reverse", "a string or list", v);
  }
}

// Registered so that the name resolves, but every call throws with a pointer to list comprehension
// syntax.
Value extract_fn(FunctionArgs, const FunctionContext&) {
  throw Error::InvalidArgument(
      "extract() is implemented via list comprehension syntax: [x IN list | expression]");
}

}  // namespace

// Only range is registered through a public function, range_function, which other callers also
// use.
void register_list_functions(FunctionRegistry& r) {
  r.add("reverse", reverse_fn);
  r.add("size", size_fn);
  r.add("length", length_fn);
  r.add("head", head_fn);
  r.add("tail", tail_fn);
  r.add("last", last_fn);
  r.add("range", range_function);
  r.add("nodes", nodes_fn);
  r.add("relationships", relationships_fn);
  r.add("extract", extract_fn);
}

}  // namespace zub::functions
