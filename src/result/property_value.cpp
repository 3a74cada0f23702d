/*
 * Converts between stored values (PropertyValue) and query values (Value), and gives stored values
 * their copy assignment, release and debug text. Nested lists and maps are never handled by
 * recursion in this code: copy and release go to NestedWalk, debug text keeps its own stack of
 * frames, and both conversions hand the walk to convert_nested with a per-item functor (ToProperty
 * or FromProperty) that only ever builds flat values or empty containers. Nodes, relationships and
 * paths are stored as maps under underscore keys. Every walked item calls a StridedPoll, so an
 * interrupt can end the conversion of a very large value.
 */
#include "result/property_value.h"

#include <fmt/format.h>

#include <ostream>
#include <type_traits>
#include <vector>

#include "result/error.h"
#include "result/interrupt.h"
#include "result/nested_walk.h"
#include "result/value.h"

namespace zub {

// ---- copying and destruction without recursion ----

PropertyValue& PropertyValue::operator=(const PropertyValue& other) {
  // The copy is made before *this is touched, so a copy that throws leaves the target as it was;
  // the move assignment that follows is noexcept in PropertyData.
  if (this != &other) {
    PropertyValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void PropertyValue::copy_nested(const PropertyValue& other) {
  NestedWalk<PropertyValue>::copy(*this, other);
}

void PropertyValue::release_nested() noexcept {
  NestedWalk<PropertyValue>::release(*this);
}

// The names follow the order of PropertyAlternatives, Null at 0 to ExtendedLocalDateTime at 14,
// and the array is indexed by the kind's number, so the two orders must stay in step.
const char* property_kind_name(PropertyKind kind) {
  static constexpr const char* kNames[] = {
      "Null",     "Bool",          "Integer",  "Float",        "String",
      "List",     "Map",           "Date",     "Time",         "LocalTime",
      "DateTime", "LocalDateTime", "Duration", "ExtendedDate", "ExtendedLocalDateTime"};
  return kNames[static_cast<size_t>(kind)];
}

// Always throws, for example "stored value is String, not Integer" when an integer was asked of a
// string.
void PropertyValue::wrong_kind(PropertyKind wanted) const {
  throw Error::Internal(fmt::format("stored value is {}, not {}", property_kind_name(kind()),
                                    property_kind_name(wanted)));
}

namespace {

// The doubled braces are fmt's escape for literal braces: year 12000, month 1, day 2 gives
// "ExtendedDate { year: 12000, month: 1, day: 2 }".
void append_extended_date_record(std::string& out, const ExtendedDate& d) {
  fmt::format_to(std::back_inserter(out), "ExtendedDate {{ year: {}, month: {}, day: {} }}", d.year,
                 d.month, d.day);
}

// Writes one payload, as unboxed by PropertyData::visit, without its kind name.
struct DebugTextWriter {
  std::string& out;

  // Null writes nothing; append_flat_debug_text returns before the parentheses for it anyway.
  void operator()(std::monostate) const {}
  void operator()(bool b) const { out += b ? "true" : "false"; }
  void operator()(int64_t i) const { fmt::format_to(std::back_inserter(out), "{}", i); }
  void operator()(double d) const { append_float_text(out, d); }
  void operator()(std::string_view s) const { append_string_text(out, s); }
  void operator()(const PropertyList& l) const {
    out += '[';
    for (size_t i = 0; i < l.size(); ++i) {
      if (i) out += ", ";
      l[i].append_debug_text(out);
    }
    out += ']';
  }
  void operator()(const PropertyMap& m) const {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : m) {
      if (!first) out += ", ";
      first = false;
      append_string_text(out, key);
      out += ": ";
      value.append_debug_text(out);
    }
    out += '}';
  }
  // Catches the temporal payloads; for the two extended kinds the non-template overloads below are
  // chosen instead, because a non-template wins an equally good match.
  template <class T>
  void operator()(const T& temporal) const {
    append_debug_text(out, temporal);
  }
  void operator()(const StoredExtendedDate& d) const {
    if (d.is_standard()) {
      out += "Standard(";
      append_date_debug_text(out, d.standard());
    } else {
      out += "Extended(";
      append_extended_date_record(out, d.extended());
    }
    out += ')';
  }
  void operator()(const StoredExtendedLocalDateTime& dt) const {
    if (dt.is_standard()) {
      out += "Standard(";
      append_local_datetime_debug_text(out, dt.standard());
    } else {
      out += "Extended(ExtendedLocalDateTime { date: ";
      append_extended_date_record(out, dt.extended().date);
      out += ", time: ";
      append_time_debug_text(out, dt.extended().time);
      out += " }";
    }
    out += ')';
  }
};

}  // namespace

// Kind name, then the payload in parentheses: integer 5 gives "Integer(5)", true gives
// "Bool(true)", null just "Null".
void PropertyValue::append_flat_debug_text(std::string& out) const {
  out += property_kind_name(kind());
  if (is_null()) return;
  out += '(';
  data_.visit([&out](const auto& x) { DebugTextWriter{out}(x); });
  out += ')';
}

// Nesting depth grows the vector, not the call stack. The list [1, [2]] traces to
// "List([Integer(1), List([Integer(2)])])": the outer opening is written first, 1 is written flat,
// the inner list gets a frame, then each frame writes its closing when it runs out of children.
void PropertyValue::append_debug_text(std::string& out) const {
  if (!is_nonempty_container()) {
    append_flat_debug_text(out);
    return;
  }
  // Nested lists and maps are walked with an explicit stack: a frame per open container.
  struct Frame {
    const PropertyValue* value;
    size_t next;
  };
  auto open = [&out](const PropertyValue& v) {
    out += v.kind() == PropertyKind::List ? "List([" : "Map({";
  };
  // Each frame's `next` is the index of the next child to write; the root's opening text goes out
  // before the loop, as each child's does before its frame is pushed.
  std::vector<Frame> stack{{this, 0}};
  open(*this);
  while (!stack.empty()) {
    const PropertyValue& v = *stack.back().value;
    const size_t i = stack.back().next;
    // Only lists and maps are ever pushed, so exactly one of `list` and `map` is non-null.
    const Box<PropertyList>* boxed_list = v.data_.get_if<5>();
    const PropertyList* list = boxed_list ? &unbox(*boxed_list) : nullptr;
    const PropertyMap* map = v.data_.get_if<6>();
    if (i == (list ? list->size() : map->size())) {
      out += list ? "])" : "})";
      stack.pop_back();
      continue;
    }
    // Advanced before any push: once a child frame is pushed, back() is the child and the parent's
    // index could no longer be reached this way.
    ++stack.back().next;
    // A separator only before the second and later children.
    if (i) out += ", ";
    const PropertyValue* child;
    if (list) {
      child = &(*list)[i];
    } else {
      append_string_text(out, map->key_at(i));
      out += ": ";
      child = &map->value_at(i);
    }
    if (child->is_nonempty_container()) {
      open(*child);
      stack.push_back({child, 0});
    } else {
      child->append_flat_debug_text(out);
    }
  }
}

std::string PropertyValue::debug_text() const {
  std::string out;
  append_debug_text(out);
  return out;
}

std::ostream& operator<<(std::ostream& os, const PropertyValue& v) {
  return os << v.debug_text();
}

// ---- query value -> stored value ------------------------------------------------------------

namespace {

// The synthetic "_id" and "_labels" come first, hence the two extra slots reserved. Properties go
// in by insert_or_assign, so a property with one of those keys replaces the synthetic value in
// place.
PropertyMap node_to_map(const NodeValue& node) {
  PropertyMap m;
  m.reserve(node.properties.size() + 2);
  m.append_unique("_id", PropertyValue::integer(static_cast<int64_t>(node.id)));
  PropertyList labels;
  labels.reserve(node.labels.size());
  for (const std::string& l : node.labels) labels.push_back(PropertyValue::string(l));
  m.append_unique("_labels", PropertyValue::list(std::move(labels)));
  for (const auto& [key, value] : node.properties)
    m.insert_or_assign(key, value_to_property(value));
  return m;
}

// Four synthetic entries, "_id", "_type", "_start" and "_end", hence four extra slots; properties
// follow as in node_to_map.
PropertyMap relationship_to_map(const RelationshipValue& rel) {
  PropertyMap m;
  m.reserve(rel.properties.size() + 4);
  m.append_unique("_id", PropertyValue::integer(static_cast<int64_t>(rel.id)));
  m.append_unique("_type", PropertyValue::string(rel.rel_type));
  m.append_unique("_start", PropertyValue::integer(static_cast<int64_t>(rel.start_node_id)));
  m.append_unique("_end", PropertyValue::integer(static_cast<int64_t>(rel.end_node_id)));
  for (const auto& [key, value] : rel.properties) m.insert_or_assign(key, value_to_property(value));
  return m;
}

// The per-item step of value_to_property: turns one flat query value into a stored one.
struct ToProperty {
  PropertyValue operator()(std::monostate) const { return PropertyValue::null(); }
  PropertyValue operator()(bool b) const { return PropertyValue::boolean(b); }
  PropertyValue operator()(int64_t i) const { return PropertyValue::integer(i); }
  PropertyValue operator()(double d) const { return PropertyValue::floating(d); }
  PropertyValue operator()(const std::string& s) const { return PropertyValue::string(s); }
  // Only empty containers arrive here: convert_nested walks the others.
  PropertyValue operator()(const ValueList&) const { return PropertyValue::list({}); }
  PropertyValue operator()(const ValueMap&) const { return PropertyValue::map({}); }
  // Nothing reads a map back as a node, so a stored node, relationship or path returns to queries
  // as a Map.
  PropertyValue operator()(const NodeHandle& n) const {
    return PropertyValue::map(node_to_map(*n.ref()));
  }
  PropertyValue operator()(const RelationshipHandle& r) const {
    return PropertyValue::map(relationship_to_map(*r.ref()));
  }
  // A path becomes a map of two lists, "_nodes" and "_relationships", each element converted as
  // above.
  PropertyValue operator()(const PathRef& p) const {
    PropertyList nodes;
    nodes.reserve(p->nodes.size());
    for (const NodeRef& n : p->nodes) nodes.push_back(PropertyValue::map(node_to_map(*n)));
    PropertyList rels;
    rels.reserve(p->relationships.size());
    for (const RelationshipRef& r : p->relationships)
      rels.push_back(PropertyValue::map(relationship_to_map(*r)));
    PropertyMap m;
    m.append_unique("_nodes", PropertyValue::list(std::move(nodes)));
    m.append_unique("_relationships", PropertyValue::list(std::move(rels)));
    return PropertyValue::map(std::move(m));
  }
  PropertyValue operator()(const DateValue& v) const { return PropertyValue::date(v); }
  PropertyValue operator()(const TimeValue& v) const { return PropertyValue::time(v); }
  PropertyValue operator()(const LocalTimeValue& v) const { return PropertyValue::local_time(v); }
  PropertyValue operator()(const DateTimeValue& v) const { return PropertyValue::datetime(v); }
  PropertyValue operator()(const LocalDateTimeValue& v) const {
    return PropertyValue::local_datetime(v);
  }
  PropertyValue operator()(const DurationValue& v) const { return PropertyValue::duration(v); }
  // Extended values keep their kind: stored as text they would read back as strings and could
  // no longer be compared, ordered or filtered as dates. A date inside the ordinary calendar goes
  // into the Standard arm, as the stored-text reader files it, so both routes give one index key.
  PropertyValue operator()(const ExtendedDateValue& v) const {
    if (std::optional<CalendarDate> d = v.to_calendar_date())
      return PropertyValue::extended_date(StoredExtendedDate{*d});
    return PropertyValue::extended_date(StoredExtendedDate{ExtendedDate{v.year, v.month, v.day}});
  }
  PropertyValue operator()(const ExtendedLocalDateTimeValue& v) const {
    // The extended value's clock fields are folded into seconds of the day plus nanoseconds.
    const TimeOfDay time{v.second_of_day(), v.nanosecond};
    if (std::optional<CalendarDate> d = v.date.to_calendar_date())
      return PropertyValue::extended_local_datetime(
          StoredExtendedLocalDateTime{LocalDateTime{*d, time}});
    return PropertyValue::extended_local_datetime(StoredExtendedLocalDateTime{
        ExtendedLocalDateTime{ExtendedDate{v.date.year, v.date.month, v.date.day}, time}});
  }
};

}  // namespace

// convert_nested calls the lambda once per item it converts, so the poll strides through a long
// list item by item.
PropertyValue value_to_property(const Value& value) {
  // A list of millions of items (a parameter stored as given) takes seconds: polled per item.
  StridedPoll poll;
  return convert_nested<PropertyValue>(value, [&poll](const Value& v) {
    poll();
    return std::visit(ToProperty{}, v.data());
  });
}

// ---- stored value -> query value ------------------------------------------------------------

namespace {

// A Standard arm reads back as a plain Date, so an extended date inside the ordinary calendar,
// filed Standard on the way in, returns as a Date, not an ExtendedDate.
Value from_extended_date(const StoredExtendedDate& d) {
  if (d.is_standard()) return Value::date(DateValue{d.standard()});
  const ExtendedDate& e = d.extended();
  return Value::extended_date(ExtendedDateValue{e.year, e.month, e.day});
}

Value from_extended_local_datetime(const StoredExtendedLocalDateTime& dt) {
  if (dt.is_standard()) return Value::local_datetime(LocalDateTimeValue{dt.standard()});
  const ExtendedLocalDateTime& e = dt.extended();
  ExtendedLocalDateTimeValue v;
  v.date = ExtendedDateValue{e.date.year, e.date.month, e.date.day};
  // The seconds of the day are split into clock fields: 45296 gives 12 hours, 754 % 60 = 34
  // minutes and 56 seconds.
  v.hour = static_cast<uint8_t>(e.time.seconds / 3600);
  v.minute = static_cast<uint8_t>(e.time.seconds / 60 % 60);
  v.second = static_cast<uint8_t>(e.time.seconds % 60);
  v.nanosecond = e.time.nanos;
  return Value::extended_local_datetime(v);
}

// Shared by the copying and the moving conversion: each payload arrives as `const T&` or `T&&`.
template <bool Move>
struct FromProperty {
  // The copying conversion takes each payload as const T&, the moving one as T&&.
  template <class T>
  using Arg = std::conditional_t<Move, T&&, const T&>;

  Value operator()(Arg<std::monostate>) const { return Value::null(); }
  Value operator()(Arg<bool> b) const { return Value::boolean(b); }
  Value operator()(Arg<int64_t> i) const { return Value::integer(i); }
  Value operator()(Arg<double> d) const { return Value::floating(d); }
  // A stored text is one block of its own, which a query string cannot take over: copied.
  Value operator()(std::string_view s) const { return Value::string(std::string(s)); }
  // Only empty containers arrive here: convert_nested walks the others.
  Value operator()(Arg<PropertyList>) const { return Value::list({}); }
  Value operator()(Arg<PropertyMap>) const { return Value::map({}); }
  Value operator()(Arg<DateValue> v) const { return Value::date(v); }
  Value operator()(Arg<TimeValue> v) const { return Value::time(v); }
  Value operator()(Arg<LocalTimeValue> v) const { return Value::local_time(v); }
  // A named rvalue reference is an lvalue; the cast passes the date-time on as an rvalue in the
  // moving conversion.
  Value operator()(Arg<DateTimeValue> v) const {
    return Value::datetime(static_cast<Arg<DateTimeValue>>(v));
  }
  Value operator()(Arg<LocalDateTimeValue> v) const { return Value::local_datetime(v); }
  Value operator()(Arg<DurationValue> v) const { return Value::duration(v); }
  Value operator()(Arg<StoredExtendedDate> v) const { return from_extended_date(v); }
  Value operator()(Arg<StoredExtendedLocalDateTime> v) const {
    return from_extended_local_datetime(v);
  }
};

// With `Move`, nested payloads are moved out of the stored value (strings are copied).
template <bool Move>
Value from_property_impl(std::conditional_t<Move, PropertyValue&, const PropertyValue&> stored) {
  using Src = std::conditional_t<Move, PropertyValue, const PropertyValue>;
  // A property stored as given may hold millions of items: polled per item.
  StridedPoll poll;
  return convert_nested<Value>(stored, [&poll](Src& v) -> Value {
    poll();
    if constexpr (Move) {
      // `x` binds to the unboxed payload in place; std::move lets FromProperty<true> take nested
      // payloads over rather than copy them.
      return v.data().visit([](auto&& x) { return FromProperty<true>{}(std::move(x)); });
    } else {
      return v.data().visit([](const auto& x) { return FromProperty<false>{}(x); });
    }
  });
}

}  // namespace

// The flat kinds are built directly, with no poll and no walk; every other kind, the temporal ones
// included, goes through the copying walk.
Value value_from_property(const PropertyValue& stored) {
  // Most stored values are flat: they need no walk.
  switch (stored.kind()) {
    case PropertyKind::Null:
      return Value::null();
    case PropertyKind::Bool:
      return Value::boolean(stored.as_bool());
    case PropertyKind::Integer:
      return Value::integer(stored.as_int());
    case PropertyKind::Float:
      return Value::floating(stored.as_float());
    case PropertyKind::String:
      return Value::string(std::string(stored.as_string()));
    default:
      return from_property_impl<false>(stored);
  }
}

// Reuses what `out` already holds where it can: a string target keeps its buffer, and the other
// flat kinds are emplaced into the variant. Any other stored kind replaces `out` entirely with a
// freshly converted value.
void assign_from_property(Value& out, const PropertyValue& stored) {
  Value::Data& d = out.data();
  switch (stored.kind()) {
    case PropertyKind::Null:
      d.emplace<0>();
      return;
    case PropertyKind::Bool:
      d.emplace<1>(stored.as_bool());
      return;
    case PropertyKind::Integer:
      d.emplace<2>(stored.as_int());
      return;
    case PropertyKind::Float:
      d.emplace<3>(stored.as_float());
      return;
    case PropertyKind::String:
      // `d` is the query value's variant, whose alternative 4 is its string.
      if (std::string* text = std::get_if<4>(&d)) {
        text->assign(stored.as_string());  // keeps the text's buffer
      } else {
        d.emplace<4>(stored.as_string());
      }
      return;
    default:
      out = from_property_impl<false>(stored);
  }
}

// No flat shortcut here: even a flat value passes through the walk, and nested payloads are moved
// out of `stored` rather than copied.
Value value_from_property(PropertyValue&& stored) {
  return from_property_impl<true>(stored);
}

// Forwards to the free function, as the overload below does for the moving form.
Value Value::from_property(const PropertyValue& stored) {
  return value_from_property(stored);
}

Value Value::from_property(PropertyValue&& stored) {
  return value_from_property(std::move(stored));
}

}  // namespace zub
