// PropertyValue: the value a store keeps as a node or relationship property.
//
// Unlike a query `Value` it has no node, relationship or path kinds (those are stored as maps), and
// its two extended temporal kinds hold either an ordinary calendar value (`Standard`) or a record
// beyond the ordinary range (`Extended`). 15 kinds, in this order:
//   Null, Bool, Integer, Float, String, List, Map, Date, Time, LocalTime, DateTime, LocalDateTime,
//   Duration, ExtendedDate, ExtendedLocalDateTime.
//
//   PropertyValue::integer(5), PropertyValue::string("x"), PropertyValue::map(PropertyMap{...})
//   v.kind() == PropertyKind::Integer, v.as_int(), v.debug_text() == "Integer(5)"
//   value_to_property(Value) / value_from_property(PropertyValue) convert between the two forms.
//
// The debug text is the value's identity in property indexes and unique-constraint messages: the
// kind is part of it, so Integer 1, Float 1.0 and String "1" never share an index entry.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "result/property_data.h"

namespace zub {

class Value;
enum class PropertyKind : uint8_t {
  Null,
  Bool,
  Integer,
  Float,
  String,
  List,
  Map,
  Date,
  Time,
  LocalTime,
  DateTime,
  LocalDateTime,
  Duration,
  ExtendedDate,
  ExtendedLocalDateTime,
};

// Two words wide (see PropertyData): a map entry holding a number or a short string costs its key
// and 16 bytes.
class PropertyValue {
 public:
  using Data = PropertyData;

  PropertyValue() noexcept = default;
  // Copying, destroying and printing never recurse per nesting level, so a list nested 100,000
  // deep is stored, copied and dropped without exhausting the stack.
  PropertyValue(const PropertyValue& other)
      : data_(other.is_nonempty_container() ? Data() : other.data_) {
    if (other.is_nonempty_container()) copy_nested(other);
  }
  // A value moved from is Null (its box, if any, went with the move).
  PropertyValue(PropertyValue&& other) noexcept : data_(std::move(other.data_)) {}
  PropertyValue& operator=(const PropertyValue& other);
  PropertyValue& operator=(PropertyValue&& other) noexcept {
    if (this != &other) data_ = std::move(other.data_);
    return *this;
  }
  ~PropertyValue() {
    if (is_nonempty_container()) release_nested();
  }

  static PropertyValue null() { return PropertyValue(); }
  static PropertyValue boolean(bool b) { return make<1>(b); }
  static PropertyValue integer(int64_t i) { return make<2>(i); }
  static PropertyValue floating(double d) { return make<3>(d); }
  static PropertyValue string(std::string_view s) {
    PropertyValue v;
    v.data_.set_string(s);
    return v;
  }
  static PropertyValue string(const char* s) { return string(std::string_view(s)); }
  static PropertyValue list(PropertyList l) { return make<5>(std::move(l)); }
  static PropertyValue map(PropertyMap m) { return make<6>(std::move(m)); }
  static PropertyValue date(DateValue v) { return make<7>(v); }
  static PropertyValue time(TimeValue v) { return make<8>(v); }
  static PropertyValue local_time(LocalTimeValue v) { return make<9>(v); }
  static PropertyValue datetime(DateTimeValue v) { return make<10>(std::move(v)); }
  static PropertyValue local_datetime(LocalDateTimeValue v) { return make<11>(v); }
  static PropertyValue duration(DurationValue v) { return make<12>(v); }
  static PropertyValue extended_date(StoredExtendedDate v) { return make<13>(v); }
  static PropertyValue extended_local_datetime(StoredExtendedLocalDateTime v) {
    return make<14>(v);
  }

  PropertyKind kind() const { return PropertyKind(data_.index()); }
  const Data& data() const { return data_; }
  Data& data() { return data_; }

  bool is_null() const { return kind() == PropertyKind::Null; }
  bool as_bool() const { return get<1>(); }
  int64_t as_int() const { return get<2>(); }
  double as_float() const { return get<3>(); }
  std::string_view as_string() const {
    if (kind() != PropertyKind::String) wrong_kind(PropertyKind::String);
    return data_.string();
  }
  const PropertyList& as_list() const { return get<5>(); }
  const PropertyMap& as_map() const { return get<6>(); }
  const DateValue& as_date() const { return get<7>(); }
  const TimeValue& as_time() const { return get<8>(); }
  const LocalTimeValue& as_local_time() const { return get<9>(); }
  const DateTimeValue& as_datetime() const { return get<10>(); }
  const LocalDateTimeValue& as_local_datetime() const { return get<11>(); }
  const DurationValue& as_duration() const { return get<12>(); }
  const StoredExtendedDate& as_extended_date() const { return get<13>(); }
  const StoredExtendedLocalDateTime& as_extended_local_datetime() const { return get<14>(); }

  // A deep copy, map order kept (a plain copy does the same; this names the intent).
  PropertyValue clone() const { return *this; }

  // "Null", "Bool(true)", "Integer(5)", "String(\"x\")", "List([])", "Map({\"k\": Integer(1)})",
  // "Date(DateValue { date: 2024-01-05 })", "ExtendedDate(Extended(ExtendedDate { year: ... }))".
  std::string debug_text() const;
  void append_debug_text(std::string& out) const;

  // A list or map holding at least one element.
  bool is_nonempty_container() const {
    if (const auto* l = data_.get_if<5>()) return !unbox(*l).empty();
    if (const auto* m = data_.get_if<6>()) return !m->empty();
    return false;
  }

 private:
  template <size_t I, class A>
  static PropertyValue make(A&& a) {
    PropertyValue v;
    v.data_.emplace<I>(std::forward<A>(a));
    return v;
  }

  template <size_t I>
  const typename Unboxed<PropertyAlternative<I>>::type& get() const {
    const auto* p = data_.get_if<I>();
    if (p == nullptr) wrong_kind(PropertyKind(I));
    return unbox(*p);
  }
  [[noreturn]] void wrong_kind(PropertyKind wanted) const;
  template <class>
  friend struct NestedWalk;
  void copy_nested(const PropertyValue& other);
  void release_nested() noexcept;
  // The debug text of a value that is not a non-empty container.
  void append_flat_debug_text(std::string& out) const;

  Data data_;
};
static_assert(sizeof(PropertyValue) == 16);

// The kind's variant name: "Null", "Bool", ..., "ExtendedLocalDateTime".
const char* property_kind_name(PropertyKind kind);

// The stored form of a query value. Nodes, relationships and paths become maps ("_id", "_labels",
// "_type", "_start", "_end", "_nodes", "_relationships" first, then the properties; a property of
// the same name replaces the generated entry's value in its place); extended dates and date-times
// keep their kind (the Standard arm when the date lies in the ordinary calendar). Never fails.
PropertyValue value_to_property(const Value& value);

// The query form of a stored value; Standard extended arms read back as ordinary dates and
// date-times. Never fails. The rvalue form moves lists and maps instead of copying.
Value value_from_property(const PropertyValue& stored);
Value value_from_property(PropertyValue&& stored);
// `out = value_from_property(stored)`, with a flat value written into `out` in place (no value
// made and moved over per property read).
void assign_from_property(Value& out, const PropertyValue& stored);

// Prints the debug text (for test failure messages).
std::ostream& operator<<(std::ostream& os, const PropertyValue& v);

}  // namespace zub
