#include "python/query.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "python/convert.h"
#include "python/graph.h"
#include "result/spare_rows.h"

namespace zub::python {

namespace {

// The calling thread's parameter map between calls: its keys, and null values.
ValueMap& kept_parameters() {
  thread_local ValueMap map;
  return map;
}

}  // namespace

QueryCall::QueryCall(PyObject* const* bound) : text_(extract_str(bound[0], "query")) {
  PyObject* params = extract_optional_dict(bound[1], "params");
  if (params == nullptr) return;
  // Taken out, so that a call made meanwhile (from code the conversion runs) builds its own.
  kept_ = &kept_parameters();
  parameters_ = std::move(*kept_);
  dict_into_value_map(params, parameters_);
}

QueryCall::~QueryCall() {
  if (kept_ == nullptr) return;
  // Nothing of this call's values outlives it.
  for (size_t i = 0; i < parameters_.size(); ++i) parameters_.value_at(i) = Value();
  *kept_ = std::move(parameters_);
}

QueryOutcome run_query_outcome(GraphBackend& store, const QueryCall& call,
                               const BeforeCommit& before_commit) {
  QueryOutcome outcome = execute_with_params(store, call.text(), call.parameters(), before_commit);
  if (const QueryError* error = outcome.error()) {
    fail(PyExc_RuntimeError, fmt::format("Query execution error: {}", error->message()));
  }
  return outcome;
}

QueryResult run_query(GraphBackend& store, const QueryCall& call,
                      const BeforeCommit& before_commit) {
  return std::move(run_query_outcome(store, call, before_commit).result());
}

namespace {

// A dict sized for the row's columns where this Python still offers the private call for it.
PyObject* new_row_dict(Py_ssize_t columns) {
#if PY_VERSION_HEX < 0x030D0000
  return _PyDict_NewPresized(columns);
#else
  (void)columns;
  return PyDict_New();
#endif
}

// The Python side of one shared column list: its names as interned str (a caller's r["name"]
// then finds its key by identity). Kept for the last list seen, so a query run again reuses them.
struct RowShape {
  std::shared_ptr<const RecordColumns> layout;
  std::vector<Ref> names;

  static RowShape& for_layout(const std::shared_ptr<const RecordColumns>& layout) {
    static RowShape* last = new RowShape();  // never released: it may outlive the interpreter
    if (last->layout != layout) {
      RowShape shape;
      for (const std::string& c : layout->names()) {
        PyObject* name = check(PyUnicode_FromStringAndSize(c.data(), Py_ssize_t(c.size())));
        PyUnicode_InternInPlace(&name);
        shape.names.emplace_back(name);
      }
      shape.layout = layout;
      *last = std::move(shape);
    }
    return *last;
  }
};

// Sets dict[name] to the new reference `value`.
void set_cell(PyObject* dict, PyObject* name, PyObject* value) {
  const int rc = PyDict_SetItem(dict, name, value);
  Py_DECREF(value);
  if (rc < 0) throw_python_error();
}

// Each row as a dict of the shape's names, in column order.
void fill_shared_rows(PyObject* list, const std::vector<Record>& rows, const RowShape& shape) {
  const size_t width = shape.names.size();
  // A narrow result (the usual: a count, a few properties) keeps its columns' state on the stack.
  ColumnCells few[4];
  std::vector<ColumnCells> many(width > std::size(few) ? width : 0);
  ColumnCells* cells = many.empty() ? few : many.data();
  StridedPoll poll;  // the cells' containers count on it too
  for (size_t r = 0; r < rows.size(); ++r) {
    poll(width);
    PyObject* dict = check(new_row_dict(Py_ssize_t(width)));
    PyList_SET_ITEM(list, Py_ssize_t(r), dict);
    const Record& row = rows[r];
    for (size_t c = 0; c < width; ++c) {
      set_cell(dict, shape.names[c].get(), cells[c].make(row.value_at(c), poll));
    }
  }
}

}  // namespace

namespace {

Ref rows_to_list(const QueryResult& result) {
  const std::vector<std::string>& columns = result.columns;
  Ref list(check(PyList_New(Py_ssize_t(result.rows.size()))));
  if (result.rows.empty()) return list;
  const CollectorPause pause;
  // Rows over one shared list (what the query entry hands out) take the fast road; its names are
  // the distinct result columns in order, so the dicts come out the same either way.
  const std::shared_ptr<const RecordColumns>& layout = result.rows.front().shared_columns();
  bool shared = layout != nullptr;
  for (size_t r = 1; r < result.rows.size() && shared; ++r) {
    shared = result.rows[r].shared_columns() == layout;
  }
  if (shared) {
    fill_shared_rows(list.get(), result.rows, RowShape::for_layout(layout));
    return list;
  }
  // Rows over several lists (rows that show the columns in another order): each dict follows
  // its row's own order. The names of each list, in that order, are made once.
  struct Shown {
    const RecordColumns* layout;
    std::vector<std::pair<size_t, Ref>> names;  // position in the row, name
  };
  std::vector<Shown> shapes;
  const Shown* shape = nullptr;
  std::vector<ColumnCells> cells;  // by position in the row
  StridedPoll poll;
  for (size_t r = 0; r < result.rows.size(); ++r) {
    const Record& row = result.rows[r];
    poll(row.size());
    const RecordColumns* layout = row.shared_columns().get();
    if (shape == nullptr || shape->layout != layout) {
      shape = nullptr;
      for (const Shown& s : shapes)
        if (s.layout == layout) shape = &s;
    }
    if (shape == nullptr) {
      Shown made{layout, {}};
      const std::vector<std::string>& own = row.columns();
      for (size_t c = 0; c < own.size(); ++c) {
        if (std::find(columns.begin(), columns.end(), own[c]) == columns.end()) continue;
        PyObject* name =
            check(PyUnicode_FromStringAndSize(own[c].data(), Py_ssize_t(own[c].size())));
        PyUnicode_InternInPlace(&name);
        made.names.emplace_back(c, Ref(name));
      }
      shapes.push_back(std::move(made));
      shape = &shapes.back();
    }
    PyObject* dict = check(new_row_dict(Py_ssize_t(shape->names.size())));
    PyList_SET_ITEM(list.get(), Py_ssize_t(r), dict);
    for (const auto& [position, name] : shape->names) {
      if (position >= cells.size()) cells.resize(position + 1);
      set_cell(dict, name.get(), cells[position].make(row.value_at(position), poll));
    }
  }
  return list;
}

}  // namespace

Ref rows_to_python(QueryResult&& result) {
  Ref list = rows_to_list(result);
  SpareRows::of_this_thread().give(std::move(result.rows));
  return list;
}

namespace {

PyObject* module_execute(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    const Signature sig{"execute()", kExecuteParameters, 2, 1};
    PyObject* bound[2];
    bind_arguments(sig, args, nargs, kwnames, bound);
    const QueryCall call(bound);
    PyGraph scratch;
    return GraphClass::execute(scratch, call).release();
  });
}

}  // namespace

PyMethodDef module_execute_def = {
    "execute", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&module_execute)),
    METH_FASTCALL | METH_KEYWORDS,
    "execute(query, params=None)\n--\n\n"
    "Execute an openCypher query on a new graph (convenience function)\n\n"
    "Args:\n    query: openCypher query string\n"
    "    params: Optional dictionary of query parameters\n\n"
    "Returns:\n    List of result rows (dictionaries)\n\n"
    "Example:\n    >>> from zub import Graph, execute\n"
    "    >>> result = execute(\"RETURN 1 AS num\")\n"
    "    >>> print(result[0]['num'])\n    1"};

}  // namespace zub::python
