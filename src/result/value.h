// Query values: everything the engine computes with, binds, passes to functions and returns.
//
// How to use a `Value` (18 kinds; `kind()` gives the `ValueKind`):
//   construct                                   inspect
//   Value() / Value::null()                     is_null()
//   Value::boolean(true)                        is_bool()      as_bool()
//   Value::integer(int64_t)                     is_int()       as_int()
//   Value::floating(double)                     is_float()     as_float()
//   Value::string(std::string)                  is_string()    as_string()     (UTF-8 bytes)
//   Value::list(ValueList)                      is_list()      as_list()       (mutable overload)
//   Value::map(ValueMap)                        is_map()       as_map()        (mutable overload)
//   Value::node(NodeValue | NodeRef)            is_node()      as_node(), node_ref()
//   Value::relationship(RelationshipValue|Ref)  is_relationship()  as_relationship(),
//   relationship_ref() Value::path(PathValue | PathRef)            is_path()      as_path(),
//   path_ref() Value::date(DateValue)                      is_date()      as_date()
//   Value::time(TimeValue)                      is_time()      as_time()
//   Value::local_time(LocalTimeValue)           is_local_time()    as_local_time()
//   Value::datetime(DateTimeValue)              is_datetime()      as_datetime()
//   Value::local_datetime(LocalDateTimeValue)   is_local_datetime()  as_local_datetime()
//   Value::duration(DurationValue)              is_duration()  as_duration()
//   Value::extended_date(ExtendedDateValue)     is_extended_date()  as_extended_date()
//   Value::extended_local_datetime(...)         is_extended_local_datetime()
//   as_extended_local_datetime()
// `is_number()` is Integer or Float; `number()` reads either as a double. An `as_*` accessor on
// the wrong kind throws Error::Internal. `data()` exposes the underlying std::variant (alternative
// index == kind index) for std::visit.
//
// Copies: a `Value` copy behaves as a deep copy. Strings, lists and maps are copied; node,
// relationship and path payloads are immutable and shared (reference-counted), so copying a row
// never copies properties. To change a node payload, copy it out (`NodeValue n = v.as_node();`),
// change the copy and make a new value. A node or relationship may be held by id alone
// (`Value::stored_node`): its payload is read from its source the first time more than the id
// (`node_id()`, `relationship_id()`) is asked for.
//
// Comparison (value_order.h): `a.eq(b)` is structural equality (1 = 1.0, NaN <> NaN, maps by
// content, nodes by id); `compare_values` the partial order of < <= > >=; `order_values` the total
// order of ORDER BY, min and max. `debug_text()` is the value's identity for grouping, DISTINCT
// and UNION: two values are the same exactly when their debug texts are equal.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "result/extended_temporal.h"
#include "result/ordered_map.h"
#include "result/temporal.h"

namespace zub {

class Value;
class PropertyValue;
struct NodeValue;
struct RelationshipValue;
struct PathValue;

using ValueList = std::vector<Value>;
using ValueMap = OrderedMap<Value>;
using NodeRef = std::shared_ptr<const NodeValue>;
using RelationshipRef = std::shared_ptr<const RelationshipValue>;
using PathRef = std::shared_ptr<const PathValue>;

// Reads a stored node or relationship for a value that was handed on holding only its id.
// A source lives as long as the statement whose values name it; the statement reads every such
// value before its rows leave it (Value::read_stored).
class EntitySource {
 public:
  virtual NodeRef read_node(uint64_t id) const = 0;
  virtual RelationshipRef read_relationship(uint64_t id) const = 0;

 protected:
  ~EntitySource() = default;
};

// A node or relationship as a value holds: its id, and its payload once something reads more than
// the id. A match that binds a million nodes only to count them or to read one property of each
// never copies their records.
template <class Payload>
class EntityHandle {
 public:
  using Ref = std::shared_ptr<const Payload>;

  explicit EntityHandle(Ref ref) noexcept : ref_(std::move(ref)), id_(ref_->id) {}
  EntityHandle(uint64_t id, const EntitySource& source) noexcept : id_(id), source_(&source) {}

  uint64_t id() const { return id_; }
  // Whether the payload is at hand; until then the source holds the record.
  bool read() const { return ref_ != nullptr; }
  const EntitySource* source() const { return source_; }
  const Ref& ref() const {
    if (!ref_) read_payload();
    return ref_;
  }
  // Names another stored entity of the same source (a match moving on), with no payload.
  void rebind(uint64_t id) {
    if (ref_) ref_.reset();
    id_ = id;
  }

