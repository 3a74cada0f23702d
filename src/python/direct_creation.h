// Creating nodes and relationships from Python without a query: `create_node` and
// `create_relationship` for every class, `bulk_create_nodes` and `bulk_create_relationships` for
// `Graph`. Every argument is converted before the store is touched; a bulk call checks the shape
// of all its items first, then creates them in order (items created before a failing one stay).
//
// A class takes part through an overload `GraphBackend& creation_store(C::Store&)` and the four
// method-table entries below. A class whose store can keep a log adds to its traits
//   static CreationLogger creation_logger(Store&);
// giving the function that appends created records to the log (empty when none is attached):
// the creations then go through a journal, are logged before the call returns, and are undone
// when the log cannot be written.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graph/storage/graph_backend.h"
#include "lib/query_entry.h"
#include "python/binding.h"
#include "python/graph_class.h"
#include "result/interrupt.h"

namespace zub::storage {
class CarvedBlocks;
}

namespace zub::python {

// The records one direct-creation call made, in creation order: what its log entries hold, and
// what is deleted again when the caller ends the call.
struct CreatedIds {
  std::vector<NodeId> nodes;
  std::vector<RelationshipId> relationships;
  bool empty() const { return nodes.empty() && relationships.empty(); }
  void add_node(NodeId id) { nodes.push_back(id); }
  void add_relationship(RelationshipId id) { relationships.push_back(id); }
};

// Deletes what a call created, newest first: the undoing of a call ended by the caller.
void forget_created(GraphBackend& store, const CreatedIds& created);

// Appends the records of `CreatedIds` (read from the store) to a log; throws Error when it cannot.
using CreationLogger = std::function<void(const CreatedIds&)>;

// Logs what a call created; if that fails, undoes the changes and raises RuntimeError. An
// interrupt while the entries are written undoes them too, and passes on.
void log_or_undo(UndoableChanges& changes, const CreationLogger& logger, const CreatedIds& created);

// Runs `create(store, created)` for an instance's store, logging its creations where the class
// keeps a log. A call that fails partway (a bulk item) keeps and logs what it made before.
template <class C, class F>
auto run_creation(typename C::Store& s, F&& create) {
  CreatedIds created;
  if constexpr (requires { C::creation_logger(s); }) {
    if (const CreationLogger logger = C::creation_logger(s)) {
      UndoableChanges changes(creation_store(s));
      std::optional<decltype(create(changes.store(), created))> result;
      try {
        result.emplace(create(changes.store(), created));
      } catch (const Interrupted&) {
        changes.undo();  // an ended call keeps nothing, unlike one that failed partway
        throw;
      } catch (...) {
        log_or_undo(changes, logger, created);
        throw;
      }
      log_or_undo(changes, logger, created);
      return std::move(*result);
    }
  }
  try {
    return create(creation_store(s), created);
  } catch (const Interrupted&) {
    forget_created(creation_store(s), created);
    throw;
  }
}

// The labels argument: a sequence (not a str) of str. TypeError "argument '{name}': ..." otherwise.
std::vector<std::string> read_labels(PyObject* obj, const char* name);
// A node or relationship id: an int (or `__index__`), 0 .. 2^64-1. Not an integer: TypeError
// naming `name`; out of range: the interpreter's OverflowError.
uint64_t read_id(PyObject* obj, const char* name);
// The shared names of the dict keys a bulk call meets, found by the key object (the dicts of one
// bulk call mostly share their key objects). Holds a reference to each key it keeps, so no key
// can be freed and its address reused while the cache lives.
class KeyNames {
 public:
  KeyNames() = default;
  KeyNames(const KeyNames&) = delete;
  KeyNames& operator=(const KeyNames&) = delete;
  ~KeyNames();
  // The kept name of an exact str key, or nullptr.
  const storage::Name* find(PyObject* key) const;
  void keep(PyObject* key, const storage::Name& name);

