// The binding layer between the interpreter and the engine: owned references, failures that
// become Python exceptions, argument binding with the interpreter's own wording, the per-instance
// borrow flag and the guard every entry point runs its body in.
//
// A body signals failure by throwing: `PyFailure` for an error whose type and text are known now
// (the exception object is built only when it is handed to the interpreter), `PythonErrorSet`
// when a Python exception is already set. `guarded` turns either into the null result the
// interpreter expects; anything else that escapes a body is an internal failure and becomes a
// RuntimeError carrying its message.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "result/thread_storage.h"

namespace zub::python {

// An owned (strong) reference; released when it goes out of scope.
class Ref {
 public:
  Ref() = default;
  explicit Ref(PyObject* owned) noexcept : p_(owned) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Py_XDECREF(p_);
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }

  static Ref borrowed(PyObject* p) noexcept {
    Py_XINCREF(p);
    return Ref(p);
  }
  PyObject* get() const noexcept { return p_; }
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  PyObject* p_ = nullptr;
};

// A Python exception to raise: its type and text are fixed where the error arises.
struct PyFailure {
  PyObject* type;
  std::string message;
};

// A Python exception is already set.
struct PythonErrorSet {};

[[noreturn]] inline void throw_python_error() {
  throw PythonErrorSet{};
}

[[noreturn]] inline void fail(PyObject* type, std::string message) {
  throw PyFailure{type, std::move(message)};
}

// Throws PythonErrorSet when `p` is null (an API call failed), else hands it back.
inline PyObject* check(PyObject* p) {
  if (p == nullptr) throw_python_error();
  return p;
}

// The type's short name, as the interpreter's messages show it ("int", "tuple").
std::string type_name(PyObject* obj);

// A NumPy boolean scalar: a type named "bool_" (NumPy 1) or "bool" (NumPy 2) in the module
// "numpy". Recognised by name, so NumPy is never imported here.
bool is_numpy_bool(PyObject* obj);

// Sets the Python exception for whatever a body threw. Only called from `guarded`.
void set_exception_from_current() noexcept;

// Runs an entry point's body: a failure becomes the Python exception it stands for and the null
// result the interpreter expects.
template <class F>
PyObject* guarded(F&& body) noexcept {
  prepare_thread_storage();
  try {
    return body();
  } catch (...) {
    set_exception_from_current();
    return nullptr;
  }
}

// The parameter list of one callable: what argument binding needs to bind and to word its errors.
struct Signature {
  const char* full_name;     // "Graph.execute()", "execute()"
  const char* const* names;  // parameter names, in order
  int count;                 // number of parameters
  int required;              // the first `required` parameters have no default
};

inline constexpr int kMaxParameters = 4;

// Binds a fast call with keywords: `out[i]` receives the argument of parameter i (borrowed), or
// null when it is absent. Refuses unknown or repeated keywords, too many positional arguments and
// missing required ones with the interpreter's TypeError texts.
void bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** out);
// The same for a call given as an argument tuple and a keyword dict (the `__new__` slot).
void bind_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out);

// Argument conversions. A refused argument raises TypeError "argument '{name}': {reason}".
std::string_view extract_str(PyObject* obj, const char* name);
// A dict (or subclass), or null when the argument is absent or None.
PyObject* extract_optional_dict(PyObject* obj, const char* name);
// A conversion failure that is exactly a TypeError is raised again as "argument '{name}': {first
// message}" with the first error's cause; any other failure passes unchanged. Call with the
// exception set; always throws.
[[noreturn]] void rethrow_as_argument_error(const char* name);

// Text of a str as UTF-8; the interpreter's UnicodeEncodeError passes on for lone surrogates.
std::string_view utf8_view(PyObject* str);

// Pauses the cyclic collector for a scope that only builds new objects of its own, without
// running Python code (a result's rows): a collection there would walk them over and over and
// find nothing. Left alone when the collector was off already.
class CollectorPause {
 public:
  CollectorPause() : paused_(PyGC_Disable() == 1) {}
  ~CollectorPause() {
    if (paused_) PyGC_Enable();
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  bool paused_;
};

// The per-instance borrow flag: 0 free, n > 0 shared borrows in progress, all ones exclusive.
class BorrowFlag {
 public:
  static constexpr uintptr_t kExclusive = ~uintptr_t(0);

  // Take a shared borrow; RuntimeError "Already mutably borrowed" under an exclusive one.
  void acquire_shared() {
    uintptr_t v = state_.load(std::memory_order_relaxed);
    do {
      if (v == kExclusive) fail(PyExc_RuntimeError, "Already mutably borrowed");
    } while (!state_.compare_exchange_weak(v, v + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed));
  }
  void release_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }
  // Take the exclusive borrow; RuntimeError "Already borrowed" under any other borrow.
  void acquire_exclusive() {
    uintptr_t expected = 0;
    if (!state_.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
      fail(PyExc_RuntimeError, "Already borrowed");
    }
  }
  void release_exclusive() noexcept { state_.store(0, std::memory_order_release); }

 private:
  std::atomic<uintptr_t> state_{0};
};

// Holds a borrow for the length of a scope; released on every path out.
class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowFlag& flag) : flag_(flag) { flag_.acquire_shared(); }
  ~SharedBorrow() { flag_.release_shared(); }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;

 private:
  BorrowFlag& flag_;
};

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowFlag& flag) : flag_(flag) { flag_.acquire_exclusive(); }
  ~ExclusiveBorrow() { flag_.release_exclusive(); }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

 private:
  BorrowFlag& flag_;
};

}  // namespace zub::python
