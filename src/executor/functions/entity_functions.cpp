// Accessors of graph values, coalesce(), timestamp(), the conversions toBoolean(), toInteger()
// and toFloat(), and between().
#include <chrono>
#include <cmath>
#include <string>

#include "executor/functions/families.h"
#include "executor/functions/function_args.h"
#include "executor/functions/number_text.h"
#include "executor/functions/unicode_text.h"
#include "graph/storage/graph_backend.h"
#include "result/value_order.h"

namespace zub::functions {

namespace {

using K = ValueKind;

// Gives the stored id of a node or relationship as an Integer. A Null argument gives Null, and any
// other kind throws: throw_kind_error is noreturn, so control never reaches the end of the
// function.
Value id_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "id");
  const Value& v = args[0];
  if (v.is_null()) return Value();
  if (v.kind() == K::Node) return Value::integer(static_cast<int64_t>(v.node_id()));
  if (v.kind() == K::Relationship) return Value::integer(static_cast<int64_t>(v.relationship_id()));
  throw_kind_error("id", "a node or relationship", v);
}

// Reads the type name held on the relationship value itself, so no store lookup is needed.
Value type_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "type");
  const Value& v = args[0];
  if (v.is_null()) return Value();
  if (v.kind() != K::Relationship) throw_kind_error("type", "a relationship", v);
  return Value::string(v.as_relationship().rel_type);
}

// Copies each label into a new list of Strings, in the node's own order. A node without labels
// gives an empty list, not Null.
Value labels_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "labels");
  const Value& v = args[0];
  if (v.is_null()) return Value();
  if (v.kind() != K::Node) throw_kind_error("labels", "a node", v);
  ValueList out;
  out.reserve(v.as_node().labels.size());
  for (const std::string& label : v.as_node().labels) out.push_back(Value::string(label));
  return Value::list(std::move(out));
}

Value keys_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "keys");
  const Value& v = args[0];
  if (v.is_null()) return Value();
  // Keys appear in the map's iteration order. An empty map, or an entity whose properties are all
  // Null, gives an empty list.
  ValueList out;
  switch (v.kind()) {
    case K::Map:
      // A map lists every key, Null-valued ones included.
      for (const auto& [key, value] : v.as_map()) out.push_back(Value::string(key));
      break;
    case K::Node:
    case K::Relationship: {
      // An entity lists only the keys that hold a value.
      const ValueMap& props =
          v.kind() == K::Node ? v.as_node().properties : v.as_relationship().properties;
      for (const auto& [key, value] : props) {
        if (!value.is_null()) out.push_back(Value::string(key));
      }
      break;
    }
    default:
      throw_kind_error("keys", "a node, relationship, or map", v);
  }
  return Value::list(std::move(out));
}

// args is taken by mutable reference, so a Map argument is moved out rather than copied. Nodes and
// relationships give their whole property map, so Null-valued entries are kept, unlike in keys().
Value properties_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "properties");
  Value& v = args[0];
  switch (v.kind()) {
    case K::Null:
      return Value();
    case K::Map:
      return std::move(v);
    case K::Node:
      return Value::map(v.as_node().properties);
    case K::Relationship:
      return Value::map(v.as_relationship().properties);
    default:
      throw_kind_error("properties", "a node, relationship, or map", v);
  }
}

// Shared by startNode() and endNode(). `start` picks which end's id is read and which display name
// appears in error texts.
Value endpoint(FunctionArgs args, const FunctionContext& context, bool start) {
  const char* name = start ? "startNode" : "endNode";
  require_count(args, 1, name);
  const Value& v = args[0];
  if (v.is_null()) return Value();
  if (v.kind() != K::Relationship) throw_kind_error(name, "a relationship", v);
  const RelationshipValue& r = v.as_relationship();
  const uint64_t id = start ? r.start_node_id : r.end_node_id;
  // The stored node with its labels and properties, when the store is at hand and still has it.
  if (context.graph != nullptr) {
    if (const GraphNode* node = context.graph->get_node(id)) {
      return Value::node(to_node_value(*node));
    }
  }
  // Reached when there is no graph or the store no longer has that id. The result is a node
  // carrying only the id, with every other field at its default.
  NodeValue node;
  node.id = id;
  return Value::node(std::move(node));
}

Value start_node_fn(FunctionArgs args, const FunctionContext& context) {
  return endpoint(args, context, true);
}

Value end_node_fn(FunctionArgs args, const FunctionContext& context) {
  return endpoint(args, context, false);
}

// Takes any number of arguments, zero included, so it runs no count check. It moves out the first
// non-Null argument: coalesce(null, 2, 3) gives 2. All Null, or no arguments at all, gives Null.
Value coalesce_fn(FunctionArgs args, const FunctionContext&) {
  for (Value& v : args) {
    if (!v.is_null()) return std::move(v);
  }
  return Value();
}

// Wall-clock milliseconds since the Unix epoch, truncated from nanoseconds: 2'500'999 ns gives 2
// ms. A clock before the epoch throws instead of returning a negative value.
Value timestamp_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 0, "timestamp");
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (nanos < 0) throw Error::Internal("system clock is set before the Unix epoch");
  return Value::integer(nanos / 1'000'000);
}

