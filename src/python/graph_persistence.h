// The persistence methods of the graph classes: `save` and `load` (dump files), and for `Graph`
// the directory methods `open` and `checkpoint` with the logging of every change.
//
// For the query road of an opened Graph:
//   execute_with_params(store.graph, text, params, log_before_commit(store));
//   after_successful_change(store);        // the automatic checkpoint
// and for direct creations: log_direct_creations(store, node_ids, relationship_ids).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <vector>

#include "lib/query_entry.h"
#include "python/graph.h"

namespace zub::python {

// The hook that appends a query's effects to the log before the query commits (an empty
// function for a Graph without a log). A failed append undoes the query and becomes its error.
BeforeCommit log_before_commit(PyGraph& store);

// After a successful change: the automatic checkpoint once the log has reached its threshold.
// Never fails (a failed checkpoint is tried again after the next change).
void after_successful_change(PyGraph& store) noexcept;

// Logs records created directly (not by a query). When the log cannot be written, the records
// are deleted again and RuntimeError is raised.
void log_direct_creations(PyGraph& store, const std::vector<NodeId>& nodes,
                          const std::vector<RelationshipId>& relationships);

// Method table entries (see graph.cpp).
PyObject* graph_open(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* graph_checkpoint(PyObject* self, PyObject*);
PyObject* graph_save(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* graph_load(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

extern const char* const kOpenDoc;
extern const char* const kCheckpointDoc;
extern const char* const kSaveDoc;
extern const char* const kGraphLoadDoc;

}  // namespace zub::python
