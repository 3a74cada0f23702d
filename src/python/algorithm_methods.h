// The thirty algorithm methods, written once for every graph class. A class joins with one traits
// line giving the view the operations of bridge/operations.h run on:
//   static const bridge::Container& container(const Store&);   // copied per call (AlgorithmBridge)
// or, for a store that keeps its own AdjacencyGraph and answers graph()/index_of()/id_of():
//   static const SomeView& algorithm_view(const Store&);       // used in place, no copy
// and the table entries of graph.cpp's `algorithm_methods` block. Arguments are converted before
// the view is made, so a refused argument costs no copy.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "base/free_heap.h"
#include "graph/backends/algorithm_bridge/algorithm_bridge.h"
#include "graph/backends/algorithm_bridge/operations.h"
#include "python/graph_class.h"

namespace zub::python {

// Argument conversions; a refused value raises as the parameter table says.
uint64_t extract_node_id(PyObject* obj, const char* name);
// A bool, or a NumPy boolean scalar by its truth value.
bool extract_flag(PyObject* obj, const char* name);
double extract_float(PyObject* obj, const char* name);
// The heuristic of astar_path as a callback: the node id in, the estimate out. A raised exception
// or an unconvertible result propagates; a non-callable object is refused up front.
bridge::IdHeuristic python_heuristic(PyObject* heuristic);

// Result converters.
PyObject* scores_to_py(const bridge::Scores& scores);
PyObject* id_list_to_py(const std::vector<NodeId>& ids);
PyObject* id_lists_to_py(const bridge::Groups& groups);
PyObject* id_groups_to_py(const bridge::IdGroups& groups);
PyObject* cost_path_to_py(const bridge::CostPath& path);
PyObject* length_path_to_py(const bridge::LengthPath& path);
PyObject* pair_values_to_py(const bridge::PairValues& values);
PyObject* pair_counts_to_py(const bridge::PairCounts& counts);
PyObject* node_counts_to_py(const bridge::NodeCounts& counts);
PyObject* nested_distances_to_py(const bridge::NestedDistances& distances);
PyObject* weighted_edges_to_py(const bridge::WeightedEdges& edges);
PyObject* id_pairs_to_py(const bridge::IdPairs& pairs);
PyObject* flow_to_py(const bridge::FlowResult& flow);
PyObject* communities_to_py(const bridge::CommunityIds& communities);
PyObject* float_to_py(double value);
PyObject* count_to_py(uint64_t value);
// RuntimeError "Graph has cycles involving nodes: [...]".
[[noreturn]] void fail_cycle(const std::vector<NodeId>& nodes);

// None for an absent result, else the converted one.
template <class T, class Convert>
PyObject* optional_to_py(const std::optional<T>& result, Convert convert) {
  if (!result) Py_RETURN_NONE;
  return convert(*result);
}

// The view operation `op` runs on: the class's own, or a fresh copy of its container holding
// what `op` declares it reads (weights, in-lists).
template <class C, class Op>
decltype(auto) algorithm_view(const typename C::Store& store, const Op&) {
  if constexpr (requires { C::algorithm_view(store); }) {
    return C::algorithm_view(store);
  } else {
    return bridge::AlgorithmBridge(C::container(store), Op::weights, Op::in_lists, 0,
                                   Op::out_lists);
  }
}

// op(view, args...) on the view made for it.
template <class C, class Op, class... Args>
auto run(const typename C::Store& store, const Op& op, const Args&... args) {
  return op(algorithm_view<C>(store, op), args...);
}

// After a call on a copy of a large store, and after its result was converted (which frees the
// dict tables outgrown on the way): the heap freed meanwhile goes back to the system, so the
// process does not keep the size of the copy after the call.
template <class C>
PyObject* after_call(const typename C::Store& store, PyObject* converted) {
  if constexpr (!requires { C::algorithm_view(store); }) {
    if (C::container(store).slot_bytes() >= kTrimAfterBytes) give_back_free_heap();
  }
  return converted;
}

// Binds the call and borrows the instance shared, then runs `body(store, bound)`.
template <class C, int N, class Body>
PyObject* algorithm_call(const char* name, const char* const (&names)[N], int required,
                         PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         Body&& body) {
  return guarded([&]() -> PyObject* {
    const std::string full_name = method_name<C>(name);
    const Signature sig{full_name.c_str(), names, N, required};
    PyObject* bound[N];
    bind_arguments(sig, args, nargs, kwnames, bound);
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    const auto& store = static_cast<const typename C::Store&>(*inst->store);
    return after_call<C>(store, body(store, bound));
  });
}

// A method without parameters: borrows the instance shared and converts op(view, fixed...).
template <class C, class Op, class Convert, class... Fixed>
PyObject* view_noargs(PyObject* self, const Op& op, Convert convert, const Fixed&... fixed) {
  return guarded([&]() -> PyObject* {
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    const auto& store = static_cast<const typename C::Store&>(*inst->store);
    return after_call<C>(store, convert(run<C>(store, op, fixed...)));
  });
}

// Two node-id arguments, then `op(view, a, b)`; None when the operation has no answer.
template <class C, class Op, class Convert>
PyObject* two_node_method(const char* name, const char* const (&names)[2], PyObject* self,
                          PyObject* const* args, Py_ssize_t nargs, PyObject* kw, Op op,
                          Convert convert) {
  return algorithm_call<C>(name, names, 2, self, args, nargs, kw,
                           [&](const auto& store, PyObject** a) {
                             const uint64_t s = extract_node_id(a[0], names[0]);
                             const uint64_t t = extract_node_id(a[1], names[1]);
                             return optional_to_py(run<C>(store, op, s, t), convert);
                           });
}

// ---- centralities ----

template <class C>
PyObject* degree_centrality(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::degree_centrality, &scores_to_py);
}

