#include "python/direct_creation.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "base/carved_blocks.h"
#include "graph/storage/prefetch.h"
#include "python/convert.h"
#include "result/error.h"
#include "result/interrupt.h"
#include "result/property_value.h"
#include "result/storable_nesting.h"

namespace zub::python {

namespace {

// A str is a sequence too, but never a list of labels or items.
void require_sequence(PyObject* obj, const char* name) {
  if (PyUnicode_Check(obj)) {
    fail(PyExc_TypeError,
         fmt::format("argument '{}': a 'str' is not accepted as a sequence", name));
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

// The items of an exact list or tuple of exact str, read in place: reading them runs no Python
// code, so no snapshot is needed. Null (with `count` unset) for any other sequence.
PyObject* const* plain_str_items(PyObject* obj, Py_ssize_t& count) {
  PyObject* const* items;
  Py_ssize_t n;
  if (PyList_CheckExact(obj)) {
    items = &PyList_GET_ITEM(obj, 0);
    n = PyList_GET_SIZE(obj);
  } else if (PyTuple_CheckExact(obj)) {
    items = &PyTuple_GET_ITEM(obj, 0);
    n = PyTuple_GET_SIZE(obj);
  } else {
    return nullptr;
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!PyUnicode_CheckExact(items[i])) return nullptr;
  }
  count = n;
  return items;
}

// Checks a label sequence without building it; `before_python` is called before anything that
// may run Python code.
template <class F>
void check_labels(PyObject* obj, const char* name, F&& before_python) {
  Py_ssize_t count;
  if (plain_str_items(obj, count) != nullptr) return;
  before_python();
  Ref items = sequence_items(obj, name);
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* label = PyTuple_GET_ITEM(items.get(), i);
    if (!PyUnicode_Check(label)) extract_str(label, name);
  }
}

// The UTF-8 text of a str: a compact ASCII str holds it in place (the usual key or value), others
// go through the interpreter's cached encoding. Null, with the Python error set, when the str
// cannot be encoded.
const char* str_text(PyObject* s, Py_ssize_t& size) {
  if (PyUnicode_IS_COMPACT_ASCII(s)) {
    size = PyUnicode_GET_LENGTH(s);
    return static_cast<const char*>(PyUnicode_DATA(s));
  }
  return PyUnicode_AsUTF8AndSize(s, &size);
}

// The stored value of an exact None, bool, int of 64 bits, float or str, built in place in `props`
// under `key` (a null entry is appended, then given its value). False (nothing added) for a value
// of another kind.
bool append_flat_value(PropertyMap& props, storage::Name key, PyObject* value) {
  const auto add = [&](PropertyValue v) { props.emplace_unique(std::move(key), std::move(v)); };
  PyTypeObject* type = Py_TYPE(value);
  if (type == &PyUnicode_Type) {
    Py_ssize_t size = 0;
    const char* text = str_text(value, size);
    if (text == nullptr) {
      PyErr_Clear();  // the general walk raises the error
      return false;
    }
    add(PropertyValue::string(std::string_view(text, size_t(size))));
  } else if (type == &PyLong_Type) {
    int overflow = 0;
    const long long i = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow != 0) return false;
    add(PropertyValue::integer(i));
  } else if (type == &PyFloat_Type) {
    add(PropertyValue::floating(PyFloat_AS_DOUBLE(value)));
  } else if (type == &PyBool_Type) {
    add(PropertyValue::boolean(value == Py_True));
  } else if (value == Py_None) {
    add(PropertyValue::null());
  } else {
    return false;
  }
  return true;
}

// A dict of str keys (exact) and None, bool, int of 64 bits, float or str values (exact types)
// converts straight into `props`: no Python code runs, so the general walk and its snapshot are not
// needed. False when an entry is of another kind; `props` is then to be dropped.
bool read_flat_properties(PyObject* dict, PropertyMap& props, KeyNames* names,
                          storage::CarvedBlocks* blocks) {
  const auto size = static_cast<uint32_t>(PyDict_GET_SIZE(dict));
  void* block = blocks
                    ? blocks->take(PropertyMap::block_bytes(size), PropertyMap::block_alignment())
                    : nullptr;
  if (block != nullptr) {
    props.adopt_carved(block, size);
  } else {
    props.reserve(size);
  }
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    if (!PyUnicode_CheckExact(key)) return false;
    // A dict's exact str keys are distinct texts.
    if (const storage::Name* kept = names ? names->find(key) : nullptr) {
      if (!append_flat_value(props, *kept, value)) return false;
      continue;
    }
    Py_ssize_t key_size = 0;
    const char* key_text = str_text(key, key_size);
    if (key_text == nullptr) {
      PyErr_Clear();
      return false;
    }
    storage::Name name(std::string_view(key_text, size_t(key_size)));
    if (names) names->keep(key, name);
    if (!append_flat_value(props, std::move(name), value)) return false;
  }
  return true;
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

// Starts fetching the cache line at `p` (through an asm statement: the compiler drops every
// __builtin_prefetch of fetch_ahead's loaded addresses).
inline void fetch(const void* p) {
  storage::prefetch_line(p);
}

// The items of a bulk call and the list of new ids it returns. Python code run during the call (a
// signal handler run by a poll, a conversion calling out) may empty or rewrite the caller's list,
// which frees the items it drops and, on clear() or a slice assignment, the list's own array; the
// call goes on with the items the list held when it began, read from an array of its own: the
// slots of the id list. Each slot holds its item (with a reference) until the item's new id takes
// its place, so a failed call drops the items it still holds with the list, and the array costs
// no memory beyond the result's.
//
// An exact list is read in place while no Python code can run (nothing below allocates a collected
// object or calls out until `pin`): the shape pass puts each item into its slot as it reads it, a
// write next to the line it has just fetched; `pin`, called before anything that may run Python
// code, puts the items not yet read at once. The shape pass does not poll: a signal handler run
// there could drop any item not yet read, and putting them all at the first check would cost
// another pass over items scattered through the heap. Other sequences are copied into a tuple at
// once, and their slots stay empty until the ids come.
class BulkItems {
 public:
  BulkItems(PyObject* obj, const char* name) {
    if (PyList_CheckExact(obj)) {
      // A collection may run finalizers (Python code) at any allocation of a collected object.
      collector_paused_ = PyGC_Disable() == 1;
      list_ = obj;
      size_ = PyList_GET_SIZE(obj);
      items_ = &PyList_GET_ITEM(obj, 0);
    } else {
      copy_ = sequence_items(obj, name);
      size_ = PyTuple_GET_SIZE(copy_.get());
      items_ = &PyTuple_GET_ITEM(copy_.get(), 0);
    }
    ids_ = Ref(PyList_New(size_));
    if (!ids_) {
      resume_collector();
      throw PythonErrorSet{};
    }
    slots_ = &PyList_GET_ITEM(ids_.get(), 0);
  }
  Py_ssize_t size() const { return size_; }
  // Item i of the shape pass, which takes the items in order: it is held from here on.
  PyObject* take(Py_ssize_t i) {
    PyObject* item = items_[i];
    if (list_ != nullptr) {
      Py_INCREF(item);
      slots_[i] = item;
      held_ = i + 1;
    }
    return item;
  }
  // Puts the new id of item i (a new reference) in its slot, dropping the item, whose fields are
  // read no more: the ids come in item order, after each item's fields were converted.
  void settle(Py_ssize_t i, PyObject* id) {
    PyObject* item = slots_[i];
    slots_[i] = id;
    Py_XDECREF(item);  // may free it, if Python code has changed the caller's list
  }
  // The ids, once every item is settled.
  Ref result() { return std::move(ids_); }
  // Starts fetching what reading the items after item i will touch: the items of a large call lie
  // scattered through the heap, and reading them one by one would wait for each miss in turn. An
  // item is fetched first, the objects of its first fields once it has come in, then what those
  // point at (a list's items, a dict's table). Only hints: nothing read here is relied upon.
  void fetch_ahead(Py_ssize_t i) const {
    if (i + kAhead < size_) fetch(items_[i + kAhead]);
    if (i + kAhead * 2 / 3 < size_) {
      PyObject* item = items_[i + kAhead * 2 / 3];
      if (PyTuple_Check(item)) {
        const Py_ssize_t n = std::min<Py_ssize_t>(PyTuple_GET_SIZE(item), 4);
        for (Py_ssize_t f = 0; f < n; ++f) fetch(PyTuple_GET_ITEM(item, f));
      }
    }
    if (i + kAhead / 3 < size_) {
      PyObject* item = items_[i + kAhead / 3];
      if (PyTuple_Check(item)) {
        const Py_ssize_t n = std::min<Py_ssize_t>(PyTuple_GET_SIZE(item), 4);
        for (Py_ssize_t f = 0; f < n; ++f) {
          PyObject* field = PyTuple_GET_ITEM(item, f);
          if (PyList_CheckExact(field)) {
            fetch(reinterpret_cast<PyListObject*>(field)->ob_item);
          } else if (PyDict_CheckExact(field)) {
            const char* keys =
                reinterpret_cast<const char*>(reinterpret_cast<PyDictObject*>(field)->ma_keys);
            fetch(keys);
            fetch(keys + 64);
          }
        }
      }
    }
  }
  // The fields of item i, whose shape has been checked.
  PyObject* const* fields(Py_ssize_t i) const { return &PyTuple_GET_ITEM(items_[i], 0); }
  BulkItems(const BulkItems&) = delete;
  BulkItems& operator=(const BulkItems&) = delete;
  ~BulkItems() { resume_collector(); }
  void pin() {
    if (list_ == nullptr) return;
    for (Py_ssize_t i = held_; i < size_; ++i) {
      if (i + kAhead < size_) fetch(items_[i + kAhead]);
      Py_INCREF(items_[i]);
      slots_[i] = items_[i];
    }
    held_ = size_;
    items_ = slots_;
    list_ = nullptr;
    resume_collector();
  }

