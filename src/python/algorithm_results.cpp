// Argument conversions and result converters of the algorithm methods.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "python/algorithm_methods.h"

namespace zub::python {

uint64_t extract_node_id(PyObject* obj, const char* name) {
  Ref index(PyNumber_Index(obj));
  if (!index) rethrow_as_argument_error(name);
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) rethrow_as_argument_error(name);
  return v;
}

bool extract_flag(PyObject* obj, const char* name) {
  if (!PyBool_Check(obj)) {
    fail(PyExc_TypeError, fmt::format("argument '{}': '{}' object cannot be converted to 'bool'", name,
                                      type_name(obj)));
  }
  return obj == Py_True;
}

double extract_float(PyObject* obj, const char* name) {
  const double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) rethrow_as_argument_error(name);
  return v;
}

PyObject* scores_to_py(const bridge::Scores& scores) {
  Ref dict(check(PyDict_New()));
  for (const auto& [id, score] : scores) {
    Ref key(check(PyLong_FromUnsignedLongLong(id)));
    Ref value(check(PyFloat_FromDouble(score)));
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw_python_error();
  }
  return dict.release();
}

PyObject* id_list_to_py(const std::vector<NodeId>& ids) {
  Ref list(check(PyList_New(Py_ssize_t(ids.size()))));
  for (size_t i = 0; i < ids.size(); ++i) {
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), check(PyLong_FromUnsignedLongLong(ids[i])));
  }
  return list.release();
}

PyObject* id_lists_to_py(const bridge::Groups& groups) {
  Ref list(check(PyList_New(Py_ssize_t(groups.size()))));
  for (size_t i = 0; i < groups.size(); ++i) PyList_SET_ITEM(list.get(), Py_ssize_t(i), id_list_to_py(groups[i]));
  return list.release();
}

PyObject* cost_path_to_py(const bridge::CostPath& path) {
  Ref cost(check(PyFloat_FromDouble(path.cost)));
  Ref ids(id_list_to_py(path.path));
  return check(PyTuple_Pack(2, cost.get(), ids.get()));
}

void fail_cycle(const std::vector<NodeId>& nodes) {
  fail(PyExc_RuntimeError, fmt::format("Graph has cycles involving nodes: [{}]", fmt::join(nodes, ", ")));
}

}  // namespace zub::python
