/*
 * Binds the in-memory graph store to Python as the `Graph` class. It supplies the class doc,
 * `repr`, query execution on the store, and the backend that direct creation writes to. Its method
 * table registers the query, direct-creation, persistence and algorithm entry points, each an
 * instantiation of a shared template for `GraphClass`. Creation and query calls both end up on the
 * same `s.graph` backend, so nodes made by `create_node` are visible to later `execute` queries
 * and the reverse.
 */
#include "python/graph.h"

#include "python/direct_creation.h"
#include "python/algorithm_methods.h"
#include "python/graph_class.h"
#include "python/query.h"
#include "python/graph_persistence.h"

namespace zub::python {

// The leading "Graph()\n--\n\n" follows CPython's text-signature convention: the interpreter takes
// the part before "--" as the constructor signature shown by `help()` and `inspect`, and the rest
// as the docstring. The claim about serialised threads holds only as long as every mutating method
// takes the exclusive borrow, as the direct-creation templates do.
const char* const GraphClass::kDoc =
    "Graph()\n--\n\n"
    "An in-memory property graph queried with openCypher.\n\n"
    "Thread safety comes from the interpreter's global lock: methods that change the graph\n"
    "take an exclusive borrow of it, so calls from concurrent Python threads are serialised.";

// `repr` slot for `Graph` objects; the text comes from the shared `repr` template used by the
// graph classes, not from anything specific to this class.
PyObject* GraphClass::repr(PyObject* self) {
  return python::repr<GraphClass>(self);
}

// Runs one query call against the store and converts its rows to Python objects. If the store has
// to react to a completed change, that happens here, between running the query and building the
// result.
Ref GraphClass::execute(Store& s, const QueryCall& call) {
  // The query runs on the backend with whatever `log_before_commit` gives for this store. If
  // `run_query_outcome` throws, the exception leaves `execute` before the next line, so
  // `after_successful_change` is skipped for failed queries.
  QueryOutcome outcome = run_query_outcome(s.graph, call, log_before_commit(s));
  // Runs only after the query returned normally. The rows are converted afterwards, so this step
  // is taken even if converting the result to Python later fails.
  after_successful_change(s);
  // The result is moved out of `outcome` into the conversion; `outcome` is not read again, so its
  // rows are not copied.
  return rows_to_python(std::move(outcome.result()));
}

// Direct creation, save and load work on the store itself.
GraphBackend& creation_store(PyGraph& s) {
  // `run_creation` in direct_creation.h finds this overload by the store type `PyGraph`. It
  // returns the same backend that `execute` queries. Because this store type's creations go
  // straight to `s.graph`, whether they are also journalled and logged depends only on
  // `GraphClass` offering `creation_logger`.
  return s.graph;
}

// Builds the `PyMethodDef` array used for the type's method slots. Most entries come from the
// `noargs_entry` / `fastcall_entry` helpers, which take the function as a template argument, so
// each binding is fixed at compile time.
PyMethodDef* GraphClass::methods() {
  // A function-local static: the table is built once, on first call, and lives for the rest of the
  // process, so the type can keep pointing into it. The final all-null entry is the sentinel
  // CPython uses to find the end of the table, so every new method must go before it. In the
  // "open" entry, the fastcall function is cast through `void (*)()` before it becomes
  // `PyCFunction`, the usual way to store a function with another signature in `ml_meth`.
  // `METH_STATIC` makes `open` callable on the class with no instance. Each docstring starts with
  // "name($self, ...)\n--\n\n" so CPython can derive the method's text signature. Unlike the
  // signature-only docs in direct_creation.h, Graph's creation entries add full descriptions and
  // examples.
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
      noargs_entry<&degree_centrality<GraphClass>>(
          "degree_centrality",
          "degree_centrality($self)\n--\n\n"
          "Degree centrality for every node.\n\nReturns: dict mapping node_id \u2192 score (float)"),
      fastcall_entry<&betweenness_centrality<GraphClass>>(
          "betweenness_centrality",
          "betweenness_centrality($self, normalized=True)\n--\n\n"
          "Betweenness centrality (shortest-path counting).\n\nArgs:\n"
          "    normalized: Divide by (n-1)(n-2) to normalise to [0, 1].  Default True.\n\n"
          "Returns: dict mapping node_id \u2192 score (float)"),
      fastcall_entry<&closeness_centrality<GraphClass>>(
          "closeness_centrality",
          "closeness_centrality($self, normalized=True)\n--\n\n"
          "Closeness centrality (average inverse distance).\n\nArgs:\n"
          "    normalized: Apply normalization.  Default True.\n\n"
          "Returns: dict mapping node_id \u2192 score (float)"),
      fastcall_entry<&pagerank<GraphClass>>(
          "pagerank",
          "pagerank($self, damping=0.85, max_iter=100)\n--\n\n"
          "PageRank importance score.\n\nArgs:\n    damping:  Damping factor (default 0.85).\n"
          "    max_iter: Maximum iterations (default 100).\n\n"
          "Returns: dict mapping node_id \u2192 score (float)"),
      fastcall_entry<&bfs_path<GraphClass>>(
          "bfs_path",
          "bfs_path($self, source, target)\n--\n\n"
          "Breadth-first shortest path (unweighted).\n\n"
          "Returns: list of node_ids from source to target, or None if unreachable."),
      fastcall_entry<&dijkstra_path<GraphClass>>(
          "dijkstra_path",
          "dijkstra_path($self, source, target)\n--\n\n"
          "Dijkstra weighted shortest path.\n\n"
          "Returns: (cost: float, path: list[int]) or None if unreachable."),
      fastcall_entry<&astar_path<GraphClass>>(
          "astar_path",
          "astar_path($self, source, target, heuristic=None)\n--\n\n"
          "A* shortest path with optional Python heuristic callable.\n\nArgs:\n"
          "    source:    Source node id.\n    target:    Target node id.\n"
          "    heuristic: Optional callable(node_id: int) -> float estimating\n"
          "               remaining distance.  Defaults to zero (same as Dijkstra).\n\n"
          "Returns: (cost: float, path: list[int]) or None if unreachable."),
      fastcall_entry<&bellman_ford_distances<GraphClass>>(
          "bellman_ford_distances",
          "bellman_ford_distances($self, source)\n--\n\n"
          "Bellman-Ford single-source distances (handles negative weights).\n\n"
          "Returns: dict mapping node_id \u2192 distance, or None if negative cycle detected."),
      noargs_entry<&floyd_warshall_distances<GraphClass>>(
          "floyd_warshall_distances",
          "floyd_warshall_distances($self)\n--\n\n"
          "Floyd-Warshall all-pairs shortest distances.\n\n"
          "Returns: dict mapping (src_id, tgt_id) \u2192 distance (float).\n"
          "Note: O(n\u00b3) \u2014 use on small graphs only."),
      noargs_entry<&all_pairs_distances<GraphClass>>(
          "all_pairs_distances",
          "all_pairs_distances($self)\n--\n\n"
          "All-pairs shortest distances via Dijkstra from each node.\n\n"
          "Returns: dict mapping src_id \u2192 {tgt_id \u2192 distance},\nor None if negative cycle detected."),
      noargs_entry<&minimum_spanning_tree<GraphClass>>(
          "minimum_spanning_tree",
          "minimum_spanning_tree($self)\n--\n\n"
          "Minimum spanning tree (Kruskal).\n\nReturns: list of (src_id, tgt_id, weight) triples."),
      noargs_entry<&maximum_spanning_tree<GraphClass>>(
          "maximum_spanning_tree",
          "maximum_spanning_tree($self)\n--\n\n"
          "Maximum spanning tree (Kruskal, inverted weights).\n\n"
          "Returns: list of (src_id, tgt_id, weight) triples."),
      noargs_entry<&topological_sort<GraphClass>>(
          "topological_sort",
          "topological_sort($self)\n--\n\n"
          "Topological sort of a DAG.\n\n"
          "Returns: ordered list of node_ids, or raises RuntimeError listing cycle nodes."),
      noargs_entry<&is_dag<GraphClass>>(
          "is_dag",
          "is_dag($self)\n--\n\n"
          "Return True if the graph has no directed cycles."),
      noargs_entry<&find_cycles<GraphClass>>(
          "find_cycles",
          "find_cycles($self)\n--\n\n"
          "Find all directed cycles.\n\n"
          "Returns: list of lists, each inner list is a cycle of node_ids."),
      noargs_entry<&dag_longest_path<GraphClass>>(
          "dag_longest_path",
          "dag_longest_path($self)\n--\n\n"
          "Longest path in a DAG (unweighted \u2014 counts edges).\n\n"
          "Returns: (length: int, path: list[int]) or None if graph has cycles."),
      noargs_entry<&dag_longest_path_weighted<GraphClass>>(
          "dag_longest_path_weighted",
          "dag_longest_path_weighted($self)\n--\n\n"
          "Longest path in a DAG using edge weights.\n\n"
          "Returns: (cost: float, path: list[int]) or None if graph has cycles."),
      noargs_entry<&transitive_closure<GraphClass>>(
          "transitive_closure",
          "transitive_closure($self)\n--\n\n"
          "Transitive closure \u2014 all (src, tgt) pairs where tgt is reachable from src.\n\n"
          "Returns: list of (src_id, tgt_id) tuples.\nNote: O(n\u00b2 + nm) \u2014 use on small graphs only."),
      fastcall_entry<&max_flow<GraphClass>>(
          "max_flow",
          "max_flow($self, source, sink)\n--\n\n"
          "Edmonds-Karp maximum flow.\n\n"
          "Returns: (max_flow: float, edge_flows: dict[(src, tgt) \u2192 flow])\n"
          "         or None if source/sink not in graph."),
      fastcall_entry<&min_cut_capacity<GraphClass>>(
          "min_cut_capacity",
          "min_cut_capacity($self, source, sink)\n--\n\n"
          "Minimum cut capacity between source and sink.\n\n"
          "Returns: float, or None if source/sink not in graph."),
      noargs_entry<&node_coloring<GraphClass>>(
          "node_coloring",
          "node_coloring($self)\n--\n\n"
          "Greedy vertex coloring.\n\nReturns: dict mapping node_id \u2192 color (int, 0-indexed)."),
      noargs_entry<&edge_coloring<GraphClass>>(
          "edge_coloring",
          "edge_coloring($self)\n--\n\n"
          "Greedy edge coloring.\n\nReturns: dict mapping (src_id, tgt_id) \u2192 color (int, 0-indexed)."),
      noargs_entry<&chromatic_number<GraphClass>>(
          "chromatic_number",
          "chromatic_number($self)\n--\n\n"
          "Approximate chromatic number (minimum colors needed to color all nodes).\n\nReturns: int"),
      noargs_entry<&max_weight_matching<GraphClass>>(
          "max_weight_matching",
          "max_weight_matching($self)\n--\n\n"
          "Maximum weight matching.\n\nReturns: list of matched (node_id, node_id) pairs."),
      noargs_entry<&max_cardinality_matching<GraphClass>>(
          "max_cardinality_matching",
          "max_cardinality_matching($self)\n--\n\n"
          "Maximum cardinality matching (most edges possible).\n\n"
          "Returns: list of matched (node_id, node_id) pairs."),
      fastcall_entry<&louvain_communities<GraphClass>>(
          "louvain_communities",
          "louvain_communities($self, resolution=None)\n--\n\n"
          "Louvain community detection.\n\nArgs:\n"
          "    resolution: Resolution parameter (default None \u2192 1.0).\n"
          "                Higher values produce more, smaller communities.\n\n"
          "Returns: dict with keys:\n    \"node_to_community\": {node_id: community_id}\n"
          "    \"communities\":       [[node_ids], ...]\n"
          "    \"modularity\":        float  (quality score, higher is better)"),
      noargs_entry<&label_propagation_communities<GraphClass>>(
          "label_propagation_communities",
          "label_propagation_communities($self)\n--\n\n"
          "Label propagation community detection.\n\n"
          "Returns: same dict structure as louvain_communities()."),
      fastcall_entry<&girvan_newman_communities<GraphClass>>(
          "girvan_newman_communities",
          "girvan_newman_communities($self, k)\n--\n\n"
          "Girvan-Newman community detection (edge betweenness removal).\n\nArgs:\n"
          "    k: Number of communities to produce.\n\n"
          "Returns: same dict structure as louvain_communities()."),
      noargs_entry<&connected_components<GraphClass>>(
          "connected_components",
          "connected_components($self)\n--\n\n"
          "Find weakly connected components (treats directed edges as undirected).\n\n"
          "Returns: list of lists, each inner list is a component's node_ids."),
      noargs_entry<&strongly_connected_components<GraphClass>>(
          "strongly_connected_components",
          "strongly_connected_components($self)\n--\n\n"
          "Find strongly connected components (Tarjan's algorithm).\n\n"
          "Returns: list of lists, each inner list is an SCC's node_ids."),
      fastcall_entry<&save<GraphClass>>("save", kSaveDoc),
      load_entry<GraphClass>(),
      {nullptr, nullptr, 0, nullptr},
  };
  // Returns a pointer into the static array, which stays valid after the call; callers must not
  // free it.
  return table;
}

// The `Graph` type object, obtained through the shared `class_type` template for `GraphClass`. It
// is the same object on every call, because it comes from that template rather than being built
// here.
PyTypeObject* graph_type() {
  return class_type<GraphClass>();
}

}  // namespace zub::python
