// The state one statement runs with, handed to every stage of the engine.
//
// Rows: a row is a vector of values indexed by slot (ast::Slot). The binder gives each variable of
// a single query a slot, and all rows of that single query share one layout of
// `frame_width` slots, so reading a variable is one index operation, never a name lookup.
// Slots not yet bound hold Null. Stages move rows along instead of copying them: a WITH writes
// its projected values into fresh slots of the row it received.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast/query.h"
#include "executor/context/stored_entities.h"
#include "executor/functions/registry.h"
#include "graph/storage/function_ref.h"
#include "result/spare_rows.h"
#include "result/value.h"

namespace re2 {
class RE2;
}

namespace zub {

class GraphBackend;
class ProcedureRegistry;
struct QueryContext;

using Row = std::vector<Value>;

// Receives each row a pattern match makes; returning false stops the search. A reference to the
// caller's callable, not a copy: a match hands on each row through one indirect call.
using MatchCallback = FunctionRef<bool(Row& matched)>;

// What expression evaluation needs from the layers above it (EXISTS { ... } subqueries, pattern
// predicates and comprehensions), so that the evaluator depends on neither the matcher nor the
// query plans.
class SubqueryRunner {
 public:
  virtual ~SubqueryRunner() = default;
  // Whether the read-only query yields at least one row when started from `row` (which it may
  // use as scratch: slots the subquery binds are its own and are left changed).
  virtual bool exists(const ast::Query& query, Row& row, QueryContext& context) = 0;
  // Every match of `pattern` given the bindings of `row`, in match order, until `on_match`
  // returns false; as match_pattern. Returns false when `on_match` stopped the search.
  // `lasting`: the pattern lives as long as the statement (not a copy made for one evaluation),
  // so the search laid out for it may serve the next row.
  virtual bool match(const ast::Pattern& pattern, const Row& row, QueryContext& context,
                     const MatchCallback& on_match, bool lasting) = 0;
};

struct QueryContext {
  // The store every stage reads and changes; during a query it is the undo journal wrapping the
  // real store, so every change can be undone.
  GraphBackend& graph;
  const FunctionRegistry& functions;
  const ProcedureRegistry& procedures;
  // The query's parameters by Parameter::slot; null where the caller gave no such parameter.
  std::vector<const Value*> parameters;
  // Their names, for messages and for `$props`-style lookups by name.
  const std::vector<std::string>* parameter_names = nullptr;
  // The whole parameter map as the caller gave it (CALL without arguments reads it).
  const ValueMap* parameter_map = nullptr;
  FunctionContext function_context;
  SubqueryRunner* subqueries = nullptr;
  // The number of slots of the rows of the running single query (set by the pipeline), for
  // stages that make rows of their own.
  size_t row_width = 0;
  // Set inside EXISTS subqueries: an updating clause there is an internal error.
  bool read_only = false;
  // Set while the running statement changes nothing in the store: the matcher then binds nodes
  // and relationships by id (Value::stored_node), read from here when more than the id is read.
  const EntitySource* stored_entities = nullptr;
  StoredEntities store_reader;
  // Tests only: every step of a plan runs to its end before the next one starts (the
  // clause-at-a-time order the pipeline must agree with), and nothing is held by id.
  bool reference_plan = false;
  // Patterns of `=~` computed per row, compiled once per query.
  std::unordered_map<std::string, std::shared_ptr<const re2::RE2>> regex_cache;
  // Where the rows that leave the query take their buffers from (the thread's).
  SpareRows& spare_rows;

  QueryContext(GraphBackend& g, const FunctionRegistry& f, const ProcedureRegistry& p)
      : graph(g),
        functions(f),
        procedures(p),
        store_reader(g),
        spare_rows(SpareRows::of_this_thread()) {
    function_context.graph = &g;
  }
  QueryContext(const QueryContext&) = delete;
  QueryContext& operator=(const QueryContext&) = delete;
};

}  // namespace zub
