/*
 * Adds a public attribute to a module and records its name in __all__ first; the caller's
 * reference to the value is consumed on every return path, including each failure.
 */
#include "python/module_attributes.h"

namespace zub::python {

int add_module_attribute(PyObject* module, const char* name, PyObject* value) {
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    // Only a missing __all__ is answered by creating a new list; any other lookup error is passed
    // on.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
      Py_DECREF(value);
      return -1;
    }
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) < 0) {
      Py_XDECREF(all);
      Py_DECREF(value);
      return -1;
    }
  }
  PyObject* py_name = PyUnicode_FromString(name);
  int rc = py_name == nullptr ? -1 : PyList_Append(all, py_name);
  Py_XDECREF(py_name);
  Py_DECREF(all);
  if (rc < 0) {
    Py_DECREF(value);
    return -1;
  }
  rc = PyObject_SetAttrString(module, name, value);
  Py_DECREF(value);
  return rc;
}

}  // namespace zub::python