template <class C>
PyObject* betweenness_centrality(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kw) {
  static const char* const names[] = {"normalized"};
  return algorithm_call<C>(
      "betweenness_centrality", names, 0, self, args, nargs, kw,
      [](const auto& store, PyObject** a) {
        const bool normalized = a[0] ? extract_flag(a[0], "normalized") : true;
        return scores_to_py(run<C>(store, bridge::betweenness_centrality, normalized));
      });
}

template <class C>
PyObject* closeness_centrality(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kw) {
  static const char* const names[] = {"normalized"};
  return algorithm_call<C>(
      "closeness_centrality", names, 0, self, args, nargs, kw, [](const auto& store, PyObject** a) {
        const bool normalized = a[0] ? extract_flag(a[0], "normalized") : true;
        return scores_to_py(run<C>(store, bridge::closeness_centrality, normalized));
      });
}

template <class C>
PyObject* pagerank(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"damping", "max_iter"};
  return algorithm_call<C>(
      "pagerank", names, 0, self, args, nargs, kw, [](const auto& store, PyObject** a) {
        const double damping = a[0] ? extract_float(a[0], "damping") : 0.85;
        const uint64_t max_iter = a[1] ? extract_node_id(a[1], "max_iter") : 100;
        return scores_to_py(run<C>(store, bridge::pagerank, damping, max_iter));
      });
}

// ---- paths and distances ----

template <class C>
PyObject* bfs_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "target"};
  return two_node_method<C>("bfs_path", names, self, args, nargs, kw, bridge::bfs_path,
                            &id_list_to_py);
}

template <class C>
PyObject* dijkstra_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "target"};
  return two_node_method<C>("dijkstra_path", names, self, args, nargs, kw, bridge::dijkstra_path,
                            &cost_path_to_py);
}

template <class C>
PyObject* astar_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "target", "heuristic"};
  return algorithm_call<C>(
      "astar_path", names, 2, self, args, nargs, kw, [](const auto& store, PyObject** a) {
        const uint64_t s = extract_node_id(a[0], "source");
        const uint64_t t = extract_node_id(a[1], "target");
        bridge::IdHeuristic h;
        if (a[2] != nullptr && a[2] != Py_None) h = python_heuristic(a[2]);
        return optional_to_py(run<C>(store, bridge::astar_path, s, t, h), &cost_path_to_py);
      });
}

