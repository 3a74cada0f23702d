// Python objects to query values. The tests run in a fixed order and the first that succeeds
// decides: None, bool, 64-bit integer, float, str, list, dict. Exact built-in types take a short
// road straight to their test; other objects go through the whole sequence, where a failed test
// (an `__index__` or `__float__` that raises) leaves no exception behind.
#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "python/convert.h"
#include "result/interrupt.h"

namespace zub::python {
namespace {

enum class Shape { Leaf, List, Dict };

// Containers deeper than this are remembered while they are open, so that a list or dict that
// contains itself is refused instead of being walked forever. Shallower ones need no record: a
// cycle is endless, so it always reaches this depth.
constexpr size_t kTrackedDepth = 64;

// Dicts of more entries than this take the walk even when every entry is a plain scalar: the walk
// polls for interrupts as it goes, while reading a flat dict runs no Python code and so cannot
// poll (a signal handler is Python code). Below it, a flat dict takes a few milliseconds at most.
constexpr Py_ssize_t kFlatEntriesAtMost = Py_ssize_t{1} << 16;

// An ordinary error of a failed test is dropped; an interrupt or exit request passes on.
void drop_failed_test() {
  if (!PyErr_ExceptionMatches(PyExc_Exception)) throw_python_error();
  PyErr_Clear();
}

[[noreturn]] void unsupported(PyObject* obj) {
  Ref text(check(PyObject_Repr(reinterpret_cast<PyObject*>(Py_TYPE(obj)))));
  fail(PyExc_ValueError,
       fmt::format("Unsupported Python type for Cypher value: {}", utf8_view(text.get())));
}

[[noreturn]] void key_not_str(PyObject* key) {
  fail(PyExc_TypeError, fmt::format("'{}' object cannot be converted to 'str'", type_name(key)));
}

// A str as a String value. One that does not encode to UTF-8 (a lone surrogate) raises the
// interpreter's UnicodeEncodeError, a ValueError, as a key, a label or a type does.
void string_value(PyObject* obj, Value& out) {
  out = Value::string(std::string(utf8_view(obj)));
}

Shape classify_any(PyObject* obj, Value& out) {
  if (is_numpy_bool(obj)) {
    const int truth = PyObject_IsTrue(obj);
    if (truth >= 0) {
      out = Value::boolean(truth == 1);
      return Shape::Leaf;
    }
    drop_failed_test();
  }
  const long long i = PyLong_AsLongLong(obj);
  if (i != -1 || !PyErr_Occurred()) {
    out = Value::integer(i);
    return Shape::Leaf;
  }
  drop_failed_test();
  const double d = PyFloat_AsDouble(obj);
  if (d != -1.0 || !PyErr_Occurred()) {
    out = Value::floating(d);
    return Shape::Leaf;
  }
  drop_failed_test();
  if (PyUnicode_Check(obj)) {
    string_value(obj, out);
    return Shape::Leaf;
  }
  if (PyList_Check(obj)) return Shape::List;
  if (PyDict_Check(obj)) return Shape::Dict;
  unsupported(obj);
}

// Converts a scalar into `out`, or names the container it is.
Shape classify(PyObject* obj, Value& out) {
  PyTypeObject* type = Py_TYPE(obj);
  if (obj == Py_None) {
    out = Value();
    return Shape::Leaf;
  }
  if (type == &PyBool_Type) {
    out = Value::boolean(obj == Py_True);
    return Shape::Leaf;
  }
  if (type == &PyLong_Type) {
    int overflow = 0;
    const long long i = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (overflow == 0) {
      out = Value::integer(i);
      return Shape::Leaf;
    }
    const double d = PyLong_AsDouble(obj);
    if (d == -1.0 && PyErr_Occurred()) {
      drop_failed_test();
      unsupported(obj);
    }
    out = Value::floating(d);
    return Shape::Leaf;
  }
  if (type == &PyFloat_Type) {
    out = Value::floating(PyFloat_AS_DOUBLE(obj));
    return Shape::Leaf;
  }
  if (type == &PyUnicode_Type) {
    string_value(obj, out);
    return Shape::Leaf;
  }
  if (type == &PyList_Type) return Shape::List;
  if (type == &PyDict_Type) return Shape::Dict;
  return classify_any(obj, out);
}

// The key's text when the entry is of the usual kind: an exact str key and a scalar value of the
// exact built-in types, none of which runs Python code while it is read.
bool flat_entry(PyObject* key, PyObject* value, std::string_view& text) {
  if (!PyUnicode_CheckExact(key)) return false;
  const PyTypeObject* type = Py_TYPE(value);
  if (type != &PyLong_Type && type != &PyUnicode_Type && type != &PyFloat_Type &&
      type != &PyBool_Type && value != Py_None) {
    return false;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(key, &size);
  if (utf8 == nullptr) {
    PyErr_Clear();  // the walk raises it again
    return false;
  }
  text = std::string_view(utf8, size_t(size));
  return true;
}

// The usual parameters: a dict with exact str keys and scalar values of the exact built-in types,
// none of which runs Python code while it is read. False (and `out` to be dropped) for any other
// dict, which then takes the walk with its checks and error texts.
bool flat_dict_to_value_map(PyObject* dict, ValueMap& out) {
  if (PyDict_GET_SIZE(dict) > kFlatEntriesAtMost) return false;
  out.reserve(size_t(PyDict_GET_SIZE(dict)));
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Value leaf;
  std::string_view text;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    if (!flat_entry(key, value, text) || classify(value, leaf) != Shape::Leaf) return false;
    out.append_unique(std::string(text), std::move(leaf));
  }
  return true;
}

// Writes the values of a dict of flat_dict_to_value_map's kind whose keys are those of `out`, in
// the same order, into `out`'s entries. False (and `out` to be made anew) for any other dict.
bool refill_flat_value_map(PyObject* dict, ValueMap& out) {
  if (PyDict_GET_SIZE(dict) > kFlatEntriesAtMost) return false;
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  std::string_view text;
  for (size_t i = 0; PyDict_Next(dict, &pos, &key, &value); ++i) {
    if (i >= out.size() || !flat_entry(key, value, text) || text != std::string_view(out.key_at(i)))
      return false;
    if (classify(value, out.value_at(i)) != Shape::Leaf) return false;
  }
  return true;
}

// One open list or dict: the Python container, how far it has been read, and the value being
// built from it.
struct Frame {
  Ref container;
  bool is_dict = false;
  bool tracked = false;
  bool key_is_exact_str = true;
  Py_ssize_t pos = 0;
  Py_ssize_t limit = 0;  // list: its length when the walk began; dict: its size then
  Py_ssize_t seen = 0;   // dict entries read
  ValueList list;
  ValueMap map;
  std::string key;  // dict: key of the entry being converted

