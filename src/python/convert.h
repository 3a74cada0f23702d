// Values across the Python boundary.
//
//   py_to_value:   None, bool, int (beyond 64 bits: float), float (or anything with __float__ or
//                  __index__), str, list and dict with str keys, nested. Anything else raises
//                  ValueError "Unsupported Python type for Cypher value: <class '...'>".
//   value_to_py:   every kind of query value; nodes, relationships and paths as dicts, temporal
//                  values through the datetime C API, durations as timedelta (months = 0) or dict.
//
// Both walk nested containers with a work stack, so a list nested 100,000 deep converts without
// exhausting the call stack. Failures are thrown as binding-layer failures (binding.h).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "python/binding.h"
#include "result/value.h"

namespace zub::python {

// A Python object as a query value.
Value py_to_value(PyObject* obj);

// The entries of a dict (str keys) as a map of query values, in the dict's iteration order.
ValueMap dict_to_value_map(PyObject* dict);

// A new Python object for a query value.
Ref value_to_py(const Value& value);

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
