// Algorithm methods for distances, DAG structure, flows, colourings, matchings and communities;
// shared by every class as in algorithm_methods.h.
#pragma once

#include "graph/backends/algorithm_bridge/more_operations.h"
#include "python/algorithm_methods.h"

namespace zub::python {

// Converters from bridge results to the Python objects these methods return; they are declared
// here so that the templates below can name them.
PyObject* pair_values_to_py(const bridge::PairValues& values);
PyObject* pair_counts_to_py(const bridge::PairCounts& counts);
PyObject* node_counts_to_py(const bridge::NodeCounts& counts);
PyObject* nested_distances_to_py(const bridge::NestedDistances& distances);
PyObject* weighted_edges_to_py(const bridge::WeightedEdges& edges);
PyObject* id_pairs_to_py(const bridge::IdPairs& pairs);
PyObject* length_path_to_py(const bridge::LengthPath& path);
PyObject* flow_to_py(const bridge::FlowResult& flow);
PyObject* communities_to_py(const bridge::CommunityIds& communities);
// The heuristic of astar_path as a callback: the node id in, the estimate out. A raised exception
// or an unconvertible result propagates; a non-callable object is refused up front.
bridge::IdHeuristic python_heuristic(PyObject* heuristic);

// Two node-id arguments, then `op(container, a, b)`; None when the operation has no answer.
template <class C, class Op, class Convert>
PyObject* two_node_method(const char* name, const char* const (&names)[2], PyObject* self, PyObject* const* args,
                          Py_ssize_t nargs, PyObject* kw, Op op, Convert convert) {
  // Exactly two arguments are required. `names` gives both the keyword names and the names used
  // when a node id is refused.
  return algorithm_call<C>(name, names, 2, self, args, nargs, kw,
                           [&](const bridge::Container& g, PyObject** a) -> PyObject* {
                             // Both ids are converted before op runs, so a refused source raises
                             // before target is read and before any graph work is done.
                             const uint64_t s = extract_node_id(a[0], names[0]);
                             const uint64_t t = extract_node_id(a[1], names[1]);
                             // op returns something testable and dereferenceable, such as a
                             // std::optional; an empty result means the operation has no answer
                             // for this pair.
                             auto r = op(g, s, t);
                             // Py_RETURN_NONE returns from the lambda, not from the method, with a
                             // new reference to None.
                             if (!r) Py_RETURN_NONE;
                             return convert(*r);
                           });
}

// Two of the three parameters are required; heuristic may be left out or passed as None.
template <class C>
PyObject* astar_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "target", "heuristic"};
  return algorithm_call<C>("astar_path", names, 2, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) -> PyObject* {
                             const uint64_t s = extract_node_id(a[0], "source");
                             const uint64_t t = extract_node_id(a[1], "target");
                             // Stays default-constructed when heuristic is absent or None, and is
                             // passed on in that state.
                             bridge::IdHeuristic h;
                             // python_heuristic refuses a non-callable object here, before the
                             // search starts, so a bad heuristic costs no graph work.
                             if (a[2] != nullptr && a[2] != Py_None) h = python_heuristic(a[2]);
                             auto r = bridge::astar_path(g, s, t, h);
                             if (!r) Py_RETURN_NONE;
                             return cost_path_to_py(*r);
                           });
}

// One required parameter, source; an empty result from the bridge comes back as None.
template <class C>
PyObject* bellman_ford_distances(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source"};
  return algorithm_call<C>("bellman_ford_distances", names, 1, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) -> PyObject* {
                             auto r = bridge::bellman_ford_distances(g, extract_node_id(a[0], "source"));
                             if (!r) Py_RETURN_NONE;
                             return scores_to_py(*r);
                           });
}

// Methods with no Python arguments go through algorithm_noargs; its lambda receives the graph and
// returns the already converted result.
template <class C>
PyObject* floyd_warshall_distances(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return pair_values_to_py(bridge::floyd_warshall_distances(g));
  });
}

template <class C>
PyObject* all_pairs_distances(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return nested_distances_to_py(bridge::all_pairs_distances(g));
  });
}

