#include "python/stable_classes.h"

#include "python/direct_creation.h"
#include "python/graph_class.h"
#include "python/query.h"

namespace zub {

// Direct creation writes to the store itself (found by argument lookup from the store types).
GraphBackend& creation_store(StableStore& s) {
  return s;
}

}  // namespace zub

namespace zub::python {
namespace {

// The method table of a stable-graph class, in the class's order; only save and load carry a
// doc body beyond the signature.
template <class C>
PyMethodDef* stable_methods() {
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

}  // namespace

template <class Backend>
Ref StableClassBase<Backend>::execute(Store& s, QueryCall call) {
  return rows_to_python(run_query(s, std::move(call)));
}

const char* const RustworkxClass::kDoc =
    "RustworkxGraph()\n--\n\n"
    "A property graph kept in a stable-index directed graph container and queried with\n"
    "openCypher. Its graph algorithms run through the algorithm bridge on an adjacency-list\n"
    "copy of the graph.";

const char* const GraphrsClass::kDoc =
    "GraphrsGraph()\n--\n\n"
    "A property graph kept in a stable-index directed graph container and queried with\n"
    "openCypher. Its graph algorithms run through the algorithm bridge on an adjacency-list\n"
    "copy of the graph.";

PyObject* RustworkxClass::repr(PyObject* self) {
  return python::repr<RustworkxClass>(self);
}
PyObject* GraphrsClass::repr(PyObject* self) {
  return python::repr<GraphrsClass>(self);
}

PyMethodDef* RustworkxClass::methods() {
  return stable_methods<RustworkxClass>();
}
PyMethodDef* GraphrsClass::methods() {
  return stable_methods<GraphrsClass>();
}

PyTypeObject* rustworkx_graph_type() {
  return class_type<RustworkxClass>();
}
PyTypeObject* graphrs_graph_type() {
  return class_type<GraphrsClass>();
}

}  // namespace zub::python
