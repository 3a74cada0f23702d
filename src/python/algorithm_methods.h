// The algorithm methods, written once for every class whose store the algorithm bridge copies.
// A class's traits give `static const bridge::Container& container(const Store&)`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "graph/backends/algorithm_bridge/algorithm_bridge.h"
#include "python/graph_class.h"

namespace zub::python {

// Argument conversions; a refused value raises as the parameter table says.
uint64_t extract_node_id(PyObject* obj, const char* name);
bool extract_flag(PyObject* obj, const char* name);
double extract_float(PyObject* obj, const char* name);

// Result converters.
PyObject* scores_to_py(const bridge::Scores& scores);
PyObject* id_list_to_py(const std::vector<NodeId>& ids);
PyObject* id_lists_to_py(const bridge::Groups& groups);
PyObject* cost_path_to_py(const bridge::CostPath& path);
// RuntimeError "Graph has cycles involving nodes: [...]".
[[noreturn]] void fail_cycle(const std::vector<NodeId>& nodes);

// Binds the call and borrows the instance shared, then runs `body(container, bound)`.
template <class C, int N, class Body>
PyObject* algorithm_call(const char* name, const char* const (&names)[N], int required, PyObject* self,
                         PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Body&& body) {
  return guarded([&]() -> PyObject* {
    const std::string full_name = method_name<C>(name);
    const Signature sig{full_name.c_str(), names, N, required};
    PyObject* bound[N];
    bind_arguments(sig, args, nargs, kwnames, bound);
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    return body(C::container(*inst->store), bound);
  });
}

template <class C, class Body>
PyObject* algorithm_noargs(PyObject* self, Body&& body) {
  return guarded([&]() -> PyObject* {
    Instance<C>* inst = instance<C>(self);
    SharedBorrow borrow(inst->borrow);
    return body(C::container(*inst->store));
  });
}

template <class C>
PyObject* degree_centrality(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return scores_to_py(bridge::degree_centrality(g));
  });
}

template <class C>
PyObject* betweenness_centrality(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"normalized"};
  return algorithm_call<C>("betweenness_centrality", names, 0, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) {
                             const bool normalized = a[0] ? extract_flag(a[0], "normalized") : true;
                             return scores_to_py(bridge::betweenness_centrality(g, normalized));
                           });
}

template <class C>
PyObject* closeness_centrality(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"normalized"};
  return algorithm_call<C>("closeness_centrality", names, 0, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) {
                             const bool normalized = a[0] ? extract_flag(a[0], "normalized") : true;
                             return scores_to_py(bridge::closeness_centrality(g, normalized));
                           });
}

template <class C>
PyObject* pagerank(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"damping", "max_iter"};
  return algorithm_call<C>("pagerank", names, 0, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) {
                             const double damping = a[0] ? extract_float(a[0], "damping") : 0.85;
                             const uint64_t max_iter = a[1] ? extract_node_id(a[1], "max_iter") : 100;
                             return scores_to_py(bridge::pagerank(g, damping, max_iter));
                           });
}

template <class C>
PyObject* bfs_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "target"};
  return algorithm_call<C>("bfs_path", names, 2, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) -> PyObject* {
                             const uint64_t s = extract_node_id(a[0], "source");
                             const uint64_t t = extract_node_id(a[1], "target");
                             auto path = bridge::bfs_path(g, s, t);
                             if (!path) Py_RETURN_NONE;
                             return id_list_to_py(*path);
                           });
}

template <class C>
PyObject* dijkstra_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  static const char* const names[] = {"source", "target"};
  return algorithm_call<C>("dijkstra_path", names, 2, self, args, nargs, kw,
                           [](const bridge::Container& g, PyObject** a) -> PyObject* {
                             const uint64_t s = extract_node_id(a[0], "source");
                             const uint64_t t = extract_node_id(a[1], "target");
                             auto path = bridge::dijkstra_path(g, s, t);
                             if (!path) Py_RETURN_NONE;
                             return cost_path_to_py(*path);
                           });
}

template <class C>
PyObject* topological_sort(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    auto order = bridge::topological_sort(g);
    if (!order.acyclic) fail_cycle(order.nodes);
    return id_list_to_py(order.nodes);
  });
}

template <class C>
PyObject* is_dag(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return check(PyBool_FromLong(bridge::is_dag(g)));
  });
}

template <class C>
PyObject* connected_components(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return id_lists_to_py(bridge::connected_components(g));
  });
}

template <class C>
PyObject* strongly_connected_components(PyObject* self, PyObject*) {
  return algorithm_noargs<C>(self, [](const bridge::Container& g) {
    return id_lists_to_py(bridge::strongly_connected_components(g));
  });
}

}  // namespace zub::python