  void add(Value v) {
    if (!is_dict) {
      list.push_back(std::move(v));
    } else if (key_is_exact_str) {
      map.append_unique(std::move(key), std::move(v));  // a dict's str keys are distinct texts
    } else {
      map.insert_or_assign(std::move(key), std::move(v));
    }
  }
};

class Walker {
 public:
  // Converts the container `root` of the given shape.
  Value run(PyObject* root, Shape shape) {
    open(root, shape);
    Value leaf;
    for (;;) {
      // Counts elements, not depth: a list shared on every level of its nesting expands to
      // far more elements than it holds. A signal handler run here may change the containers;
      // next_child reads them afresh.
      poll_();
      PyObject* child = next_child(stack_.back());
      if (child == nullptr) {
        Value done = close();
        if (stack_.empty()) return done;
        stack_.back().add(std::move(done));
        continue;
      }
      // The child may run Python code that drops it from its container.
      Ref hold = Ref::borrowed(child);
      const Shape s = classify(child, leaf);
      if (s == Shape::Leaf) {
        stack_.back().add(std::move(leaf));
      } else if (s == Shape::Dict && PyDict_CheckExact(child) && flat_dict(child)) {
        poll_(flat_.size());
        stack_.back().add(Value::map(std::move(flat_)));
      } else {
        open(child, s);
      }
    }
  }

 private:
  void open(PyObject* obj, Shape shape) {
    bool tracked = false;
    if (stack_.size() >= kTrackedDepth) {
      if (!open_deep_.insert(obj).second) {
        fail(PyExc_ValueError,
             "Cannot convert a list or dict that contains itself to a Cypher value");
      }
      tracked = true;
    }
    Frame& f = stack_.emplace_back();
    f.container = Ref::borrowed(obj);
    f.is_dict = shape == Shape::Dict;
    f.tracked = tracked;
    if (f.is_dict) {
      f.limit = PyDict_GET_SIZE(obj);
      f.map.reserve(size_t(f.limit));
    } else {
      f.limit = PyList_GET_SIZE(obj);
      f.list.reserve(size_t(f.limit));
    }
  }

  Value close() {
    Frame& f = stack_.back();
    Value done = f.is_dict ? Value::map(std::move(f.map)) : Value::list(std::move(f.list));
    if (f.tracked) open_deep_.erase(f.container.get());
    stack_.pop_back();
    return done;
  }

  // The next element (borrowed), or null at the end of the container.
  static PyObject* next_child(Frame& f) {
    PyObject* c = f.container.get();
    if (!f.is_dict) {
      const Py_ssize_t n = std::min(PyList_GET_SIZE(c), f.limit);
      return f.pos < n ? PyList_GET_ITEM(c, f.pos++) : nullptr;
    }
    if (PyDict_GET_SIZE(c) != f.limit) {
      fail(PyExc_RuntimeError, "dictionary changed size during iteration");
    }
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    if (!PyDict_Next(c, &f.pos, &key, &value)) return nullptr;
    if (++f.seen > f.limit) fail(PyExc_RuntimeError, "dictionary keys changed during iteration");
    if (!PyUnicode_Check(key)) key_not_str(key);
    f.key_is_exact_str = PyUnicode_CheckExact(key);
    f.key = utf8_view(key);
    return value;
  }

  // A dict of scalars (each row of a batch, as a rule) converts without a frame of its own; it
  // contains no container, so it cannot contain itself either.
  bool flat_dict(PyObject* dict) {
    flat_ = ValueMap();
    return flat_dict_to_value_map(dict, flat_);
  }

  std::vector<Frame> stack_;
  std::unordered_set<PyObject*> open_deep_;
  ValueMap flat_;
  StridedPoll poll_;
};

}  // namespace

Value py_to_value(PyObject* obj) {
  Value leaf;
  const Shape s = classify(obj, leaf);
  if (s == Shape::Leaf) return leaf;
  return Walker().run(obj, s);
}

ValueMap dict_to_value_map(PyObject* dict) {
  if (PyDict_CheckExact(dict)) {
    ValueMap flat;
    if (flat_dict_to_value_map(dict, flat)) return flat;
  }
  Value v = Walker().run(dict, Shape::Dict);
  return std::move(v.as_map());
}

void dict_into_value_map(PyObject* dict, ValueMap& out) {
  if (PyDict_CheckExact(dict) && out.size() == size_t(PyDict_GET_SIZE(dict)) &&
      refill_flat_value_map(dict, out)) {
    return;
  }
  out = dict_to_value_map(dict);
}

}  // namespace zub::python
