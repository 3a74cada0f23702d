// Query values to Python objects. Containers are created at their final size and put in place at
// once; a work stack then fills them, so nesting depth costs heap, not call stack. When a
// conversion fails, releasing the root releases everything built under it.
#include "python/convert.h"

#include <datetime.h>
#include <fmt/format.h>

namespace zub::python {

const DictKeys& dict_keys() {
  static const DictKeys keys = [] {
    auto intern = [](const char* text) { return check(PyUnicode_InternFromString(text)); };
    return DictKeys{intern("id"),          intern("labels"),        intern("properties"),
                    intern("start_node_id"), intern("end_node_id"), intern("type"),
                    intern("nodes"),       intern("relationships"), intern("months"),
                    intern("days"),        intern("seconds"),       intern("nanoseconds")};
  }();
  return keys;
}

namespace {

void import_datetime() {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw_python_error();
  }
}

PyObject* new_str(std::string_view s) {
  return check(PyUnicode_FromStringAndSize(s.data(), Py_ssize_t(s.size())));
}

// Sets d[key] = owned value.
void set_item(PyObject* dict, PyObject* key, PyObject* owned) {
  const int rc = PyDict_SetItem(dict, key, owned);
  Py_DECREF(owned);
  if (rc < 0) throw_python_error();
}

// A fixed offset without a name.
Ref offset_zone(int32_t offset_seconds) {
  Ref delta(check(PyDelta_FromDSU(0, offset_seconds, 0)));
  return Ref(check(PyTimeZone_FromOffset(delta.get())));
}

PyObject* time_object(const TimeOfDay& t, PyObject* zone) {
  return check(PyDateTimeAPI->Time_FromTime(int(t.hour()), int(t.minute()), int(t.second()),
                                            int(t.nanos / 1000), zone ? zone : Py_None,
                                            PyDateTimeAPI->TimeType));
}

PyObject* datetime_object(const LocalDateTime& dt, PyObject* zone) {
  const calendar::YearMonthDay d = dt.date.ymd();
  return check(PyDateTimeAPI->DateTime_FromDateAndTime(
      int(d.year), int(d.month), int(d.day), int(dt.time.hour()), int(dt.time.minute()),
      int(dt.time.second()), int(dt.time.nanos / 1000), zone ? zone : Py_None,
      PyDateTimeAPI->DateTimeType));
}

// Months = 0: a timedelta of the days with whole days of the seconds carried over. A day total
// beyond timedelta's range is refused, never cut down.
PyObject* timedelta_object(const DurationValue& d) {
  constexpr int64_t kMaxDays = 999999999;
  const int64_t carried = d.seconds / 86400;
  const __int128 days = __int128(d.days) + carried;
  if (days > kMaxDays || days < -kMaxDays) {
    // The sum fits in 65 bits; print it through its halves.
    const bool negative = days < 0;
    const unsigned __int128 magnitude = negative ? -(unsigned __int128)days : days;
    const uint64_t high = uint64_t(magnitude / 10000000000000000000ull);
    const uint64_t low = uint64_t(magnitude % 10000000000000000000ull);
    const std::string digits =
        high != 0 ? fmt::format("{}{:019}", high, low) : fmt::format("{}", low);
    fail(PyExc_OverflowError, fmt::format("days={}{}; must have magnitude <= {}",
                                          negative ? "-" : "", digits, kMaxDays));
  }
  return check(PyDelta_FromDSU(int(days), int(d.seconds - carried * 86400), int(d.nanos / 1000)));
}

PyObject* duration_dict(const DurationValue& d) {
  const DictKeys& k = dict_keys();
  Ref dict(check(PyDict_New()));
  set_item(dict.get(), k.months, check(PyLong_FromLongLong(d.months)));
  set_item(dict.get(), k.days, check(PyLong_FromLongLong(d.days)));
  set_item(dict.get(), k.seconds, check(PyLong_FromLongLong(d.seconds)));
  set_item(dict.get(), k.nanoseconds, check(PyLong_FromLong(d.nanos)));
  return dict.release();
}

// The Python form of a null, boolean, number or string; null for every other kind.
PyObject* scalar_object(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null:
      return Py_NewRef(Py_None);
    case ValueKind::Boolean:
      return Py_NewRef(v.as_bool() ? Py_True : Py_False);
    case ValueKind::Integer:
      return check(PyLong_FromLongLong(v.as_int()));
    case ValueKind::Float:
      return check(PyFloat_FromDouble(v.as_float()));
    case ValueKind::String:
      return new_str(v.as_string());
    default:
      return nullptr;
  }
}

// An open container waiting for its elements.
struct Fill {
  enum Kind : uint8_t { List, Map, Nodes, Relationships } kind;
  PyObject* target;  // kept alive by the root object
  const void* source;
  size_t next = 0;
};

// The poll counts about one unit per element, more for the dicts of a node, relationship or path
// (a node of a few properties weighs about a dozen).
class Builder {
 public:
  explicit Builder(StridedPoll& poll) : poll_(poll) {}

  Ref run(const Value& root) {
    Ref result(make(root));
    while (!fills_.empty()) {
      // A signal handler run here cannot change what is converted: the values are the engine's.
      poll_();
      Fill& f = fills_.back();
      const size_t i = f.next++;
      PyObject* target = f.target;
      switch (f.kind) {
        case Fill::List: {
          const auto& items = *static_cast<const ValueList*>(f.source);
          if (i == items.size()) break;
          PyList_SET_ITEM(target, Py_ssize_t(i), make(items[i]));
          continue;
        }
        case Fill::Map: {
          const auto& map = *static_cast<const ValueMap*>(f.source);
          if (i == map.size()) break;
          Ref key(new_str(map.key_at(i)));
          const int rc = PyDict_SetItem(target, key.get(), Ref(make(map.value_at(i))).get());
          if (rc < 0) throw_python_error();
          continue;
        }
        case Fill::Nodes: {
          const auto& nodes = *static_cast<const std::vector<NodeRef>*>(f.source);
          if (i == nodes.size()) break;
          PyList_SET_ITEM(target, Py_ssize_t(i), node_dict(*nodes[i]));
          continue;
        }
        case Fill::Relationships: {
          const auto& rels = *static_cast<const std::vector<RelationshipRef>*>(f.source);
          if (i == rels.size()) break;
          PyList_SET_ITEM(target, Py_ssize_t(i), relationship_dict(*rels[i]));
          continue;
        }
      }
      fills_.pop_back();
    }
    return result;
  }