 private:
  void resume_collector() {
    if (collector_paused_) PyGC_Enable();
    collector_paused_ = false;
  }

  static constexpr Py_ssize_t kAhead = 30;

  bool collector_paused_ = false;
  PyObject* list_ = nullptr;  // read in place while set
  Ref copy_;
  Ref ids_;
  PyObject** slots_ = nullptr;
  Py_ssize_t held_ = 0;  // items of an exact list in their slots
  PyObject* const* items_ = nullptr;
  Py_ssize_t size_ = 0;
};

// Below this, a bulk call's property maps come from the heap: a region would be mostly empty.
constexpr size_t kCarveAtLeast = size_t{1} << 20;

// A new id as a Python int: one within the signed range takes the interpreter's shorter road.
PyObject* id_object(uint64_t id) {
  return check(id <= uint64_t(LLONG_MAX) ? PyLong_FromLongLong(static_cast<long long>(id))
                                         : PyLong_FromUnsignedLongLong(id));
}

[[noreturn]] void node_failure(const Error& e) {
  fail(PyExc_RuntimeError, fmt::format("Failed to create node: {}", e.message()));
}

[[noreturn]] void relationship_failure(const Error& e) {
  fail(PyExc_RuntimeError, fmt::format("Failed to create relationship: {}", e.message()));
}

}  // namespace

