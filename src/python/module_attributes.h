// Adding a public attribute to the module: the name joins `__all__`, in order of addition.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace zub::python {

// Appends `name` to the module's `__all__` (creating the list on first use), then sets the
// attribute. Steals the reference to `value` in every case. Returns 0, or -1 with an exception set.
int add_module_attribute(PyObject* module, const char* name, PyObject* value);

}  // namespace zub::python
