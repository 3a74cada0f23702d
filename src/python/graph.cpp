#include "python/graph.h"

#include "python/graph_class.h"
#include "python/query.h"

namespace zub::python {

const char* const GraphClass::kDoc =
    "Graph()\n--\n\n"
    "An in-memory property graph queried with openCypher.\n\n"
    "Thread safety comes from the interpreter's global lock: methods that change the graph\n"
    "take an exclusive borrow of it, so calls from concurrent Python threads are serialised.";

PyObject* GraphClass::repr(PyObject* self) {
  return python::repr<GraphClass>(self);
}

Ref GraphClass::execute(Store& s, QueryCall call) {
  const QueryResult result = run_query(s.graph, std::move(call));
  return rows_to_python(result);
}

PyMethodDef* GraphClass::methods() {
  static PyMethodDef table[] = {
      fastcall_entry<&python::execute<GraphClass>>(
          "execute",
          "execute($self, query, params=None)\n--\n\n"
          "Execute an openCypher query\n\n"
          "Args:\n    query: openCypher query string\n"
          "    params: Optional dictionary of query parameters\n\n"
          "Returns:\n    List of result rows (dictionaries)\n\n"
          "Example:\n    >>> graph = Graph()\n"
          "    >>> graph.execute(\"CREATE (n:Person {name: 'Alice'})\")\n"
          "    >>> result = graph.execute(\"MATCH (n:Person) RETURN n.name AS name\")\n"
          "    >>> print(result[0]['name'])\n    Alice"),
      noargs_entry<&metrics<GraphClass>>("metrics", "metrics($self)\n--\n\n"),
      fastcall_entry<&on_execute<GraphClass>>("on_execute", "on_execute($self, _callback)\n--\n\n"),
      noargs_entry<&node_count<GraphClass>>(
          "node_count", "node_count($self)\n--\n\nGet the number of nodes in the graph"),
      noargs_entry<&edge_count<GraphClass>>(
          "edge_count", "edge_count($self)\n--\n\nGet the number of relationships in the graph"),
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

PyTypeObject* graph_type() {
  return class_type<GraphClass>();
}

}  // namespace zub::python
