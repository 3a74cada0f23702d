// Argument conversions and result converters of the algorithm methods.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "python/algorithm_methods.h"

namespace zub::python {

uint64_t extract_node_id(PyObject* obj, const char* name) {
  Ref index(PyNumber_Index(obj));
  if (!index) rethrow_as_argument_error(name);
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) rethrow_as_argument_error(name);
  return v;
}

bool extract_flag(PyObject* obj, const char* name) {
  if (!PyBool_Check(obj)) {
    fail(PyExc_TypeError, fmt::format("argument '{}': '{}' object cannot be converted to 'bool'", name,
                                      type_name(obj)));
  }
  return obj == Py_True;
}

double extract_float(PyObject* obj, const char* name) {
  const double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) rethrow_as_argument_error(name);
  return v;
}

namespace {

PyObject* id_object(NodeId id) {
  return check(PyLong_FromUnsignedLongLong(id));
}

PyObject* pair_key(const bridge::IdPair& p) {
  Ref a(id_object(p.first));
  Ref b(id_object(p.second));
  return check(PyTuple_Pack(2, a.get(), b.get()));
}

// A dict built from (key, value) entries, each turned into objects by the given functions.
template <class Entries, class Key, class Value>
PyObject* dict_from(const Entries& entries, Key key_of, Value value_of) {
  Ref dict(check(PyDict_New()));
  for (const auto& [k, v] : entries) {
    Ref key(key_of(k));
    Ref value(value_of(v));
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw_python_error();
  }
  return dict.release();
}

}  // namespace

PyObject* float_to_py(double value) {
  return check(PyFloat_FromDouble(value));
}

PyObject* count_to_py(uint64_t value) {
  return check(PyLong_FromUnsignedLongLong(value));
}

PyObject* scores_to_py(const bridge::Scores& scores) {
  return dict_from(scores, id_object, float_to_py);
}

PyObject* id_list_to_py(const std::vector<NodeId>& ids) {
  Ref list(check(PyList_New(Py_ssize_t(ids.size()))));
  for (size_t i = 0; i < ids.size(); ++i) {
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), id_object(ids[i]));
  }
  return list.release();
}

PyObject* id_lists_to_py(const bridge::Groups& groups) {
  Ref list(check(PyList_New(Py_ssize_t(groups.size()))));
  for (size_t i = 0; i < groups.size(); ++i) PyList_SET_ITEM(list.get(), Py_ssize_t(i), id_list_to_py(groups[i]));
  return list.release();
}

PyObject* cost_path_to_py(const bridge::CostPath& path) {
  Ref cost(float_to_py(path.cost));
  Ref ids(id_list_to_py(path.path));
  return check(PyTuple_Pack(2, cost.get(), ids.get()));
}

void fail_cycle(const std::vector<NodeId>& nodes) {
  fail(PyExc_RuntimeError, fmt::format("Graph has cycles involving nodes: [{}]", fmt::join(nodes, ", ")));
}


PyObject* pair_values_to_py(const bridge::PairValues& values) {
  return dict_from(values, pair_key, float_to_py);
}

PyObject* pair_counts_to_py(const bridge::PairCounts& counts) {
  return dict_from(counts, pair_key, count_to_py);
}

PyObject* node_counts_to_py(const bridge::NodeCounts& counts) {
  return dict_from(counts, id_object, count_to_py);
}

PyObject* nested_distances_to_py(const bridge::NestedDistances& distances) {
  return dict_from(distances, id_object, [](const bridge::Scores& s) { return scores_to_py(s); });
}

PyObject* weighted_edges_to_py(const bridge::WeightedEdges& edges) {
  Ref list(check(PyList_New(Py_ssize_t(edges.size()))));
  for (size_t i = 0; i < edges.size(); ++i) {
    const auto& [u, v, w] = edges[i];
    Ref a(id_object(u)), b(id_object(v)), c(float_to_py(w));
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), check(PyTuple_Pack(3, a.get(), b.get(), c.get())));
  }
  return list.release();
}

PyObject* id_pairs_to_py(const bridge::IdPairs& pairs) {
  Ref list(check(PyList_New(Py_ssize_t(pairs.size()))));
  for (size_t i = 0; i < pairs.size(); ++i) PyList_SET_ITEM(list.get(), Py_ssize_t(i), pair_key(pairs[i]));
  return list.release();
}

PyObject* length_path_to_py(const bridge::LengthPath& path) {
  Ref length(count_to_py(path.length));
  Ref ids(id_list_to_py(path.path));
  return check(PyTuple_Pack(2, length.get(), ids.get()));
}

PyObject* flow_to_py(const bridge::FlowResult& flow) {
  Ref value(float_to_py(flow.value));
  Ref flows(pair_values_to_py(flow.flows));
  return check(PyTuple_Pack(2, value.get(), flows.get()));
}

PyObject* communities_to_py(const bridge::CommunityIds& c) {
  Ref dict(check(PyDict_New()));
  Ref node_to_community(node_counts_to_py(c.node_to_community));
  Ref communities(id_lists_to_py(c.communities));
  Ref modularity(float_to_py(c.modularity));
  Ref count(count_to_py(c.communities.size()));
  if (PyDict_SetItemString(dict.get(), "node_to_community", node_to_community.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "communities", communities.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "modularity", modularity.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "num_communities", count.get()) < 0) {
    throw_python_error();
  }
  return dict.release();
}

bridge::IdHeuristic python_heuristic(PyObject* heuristic) {
  if (!PyCallable_Check(heuristic)) {
    fail(PyExc_TypeError,
         fmt::format("argument 'heuristic': '{}' object is not callable", type_name(heuristic)));
  }
  return [heuristic](NodeId id) {
    Ref arg(id_object(id));
    Ref result(PyObject_CallOneArg(heuristic, arg.get()));
    if (!result) throw_python_error();
    const double v = PyFloat_AsDouble(result.get());
    if (v == -1.0 && PyErr_Occurred()) throw_python_error();
    return v;
  };
}

}  // namespace zub::python
