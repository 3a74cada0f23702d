/*
 * Defines the NetworKitGraph class by instantiating the generic graph-class templates over the
 * NetworKitBackend store. The traits struct supplies the doc text, repr, query execution and the
 * method table, while creation_store lets create_node and create_relationship write directly into
 * the backend.
 */
#include "python/networkit_class.h"

#include "python/direct_creation.h"
#include "python/graph_class.h"
#include "python/query.h"

namespace zub {

// Direct creation writes to the store itself (found by argument-dependent lookup).
GraphBackend& creation_store(NetworKitBackend& s) {
  return s;
}

}  // namespace zub

namespace zub::python {

const char* const NetworKitClass::kDoc =
    "NetworKitGraph()\n--\n\n"
    "A property graph kept in an adjacency-list backend: its native algorithm implementations\n"
    "work directly on the graph's internal node indexes, without copying the graph.";

PyObject* NetworKitClass::repr(PyObject* self) {
  return python::repr<NetworKitClass>(self);
}

// run_query raises RuntimeError on a query error; rows_to_python turns the rows into a list of
// dicts and passes their storage on for reuse.
Ref NetworKitClass::execute(Store& s, QueryCall call) {
  return rows_to_python(run_query(s, std::move(call)));
}

PyMethodDef* NetworKitClass::methods() {
  using C = NetworKitClass;
  // The table is static because CPython keeps pointers into it after methods() returns; the final
  // all-null entry marks where CPython stops reading it.
  static PyMethodDef table[] = {
      noargs_entry<&node_count<C>>("node_count", "node_count($self)\n--\n\n"),
      noargs_entry<&edge_count<C>>("edge_count", "edge_count($self)\n--\n\n"),
      fastcall_entry<&python::execute<C>>("execute", "execute($self, query, params=None)\n--\n\n"),
      noargs_entry<&metrics<C>>("metrics", "metrics($self)\n--\n\n"),
      fastcall_entry<&on_execute<C>>("on_execute", "on_execute($self, _callback)\n--\n\n"),
      fastcall_entry<&create_node<C>>("create_node",
                                      "create_node($self, labels, properties=None)\n--\n\n"),
      fastcall_entry<&create_relationship<C>>(
          "create_relationship",
          "create_relationship($self, from_node, to_node, rel_type, properties=None)\n--\n\n"),
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

PyTypeObject* networkit_graph_type() {
  return class_type<NetworKitClass>();
}

}  // namespace zub::python
