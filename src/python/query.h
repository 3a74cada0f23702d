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

// The arguments of one `execute` call, read and converted.
struct QueryCall {
  std::string_view text;
  ValueMap parameters;
};

// Reads `query` (a str) and `params` (None, absent or a dict with str keys) bound by
// `bind_arguments`. Nothing has run when this fails.
QueryCall read_query_arguments(PyObject* const* bound);

// Runs the query on the store: the result, or RuntimeError "Query execution error: {}".
// `before_commit` runs while the query can still be undone (the write-ahead log appends there).
QueryResult run_query(GraphBackend& store, QueryCall call, const BeforeCommit& before_commit = {});
// The same, handing back the outcome itself (always a success): its result is not moved again.
QueryOutcome run_query_outcome(GraphBackend& store, QueryCall call,
                               const BeforeCommit& before_commit = {});

// The rows as a list of dicts; a row without one of the columns leaves that key out.
Ref rows_to_python(const QueryResult& result);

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
    return C::execute(*inst->store, read_query_arguments(bound)).release();
  });
}

// The module function `execute`: one query on a new, empty graph that is dropped afterwards.
extern PyMethodDef module_execute_def;

}  // namespace zub::python
