#include "python/graph.h"

#include "python/direct_creation.h"
#include "python/graph_class.h"
#include "python/query.h"
#include "python/graph_persistence.h"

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
  const QueryResult result = run_query(s.graph, std::move(call), log_before_commit(s));
  after_successful_change(s);
  return rows_to_python(result);
}

// Direct creation writes to the store itself.
GraphBackend& creation_store(PyGraph& s) {
  return s.graph;
}

PyMethodDef* GraphClass::methods() {
  static PyMethodDef table[] = {
      {"open", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&graph_open)),
       METH_FASTCALL | METH_KEYWORDS | METH_STATIC, kOpenDoc},
      noargs_entry<&graph_checkpoint>("checkpoint", kCheckpointDoc),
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
      fastcall_entry<&create_node<GraphClass>>(
          "create_node",
          "create_node($self, labels, properties=None)\n--\n\n"
          "Create a single node directly (bypass Cypher parser)\n\n"
          "Args:\n    labels: List of label strings (e.g., [\"Person\", \"Employee\"])\n"
          "    properties: Optional dictionary of property name \u2192 value\n\n"
          "Returns:\n    Node ID (integer)\n\n"
          "Example:\n    >>> graph = Graph()\n"
          "    >>> node_id = graph.create_node([\"Person\"], {\"name\": \"Alice\", \"age\": 30})\n"
          "    >>> print(node_id)\n    1"),
      fastcall_entry<&create_relationship<GraphClass>>(
          "create_relationship",
          "create_relationship($self, from_node, to_node, rel_type, properties=None)\n--\n\n"
          "Create a single relationship directly (bypass Cypher parser)\n\n"
          "Args:\n    from_node: Source node ID\n    to_node: Target node ID\n"
          "    rel_type: Relationship type string\n"
          "    properties: Optional dictionary of property name \u2192 value\n\n"
          "Returns:\n    Edge ID (integer)\n\n"
          "Example:\n    >>> edge_id = graph.create_relationship(1, 2, \"KNOWS\", {\"since\": 2020})\n"
          "    >>> print(edge_id)\n    1"),
      fastcall_entry<&bulk_create_nodes<GraphClass>>(
          "bulk_create_nodes",
          "bulk_create_nodes($self, nodes)\n--\n\n"
          "Bulk create multiple nodes (optimized batch operation)\n\n"
          "Args:\n    nodes: List of (labels, properties) tuples\n\n"
          "Returns:\n    List of node IDs\n\n"
          "Example:\n    >>> nodes = [\n"
          "    ...     ([\"Person\"], {\"name\": \"Alice\", \"age\": 30}),\n"
          "    ...     ([\"Person\"], {\"name\": \"Bob\", \"age\": 25}),\n"
          "    ...     ([\"Person\"], {\"name\": \"Charlie\", \"age\": 35}),\n"
          "    ... ]\n    >>> node_ids = graph.bulk_create_nodes(nodes)\n"
          "    >>> print(node_ids)\n    [1, 2, 3]"),
      fastcall_entry<&bulk_create_relationships<GraphClass>>(
          "bulk_create_relationships",
          "bulk_create_relationships($self, relationships)\n--\n\n"
          "Bulk create multiple relationships (optimized batch operation)\n\n"
          "Args:\n    relationships: List of (from_node, to_node, rel_type, properties) tuples\n\n"
          "Returns:\n    List of edge IDs\n\n"
          "Example:\n    >>> rels = [\n"
          "    ...     (1, 2, \"KNOWS\", {\"since\": 2020}),\n"
          "    ...     (2, 3, \"WORKS_WITH\", {\"department\": \"Engineering\"}),\n"
          "    ... ]\n    >>> edge_ids = graph.bulk_create_relationships(rels)\n"
          "    >>> print(edge_ids)\n    [1, 2]"),
      fastcall_entry<&graph_save>("save", kSaveDoc),
      {"load", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&graph_load)),
       METH_FASTCALL | METH_KEYWORDS | METH_STATIC, kGraphLoadDoc},
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

PyTypeObject* graph_type() {
  return class_type<GraphClass>();
}

}  // namespace zub::python
