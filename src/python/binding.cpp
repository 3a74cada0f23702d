/*
 * Supplies the helpers behind the binding layer: readable type names, recognition of NumPy
 * booleans, the mapping from a thrown failure to a Python exception, and argument binding. Both
 * bind_arguments overloads run the same steps in the same order: take_positional fills each slot
 * from a positional argument or leaves it null, place_keyword fills slots by name and refuses
 * unknown or repeated names, and check_required runs last so that keywords can supply required
 * parameters. The extract helpers refuse a wrong type with a TypeError worded like the
 * interpreter's, and rethrow_as_argument_error puts the argument name in front of an existing
 * TypeError.
 */
#include "python/binding.h"

#include <fmt/format.h>

#include <cstring>
#include <vector>

#include "result/interrupt.h"

namespace zub::python {

std::string type_name(PyObject* obj) {
  // PyType_GetName gives the short name; if it or the UTF-8 step fails, the error is cleared and
  // tp_name, which may carry a module prefix, is used instead.
  Ref name(PyType_GetName(Py_TYPE(obj)));
  if (name) {
    Py_ssize_t size = 0;
    if (const char* text = PyUnicode_AsUTF8AndSize(name.get(), &size))
      return std::string(text, size);
  }
  PyErr_Clear();
  return Py_TYPE(obj)->tp_name;
}

bool is_numpy_bool(PyObject* obj) {
  PyTypeObject* type = Py_TYPE(obj);
  const char* dot = std::strrchr(type->tp_name, '.');
  // Only the last dotted part is compared: "numpy.bool_" gives "bool_". The builtin bool also
  // passes this test and is then rejected because its __module__ is "builtins".
  const char* name = dot != nullptr ? dot + 1 : type->tp_name;
  if (std::strcmp(name, "bool_") != 0 && std::strcmp(name, "bool") != 0) return false;
  Ref module(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
  if (!module) {
    // A type without a readable module is no NumPy type; an interrupt passes on.
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw_python_error();
    PyErr_Clear();
    return false;
  }
  return PyUnicode_Check(module.get()) &&
         PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0;
}

void set_exception_from_current() noexcept {
  try {
    // Rethrows the exception being handled, so this must run inside a catch block; std::bad_alloc
    // is caught before std::exception, since otherwise it would turn into a RuntimeError.
    throw;
  } catch (const PythonErrorSet&) {
    if (!PyErr_Occurred()) {
      // Returning null with no exception set breaks the interpreter's contract, so a SystemError
      // is set in that case.
      PyErr_SetString(PyExc_SystemError, "error return without exception set");
    }
  } catch (const Interrupted&) {
    // A signal handler's exception, set by the check that ended the call.
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
  } catch (const PyFailure& f) {
    PyErr_SetString(f.type, f.message.c_str());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    // A broken invariant inside a body: never unwinds into the interpreter.
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "Internal error: unknown failure");
  }
}

namespace {

std::string keyword_text(PyObject* name) {
  if (const char* text = PyUnicode_AsUTF8(name)) return text;
  PyErr_Clear();
  // A keyword that cannot be encoded (a lone surrogate) still gets a message, with "?" in place of
  // its name.
  return "?";
}

[[noreturn]] void too_many_positional(const Signature& sig, Py_ssize_t given) {
  const char* verb = given == 1 ? "was" : "were";
  // With count 3, required 1 and 4 given: "Graph.execute() takes from 1 to 3 positional arguments
  // but 4 were given".
  if (sig.required == sig.count) {
    fail(PyExc_TypeError, fmt::format("{} takes {} positional arguments but {} {} given",
                                      sig.full_name, sig.count, given, verb));
  }
  fail(PyExc_TypeError, fmt::format("{} takes from {} to {} positional arguments but {} {} given",
                                    sig.full_name, sig.required, sig.count, given, verb));
}

void place_keyword(const Signature& sig, PyObject* name, PyObject* value, PyObject** out) {
  for (int i = 0; i < sig.count; ++i) {
    const int cmp = PyUnicode_CompareWithASCIIString(name, sig.names[i]);
    // -1 also means "less than", so only a set exception counts as a failure.
    if (cmp == -1 && PyErr_Occurred()) throw_python_error();
    if (cmp != 0) continue;
    // The slot was already filled, either by a positional argument or by an earlier keyword.
    if (out[i] != nullptr) {
      fail(PyExc_TypeError,
           fmt::format("{} got multiple values for argument '{}'", sig.full_name, sig.names[i]));
    }
    out[i] = value;
    return;
  }
  fail(PyExc_TypeError, fmt::format("{} got an unexpected keyword argument '{}'", sig.full_name,
                                    keyword_text(name)));
}

void check_required(const Signature& sig, PyObject** out) {
  std::vector<const char*> missing;
  for (int i = 0; i < sig.required; ++i) {
    if (out[i] == nullptr) missing.push_back(sig.names[i]);
  }
  if (missing.empty()) return;
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    // Two names give "'a' and 'b'"; three give "'a', 'b', and 'c'".
    if (i > 0) names += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
    names += fmt::format("'{}'", missing[i]);
  }
  fail(PyExc_TypeError,
       fmt::format("{} missing {} required positional {}: {}", sig.full_name, missing.size(),
                   missing.size() == 1 ? "argument" : "arguments", names));
}

void take_positional(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                     PyObject** out) {
  if (nargs > sig.count) too_many_positional(sig, nargs);
  // out must hold at least sig.count entries; slots past nargs are set to null so that later steps
  // can tell absence.
  for (int i = 0; i < sig.count; ++i) out[i] = i < nargs ? args[i] : nullptr;
}

}  // namespace

void bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** out) {
  // Removes the offset flag bit from the count the interpreter passed.
  nargs = PyVectorcall_NARGS(nargs);
  take_positional(sig, args, nargs, out);
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      // Keyword values follow the positional ones in args, in the order of kwnames.
      place_keyword(sig, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], out);
    }
  }
  check_required(sig, out);
}

void bind_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out) {
  // A null args tuple counts as zero positional arguments.
  const Py_ssize_t nargs = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
  take_positional(sig, args != nullptr ? &PyTuple_GET_ITEM(args, 0) : nullptr, nargs, out);
  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &name, &value)) place_keyword(sig, name, value, out);
  }
  check_required(sig, out);
}

std::string_view utf8_view(PyObject* str) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(str, &size);
  if (text == nullptr) throw_python_error();
  // The view points into the str's cached UTF-8 buffer, so it stays valid only while the str is
  // alive.
  return std::string_view(text, size_t(size));
}

std::string_view extract_str(PyObject* obj, const char* name) {
  if (!PyUnicode_Check(obj)) {
    fail(PyExc_TypeError, fmt::format("argument '{}': '{}' object cannot be converted to 'str'",
                                      name, type_name(obj)));
  }
  return utf8_view(obj);
}

PyObject* extract_optional_dict(PyObject* obj, const char* name) {
  if (obj == nullptr || obj == Py_None) return nullptr;
  if (!PyDict_Check(obj)) {
    fail(PyExc_TypeError, fmt::format("argument '{}': '{}' object cannot be converted to 'dict'",
                                      name, type_name(obj)));
  }
  return obj;
}

void rethrow_as_argument_error(const char* name) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // Any error other than exactly TypeError is put back unchanged and passed on.
  if (type != PyExc_TypeError) {
    PyErr_Restore(type, value, traceback);
    throw_python_error();
  }
  // Normalizing turns the fetched value into an exception instance, so its str() and cause can be
  // read.
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref first_type(type), first(value), first_tb(traceback);
  Ref text(first ? PyObject_Str(first.get()) : nullptr);
  if (!text) throw_python_error();
  Ref message(check(PyUnicode_FromFormat("argument '%s': %U", name, text.get())));
  Ref error(check(PyObject_CallOneArg(PyExc_TypeError, message.get())));
  // PyException_GetCause returns a new reference and PyException_SetCause takes it over, so the
  // cause is neither leaked nor freed twice.
  if (PyObject* cause = PyException_GetCause(first.get())) PyException_SetCause(error.get(), cause);
  PyErr_SetObject(PyExc_TypeError, error.get());
  throw_python_error();
}

}  // namespace zub::python