 private:
  void read_payload() const;

  mutable Ref ref_;  // empty until read
  uint64_t id_ = 0;
  const EntitySource* source_ = nullptr;
};

using NodeHandle = EntityHandle<NodeValue>;
using RelationshipHandle = EntityHandle<RelationshipValue>;

// Kinds in variant order; the position is the kind's index.
enum class ValueKind : uint8_t {
  Null,
  Boolean,
  Integer,
  Float,
  String,
  List,
  Map,
  Node,
  Relationship,
  Path,
  Date,
  Time,
  LocalTime,
  DateTime,
  LocalDateTime,
  Duration,
  ExtendedDate,
  ExtendedLocalDateTime,
};

// "NULL", "BOOLEAN", ..., "LOCAL TIME", "DATE TIME", ...; the extended kinds share the names
// "DATE" and "LOCAL DATE TIME".
const char* value_kind_name(ValueKind kind);

class Value {
 public:
  using Data = std::variant<std::monostate, bool, int64_t, double, std::string, ValueList, ValueMap,
                            NodeHandle, RelationshipHandle, PathRef, DateValue, TimeValue,
                            LocalTimeValue, DateTimeValue, LocalDateTimeValue, DurationValue,
                            ExtendedDateValue, ExtendedLocalDateTimeValue>;

  Value() noexcept : data_() {}
  // Copying, destroying, printing and comparing never recurse per nesting level, so a list
  // nested 100,000 deep is handled without exhausting the stack.
  Value(const Value& other) : data_(other.is_nonempty_container() ? Data() : other.data_) {
    if (other.is_nonempty_container()) copy_nested(other);
  }
  Value(Value&& other) noexcept : data_(std::move(other.data_)) {}
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    data_ = std::move(other.data_);
    return *this;
  }
  // Most values own nothing (numbers, booleans, null, ids): for them this is one test, with no
  // call and no dispatch on the kind.
  ~Value() {
    if (owns_heap()) destroy_owned();
  }

  static Value null() { return Value(); }
  static Value boolean(bool b) { return Value(Data(std::in_place_index<1>, b)); }
  static Value integer(int64_t i) { return Value(Data(std::in_place_index<2>, i)); }
  static Value floating(double d) { return Value(Data(std::in_place_index<3>, d)); }
  static Value string(std::string s) { return Value(Data(std::in_place_index<4>, std::move(s))); }
  static Value list(ValueList l) { return Value(Data(std::in_place_index<5>, std::move(l))); }
  static Value map(ValueMap m) { return Value(Data(std::in_place_index<6>, std::move(m))); }
  static Value node(NodeValue n);
  static Value node(NodeRef n);
  static Value relationship(RelationshipValue r);
  static Value relationship(RelationshipRef r);
  // A stored node or relationship by its id, read through `source` when more than the id is read.
  static Value stored_node(uint64_t id, const EntitySource& source) {
    return Value(Data(std::in_place_index<7>, id, source));
  }
  static Value stored_relationship(uint64_t id, const EntitySource& source) {
    return Value(Data(std::in_place_index<8>, id, source));
  }
  static Value path(PathValue p);
  static Value path(PathRef p);
  static Value date(DateValue d) { return Value(Data(std::in_place_index<10>, d)); }
  static Value time(TimeValue t) { return Value(Data(std::in_place_index<11>, t)); }
  static Value local_time(LocalTimeValue t) { return Value(Data(std::in_place_index<12>, t)); }
  static Value datetime(DateTimeValue dt) {
    return Value(Data(std::in_place_index<13>, std::move(dt)));
  }
  static Value local_datetime(LocalDateTimeValue dt) {
    return Value(Data(std::in_place_index<14>, dt));
  }
  static Value duration(DurationValue d) { return Value(Data(std::in_place_index<15>, d)); }
  static Value extended_date(ExtendedDateValue d) {
    return Value(Data(std::in_place_index<16>, d));
  }
  static Value extended_local_datetime(ExtendedLocalDateTimeValue dt) {
    return Value(Data(std::in_place_index<17>, dt));
  }
  // The query form of a stored value (defined with PropertyValue); the rvalue form moves strings,
  // lists and maps out of the stored value.
  static Value from_property(const PropertyValue& stored);
  static Value from_property(PropertyValue&& stored);

  ValueKind kind() const { return ValueKind(data_.index()); }
  const Data& data() const { return data_; }
  Data& data() { return data_; }