 private:
  static constexpr size_t kMax = 16;
  struct Entry {
    PyObject* key;
    storage::Name name;
  };
  std::vector<Entry> entries_;
};

// A dict's entries as stored property values, in iteration order. `dict` may be null (empty map).
// With `blocks`, the map's block is carved from them where it can be.
PropertyMap read_properties(PyObject* dict, KeyNames* names = nullptr,
                            storage::CarvedBlocks* blocks = nullptr);
// The dict of `properties`: null when absent or None, TypeError naming `name` when not a dict.
PyObject* read_optional_dict(PyObject* obj, const char* name);

// The store calls; failures become Python exceptions.
// The store calls; failures become Python exceptions. Each new id is added to `created`.
NodeId create_node_in(GraphBackend& store, std::vector<std::string> labels, PropertyMap properties,
                      CreatedIds& created);
RelationshipId create_relationship_in(GraphBackend& store, NodeId start, NodeId end, std::string type,
                                      PropertyMap properties, CreatedIds& created);

Ref bulk_nodes(GraphBackend& store, PyObject* nodes, CreatedIds& created);
Ref bulk_relationships(GraphBackend& store, PyObject* relationships, CreatedIds& created);

inline constexpr const char* kCreateNodeParameters[] = {"labels", "properties"};
inline constexpr const char* kCreateRelationshipParameters[] = {"from_node", "to_node", "rel_type",
                                                                "properties"};
inline constexpr const char* kBulkNodesParameters[] = {"nodes"};
inline constexpr const char* kBulkRelationshipsParameters[] = {"relationships"};

// The docs of the classes other than Graph: the signature line alone.
inline constexpr const char* kCreateNodeSignatureDoc = "create_node($self, labels, properties=None)\n--\n\n";
inline constexpr const char* kCreateRelationshipSignatureDoc =
    "create_relationship($self, from_node, to_node, rel_type, properties=None)\n--\n\n";

template <class C>
PyObject* create_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static const std::string full_name = method_name<C>("create_node");
    const Signature sig{full_name.c_str(), kCreateNodeParameters, 2, 1};
    PyObject* bound[2];
    bind_arguments(sig, args, nargs, kwnames, bound);
    Instance<C>* inst = instance<C>(self);
    ExclusiveBorrow borrow(inst->borrow);
    std::vector<std::string> labels = read_labels(bound[0], "labels");
    PropertyMap props = read_properties(read_optional_dict(bound[1], "properties"));
    const NodeId id = run_creation<C>(*inst->store, [&](GraphBackend& store, CreatedIds& created) {
      return create_node_in(store, std::move(labels), std::move(props), created);
    });
    return check(PyLong_FromUnsignedLongLong(id));
  });
}

template <class C>
PyObject* create_relationship(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  return guarded([&] {
    static const std::string full_name = method_name<C>("create_relationship");
    const Signature sig{full_name.c_str(), kCreateRelationshipParameters, 4, 3};
    PyObject* bound[4];
    bind_arguments(sig, args, nargs, kwnames, bound);
    Instance<C>* inst = instance<C>(self);
    ExclusiveBorrow borrow(inst->borrow);
    const uint64_t start = read_id(bound[0], "from_node");
    const uint64_t end = read_id(bound[1], "to_node");
    std::string type(extract_str(bound[2], "rel_type"));
    PyObject* dict = read_optional_dict(bound[3], "properties");
    PropertyMap props = read_properties(dict);
    const RelationshipId id =
        run_creation<C>(*inst->store, [&](GraphBackend& store, CreatedIds& created) {
          return create_relationship_in(store, start, end, std::move(type), std::move(props),
                                        created);
        });
    return check(PyLong_FromUnsignedLongLong(id));
  });
}

template <class C>
PyObject* bulk_create_nodes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return guarded([&] {
    static const std::string full_name = method_name<C>("bulk_create_nodes");
    const Signature sig{full_name.c_str(), kBulkNodesParameters, 1, 1};
    PyObject* bound[1];
    bind_arguments(sig, args, nargs, kwnames, bound);
    Instance<C>* inst = instance<C>(self);
    ExclusiveBorrow borrow(inst->borrow);
    return run_creation<C>(*inst->store, [&](GraphBackend& store, CreatedIds& created) {
             return bulk_nodes(store, bound[0], created);
           }).release();
  });
}

template <class C>
PyObject* bulk_create_relationships(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kwnames) {
  return guarded([&] {
    static const std::string full_name = method_name<C>("bulk_create_relationships");
    const Signature sig{full_name.c_str(), kBulkRelationshipsParameters, 1, 1};
    PyObject* bound[1];
    bind_arguments(sig, args, nargs, kwnames, bound);
    Instance<C>* inst = instance<C>(self);
    ExclusiveBorrow borrow(inst->borrow);
    return run_creation<C>(*inst->store, [&](GraphBackend& store, CreatedIds& created) {
             return bulk_relationships(store, bound[0], created);
           }).release();
  });
}

}  // namespace zub::python
