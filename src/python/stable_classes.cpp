/*
 * Defines what the two stable-graph Python classes share: one method table per class, the query
 * path, the docstrings, repr and the class objects. A Python call goes from a table entry to a
 * template wrapper such as python::execute<C>, which binds the arguments, borrows the instance's
 * store exclusively and calls C::execute. That calls run_query and then rows_to_python. Each class
 * C gets its own static table from its template instance. creation_store hands direct creation the
 * store itself, so nodes made that way are the same ones queries see.
 */
#include "python/stable_classes.h"

#include "python/algorithm_methods.h"
#include "python/direct_creation.h"
#include "python/graph_class.h"
#include "python/graph_persistence.h"
#include "python/query.h"

namespace zub {

// Direct creation writes to the store itself (found by argument lookup from the store types).
GraphBackend& creation_store(StableStore& s) {
  // The StableStore binds directly to GraphBackend&, so create_node and create_relationship write
  // into the object that run_query reads.
  return s;
}

}  // namespace zub

namespace zub::python {
namespace {

// The method table of a stable-graph class, in the class's order; only save and load carry a
// doc body beyond the signature.
template <class C>
PyMethodDef* stable_methods() {
  // Static, so each class builds its table once, on first call, and the returned pointer stays
  // valid for the program's lifetime as CPython requires of a type's methods. noargs_entry serves
  // methods that take only self, and fastcall_entry serves those that take arguments. The
  // "\n--\n\n" after each signature is CPython's text-signature convention. The all-null entry
  // ends the table and must stay last.
  static PyMethodDef table[] = {
      noargs_entry<&node_count<C>>("node_count", "node_count($self)\n--\n\n"),
      noargs_entry<&edge_count<C>>("edge_count", "edge_count($self)\n--\n\n"),
      fastcall_entry<&python::execute<C>>("execute", "execute($self, query, params=None)\n--\n\n"),
      noargs_entry<&metrics<C>>("metrics", "metrics($self)\n--\n\n"),
      fastcall_entry<&on_execute<C>>("on_execute", "on_execute($self, _callback)\n--\n\n"),
      fastcall_entry<&create_node<C>>("create_node", kCreateNodeSignatureDoc),
      fastcall_entry<&create_relationship<C>>("create_relationship",
                                              kCreateRelationshipSignatureDoc),
      noargs_entry<&degree_centrality<C>>("degree_centrality", "degree_centrality($self)\n--\n\n"),
      fastcall_entry<&betweenness_centrality<C>>("betweenness_centrality", "betweenness_centrality($self, normalized=True)\n--\n\n"),
      fastcall_entry<&closeness_centrality<C>>("closeness_centrality", "closeness_centrality($self, normalized=True)\n--\n\n"),
      fastcall_entry<&pagerank<C>>("pagerank", "pagerank($self, damping=0.85, max_iter=100)\n--\n\n"),
      fastcall_entry<&bfs_path<C>>("bfs_path", "bfs_path($self, source, target)\n--\n\n"),
      fastcall_entry<&dijkstra_path<C>>("dijkstra_path", "dijkstra_path($self, source, target)\n--\n\n"),
      fastcall_entry<&astar_path<C>>("astar_path", "astar_path($self, source, target, heuristic=None)\n--\n\n"),
      fastcall_entry<&bellman_ford_distances<C>>("bellman_ford_distances", "bellman_ford_distances($self, source)\n--\n\n"),
      noargs_entry<&floyd_warshall_distances<C>>("floyd_warshall_distances", "floyd_warshall_distances($self)\n--\n\n"),
      noargs_entry<&all_pairs_distances<C>>("all_pairs_distances", "all_pairs_distances($self)\n--\n\n"),
      noargs_entry<&minimum_spanning_tree<C>>("minimum_spanning_tree", "minimum_spanning_tree($self)\n--\n\n"),
      noargs_entry<&maximum_spanning_tree<C>>("maximum_spanning_tree", "maximum_spanning_tree($self)\n--\n\n"),
      noargs_entry<&topological_sort<C>>("topological_sort", "topological_sort($self)\n--\n\n"),
      noargs_entry<&is_dag<C>>("is_dag", "is_dag($self)\n--\n\n"),
      noargs_entry<&find_cycles<C>>("find_cycles", "find_cycles($self)\n--\n\n"),
      noargs_entry<&dag_longest_path<C>>("dag_longest_path", "dag_longest_path($self)\n--\n\n"),
      noargs_entry<&dag_longest_path_weighted<C>>("dag_longest_path_weighted", "dag_longest_path_weighted($self)\n--\n\n"),
      noargs_entry<&transitive_closure<C>>("transitive_closure", "transitive_closure($self)\n--\n\n"),
      fastcall_entry<&max_flow<C>>("max_flow", "max_flow($self, source, sink)\n--\n\n"),
      fastcall_entry<&min_cut_capacity<C>>("min_cut_capacity", "min_cut_capacity($self, source, sink)\n--\n\n"),
      noargs_entry<&node_coloring<C>>("node_coloring", "node_coloring($self)\n--\n\n"),
      noargs_entry<&edge_coloring<C>>("edge_coloring", "edge_coloring($self)\n--\n\n"),
      noargs_entry<&chromatic_number<C>>("chromatic_number", "chromatic_number($self)\n--\n\n"),
      noargs_entry<&max_weight_matching<C>>("max_weight_matching", "max_weight_matching($self)\n--\n\n"),
      noargs_entry<&max_cardinality_matching<C>>("max_cardinality_matching", "max_cardinality_matching($self)\n--\n\n"),
      fastcall_entry<&louvain_communities<C>>("louvain_communities", "louvain_communities($self, resolution=None)\n--\n\n"),
      noargs_entry<&label_propagation_communities<C>>("label_propagation_communities", "label_propagation_communities($self)\n--\n\n"),
      fastcall_entry<&girvan_newman_communities<C>>("girvan_newman_communities", "girvan_newman_communities($self, k)\n--\n\n"),
      noargs_entry<&connected_components<C>>("connected_components", "connected_components($self)\n--\n\n"),
      noargs_entry<&strongly_connected_components<C>>("strongly_connected_components", "strongly_connected_components($self)\n--\n\n"),
      fastcall_entry<&save<C>>("save", kSaveDoc),
      load_entry<C>(),
      {nullptr, nullptr, 0, nullptr},
  };
  // The array decays to a pointer to its first entry, which is what the type's methods slot
  // expects.
  return table;
}

}  // namespace

// Shared by both classes and reached through python::execute<C> after the call's arguments are
// bound and the store is borrowed exclusively.
template <class Backend>
Ref StableClassBase<Backend>::execute(Store& s, const QueryCall& call) {
  // run_query raises RuntimeError on failure, so rows_to_python only ever sees a success. No
  // before_commit is passed, so nothing is run while the query can still be undone.
  return rows_to_python(run_query(s, call));
}

// The first line, up to "\n--\n\n", is the constructor signature Python shows; the rest is the
// class docstring.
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

// Both repr functions forward to the one template, instantiated per class so it can use that
// class's name.
PyObject* RustworkxClass::repr(PyObject* self) {
  return python::repr<RustworkxClass>(self);
}
PyObject* GraphrsClass::repr(PyObject* self) {
  return python::repr<GraphrsClass>(self);
}

// Each class hands CPython its own instance of the shared table.
PyMethodDef* RustworkxClass::methods() {
  return stable_methods<RustworkxClass>();
}
PyMethodDef* GraphrsClass::methods() {
  return stable_methods<GraphrsClass>();
}

// class_type<C>() builds the type object on first need; later calls return the same one.
PyTypeObject* rustworkx_graph_type() {
  return class_type<RustworkxClass>();
}
PyTypeObject* graphrs_graph_type() {
  return class_type<GraphrsClass>();
}

}  // namespace zub::python