  bool is_null() const { return kind() == ValueKind::Null; }
  bool is_bool() const { return kind() == ValueKind::Boolean; }
  bool is_int() const { return kind() == ValueKind::Integer; }
  bool is_float() const { return kind() == ValueKind::Float; }
  bool is_number() const { return is_int() || is_float(); }
  bool is_string() const { return kind() == ValueKind::String; }
  bool is_list() const { return kind() == ValueKind::List; }
  bool is_map() const { return kind() == ValueKind::Map; }
  bool is_node() const { return kind() == ValueKind::Node; }
  bool is_relationship() const { return kind() == ValueKind::Relationship; }
  bool is_path() const { return kind() == ValueKind::Path; }
  bool is_date() const { return kind() == ValueKind::Date; }
  bool is_time() const { return kind() == ValueKind::Time; }
  bool is_local_time() const { return kind() == ValueKind::LocalTime; }
  bool is_datetime() const { return kind() == ValueKind::DateTime; }
  bool is_local_datetime() const { return kind() == ValueKind::LocalDateTime; }
  bool is_duration() const { return kind() == ValueKind::Duration; }
  bool is_extended_date() const { return kind() == ValueKind::ExtendedDate; }
  bool is_extended_local_datetime() const { return kind() == ValueKind::ExtendedLocalDateTime; }
  // One of the ten temporal kinds (Date .. ExtendedLocalDateTime).
  bool is_temporal() const { return kind() >= ValueKind::Date; }

  bool as_bool() const { return get<1>(); }
  int64_t as_int() const { return get<2>(); }
  double as_float() const { return get<3>(); }
  // Integer or Float as a double (the integer converted to the nearest double).
  double number() const;
  const std::string& as_string() const { return get<4>(); }
  std::string& as_string() { return get<4>(); }
  const ValueList& as_list() const { return get<5>(); }
  ValueList& as_list() { return get<5>(); }
  const ValueMap& as_map() const { return get<6>(); }
  ValueMap& as_map() { return get<6>(); }
  const NodeValue& as_node() const { return *get<7>().ref(); }
  const NodeRef& node_ref() const { return get<7>().ref(); }
  const NodeHandle& node_handle() const { return get<7>(); }
  uint64_t node_id() const { return get<7>().id(); }
  const RelationshipValue& as_relationship() const { return *get<8>().ref(); }
  const RelationshipRef& relationship_ref() const { return get<8>().ref(); }
  const RelationshipHandle& relationship_handle() const { return get<8>(); }
  uint64_t relationship_id() const { return get<8>().id(); }
  const PathValue& as_path() const { return *get<9>(); }
  const PathRef& path_ref() const { return get<9>(); }
  const DateValue& as_date() const { return get<10>(); }
  const TimeValue& as_time() const { return get<11>(); }
  const LocalTimeValue& as_local_time() const { return get<12>(); }
  const DateTimeValue& as_datetime() const { return get<13>(); }
  const LocalDateTimeValue& as_local_datetime() const { return get<14>(); }
  const DurationValue& as_duration() const { return get<15>(); }
  const ExtendedDateValue& as_extended_date() const { return get<16>(); }
  const ExtendedLocalDateTimeValue& as_extended_local_datetime() const { return get<17>(); }

  // Deep copy (a plain copy behaves the same; this names the intent).
  Value clone() const { return *this; }

  // Reads the payload of every node and relationship held only by id, nested ones included, so
  // the value no longer needs their source.
  void read_stored() const;

  // Structural equality (see value_order.h for the rules).
  bool eq(const Value& other) const;

  // The exact debug text, e.g. `Integer(1)`, `List([Integer(1), Float(2.5)])`.
  std::string debug_text() const;
  void append_debug_text(std::string& out) const;

 private:
  explicit Value(Data d) noexcept : data_(std::move(d)) {}

  template <size_t I>
  const std::variant_alternative_t<I, Data>& get() const {
    if (data_.index() != I) wrong_kind(ValueKind(I));
    return *std::get_if<I>(&data_);
  }
  template <size_t I>
  std::variant_alternative_t<I, Data>& get() {
    if (data_.index() != I) wrong_kind(ValueKind(I));
    return *std::get_if<I>(&data_);
  }
  [[noreturn]] void wrong_kind(ValueKind wanted) const;
  // A list or map holding at least one element.
  bool is_nonempty_container() const {
    if (const auto* l = std::get_if<5>(&data_)) return !l->empty();
    if (const auto* m = std::get_if<6>(&data_)) return !m->empty();
    return false;
  }
  template <class>
  friend struct NestedWalk;
  void copy_nested(const Value& other);
  void release_nested() noexcept;

