// Values across the Python boundary.
//
//   py_to_value:   None, bool, int (beyond 64 bits: float), float (or anything with __float__ or
//                  __index__), str, list and dict with str keys, nested. Anything else raises
//                  ValueError "Unsupported Python type for Cypher value: <class '...'>"; a str
//                  that does not encode to UTF-8 raises the interpreter's UnicodeEncodeError.
//   value_to_py:   every kind of query value; nodes, relationships and paths as dicts, temporal
//                  values through the datetime C API, durations as timedelta (months = 0) or dict.
//
// Both walk nested containers with a work stack, so a list nested 100,000 deep converts without
// exhausting the call stack. Failures are thrown as binding-layer failures (binding.h). Both poll
// for interrupts as they go, counting the elements made rather than the depth: a list that holds
// one list twice on each of 60 levels stands for 2^60 elements.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <bit>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "python/binding.h"
#include "result/interrupt.h"
#include "result/value.h"

namespace zub::python {

// A Python object as a query value.
Value py_to_value(PyObject* obj);

// The entries of a dict (str keys) as a map of query values, in the dict's iteration order.
ValueMap dict_to_value_map(PyObject* dict);
// The same, into `out`: when `out` has the dict's keys in its order already and the values are
// plain scalars, only the values are written into its entries; otherwise `out` is made anew.
void dict_into_value_map(PyObject* dict, ValueMap& out);

// A new Python object for a query value. Its work is counted on `poll`, the poll of the whole
// result it is part of: a million small cells add up as one long list does.
Ref value_to_py(const Value& value, StridedPoll& poll);

// The Python objects of one result column, made cell after cell. A number or string equal to the
// cell before it takes the object made for that one (a join repeats the side it starts from on
// every row of that side's neighbours). Those objects are immutable, so sharing one shows only to
// `is`; the cell before must stay alive (it does: the whole result is converted at once) and so
// must its object (it does: the row before holds it).
class ColumnCells {
 public:
  // A new reference to the cell's Python form; a container's work is counted on `poll`.
  PyObject* make(const Value& v, StridedPoll& poll) {
    const Value::Data& d = v.data();
    switch (v.kind()) {
      case ValueKind::Integer: {
        const int64_t i = *std::get_if<2>(&d);
        if (last_ == ValueKind::Integer && bits_ == uint64_t(i)) return Py_NewRef(object_);
        return keep(ValueKind::Integer, uint64_t(i), nullptr, check(PyLong_FromLongLong(i)));
      }
      case ValueKind::Float: {
        // By bits: 0.0 and -0.0 stay apart.
        const double f = *std::get_if<3>(&d);
        const uint64_t bits = std::bit_cast<uint64_t>(f);
        if (last_ == ValueKind::Float && bits_ == bits) return Py_NewRef(object_);
        return keep(ValueKind::Float, bits, nullptr, check(PyFloat_FromDouble(f)));
      }
      case ValueKind::String: {
        const std::string& s = *std::get_if<4>(&d);
        if (last_ == ValueKind::String && *text_ == s) return Py_NewRef(object_);
        return keep(ValueKind::String, 0, &s,
                    check(PyUnicode_FromStringAndSize(s.data(), Py_ssize_t(s.size()))));
      }
      default:
        last_ = ValueKind::Null;
        return value_to_py(v, poll).release();
    }
  }

 private:
  PyObject* keep(ValueKind kind, uint64_t bits, const std::string* text, PyObject* made) {
    last_ = kind;
    bits_ = bits;
    text_ = text;
    object_ = made;
    return made;
  }

  ValueKind last_ = ValueKind::Null;   // the kind of the cell before when it can be shared
  uint64_t bits_ = 0;                  // its integer or float bits
  const std::string* text_ = nullptr;  // its text
  PyObject* object_ = nullptr;         // borrowed: the row before holds it
};

// Interned key strings of the node, relationship, path and duration dicts.
struct DictKeys {
  PyObject* id;
  PyObject* labels;
  PyObject* properties;
  PyObject* start_node_id;
  PyObject* end_node_id;
  PyObject* type;
  PyObject* nodes;
  PyObject* relationships;
  PyObject* months;
  PyObject* days;
  PyObject* seconds;
  PyObject* nanoseconds;
};
const DictKeys& dict_keys();

}  // namespace zub::python
