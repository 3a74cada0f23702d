// Running openCypher from Python: `execute(query, params=None)` on every class and as a module
// function. The parameters become query values, the store's query entry runs the script, a
// failure becomes RuntimeError "Query execution error: ...", and the rows come back as a list of
// dicts, keys in column order.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

#include "lib/query_entry.h"
#include "python/binding.h"
#include "python/graph_class.h"

namespace zub::python {

// The arguments of one `execute` call, read and converted. The parameters go into the calling
// thread's kept map when no other call holds it: a query run in a loop passes the same names
// every time, and then only their values are converted, into the entries already there. The map
// goes back, its values let go, when the call ends.
struct QueryCall {
 public:
  // Reads `query` (a str) and `params` (None, absent or a dict with str keys) bound by
  // `bind_arguments`. Nothing has run when this fails.
  explicit QueryCall(PyObject* const* bound);
  ~QueryCall();
  QueryCall(const QueryCall&) = delete;
  QueryCall& operator=(const QueryCall&) = delete;

  std::string_view text() const { return text_; }
  const ValueMap& parameters() const { return parameters_; }

 private:
  std::string_view text_;
  ValueMap parameters_;
  ValueMap* kept_ = nullptr;  // where parameters_ came from and goes back to: the thread's map
};

// Runs the query on the store: the result, or RuntimeError "Query execution error: {}".
// `before_commit` runs while the query can still be undone (the write-ahead log appends there).
QueryResult run_query(GraphBackend& store, const QueryCall& call,
                      const BeforeCommit& before_commit = {});
// The same, handing back the outcome itself (always a success): its result is not moved again.
QueryOutcome run_query_outcome(GraphBackend& store, const QueryCall& call,
                               const BeforeCommit& before_commit = {});

// The rows as a list of dicts; a row without one of the columns leaves that key out. The rows'
// buffers then go to the thread's spare rows, for the next query: the result keeps no rows.
Ref rows_to_python(QueryResult&& result);

inline constexpr const char* kExecuteParameters[] = {"query", "params"};

template <class C>
PyObject* execute(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static const std::string full_name = method_name<C>("execute");
    const Signature sig{full_name.c_str(), kExecuteParameters, 2, 1};
    PyObject* bound[2];
    bind_arguments(sig, args, nargs, kwnames, bound);
    Instance<C>* inst = instance<C>(self);
    ExclusiveBorrow borrow(inst->borrow);
    const QueryCall call(bound);
    return C::execute(*inst->store, call).release();
  });
}

// The module function `execute`: one query on a new, empty graph that is dropped afterwards.
extern PyMethodDef module_execute_def;

}  // namespace zub::python
