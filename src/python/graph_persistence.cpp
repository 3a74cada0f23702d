/*
 * Implements the persistence methods of the graph classes: save and load through dump files and,
 * for Graph, open and checkpoint on a directory, plus the hooks that write changes to the
 * write-ahead log. Each entry binds its one path argument with path_argument, and each turns the
 * persistence layer's Error or DirectoryError into a Python RuntimeError with a fixed prefix. The
 * store's wal pointer decides everything else: the hooks are empty and checkpoint refuses when it
 * is null, so only a graph made by graph_open logs its changes.
 */
#include "python/graph_persistence.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "persistence/graph_directory.h"
#include "persistence/graph_dump.h"
#include "python/direct_creation.h"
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

// load is a static method that several classes share, so its doc is formatted for each class;
// load_doc("Graph") ends with "A new Graph instance with the loaded data."
std::string load_doc(const char* class_name) {
  return fmt::format(
      "load(path)\n--\n\n"
      "Load a graph from a JSON file previously saved with `save()`.\n\n"
      "Args:\n    path: File path to read from.\n\n"
      "Returns:\n    A new {} instance with the loaded data.",
      class_name);
}

std::string path_argument(const std::string& full_name, const char* name, PyObject* const* args,
                          Py_ssize_t nargs, PyObject* kwnames) {
  const char* const names[] = {name};
  const Signature sig{full_name.c_str(), names, 1, 1};
  PyObject* bound[1];
  bind_arguments(sig, args, nargs, kwnames, bound);
  const std::string_view path = extract_str(bound[0], name);
  if (path.find('\0') != std::string_view::npos) fail(PyExc_ValueError, "embedded null byte");
  return std::string(path);
}

void load_dump_file(GraphBackend& store, const std::string& path) {
  persistence::DumpLoader loader(store);
  try {
    persistence::read_graph_dump(path, loader);
  } catch (const Error& e) {
    fail(PyExc_RuntimeError, "Failed to load graph: " + e.message());
  }
  // Reading and finishing are wrapped separately so the message shows which stage failed: an
  // unreadable file, or a dump whose relationships could not be restored once all of it had been
  // read.
  try {
    loader.finish();
  } catch (const Error& e) {
    fail(PyExc_RuntimeError, "Failed to restore relationship: " + e.message());
  }
}

void save_dump(const GraphBackend& store, const char* backend, const std::string& path) {
  try {
    persistence::write_store_dump(store, backend, path);
  } catch (const Error& e) {
    fail(PyExc_RuntimeError, "Failed to save graph: " + e.message());
  }
}

BeforeCommit log_before_commit(PyGraph& store) {
  if (!store.wal) return {};
  // The id counters are captured by value when the hook is made, not when it runs, so
  // log_query_effects gets the counters from before the query together with the graph as it stands
  // after it; the hook holds the store by reference and must not outlive it.
  return [&store, before = persistence::id_counters(store.graph)](const QueryResult& result) {
    persistence::log_query_effects(*store.wal, result.effects, store.graph, before);
  };
}

void after_successful_change(PyGraph& store) noexcept {
  if (store.wal) persistence::checkpoint_if_due(store.graph, *store.wal);
}

std::function<void(const CreatedIds&)> GraphClass::creation_logger(PyGraph& store) {
  if (!store.wal) return {};
  // A direct creation follows the same order as a query: log first, then the automatic checkpoint.
  return [&store](const CreatedIds& created) {
    persistence::log_created(*store.wal, store.graph, created.nodes, created.relationships);
    after_successful_change(store);
  };
}

PyObject* graph_open(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    const std::string dir = path_argument("Graph.open()", "dir", args, nargs, kwnames);
    // The store is filled from the directory before it is wrapped, so a failed open raises without
    // ever creating an instance.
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
    // The borrow is exclusive because the checkpoint rewrites the snapshot and empties the log, so
    // no other use of the same instance may overlap it.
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
    // "K" takes an unsigned long long, and the casts make each count match that width even where
    // uint64_t is a different type.
    return check(Py_BuildValue("(KK)", static_cast<unsigned long long>(counts.first),
                               static_cast<unsigned long long>(counts.second)));
  });
}

}  // namespace zub::python
