// The persistence methods of the graph classes: `save` and `load` (dump files), and for `Graph`
// the directory methods `open` and `checkpoint` with the logging of every change.
//
// A class takes part in save/load with the overload `GraphBackend& creation_store(C::Store&)`
// (direct_creation.h), the traits line
//   static constexpr const char* kDumpBackend = "...";   // written into a dump's `backend`
// and the two method-table entries
//   fastcall_entry<&save<C>>("save", kSaveDoc), load_entry<C>(),
//
// For the query road of an opened Graph:
//   execute_with_params(store.graph, text, params, log_before_commit(store));
//   after_successful_change(store);        // the automatic checkpoint
// and for direct creations: GraphClass::creation_logger (direct_creation.h).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/query_entry.h"
#include "persistence/graph_dump.h"
#include "python/graph.h"
#include "python/graph_class.h"
#include "result/error.h"

namespace zub::python {

// The hook that appends a query's effects to the log before the query commits (an empty
// function for a Graph without a log). Made just before the query runs: it keeps the id counters
// of that moment. A failed append undoes the query and becomes its error.
BeforeCommit log_before_commit(PyGraph& store);

// After a successful change: the automatic checkpoint once the log has reached its threshold.
// Never fails (a failed checkpoint is tried again after the next change).
void after_successful_change(PyGraph& store) noexcept;

// The one path argument of open, save and load, bound under `full_name` ("Graph.save()"): a str.
// A NUL inside it is a ValueError "embedded null byte", as for Python's own open(): the system
// would read the path only up to it.
std::string path_argument(const std::string& full_name, const char* name, PyObject* const* args,
                          Py_ssize_t nargs, PyObject* kwnames);

// Reads a dump file into `store` (empty) with new ids; RuntimeError "Failed to load graph: ..."
// when it cannot be read, "Failed to restore relationship: ..." for a relationship whose endpoint
// is no node of the dump.
void load_dump_file(GraphBackend& store, const std::string& path);
// Writes the store's dump; RuntimeError "Failed to save graph: ..." when it cannot.
void save_dump(const GraphBackend& store, const char* backend, const std::string& path);

template <class C>
PyObject* save(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static const std::string full_name = method_name<C>("save");
    const std::string path = path_argument(full_name, "path", args, nargs, kwnames);
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    save_dump(creation_store(*inst->store), C::kDumpBackend, path);
    Py_RETURN_NONE;
  });
}

template <class C>
PyObject* load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static const std::string full_name = method_name<C>("load");
    const std::string path = path_argument(full_name, "path", args, nargs, kwnames);
    std::unique_ptr<typename C::Store> store = C::new_store();
    load_dump_file(creation_store(*store), path);
    return instance_from_store<C>(class_type<C>(), std::move(store));
  });
}

extern const char* const kSaveDoc;
// The doc of `load`, whose Returns line names the class.
std::string load_doc(const char* class_name);

template <class C>
PyMethodDef load_entry() {
  static const std::string doc = load_doc(C::kName);
  return {"load", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&load<C>)),
          METH_FASTCALL | METH_KEYWORDS | METH_STATIC, doc.c_str()};
}

// Method table entries of Graph (see graph.cpp).
PyObject* graph_open(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* graph_checkpoint(PyObject* self, PyObject*);

extern const char* const kOpenDoc;
extern const char* const kCheckpointDoc;

}  // namespace zub::python
