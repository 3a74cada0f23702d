// The graph classes, written once for every store.
//
// A class is described by a small traits struct `C`:
//   using Store = ...;                           // the instance payload
//   static constexpr const char* kName;          // "Graph"
//   static constexpr const char* kDoc;           // "Graph()\n--\n\n..." (gives the signature "()")
//   static PyMethodDef* methods();               // the method table, in the class's order
//   static std::unique_ptr<Store> new_store();
//   static uint64_t count_nodes(const Store&), count_relationships(const Store&);
// and the method table is built from the generic entries below (`method_entry<&f<C>>`), each with
// the class's own doc text. Adding a class is one traits struct and one table.
//
// Instances hold the store and the borrow flag; they have no attribute dict and no weak-reference
// slot, the classes cannot be subclassed and report `builtins` as their module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <fmt/format.h>

#include <memory>
#include <new>

#include "python/binding.h"

namespace zub::python {

template <class C>
struct Instance {
  PyObject_HEAD
  typename C::Store* store;
  BorrowFlag borrow;
};

template <class C>
void dealloc_instance(PyObject* self) {
  auto* inst = reinterpret_cast<Instance<C>*>(self);
  delete inst->store;
  inst->borrow.~BorrowFlag();
  Py_TYPE(self)->tp_free(self);
}

// Wraps a finished store into a new instance of `type` (the class or one of its subtypes). On
// allocation failure the store is dropped and the interpreter's exception is raised.
template <class C>
PyObject* instance_from_store(PyTypeObject* type, std::unique_ptr<typename C::Store> store) {
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) throw_python_error();
  auto* inst = reinterpret_cast<Instance<C>*>(self);
  new (&inst->borrow) BorrowFlag();
  inst->store = store.release();
  return self;
}

template <class C>
PyObject* new_instance(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    static const std::string full_name = fmt::format("{}.__new__()", C::kName);
    const Signature sig{full_name.c_str(), nullptr, 0, 0};
    bind_arguments(sig, args, kwargs, nullptr);
    return instance_from_store<C>(type, C::new_store());
  });
}

// The class object, created and readied on first need.
template <class C>
PyTypeObject* class_type() {
  static PyTypeObject type{};
  static bool ready = false;
  if (!ready) {
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
    type.tp_name = C::kName;
    type.tp_basicsize = sizeof(Instance<C>);
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_doc = C::kDoc;
    type.tp_new = &new_instance<C>;
    type.tp_repr = &C::repr;
    type.tp_dealloc = &dealloc_instance<C>;
    type.tp_methods = C::methods();
    if (PyType_Ready(&type) < 0) throw_python_error();
    ready = true;
  }
  return &type;
}

// `self` as an instance of the class; TypeError for anything else.
template <class C>
Instance<C>* instance(PyObject* self) {
  PyTypeObject* type = class_type<C>();
  if (self == nullptr || !PyObject_TypeCheck(self, type)) {
    fail(PyExc_TypeError, fmt::format("'{}' object is not an instance of '{}'",
                                      self ? type_name(self) : "NULL", C::kName));
  }
  return reinterpret_cast<Instance<C>*>(self);
}

// The full name of a method in binding errors: "Graph.execute()".
template <class C>
std::string method_name(const char* name) {
  return fmt::format("{}.{}()", C::kName, name);
}

// ---- the small methods every class has ----

template <class C>
PyObject* repr(PyObject* self) {
  return guarded([&] {
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    const std::string text = fmt::format("{}(nodes={}, relationships={})", C::kName,
                                         C::count_nodes(*inst->store), C::count_relationships(*inst->store));
    return check(PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size())));
  });
}

template <class C>
PyObject* node_count(PyObject* self, PyObject*) {
  return guarded([&] {
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    return check(PyLong_FromUnsignedLongLong(C::count_nodes(*inst->store)));
  });
}

template <class C>
PyObject* edge_count(PyObject* self, PyObject*) {
  return guarded([&] {
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    return check(PyLong_FromUnsignedLongLong(C::count_relationships(*inst->store)));
  });
}

// No metrics are kept: a new, empty dict on every call.
template <class C>
PyObject* metrics(PyObject* self, PyObject*) {
  return guarded([&] {
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    return check(PyDict_New());
  });
}

// Accepts a callback and keeps no reference to it: nothing is ever called back.
template <class C>
PyObject* on_execute(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static const std::string full_name = method_name<C>("on_execute");
    static const char* const names[] = {"_callback"};
    const Signature sig{full_name.c_str(), names, 1, 1};
    PyObject* bound[1];
    bind_arguments(sig, args, nargs, kwnames, bound);
    Instance<C>* inst = instance<C>(self);
    ExclusiveBorrow borrow(inst->borrow);
    Py_RETURN_NONE;
  });
}

// ---- method table entries ----

template <PyObject* (*F)(PyObject*, PyObject*)>
constexpr PyMethodDef noargs_entry(const char* name, const char* doc) {
  return {name, F, METH_NOARGS, doc};
}

template <PyObject* (*F)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)>
constexpr PyMethodDef fastcall_entry(const char* name, const char* doc) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F)),
          METH_FASTCALL | METH_KEYWORDS, doc};
}

}  // namespace zub::python
