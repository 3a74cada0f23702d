// The class `NetworKitGraph`: the adjacency-list store, whose algorithms run on the store's own
// graph.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

#include "graph/backends/networkit/networkit_backend.h"
#include "python/binding.h"

namespace zub::python {

struct QueryCall;

struct NetworKitClass {
  using Store = NetworKitBackend;
  static constexpr const char* kName = "NetworKitGraph";
  static constexpr const char* kDumpBackend = "NetworKitNative";
  static const char* const kDoc;

  static PyMethodDef* methods();
  static PyObject* repr(PyObject* self);
  static std::unique_ptr<Store> new_store() { return std::make_unique<NetworKitBackend>(); }
  static uint64_t count_nodes(const Store& s) { return s.node_count(); }
  static uint64_t count_relationships(const Store& s) { return s.relationship_total(); }
  // The algorithms run on the store's own graph, no copy.
  static const NetworKitBackend& algorithm_view(const Store& s) { return s; }
  static Ref execute(Store& s, const QueryCall& call);
};

// The class object of `NetworKitGraph` (created on first need).
PyTypeObject* networkit_graph_type();

}  // namespace zub::python