namespace {

// read_labels, calling `before_python` before anything that may run Python code.
template <class F>
std::vector<std::string> labels_of(PyObject* obj, const char* name, F&& before_python) {
  std::vector<std::string> labels;
  Py_ssize_t count;
  if (PyObject* const* plain = plain_str_items(obj, count)) {
    labels.reserve(size_t(count));
    for (Py_ssize_t i = 0; i < count; ++i) labels.emplace_back(utf8_view(plain[i]));
    return labels;
  }
  before_python();
  Ref items = sequence_items(obj, name);
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  labels.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    labels.emplace_back(extract_str(PyTuple_GET_ITEM(items.get(), i), name));
  }
  return labels;
}

// read_id, likewise.
template <class F>
uint64_t id_of(PyObject* obj, const char* name, F&& before_python) {
  if (!PyLong_Check(obj)) before_python();
  return read_id(obj, name);
}

}  // namespace

std::vector<std::string> read_labels(PyObject* obj, const char* name) {
  return labels_of(obj, name, [] {});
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

KeyNames::~KeyNames() {
  for (Entry& e : entries_) Py_DECREF(e.key);
}

const storage::Name* KeyNames::find(PyObject* key) const {
  for (const Entry& e : entries_) {
    if (e.key == key) return &e.name;
  }
  return nullptr;
}

void KeyNames::keep(PyObject* key, const storage::Name& name) {
  if (entries_.size() == kMax) return;
  entries_.push_back(Entry{key, name});
  Py_INCREF(key);
}

namespace {

// The bytes the map block of a bulk item's property dict takes when carved.
size_t carved_bytes(PyObject* dict) {
  const Py_ssize_t size = PyDict_GET_SIZE(dict);
  if (size == 0) return 0;
  const size_t align = PropertyMap::block_alignment();
  return (PropertyMap::block_bytes(static_cast<uint32_t>(size)) + align - 1) / align * align;
}

// read_properties, calling `before_python` before anything that may run Python code.
template <class F>
PropertyMap properties_of(PyObject* dict, KeyNames* names, storage::CarvedBlocks* blocks,
                          F&& before_python) {
  PropertyMap props;
  if (dict == nullptr || PyDict_GET_SIZE(dict) == 0) return props;
  if (PyDict_CheckExact(dict) && read_flat_properties(dict, props, names, blocks)) return props;
  props.clear();
  before_python();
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

}  // namespace

PropertyMap read_properties(PyObject* dict, KeyNames* names, storage::CarvedBlocks* blocks) {
  return properties_of(dict, names, blocks, [] {});
}

NodeId create_node_in(GraphBackend& store, std::vector<std::string> labels, PropertyMap properties,
                      CreatedIds& created) {
  try {
    // Unique constraints hold for direct creations as for queries.
    const NodeId id = store.create_node_checked(std::move(labels), std::move(properties));
    created.add_node(id);
    return id;
  } catch (const Error& e) {
    node_failure(e);
  }
}

RelationshipId create_relationship_in(GraphBackend& store, NodeId start, NodeId end,
                                      std::string type, PropertyMap properties,
                                      CreatedIds& created) {
  try {
    const RelationshipId id =
        store.create_relationship(start, end, std::move(type), std::move(properties));
    created.add_relationship(id);
    return id;
  } catch (const Error& e) {
    relationship_failure(e);
  }
}

namespace {

// The labels of bulk items as shared lists. An item mostly carries the very str objects of the item
// before it (the same literal in every item): it then takes the same list without its texts being
// read again. The strs compared by address are held, so none can be freed and its address reused
// for another while the list is kept.
class LabelLists {
 public:
  LabelLists() = default;
  LabelLists(const LabelLists&) = delete;
  LabelLists& operator=(const LabelLists&) = delete;
  ~LabelLists() { forget(); }

  // The labels of `obj` as labels_of reads them.
  template <class F>
  storage::LabelList of(PyObject* obj, const char* name, F&& before_python) {
    Py_ssize_t count;
    PyObject* const* plain = plain_str_items(obj, count);
    if (plain == nullptr) return storage::LabelList(labels_of(obj, name, before_python));
    if (std::equal(plain, plain + count, strs_.begin(), strs_.end())) return list_;
    std::vector<std::string> texts;
    texts.reserve(size_t(count));
    for (Py_ssize_t i = 0; i < count; ++i) texts.emplace_back(utf8_view(plain[i]));
    storage::LabelList list(texts);
    forget();
    for (Py_ssize_t i = 0; i < count; ++i) {
      Py_INCREF(plain[i]);
      strs_.push_back(plain[i]);
    }
    list_ = std::move(list);
    return list_;
  }

 private:
  void forget() {
    for (PyObject* s : strs_) Py_DECREF(s);
    strs_.clear();
  }

  std::vector<PyObject*> strs_;
  storage::LabelList list_;
};

}  // namespace

Ref bulk_nodes(GraphBackend& store, PyObject* nodes, CreatedIds& created) {
  static const char* const name = "nodes";
  BulkItems items(nodes, name);
  const auto pin = [&items] { items.pin(); };
  const Py_ssize_t n = items.size();
  // Every item's shape first: a malformed item creates nothing.
  size_t map_bytes = 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    items.fetch_ahead(i);
    PyObject* const* fields = tuple_items(items.take(i), 2, name);
    check_labels(fields[0], name, pin);
    check_dict(fields[1], name);
    map_bytes += carved_bytes(fields[1]);
  }
  items.pin();
  KeyNames names;
  LabelLists labels;
  storage::CarvedBlocks blocks;
  storage::CarvedBlocks* carve = map_bytes >= kCarveAtLeast ? &blocks : nullptr;
  if (carve) blocks.reserve(map_bytes);
  created.nodes.reserve(size_t(n));
  Py_ssize_t done = 0;
  bool converting = false;  // a failure of the conversion is not the store's
  try {
    store.create_nodes(
        size_t(n),
        [&](size_t i) {
          poll_interrupt();
          items.fetch_ahead(Py_ssize_t(i));
          PyObject* const* fields = items.fields(Py_ssize_t(i));
          converting = true;
          NodePayload p{labels.of(fields[0], name, pin),
                        properties_of(fields[1], &names, carve, pin)};
          converting = false;
          return p;
        },
        [&](NodeId id) {
          created.add_node(id);
          items.settle(done++, id_object(id));
        });
  } catch (const Error& e) {
    if (converting) throw;
    node_failure(e);
  }
  return items.result();
}

Ref bulk_relationships(GraphBackend& store, PyObject* relationships, CreatedIds& created) {
  static const char* const name = "relationships";
  BulkItems items(relationships, name);
  const auto pin = [&items] { items.pin(); };
  const Py_ssize_t n = items.size();
  // Every item's shape first; the endpoints are kept, so the store can fetch ahead by them.
  std::vector<RelationshipEnds> ends(static_cast<size_t>(n));
  size_t map_bytes = 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    items.fetch_ahead(i);
    PyObject* const* fields = tuple_items(items.take(i), 4, name);
    ends[size_t(i)].start = id_of(fields[0], name, pin);
    ends[size_t(i)].end = id_of(fields[1], name, pin);
    extract_str(fields[2], name);
    check_dict(fields[3], name);
    map_bytes += carved_bytes(fields[3]);
  }
  items.pin();
  KeyNames names;
  storage::CarvedBlocks blocks;
  storage::CarvedBlocks* carve = map_bytes >= kCarveAtLeast ? &blocks : nullptr;
  if (carve) blocks.reserve(map_bytes);
  created.relationships.reserve(size_t(n));
  Py_ssize_t done = 0;
  bool converting = false;  // a failure of the conversion is not the store's
  try {
    store.create_relationships(
        ends,
        [&](size_t i) {
          poll_interrupt();
          items.fetch_ahead(Py_ssize_t(i));
          PyObject* const* fields = items.fields(Py_ssize_t(i));
          converting = true;
          RelationshipPayload p{std::string(extract_str(fields[2], name)),
                                properties_of(fields[3], &names, carve, pin)};
          converting = false;
          return p;
        },
        [&](RelationshipId id) {
          created.add_relationship(id);
          items.settle(done++, id_object(id));
        });
  } catch (const Error& e) {
    if (converting) throw;
    relationship_failure(e);
  }
  return items.result();
}

void forget_created(GraphBackend& store, const CreatedIds& created) {
  for (auto id = created.relationships.rbegin(); id != created.relationships.rend(); ++id) {
    store.delete_relationship(*id);
  }
  for (auto id = created.nodes.rbegin(); id != created.nodes.rend(); ++id) {
    store.detach_delete_node(*id);
  }
}

void log_or_undo(UndoableChanges& changes, const CreationLogger& logger,
                 const CreatedIds& created) {
  if (created.empty()) return;
  try {
    logger(created);
    changes.keep();
  } catch (const Interrupted&) {
    changes.undo();  // ended while its entries were being written, before the log took them
    throw;
  } catch (const Error& e) {
    // Nothing may stay that the log does not hold.
    try {
      changes.undo();
    } catch (const Error& undo_error) {
      fail(PyExc_RuntimeError, undo_error.message());
    }
    fail(PyExc_RuntimeError, "Failed to log the change: " + e.message());
  }
}

}  // namespace zub::python