  // The kinds whose payload has a destructor of its own.
  static constexpr uint32_t kOwningKinds = []<size_t... I>(std::index_sequence<I...>) {
    return ((std::is_trivially_destructible_v<std::variant_alternative_t<I, Data>> ? 0u
                                                                                  : 1u << I) |
            ...);
  }(std::make_index_sequence<std::variant_size_v<Data>>{});
  static_assert(std::variant_size_v<Data> < 32);
  // A valueless payload (index npos, 31 after the mask) owns nothing.
  bool owns_heap() const { return (kOwningKinds >> (data_.index() & 31)) & 1u; }
  void destroy_owned() noexcept;

  // In a union so that the destructor alone decides whether the payload's needs running.
  union {
    Data data_;
  };
};

// The type name of a value's kind, for error messages.
inline const char* value_type_name(const Value& v) {
  return value_kind_name(v.kind());
}

// A copy of a stored node, detached from the store.
struct NodeValue {
  uint64_t id = 0;
  std::vector<std::string> labels;  // in the order the store listed them
  ValueMap properties;
};

// A copy of a stored relationship, detached from the store.
struct RelationshipValue {
  uint64_t id = 0;
  std::string rel_type;
  uint64_t start_node_id = 0;
  uint64_t end_node_id = 0;
  ValueMap properties;
};

// Nodes from the start of the path; one relationship fewer than nodes.
struct PathValue {
  std::vector<NodeRef> nodes;
  std::vector<RelationshipRef> relationships;
};

template <class Payload>
void EntityHandle<Payload>::read_payload() const {
  if constexpr (std::is_same_v<Payload, NodeValue>) {
    ref_ = source_->read_node(id_);
  } else {
    ref_ = source_->read_relationship(id_);
  }
}

inline Value Value::node(NodeValue n) {
  return Value(Data(std::in_place_index<7>, std::make_shared<const NodeValue>(std::move(n))));
}
inline Value Value::node(NodeRef n) {
  return Value(Data(std::in_place_index<7>, std::move(n)));
}
inline Value Value::relationship(RelationshipValue r) {
  return Value(
      Data(std::in_place_index<8>, std::make_shared<const RelationshipValue>(std::move(r))));
}
inline Value Value::relationship(RelationshipRef r) {
  return Value(Data(std::in_place_index<8>, std::move(r)));
}
inline Value Value::path(PathValue p) {
  return Value(Data(std::in_place_index<9>, std::make_shared<const PathValue>(std::move(p))));
}
inline Value Value::path(PathRef p) {
  return Value(Data(std::in_place_index<9>, std::move(p)));
}

// Debug text helpers shared with the stored property values.
// Float text: "1.0", "1000000000000000.0", "1e16", "1e-5", "-0.0", "NaN", "inf", "-inf".
void append_float_text(std::string& out, double d);
std::string float_text(double d);
// String text: quoted, with \0 \t \r \n \\ \" and \u{hex} escapes for unprintable characters.
void append_string_text(std::string& out, std::string_view s);
std::string string_text(std::string_view s);
// Record texts of the temporal payloads, e.g. `DateValue { date: 2024-01-05 }`.
void append_debug_text(std::string& out, const DateValue& v);
void append_debug_text(std::string& out, const TimeValue& v);
void append_debug_text(std::string& out, const LocalTimeValue& v);
void append_debug_text(std::string& out, const DateTimeValue& v);
void append_debug_text(std::string& out, const LocalDateTimeValue& v);
void append_debug_text(std::string& out, const DurationValue& v);
void append_debug_text(std::string& out, const ExtendedDateValue& v);
void append_debug_text(std::string& out, const ExtendedLocalDateTimeValue& v);
void append_debug_text(std::string& out, const NodeValue& v);
void append_debug_text(std::string& out, const RelationshipValue& v);
void append_debug_text(std::string& out, const PathValue& v);
// Field texts: calendar date "2024-01-05" / "-0044-03-15"; time of day "12:00:00.500";
// local date-time "2024-01-05T12:00:00".
void append_date_debug_text(std::string& out, CalendarDate date);
void append_time_debug_text(std::string& out, const TimeOfDay& time);
void append_local_datetime_debug_text(std::string& out, const LocalDateTime& dt);

// Prints the debug text (for test failure messages).
std::ostream& operator<<(std::ostream& os, const Value& v);

}  // namespace zub
