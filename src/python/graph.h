// The class `Graph`: the property-graph store behind the Python API.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>
#include <memory>

#include "graph/storage/property_graph.h"
#include "python/binding.h"
#include "persistence/wal.h"

namespace zub::python {

struct QueryCall;
struct CreatedIds;

// The payload of a `Graph` instance.
struct PyGraph {
  PropertyGraph graph;
  // The write-ahead log of a graph made by Graph.open; null otherwise.
  std::unique_ptr<persistence::Wal> wal;
};

struct GraphClass {
  using Store = PyGraph;
  static constexpr const char* kName = "Graph";
  static constexpr const char* kDumpBackend = "PropertyGraph";
  static const char* const kDoc;

  static PyMethodDef* methods();
  static PyObject* repr(PyObject* self);
  static std::unique_ptr<Store> new_store() { return std::make_unique<PyGraph>(); }
  static uint64_t count_nodes(const Store& s) { return s.graph.node_count(); }
  static uint64_t count_relationships(const Store& s) { return s.graph.relationship_total(); }
  // What the algorithm methods copy.
  static const auto& container(const Store& s) { return s.graph.container(); }
  // One query on the graph; the rows as a list of dicts.
  static Ref execute(Store& s, const QueryCall& call);
  // Direct creations on an opened graph are logged (see direct_creation.h).
  static std::function<void(const CreatedIds&)> creation_logger(Store& s);
};

// The class object of `Graph` (created on first need).
PyTypeObject* graph_type();

}  // namespace zub::python
