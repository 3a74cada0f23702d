// The extension module `_zub`: multi-phase initialisation through the CPython C API.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/binding.h"
#include "python/graph.h"
#include "python/module_attributes.h"
#include "python/networkit_class.h"
#include "python/query.h"
#include "python/stable_classes.h"
#include "result/interrupt.h"

namespace zub::python {
namespace {

constexpr const char* kVersion = "0.4.5";

// Adds a class object under its name (created on first need).
int add_class(PyObject* module, const char* name, PyTypeObject* (*type_of)()) {
  PyObject* type = guarded([&] { return reinterpret_cast<PyObject*>(type_of()); });
  if (type == nullptr) return -1;
  Py_INCREF(type);
  return add_module_attribute(module, name, type);
}

// Whether a signal handler asks the running call to end: Python runs handlers only on its main
// thread, and only a thread holding the interpreter lock may ask it to.
bool signal_handler_raised() {
  return PyGILState_Check() == 1 && PyErr_CheckSignals() != 0;
}

int init_module(PyObject* module) {
  install_interrupt_check(&signal_handler_raised);
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "expected a module object");
    return -1;
  }
  PyObject* version = PyUnicode_FromString(kVersion);
  if (version == nullptr) return -1;
  if (add_module_attribute(module, "__version__", version) < 0) return -1;
  PyTypeObject* graph = nullptr;
  if (guarded([&] { return reinterpret_cast<PyObject*>(graph = graph_type()); }) == nullptr) {
    return -1;
  }
  Py_INCREF(graph);
  if (add_module_attribute(module, "Graph", reinterpret_cast<PyObject*>(graph)) < 0) return -1;
  if (add_class(module, "NetworKitGraph", &networkit_graph_type) < 0) return -1;
  if (add_class(module, "RustworkxGraph", &rustworkx_graph_type) < 0) return -1;
  if (add_class(module, "GraphrsGraph", &graphrs_graph_type) < 0) return -1;
  PyObject* module_name = PyModule_GetNameObject(module);
  if (module_name == nullptr) return -1;
  PyObject* execute = PyCFunction_NewEx(&module_execute_def, module, module_name);
  Py_DECREF(module_name);
  if (execute == nullptr) return -1;
  return add_module_attribute(module, "execute", execute);
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(init_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_zub",                          // m_name
    "Python module initialization",  // m_doc
    0,                               // m_size: no per-module state
    nullptr,                         // m_methods
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace zub::python

PyMODINIT_FUNC PyInit__zub(void) {
  return PyModuleDef_Init(&zub::python::module_def);
}