 private:
  // A new reference to the value's Python form; its elements, if any, are filled later.
  PyObject* make(const Value& v) {
    if (PyObject* scalar = scalar_object(v)) return scalar;
    switch (v.kind()) {
      case ValueKind::Null:
      case ValueKind::Boolean:
      case ValueKind::Integer:
      case ValueKind::Float:
      case ValueKind::String:
        break;  // made above
      case ValueKind::List: {
        const ValueList& items = v.as_list();
        PyObject* list = check(PyList_New(Py_ssize_t(items.size())));
        if (!items.empty()) fills_.push_back({Fill::List, list, &items});
        return list;
      }
      case ValueKind::Map:
        return map_dict(v.as_map());
      case ValueKind::Node:
        return node_dict(v.as_node());
      case ValueKind::Relationship:
        return relationship_dict(v.as_relationship());
      case ValueKind::Path:
        return path_dict(v.as_path());
      case ValueKind::Date: {
        import_datetime();
        const calendar::YearMonthDay d = v.as_date().date.ymd();
        return check(PyDate_FromDate(int(d.year), int(d.month), int(d.day)));
      }
      case ValueKind::Time: {
        import_datetime();
        const TimeValue& t = v.as_time();
        Ref zone = offset_zone(t.offset);
        return time_object(t.time, zone.get());
      }
      case ValueKind::LocalTime:
        import_datetime();
        return time_object(v.as_local_time().time, nullptr);
      case ValueKind::DateTime: {
        import_datetime();
        const DateTimeValue& dt = v.as_datetime();
        Ref zone = offset_zone(dt.offset);
        return datetime_object(dt.local(), zone.get());
      }
      case ValueKind::LocalDateTime:
        import_datetime();
        return datetime_object(v.as_local_datetime().datetime, nullptr);
      case ValueKind::Duration: {
        const DurationValue& d = v.as_duration();
        if (d.months != 0) return duration_dict(d);
        import_datetime();
        return timedelta_object(d);
      }
      case ValueKind::ExtendedDate:
        return new_str(v.as_extended_date().fmt());
      case ValueKind::ExtendedLocalDateTime:
        return new_str(v.as_extended_local_datetime().fmt());
    }
    fail(PyExc_RuntimeError, "Internal error: value of unknown kind");
  }

  PyObject* map_dict(const ValueMap& map) {
    PyObject* dict = check(PyDict_New());
    if (!map.empty()) fills_.push_back({Fill::Map, dict, &map});
    return dict;
  }

  PyObject* node_dict(const NodeValue& n) {
    poll_(3 + n.labels.size());
    const DictKeys& k = dict_keys();
    Ref dict(check(PyDict_New()));
    set_item(dict.get(), k.id, check(PyLong_FromUnsignedLongLong(n.id)));
    Ref labels(check(PyList_New(Py_ssize_t(n.labels.size()))));
    for (size_t i = 0; i < n.labels.size(); ++i) {
      PyList_SET_ITEM(labels.get(), Py_ssize_t(i), new_str(n.labels[i]));
    }
    set_item(dict.get(), k.labels, labels.release());
    set_item(dict.get(), k.properties, map_dict(n.properties));
    return dict.release();
  }

  PyObject* relationship_dict(const RelationshipValue& r) {
    poll_(5);
    const DictKeys& k = dict_keys();
    Ref dict(check(PyDict_New()));
    set_item(dict.get(), k.id, check(PyLong_FromUnsignedLongLong(r.id)));
    set_item(dict.get(), k.start_node_id, check(PyLong_FromUnsignedLongLong(r.start_node_id)));
    set_item(dict.get(), k.end_node_id, check(PyLong_FromUnsignedLongLong(r.end_node_id)));
    set_item(dict.get(), k.type, new_str(r.rel_type));
    set_item(dict.get(), k.properties, map_dict(r.properties));
    return dict.release();
  }

  PyObject* path_dict(const PathValue& p) {
    poll_(3);
    const DictKeys& k = dict_keys();
    Ref dict(check(PyDict_New()));
    Ref nodes(check(PyList_New(Py_ssize_t(p.nodes.size()))));
    PyObject* node_list = nodes.get();  // stays alive inside the dict
    set_item(dict.get(), k.nodes, nodes.release());
    if (!p.nodes.empty()) fills_.push_back({Fill::Nodes, node_list, &p.nodes});
    Ref rels(check(PyList_New(Py_ssize_t(p.relationships.size()))));
    PyObject* rel_list = rels.get();
    set_item(dict.get(), k.relationships, rels.release());
    if (!p.relationships.empty()) fills_.push_back({Fill::Relationships, rel_list, &p.relationships});
    return dict.release();
  }

  std::vector<Fill> fills_;
  StridedPoll& poll_;
};

}  // namespace

Ref value_to_py(const Value& value, StridedPoll& poll) {
  // Most result values are scalars: they need no work stack.
  if (PyObject* scalar = scalar_object(value)) return Ref(scalar);
  return Builder(poll).run(value);
}

}  // namespace zub::python
