#include "python/graph_persistence.h"

#include <memory>
#include <string>

#include "persistence/graph_directory.h"
#include "persistence/graph_dump.h"
#include "python/graph_class.h"
#include "result/error.h"

namespace zub::python {

const char* const kOpenDoc =
    "open(dir)\n--\n\n"
    "Open (or create) a persistent graph backed by a WAL and JSON snapshots.\n\n"
    "If `dir` already contains a `snapshot.json` file it will be loaded first,\n"
    "then any entries in `wal.ndjson` are replayed on top.\n\n"
    "Args:\n    dir: Directory path for persistence files (WAL + snapshot).\n\n"
    "Returns:\n    A Graph instance restored from disk (or empty if no prior state).";
const char* const kCheckpointDoc =
    "checkpoint($self)\n--\n\n"
    "Write a JSON snapshot and truncate the WAL.\n\n"
    "After this call the WAL will be empty and the snapshot will represent\n"
    "the full current state of the graph.\n\n"
    "Only available when the graph was opened with `Graph.open()`.\n\n"
    "Returns:\n    Number of nodes and edges in the snapshot.";
const char* const kSaveDoc =
    "save($self, path)\n--\n\n"
    "Save the graph to a JSON file using the GraphDump format.\n\n"
    "Args:\n    path: File path to write to (created or overwritten).";
const char* const kGraphLoadDoc =
    "load(path)\n--\n\n"
    "Load a graph from a JSON file previously saved with `save()`.\n\n"
    "Args:\n    path: File path to read from.\n\n"
    "Returns:\n    A new Graph instance with the loaded data.";

namespace {

// The one text argument of open, save and load.
std::string text_argument(const char* full_name, const char* name, PyObject* const* args,
                          Py_ssize_t nargs, PyObject* kwnames) {
  const char* const names[] = {name};
  const Signature sig{full_name, names, 1, 1};
  PyObject* bound[1];
  bind_arguments(sig, args, nargs, kwnames, bound);
  return std::string(extract_str(bound[0], name));
}

}  // namespace

BeforeCommit log_before_commit(PyGraph& store) {
  if (!store.wal) return {};
  return [&store](const QueryResult& result) {
    persistence::log_query_effects(*store.wal, result.effects, store.graph);
  };
}

void after_successful_change(PyGraph& store) noexcept {
  if (store.wal) persistence::checkpoint_if_due(store.graph, *store.wal);
}

void log_direct_creations(PyGraph& store, const std::vector<NodeId>& nodes,
                          const std::vector<RelationshipId>& relationships) {
  if (!store.wal) return;
  try {
    persistence::log_created(*store.wal, store.graph, nodes, relationships);
  } catch (const Error& e) {
    // Nothing may stay that the log does not hold: take the new records away again.
    for (auto it = relationships.rbegin(); it != relationships.rend(); ++it) {
      try {
        store.graph.delete_relationship(*it);
      } catch (const Error&) {
      }
    }
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      try {
        store.graph.detach_delete_node(*it);
      } catch (const Error&) {
      }
    }
    fail(PyExc_RuntimeError, "Failed to log the change: " + e.message());
  }
  after_successful_change(store);
}

PyObject* graph_open(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    const std::string dir = text_argument("Graph.open()", "dir", args, nargs, kwnames);
    auto store = std::make_unique<PyGraph>();
    try {
      persistence::OpenedGraph opened = persistence::open_graph_directory(dir, store->graph);
      store->wal = std::move(opened.wal);
    } catch (const persistence::DirectoryError& e) {
      fail(PyExc_RuntimeError, e.what());
    }
    return instance_from_store<GraphClass>(graph_type(), std::move(store));
  });
}

PyObject* graph_checkpoint(PyObject* self, PyObject*) {
  return guarded([&] {
    Instance<GraphClass>* inst = instance<GraphClass>(self);
    ExclusiveBorrow borrow(inst->borrow);
    PyGraph& store = *inst->store;
    if (!store.wal) {
      fail(PyExc_RuntimeError, "Graph was not opened with Graph.open(); no WAL attached");
    }
    std::pair<uint64_t, uint64_t> counts;
    try {
      counts = persistence::checkpoint_graph(store.graph, *store.wal);
    } catch (const persistence::DirectoryError& e) {
      fail(PyExc_RuntimeError, e.what());
    }
    return check(Py_BuildValue("(KK)", static_cast<unsigned long long>(counts.first),
                               static_cast<unsigned long long>(counts.second)));
  });
}

PyObject* graph_save(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    const std::string path = text_argument("Graph.save()", "path", args, nargs, kwnames);
    Instance<GraphClass>* inst = instance<GraphClass>(self);
    SharedBorrow borrow(inst->borrow);
    try {
      persistence::write_store_dump(inst->store->graph, "PropertyGraph", path);
    } catch (const Error& e) {
      fail(PyExc_RuntimeError, "Failed to save graph: " + e.message());
    }
    Py_RETURN_NONE;
  });
}

PyObject* graph_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    const std::string path = text_argument("Graph.load()", "path", args, nargs, kwnames);
    persistence::GraphDump dump;
    try {
      dump = persistence::read_graph_dump(path);
    } catch (const Error& e) {
      fail(PyExc_RuntimeError, "Failed to load graph: " + e.message());
    }
    auto store = std::make_unique<PyGraph>();
    try {
      persistence::load_dump_into(store->graph, std::move(dump));
    } catch (const Error& e) {
      fail(PyExc_RuntimeError, "Failed to restore relationship: " + e.message());
    }
    return instance_from_store<GraphClass>(graph_type(), std::move(store));
  });
}

}  // namespace zub::python