template <class C>
PyObject* minimum_spanning_tree(PyObject* self, PyObject*) {
  // The flag picks the tree: false here for the minimum, true in maximum_spanning_tree for the
  // maximum. Both share bridge::spanning_tree and weighted_edges_to_py.
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return weighted_edges_to_py(bridge::spanning_tree(g, false));
  });
}

template <class C>
PyObject* maximum_spanning_tree(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return weighted_edges_to_py(bridge::spanning_tree(g, true));
  });
}

template <class C>
PyObject* find_cycles(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return id_lists_to_py(bridge::find_cycles(g));
  });
}

template <class C>
PyObject* dag_longest_path(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) -> PyObject* {
    // An empty result becomes None; otherwise the path is converted by length_path_to_py.
    auto r = bridge::dag_longest_path(g);
    if (!r) Py_RETURN_NONE;
    return length_path_to_py(*r);
  });
}

template <class C>
PyObject* dag_longest_path_weighted(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) -> PyObject* {
    // The weighted variant yields a cost path, so it reuses cost_path_to_py like the path searches
    // do.
    auto r = bridge::dag_longest_path_weighted(g);
    if (!r) Py_RETURN_NONE;
    return cost_path_to_py(*r);
  });
}

template <class C>
PyObject* transitive_closure(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return id_pairs_to_py(bridge::transitive_closure(g));
  });
}

template <class C>
PyObject* max_flow(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "sink"};
  // Passed as function pointers; two_node_method calls them as op(g, s, t) and returns None on an
  // empty result.
  return two_node_method<C>("max_flow", names, self, args, nargs, kw, &bridge::max_flow, &flow_to_py);
}

template <class C>
PyObject* min_cut_capacity(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "sink"};
  // The capacity arrives as a plain double and is wrapped in a Python float by the lambda, not by
  // a shared converter; check receives the new object.
  return two_node_method<C>("min_cut_capacity", names, self, args, nargs, kw, &bridge::min_cut_capacity,
                            [](double v) { return check(PyFloat_FromDouble(v)); });
}

template <class C>
PyObject* node_coloring(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return node_counts_to_py(bridge::node_coloring(g));
  });
}

template <class C>
PyObject* edge_coloring(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return pair_counts_to_py(bridge::edge_coloring(g));
  });
}

template <class C>
PyObject* chromatic_number(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    // The count is returned as a Python int built with PyLong_FromUnsignedLongLong, and check
    // receives that object.
    return check(PyLong_FromUnsignedLongLong(bridge::chromatic_number(g)));
  });
}

template <class C>
PyObject* max_weight_matching(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    // Both matchings yield node pairs and share id_pairs_to_py with transitive_closure.
    return id_pairs_to_py(bridge::max_weight_matching(g));
  });
}

template <class C>
PyObject* max_cardinality_matching(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return id_pairs_to_py(bridge::max_cardinality_matching(g));
  });
}

template <class C>
PyObject* louvain_communities(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"resolution"};
  return algorithm_call<C>("louvain_communities", names, 0, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) {
                             // Stays nullopt when resolution is omitted or None, so
                             // louvain_communities receives "no value", which is distinct from any
                             // number passed in.
                             std::optional<double> resolution;
                             if (a[0] != nullptr && a[0] != Py_None) resolution = extract_float(a[0], "resolution");
                             return communities_to_py(bridge::louvain_communities(g, resolution));
                           });
}

template <class C>
PyObject* label_propagation_communities(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    // No parameters; the communities are converted the same way as Louvain's, through
    // communities_to_py.
    return communities_to_py(bridge::label_propagation_communities(g));
  });
}

template <class C>
PyObject* girvan_newman_communities(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"k"};
  return algorithm_call<C>("girvan_newman_communities", names, 1, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) {
                             // k is required and is read with the node-id conversion, so it is
                             // checked as an unsigned 64-bit value, as an id would be.
                             return communities_to_py(bridge::girvan_newman_communities(g, extract_node_id(a[0], "k")));
                           });
}

}  // namespace zub::python
