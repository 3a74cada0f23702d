#include "python/graph.h"

#include "python/direct_creation.h"
#include "python/algorithm_methods.h"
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
      noargs_entry<&degree_centrality<GraphClass>>(
          "degree_centrality",
          "degree_centrality($self)\n--\n\n"
          "Degree centrality of every node (outgoing relationships, not normalised)\n\n"
          "Returns:\n    Dictionary mapping node ID to score"),
      fastcall_entry<&betweenness_centrality<GraphClass>>(
          "betweenness_centrality",
          "betweenness_centrality($self, normalized=True)\n--\n\n"
          "Betweenness centrality of every node\n\nArgs:\n    normalized: Whether to normalise the scores\n\n"
          "Returns:\n    Dictionary mapping node ID to score"),
      fastcall_entry<&closeness_centrality<GraphClass>>(
          "closeness_centrality",
          "closeness_centrality($self, normalized=True)\n--\n\n"
          "Closeness centrality of every node\n\nArgs:\n    normalized: Whether to normalise the scores\n\n"
          "Returns:\n    Dictionary mapping node ID to score"),
      fastcall_entry<&pagerank<GraphClass>>(
          "pagerank",
          "pagerank($self, damping=0.85, max_iter=100)\n--\n\n"
          "PageRank of every node\n\nArgs:\n    damping: Damping factor\n    max_iter: Maximum number of iterations\n\n"
          "Returns:\n    Dictionary mapping node ID to rank"),
      fastcall_entry<&bfs_path<GraphClass>>(
          "bfs_path",
          "bfs_path($self, source, target)\n--\n\n"
          "A path with the fewest relationships\n\nArgs:\n    source: Source node ID\n    target: Target node ID\n\n"
          "Returns:\n    List of node IDs, or None when there is no path"),
      fastcall_entry<&dijkstra_path<GraphClass>>(
          "dijkstra_path",
          "dijkstra_path($self, source, target)\n--\n\n"
          "A path of least total weight (relationship property 'weight', else 1.0)\n\nArgs:\n    source: Source node ID\n    target: Target node ID\n\n"
          "Returns:\n    Tuple (cost, list of node IDs), or None when there is no path"),
      fastcall_entry<&astar_path<GraphClass>>(
          "astar_path",
          "astar_path($self, source, target, heuristic=None)\n--\n\n"
          "A path of least total weight, guided by a heuristic\n\nArgs:\n    source: Source node ID\n    target: Target node ID\n    heuristic: Optional function from a node ID to an estimate of the remaining cost\n\n"
          "Returns:\n    Tuple (cost, list of node IDs), or None when there is no path"),
      fastcall_entry<&bellman_ford_distances<GraphClass>>(
          "bellman_ford_distances",
          "bellman_ford_distances($self, source)\n--\n\n"
          "Distances from a node; negative weights allowed\n\nArgs:\n    source: Source node ID\n\n"
          "Returns:\n    Dictionary mapping node ID to distance, or None on a negative cycle"),
      noargs_entry<&floyd_warshall_distances<GraphClass>>(
          "floyd_warshall_distances",
          "floyd_warshall_distances($self)\n--\n\n"
          "Distances between all pairs of nodes (cost grows with the cube of the node count)\n\n"
          "Returns:\n    Dictionary mapping (source ID, target ID) to distance"),
      noargs_entry<&all_pairs_distances<GraphClass>>(
          "all_pairs_distances",
          "all_pairs_distances($self)\n--\n\n"
          "Distances from every node, one search per node\n\n"
          "Returns:\n    Dictionary mapping source ID to a dictionary of target ID to distance"),
      noargs_entry<&minimum_spanning_tree<GraphClass>>(
          "minimum_spanning_tree",
          "minimum_spanning_tree($self)\n--\n\n"
          "Minimum spanning forest\n\n"
          "Returns:\n    List of (source ID, target ID, weight)"),
      noargs_entry<&maximum_spanning_tree<GraphClass>>(
          "maximum_spanning_tree",
          "maximum_spanning_tree($self)\n--\n\n"
          "Maximum spanning forest\n\n"
          "Returns:\n    List of (source ID, target ID, weight)"),
      noargs_entry<&topological_sort<GraphClass>>(
          "topological_sort",
          "topological_sort($self)\n--\n\n"
          "A topological order of all nodes\n\n"
          "Returns:\n    List of node IDs\n\nRaises:\n    RuntimeError: if the graph has a cycle"),
      noargs_entry<&is_dag<GraphClass>>(
          "is_dag",
          "is_dag($self)\n--\n\n"
          "Whether the graph is a directed acyclic graph\n\n"
          "Returns:\n    True or False"),
      noargs_entry<&find_cycles<GraphClass>>(
          "find_cycles",
          "find_cycles($self)\n--\n\n"
          "Every elementary directed cycle once\n\n"
          "Returns:\n    List of cycles, each a list of node IDs"),
      noargs_entry<&dag_longest_path<GraphClass>>(
          "dag_longest_path",
          "dag_longest_path($self)\n--\n\n"
          "A longest path counted in relationships\n\n"
          "Returns:\n    Tuple (length, list of node IDs), or None when the graph has a cycle or no node"),
      noargs_entry<&dag_longest_path_weighted<GraphClass>>(
          "dag_longest_path_weighted",
          "dag_longest_path_weighted($self)\n--\n\n"
          "A longest path counted in weight\n\n"
          "Returns:\n    Tuple (weight, list of node IDs), or None when the graph has a cycle or no node"),
      noargs_entry<&transitive_closure<GraphClass>>(
          "transitive_closure",
          "transitive_closure($self)\n--\n\n"
          "Every (node, reachable node) pair (cost grows with n*n + n*m)\n\n"
          "Returns:\n    List of (source ID, target ID)"),
      fastcall_entry<&max_flow<GraphClass>>(
          "max_flow",
          "max_flow($self, source, sink)\n--\n\n"
          "Maximum flow, relationship weights as capacities\n\nArgs:\n    source: Source node ID\n    sink: Sink node ID\n\n"
          "Returns:\n    Tuple (flow value, dictionary mapping (source ID, target ID) to flow), or None"),
      fastcall_entry<&min_cut_capacity<GraphClass>>(
          "min_cut_capacity",
          "min_cut_capacity($self, source, sink)\n--\n\n"
          "Capacity of a minimum cut\n\nArgs:\n    source: Source node ID\n    sink: Sink node ID\n\n"
          "Returns:\n    The capacity, or None"),
      noargs_entry<&node_coloring<GraphClass>>(
          "node_coloring",
          "node_coloring($self)\n--\n\n"
          "Greedy node colouring, colours from 0\n\n"
          "Returns:\n    Dictionary mapping node ID to colour"),
      noargs_entry<&edge_coloring<GraphClass>>(
          "edge_coloring",
          "edge_coloring($self)\n--\n\n"
          "Greedy edge colouring, colours from 0\n\n"
          "Returns:\n    Dictionary mapping (source ID, target ID) to colour"),
      noargs_entry<&chromatic_number<GraphClass>>(
          "chromatic_number",
          "chromatic_number($self)\n--\n\n"
          "Fewest colours found over the greedy strategies\n\n"
          "Returns:\n    Number of colours"),
      noargs_entry<&max_weight_matching<GraphClass>>(
          "max_weight_matching",
          "max_weight_matching($self)\n--\n\n"
          "Matching of greatest total weight\n\n"
          "Returns:\n    List of matched (node ID, node ID) pairs"),
      noargs_entry<&max_cardinality_matching<GraphClass>>(
          "max_cardinality_matching",
          "max_cardinality_matching($self)\n--\n\n"
          "Matching with the most pairs\n\n"
          "Returns:\n    List of matched (node ID, node ID) pairs"),
      fastcall_entry<&louvain_communities<GraphClass>>(
          "louvain_communities",
          "louvain_communities($self, resolution=None)\n--\n\n"
          "Louvain communities\n\nArgs:\n    resolution: Optional resolution (default 1.0)\n\n"
          "Returns:\n    Dictionary with node_to_community, communities, modularity and num_communities"),
      noargs_entry<&label_propagation_communities<GraphClass>>(
          "label_propagation_communities",
          "label_propagation_communities($self)\n--\n\n"
          "Label-propagation communities\n\n"
          "Returns:\n    Dictionary with node_to_community, communities, modularity and num_communities"),
      fastcall_entry<&girvan_newman_communities<GraphClass>>(
          "girvan_newman_communities",
          "girvan_newman_communities($self, k)\n--\n\n"
          "Girvan-Newman split into k communities\n\nArgs:\n    k: Number of communities\n\n"
          "Returns:\n    Dictionary with node_to_community, communities, modularity and num_communities"),
      noargs_entry<&connected_components<GraphClass>>(
          "connected_components",
          "connected_components($self)\n--\n\n"
          "Weakly connected components\n\n"
          "Returns:\n    List of components, each a list of node IDs"),
      noargs_entry<&strongly_connected_components<GraphClass>>(
          "strongly_connected_components",
          "strongly_connected_components($self)\n--\n\n"
          "Strongly connected components\n\n"
          "Returns:\n    List of components, each a list of node IDs"),
      {nullptr, nullptr, 0, nullptr},
  };
  return table;
}

PyTypeObject* graph_type() {
  return class_type<GraphClass>();
}

}  // namespace zub::python