template <class C>
PyObject* bellman_ford_distances(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kw) {
  static const char* const names[] = {"source"};
  return algorithm_call<C>("bellman_ford_distances", names, 1, self, args, nargs, kw,
                           [](const auto& store, PyObject** a) {
                             const uint64_t s = extract_node_id(a[0], "source");
                             return optional_to_py(run<C>(store, bridge::bellman_ford_distances, s),
                                                   &scores_to_py);
                           });
}

template <class C>
PyObject* floyd_warshall_distances(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::floyd_warshall_distances, &pair_values_to_py);
}

template <class C>
PyObject* all_pairs_distances(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::all_pairs_distances,
                        [](const auto& r) { return optional_to_py(r, &nested_distances_to_py); });
}

// ---- structure ----

template <class C>
PyObject* minimum_spanning_tree(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::spanning_tree, &weighted_edges_to_py, false);
}

template <class C>
PyObject* maximum_spanning_tree(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::spanning_tree, &weighted_edges_to_py, true);
}

template <class C>
PyObject* topological_sort(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::topological_sort, [](const bridge::TopologicalOrder& order) {
    if (!order.acyclic) fail_cycle(order.nodes);
    return id_list_to_py(order.nodes);
  });
}

template <class C>
PyObject* is_dag(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::is_dag, [](bool r) { return check(PyBool_FromLong(r)); });
}

template <class C>
PyObject* find_cycles(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::find_cycles, &id_lists_to_py);
}

template <class C>
PyObject* dag_longest_path(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::dag_longest_path,
                        [](const auto& r) { return optional_to_py(r, &length_path_to_py); });
}

template <class C>
PyObject* dag_longest_path_weighted(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::dag_longest_path_weighted,
                        [](const auto& r) { return optional_to_py(r, &cost_path_to_py); });
}

template <class C>
PyObject* transitive_closure(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::transitive_closure, &id_pairs_to_py);
}

template <class C>
PyObject* connected_components(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::connected_components, &id_groups_to_py);
}

template <class C>
PyObject* strongly_connected_components(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::strongly_connected_components, &id_groups_to_py);
}

// ---- flows ----

template <class C>
PyObject* max_flow(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "sink"};
  return two_node_method<C>("max_flow", names, self, args, nargs, kw, bridge::max_flow,
                            &flow_to_py);
}

template <class C>
PyObject* min_cut_capacity(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "sink"};
  return two_node_method<C>("min_cut_capacity", names, self, args, nargs, kw,
                            bridge::min_cut_capacity, &float_to_py);
}

// ---- colourings and matchings ----

template <class C>
PyObject* node_coloring(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::node_coloring, &node_counts_to_py);
}

template <class C>
PyObject* edge_coloring(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::edge_coloring, &pair_counts_to_py);
}

template <class C>
PyObject* chromatic_number(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::chromatic_number, &count_to_py);
}

template <class C>
PyObject* max_weight_matching(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::max_weight_matching, &id_pairs_to_py);
}

template <class C>
PyObject* max_cardinality_matching(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::max_cardinality_matching, &id_pairs_to_py);
}

// ---- communities ----

template <class C>
PyObject* louvain_communities(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kw) {
  static const char* const names[] = {"resolution"};
  return algorithm_call<C>(
      "louvain_communities", names, 0, self, args, nargs, kw, [](const auto& store, PyObject** a) {
        std::optional<double> resolution;
        if (a[0] != nullptr && a[0] != Py_None) resolution = extract_float(a[0], "resolution");
        return communities_to_py(run<C>(store, bridge::louvain_communities, resolution));
      });
}

template <class C>
PyObject* label_propagation_communities(PyObject* self, PyObject*) {
  return view_noargs<C>(self, bridge::label_propagation_communities, &communities_to_py);
}

template <class C>
PyObject* girvan_newman_communities(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kw) {
  static const char* const names[] = {"k"};
  return algorithm_call<C>(
      "girvan_newman_communities", names, 1, self, args, nargs, kw,
      [](const auto& store, PyObject** a) {
        const uint64_t k = extract_node_id(a[0], "k");
        return communities_to_py(run<C>(store, bridge::girvan_newman_communities, k));
      });
}

}  // namespace zub::python
