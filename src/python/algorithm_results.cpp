// Argument conversions and result converters of the algorithm methods.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "python/algorithm_methods.h"
#include "result/interrupt.h"

namespace zub::python {

uint64_t extract_node_id(PyObject* obj, const char* name) {
  Ref index(PyNumber_Index(obj));
  if (!index) rethrow_as_argument_error(name);
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  // The all-ones result is also a valid id (2^64 - 1), so only a set exception marks a failure; a
  // negative value or one past 64 bits raises OverflowError, which passes on unchanged because
  // only a TypeError is reworded.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) rethrow_as_argument_error(name);
  return v;
}

// Accepts exactly two kinds of object, Python's bool and a NumPy boolean scalar; everything else
// is refused with the interpreter's own conversion wording.
bool extract_flag(PyObject* obj, const char* name) {
  if (PyBool_Check(obj)) return obj == Py_True;
  // A NumPy boolean counts by its truth value; other objects with a truth value (0, 1, None) do
  // not, so that a misplaced argument is not taken for a flag.
  if (is_numpy_bool(obj)) {
    const int truth = PyObject_IsTrue(obj);
    // PyObject_IsTrue returns -1 when the object's truth test raises, and that error is reworded
    // with the argument name if it is a TypeError.
    if (truth < 0) rethrow_as_argument_error(name);
    return truth == 1;
  }
  fail(PyExc_TypeError, fmt::format("argument '{}': '{}' object cannot be converted to 'bool'",
                                    name, type_name(obj)));
}

double extract_float(PyObject* obj, const char* name) {
  // PyFloat_AsDouble also takes ints and objects with __float__, so 3 becomes 3.0; -1.0 is a legal
  // result, so only a set exception marks failure.
  const double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) rethrow_as_argument_error(name);
  return v;
}

namespace {

PyObject* id_object(NodeId id) {
  return check(PyLong_FromUnsignedLongLong(id));
}

// The 2-tuple of two new objects (owned from the start, so neither leaks if the other fails).
PyObject* pair_of(Ref first, Ref second) {
  return check(PyTuple_Pack(2, first.get(), second.get()));
}

PyObject* pair_key(const bridge::IdPair& p) {
  return pair_of(Ref(id_object(p.first)), Ref(id_object(p.second)));
}

// A dict built from (key, value) entries, each turned into objects by the given functions.
template <class Entries, class Key, class Value>
PyObject* dict_from(const Entries& entries, Key key_of, Value value_of) {
  // The dict is held by a Ref, so an exception from a converter or from poll_interrupt releases
  // the part already built.
  Ref dict(check(PyDict_New()));
  for (const auto& [k, v] : entries) {
    poll_interrupt();  // a result of millions of entries takes seconds to convert
    Ref key(key_of(k));
    Ref value(value_of(v));
    // PyDict_SetItem takes references of its own; the key and value Refs drop theirs at the end of
    // each turn.
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) throw_python_error();
  }
  return dict.release();
}

// A list of the items, each turned into an object by `convert`.
template <class Items, class Convert>
PyObject* list_from(const Items& items, Convert convert) {
  // Slots start empty and PyList_SET_ITEM takes over each converted item; if a later conversion
  // throws, the list is released with its remaining slots still empty.
  Ref list(check(PyList_New(Py_ssize_t(items.size()))));
  for (size_t i = 0; i < items.size(); ++i) {
    poll_interrupt();
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), convert(items[i]));
  }
  return list.release();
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
  return list_from(ids, id_object);
}

PyObject* id_lists_to_py(const bridge::Groups& groups) {
  return list_from(groups, id_list_to_py);
}

// Each group is seen as a span of ids and becomes its own inner list, polled element by element
// like the outer one.
PyObject* id_groups_to_py(const bridge::IdGroups& groups) {
  return list_from(groups,
                   [](std::span<const NodeId> members) { return list_from(members, id_object); });
}

PyObject* cost_path_to_py(const bridge::CostPath& path) {
  return pair_of(Ref(float_to_py(path.cost)), Ref(id_list_to_py(path.path)));
}

// fmt::join writes the ids with ", " between them, so {4, 7} gives "Graph has cycles involving
// nodes: [4, 7]".
void fail_cycle(const std::vector<NodeId>& nodes) {
  fail(PyExc_RuntimeError,
       fmt::format("Graph has cycles involving nodes: [{}]", fmt::join(nodes, ", ")));
}

// Each key is a 2-tuple of the pair's ids, so {(1, 2): 0.5} is how one entry looks to Python.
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
  return list_from(edges, [](const auto& edge) {
    const auto& [u, v, w] = edge;
    // The three items are owned before packing; PyTuple_Pack takes its own references, so these
    // Refs release theirs afterwards.
    Ref a(id_object(u)), b(id_object(v)), c(float_to_py(w));
    return check(PyTuple_Pack(3, a.get(), b.get(), c.get()));
  });
}

PyObject* id_pairs_to_py(const bridge::IdPairs& pairs) {
  return list_from(pairs, pair_key);
}

PyObject* length_path_to_py(const bridge::LengthPath& path) {
  return pair_of(Ref(count_to_py(path.length)), Ref(id_list_to_py(path.path)));
}

PyObject* flow_to_py(const bridge::FlowResult& flow) {
  return pair_of(Ref(float_to_py(flow.value)), Ref(pair_values_to_py(flow.flows)));
}

PyObject* communities_to_py(const bridge::CommunityIds& c) {
  // Every value is built before the dict is filled; a failure at any step releases all of them
  // through their Refs.
  Ref dict(check(PyDict_New()));
  Ref node_to_community(node_counts_to_py(c.node_to_community));
  Ref communities(id_lists_to_py(c.communities));
  Ref modularity(float_to_py(c.modularity));
  // num_communities is the length of the communities list, not a value stored in the result.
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
  // The returned function keeps the raw pointer without taking a reference, so the heuristic
  // object must outlive every call to it.
  return [heuristic](NodeId id) {
    Ref arg(id_object(id));
    Ref result(PyObject_CallOneArg(heuristic, arg.get()));
    // An exception raised inside the heuristic, or a result that is not a number, is left set and
    // thrown as PythonErrorSet out of the engine's call.
    if (!result) throw_python_error();
    const double v = PyFloat_AsDouble(result.get());
    if (v == -1.0 && PyErr_Occurred()) throw_python_error();
    return v;
  };
}

}  // namespace zub::python