// Integers map 0 to false and anything else to true. Texts are compared after full lowercasing, so
// "TRUE" and "False" are read. Any other text gives Null rather than an error. A Float falls to
// the default case and throws.
Value to_boolean_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "toBoolean");
  const Value& v = args[0];
  switch (v.kind()) {
    case K::Null:
      return Value();
    case K::Boolean:
      return v;
    case K::Integer:
      return Value::boolean(v.as_int() != 0);
    case K::String: {
      const std::string lower = to_lower_full(v.as_string());
      if (lower == "true") return Value::boolean(true);
      if (lower == "false") return Value::boolean(false);
      return Value();
    }
    default:
      throw Error::Type("Cannot convert " + std::string(type_name(v)) + " to boolean");
  }
}

// A Float is truncated toward zero and saturated by float_to_int: 3.9 gives 3, -3.9 gives -3, NaN
// gives 0. Texts that neither parser accepts give Null.
Value to_integer_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "toInteger");
  const Value& v = args[0];
  switch (v.kind()) {
    case K::Null:
      return Value();
    case K::Boolean:
      return Value::integer(v.as_bool() ? 1 : 0);
    case K::Integer:
      return v;
    case K::Float:
      return Value::integer(float_to_int(v.as_float()));
    case K::String: {
      // The exact integer parse runs first, so "9007199254740993" keeps its last digit instead of
      // rounding through a double to ...992. Texts like "2.7" or "1e3" fall through to the float
      // parse and give 2 and 1000.
      if (const auto i = parse_integer_text(v.as_string())) return Value::integer(*i);
      // An integer text beyond 64 bits fails the first try and saturates through the second.
      if (const auto f = parse_float_text(v.as_string())) return Value::integer(float_to_int(*f));
      return Value();
    }
    default:
      throw Error::Type("Cannot convert " + std::string(type_name(v)) + " to integer");
  }
}

// Unlike toInteger(), a Boolean is rejected here. An Integer becomes the nearest double, so values
// above 2^53 can lose low digits. Texts go through parse_float_text, which accepts an exponent,
// "inf" and "nan".
Value to_float_fn(FunctionArgs args, const FunctionContext&) {
  require_count(args, 1, "toFloat");
  const Value& v = args[0];
  switch (v.kind()) {
    case K::Null:
      return Value();
    case K::Integer:
      return Value::floating(static_cast<double>(v.as_int()));
    case K::Float:
      return v;
    case K::String: {
      if (const auto f = parse_float_text(v.as_string())) return Value::floating(*f);
      return Value();
    }
    default:
      throw Error::Type("Cannot convert " + std::string(type_name(v)) + " to float");
  }
}

bool is_number(const Value& v) {
  return v.kind() == K::Integer || v.kind() == K::Float;
}

// Widens an Integer to double, which rounds once its magnitude exceeds 2^53.
double number_as_float(const Value& v) {
  return v.kind() == K::Integer ? static_cast<double>(v.as_int()) : v.as_float();
}

// Both bounds are inclusive. A Null anywhere gives Null before any kind check, so between(null,
// 'a', 1) is Null rather than a type error.
Value between_fn(FunctionArgs args, const FunctionContext&) {
  if (args.size() != 3) {
    throw Error::InvalidArgument("between() requires 3 arguments: value, min, max");
  }
  const Value& v = args[0];
  const Value& lo = args[1];
  const Value& hi = args[2];
  if (v.is_null() || lo.is_null() || hi.is_null()) return Value();
  const auto kind_error = [&] {
    throw Error::Type("between() requires comparable values of the same type, got " +
                      std::string(type_name(v)) + ", " + std::string(type_name(lo)) + ", " +
                      std::string(type_name(hi)));
  };
  switch (v.kind()) {
    case K::Integer:
    case K::Float: {
      if (!is_number(lo) || !is_number(hi)) kind_error();
      // Only when all three are Integers is the comparison exact in int64. Any Float moves
      // everything to doubles: between(2, 1.5, 3) compares 1.5 <= 2.0 <= 3.0 and gives true.
      if (v.kind() == K::Integer && lo.kind() == K::Integer && hi.kind() == K::Integer) {
        return Value::boolean(lo.as_int() <= v.as_int() && v.as_int() <= hi.as_int());
      }
      // NaN compares false either way, so it makes the result false.
      const double x = number_as_float(v);
      return Value::boolean(number_as_float(lo) <= x && x <= number_as_float(hi));
    }
    case K::String:
    case K::Date:
    case K::Time:
    case K::LocalTime:
    case K::DateTime:
    case K::LocalDateTime: {
      if (lo.kind() != v.kind() || hi.kind() != v.kind()) kind_error();
      // Times compare by their instant in UTC, as the comparison operators do: a time is only
      // meaningful together with its offset.
      const auto low = compare_values(lo, v);
      const auto high = compare_values(v, hi);
      return Value::boolean(low && high && *low != Ordering::Greater && *high != Ordering::Greater);
    }
    default:
      // kind_error always throws, but the lambda is not declared noreturn, so a return still
      // follows the switch.
      kind_error();
  }
  return Value();  // not reached
}

}  // namespace

// The mixed-case functions are registered under all-lowercase keys (toInteger as "tointeger",
// startNode as "startnode"), while their error texts keep the display spelling.
void register_entity_functions(FunctionRegistry& r) {
  r.add("id", id_fn);
  r.add("type", type_fn);
  r.add("labels", labels_fn);
  r.add("keys", keys_fn);
  r.add("properties", properties_fn);
  r.add("coalesce", coalesce_fn);
  r.add("timestamp", timestamp_fn);
  r.add("tointeger", to_integer_fn);
  r.add("tofloat", to_float_fn);
  r.add("toboolean", to_boolean_fn);
  r.add("startnode", start_node_fn);
  r.add("endnode", end_node_fn);
  r.add("between", between_fn);
}

}  // namespace zub::functions
