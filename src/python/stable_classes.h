// The classes `RustworkxGraph` and `GraphrsGraph`: each owns a stable-graph store and has
// execute, the small methods of every class and direct creation.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

#include "graph/backends/algorithm_bridge/algorithm_bridge.h"
#include "graph/backends/stable/stable_store.h"
#include "python/binding.h"

namespace zub::python {

struct QueryCall;

// What the two classes share; `Backend` is the class's own store type.
template <class Backend>
struct StableClassBase {
  using Store = Backend;
  static std::unique_ptr<Store> new_store() { return std::make_unique<Store>(); }
  static uint64_t count_nodes(const Store& s) { return s.node_count(); }
  static uint64_t count_relationships(const Store& s) { return s.relationship_total(); }
  // What the algorithm methods copy.
  static const bridge::Container& container(const Store& s) { return s.container(); }
  static Ref execute(Store& s, const QueryCall& call);
};

struct RustworkxClass : StableClassBase<RustworkxBackend> {
  static constexpr const char* kName = "RustworkxGraph";
  static constexpr const char* kDumpBackend = "RustworkxCore";
  static const char* const kDoc;
  static PyMethodDef* methods();
  static PyObject* repr(PyObject* self);
};

struct GraphrsClass : StableClassBase<GraphrsBackend> {
  static constexpr const char* kName = "GraphrsGraph";
  static constexpr const char* kDumpBackend = "Graphrs";
  static const char* const kDoc;
  static PyMethodDef* methods();
  static PyObject* repr(PyObject* self);
};

// The class objects (created on first need).
PyTypeObject* rustworkx_graph_type();
PyTypeObject* graphrs_graph_type();

}  // namespace zub::python
