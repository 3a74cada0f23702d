#include "python/direct_creation.h"

#include <fmt/format.h>

#include "python/convert.h"
#include "result/error.h"
#include "result/property_value.h"
#include "result/storable_nesting.h"

namespace zub::python {

namespace {

// A str is a sequence too, but never a list of labels or items.
void require_sequence(PyObject* obj, const char* name) {
  if (PyUnicode_Check(obj)) {
    fail(PyExc_TypeError, fmt::format("argument '{}': a 'str' is not accepted as a sequence", name));
  }
  if (!PySequence_Check(obj)) {
    fail(PyExc_TypeError,
         fmt::format("argument '{}': '{}' object cannot be converted to 'Sequence'", name,
                     type_name(obj)));
  }
}

// The items of a sequence as a tuple of our own, so that Python code run while converting an
// item cannot change the sequence under us.
Ref sequence_items(PyObject* obj, const char* name) {
  require_sequence(obj, name);
  return Ref(check(PySequence_Tuple(obj)));
}

// Checks a label sequence without building it.
void check_labels(PyObject* obj, const char* name) {
  Ref items = sequence_items(obj, name);
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* label = PyTuple_GET_ITEM(items.get(), i);
    if (!PyUnicode_Check(label)) extract_str(label, name);
  }
}

void check_dict(PyObject* obj, const char* name) {
  if (!PyDict_Check(obj)) {
    fail(PyExc_TypeError, fmt::format("argument '{}': '{}' object cannot be converted to 'dict'",
                                      name, type_name(obj)));
  }
}

// A bulk item: a tuple (or subclass) of exactly `size` items.
PyObject* const* tuple_items(PyObject* item, Py_ssize_t size, const char* name) {
  if (!PyTuple_Check(item)) {
    fail(PyExc_TypeError, fmt::format("argument '{}': '{}' object cannot be converted to 'tuple'",
                                      name, type_name(item)));
  }
  if (PyTuple_GET_SIZE(item) != size) {
    fail(PyExc_TypeError,
         fmt::format("argument '{}': expected tuple of length {}, but got tuple of length {}", name,
                     size, PyTuple_GET_SIZE(item)));
  }
  return &PyTuple_GET_ITEM(item, 0);
}

}  // namespace

std::vector<std::string> read_labels(PyObject* obj, const char* name) {
  Ref items = sequence_items(obj, name);
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  std::vector<std::string> labels;
  labels.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    labels.emplace_back(extract_str(PyTuple_GET_ITEM(items.get(), i), name));
  }
  return labels;
}

uint64_t read_id(PyObject* obj, const char* name) {
  Ref index;
  if (!PyLong_Check(obj)) {
    index = Ref(PyNumber_Index(obj));
    if (!index) rethrow_as_argument_error(name);
    obj = index.get();
  }
  const unsigned long long id = PyLong_AsUnsignedLongLong(obj);
  if (id == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_python_error();
  return id;
}

PyObject* read_optional_dict(PyObject* obj, const char* name) {
  return extract_optional_dict(obj, name);
}

PropertyMap read_properties(PyObject* dict) {
  PropertyMap props;
  if (dict == nullptr || PyDict_GET_SIZE(dict) == 0) return props;
  const ValueMap values = dict_to_value_map(dict);
  props.reserve(values.size());
  for (const auto& [key, value] : values) props.append_unique(key, value_to_property(value));
  try {
    // Only what a dump or log can hold may be stored.
    check_storable_nesting(props);
  } catch (const Error& e) {
    fail(PyExc_ValueError, e.message());
  }
  return props;
}

NodeId create_node_in(GraphBackend& store, std::vector<std::string> labels, PropertyMap properties,
                      CreatedIds& created) {
  try {
    // Unique constraints hold for direct creations as for queries.
    const NodeId id = store.create_node_checked(std::move(labels), std::move(properties));
    created.nodes.push_back(id);
    return id;
  } catch (const Error& e) {
    fail(PyExc_RuntimeError, fmt::format("Failed to create node: {}", e.message()));
  }
}

RelationshipId create_relationship_in(GraphBackend& store, NodeId start, NodeId end, std::string type,
                                      PropertyMap properties, CreatedIds& created) {
  try {
    const RelationshipId id =
        store.create_relationship(start, end, std::move(type), std::move(properties));
    created.relationships.push_back(id);
    return id;
  } catch (const Error& e) {
    fail(PyExc_RuntimeError, fmt::format("Failed to create relationship: {}", e.message()));
  }
}

Ref bulk_nodes(GraphBackend& store, PyObject* nodes, CreatedIds& created) {
  static const char* const name = "nodes";
  Ref items = sequence_items(nodes, name);
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  // Every item's shape first: a malformed item creates nothing.
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* const* fields = tuple_items(PyTuple_GET_ITEM(items.get(), i), 2, name);
    check_labels(fields[0], name);
    check_dict(fields[1], name);
  }
  Ref ids(check(PyList_New(n)));
  created.nodes.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* const* fields = &PyTuple_GET_ITEM(PyTuple_GET_ITEM(items.get(), i), 0);
    std::vector<std::string> labels = read_labels(fields[0], name);
    PropertyMap props = read_properties(fields[1]);
    const NodeId id = create_node_in(store, std::move(labels), std::move(props), created);
    PyList_SET_ITEM(ids.get(), i, check(PyLong_FromUnsignedLongLong(id)));
  }
  return ids;
}

Ref bulk_relationships(GraphBackend& store, PyObject* relationships, CreatedIds& created) {
  static const char* const name = "relationships";
  Ref items = sequence_items(relationships, name);
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* const* fields = tuple_items(PyTuple_GET_ITEM(items.get(), i), 4, name);
    read_id(fields[0], name);
    read_id(fields[1], name);
    extract_str(fields[2], name);
    check_dict(fields[3], name);
  }
  Ref ids(check(PyList_New(n)));
  created.relationships.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* const* fields = &PyTuple_GET_ITEM(PyTuple_GET_ITEM(items.get(), i), 0);
    const uint64_t start = read_id(fields[0], name);
    const uint64_t end = read_id(fields[1], name);
    std::string type(extract_str(fields[2], name));
    PropertyMap props = read_properties(fields[3]);
    const RelationshipId id =
        create_relationship_in(store, start, end, std::move(type), std::move(props), created);
    PyList_SET_ITEM(ids.get(), i, check(PyLong_FromUnsignedLongLong(id)));
  }
  return ids;
}

void log_or_undo(JournaledStore& journal, const CreationLogger& logger, const CreatedIds& created) {
  if (created.empty()) return;
  try {
    logger(created);
    journal.clear();
  } catch (const Error& e) {
    // Nothing may stay that the log does not hold.
    try {
      journal.undo_all();
    } catch (const Error& undo_error) {
      fail(PyExc_RuntimeError, undo_error.message());
    }
    fail(PyExc_RuntimeError, "Failed to log the change: " + e.message());
  }
}

}  // namespace zub::python
