#include "lib/query_entry.h"

#include <memory>
#include <optional>
#include <utility>

#include "ast/builder/builder.h"
#include "base/events.h"
#include "executor/binder/binder.h"
#include "executor/context/journaled_store.h"
#include "executor/runner/statement_runner.h"
#include "grammar/parser.h"
#include "graph/storage/graph_backend.h"
#include "lib/heap_trim.h"
#include "lib/statement_cache.h"
#include "procedures/procedure_registry.h"
#include "result/interrupt.h"
#include "result/spare_rows.h"

namespace zub {
namespace {

// Parses, builds and binds the script, or takes it from the cache. Throws ParseError.
std::shared_ptr<const BoundScript> prepare(std::string_view query) {
  StatementCache& cache = StatementCache::for_this_thread();
  events::debug("Parsing query");
  std::shared_ptr<const BoundScript> cached = cache.find(query);
  if (cached) {
    events::debug("Building AST");
    return cached;
  }
  grammar::RuleTokens tokens = grammar::parse(query);
  events::debug("Building AST");
  auto script = std::make_shared<BoundScript>();
  script->statements = ast::build_script(tokens);
  bool reusable = true;
  for (ast::Statement& statement : script->statements) {
    reusable = bind_statement(statement, FunctionRegistry::builtin()) && reusable;
    script->plans.push_back(std::make_unique<const plan::StatementPlan>(statement));
  }
  if (reusable) cache.insert(query, script);
  return script;
}

// The shared column list for these distinct names. A query run again (the usual case: the same
// text, called in a loop) gets the list it had last time instead of a new one per call.
std::shared_ptr<const RecordColumns> shared_columns(const std::vector<std::string>& names) {
  thread_local std::shared_ptr<const RecordColumns> last;
  if (!last || last->names() != names) last = std::make_shared<const RecordColumns>(names);
  return last;
}

// Rows of one value per column as records over `columns` (distinct names).
std::vector<Record> records_over(const std::shared_ptr<const RecordColumns>& columns,
                                 std::vector<std::vector<Value>> rows, SpareRows& spare) {
  std::vector<Record> records = spare.records(rows.size());
  for (std::vector<Value>& row : rows) records.emplace_back(columns, std::move(row));
  spare.give(std::move(rows));
  return records;
}

// The result's rows as records over one shared column list. A name projected twice is one
// column, at its first position, holding the later value.
std::vector<Record> to_records(const std::vector<std::string>& columns,
                               std::vector<std::vector<Value>> rows, SpareRows& spare) {
  bool repeated = false;
  for (size_t i = 1; i < columns.size() && !repeated; ++i) {
    for (size_t j = 0; j < i && !repeated; ++j) repeated = columns[i] == columns[j];
  }
  if (!repeated) return records_over(shared_columns(columns), std::move(rows), spare);
  std::vector<Record> records;
  records.reserve(rows.size());
  std::vector<std::string> distinct;
  std::vector<size_t> position(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    size_t j = 0;
    while (j < distinct.size() && distinct[j] != columns[i]) ++j;
    if (j == distinct.size()) distinct.push_back(columns[i]);
    position[i] = j;
  }
  const std::shared_ptr<const RecordColumns> shared = shared_columns(distinct);
  for (std::vector<Value>& row : rows) {
    std::vector<Value> values(shared->size());
    for (size_t i = 0; i < row.size(); ++i) values[position[i]] = std::move(row[i]);
    records.emplace_back(shared, std::move(values));
  }
  return records;
}

// Gives each row that shows the columns in another order that order's list, its values moved
// along.
void show_row_orders(std::vector<Record>& rows, const SingleQueryOutput& out) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint32_t k = out.row_orders[i];
    if (k == 0) continue;
    const ColumnOrder& order = *out.orders[k - 1];
    std::vector<Value> values(order.from.size());
    for (size_t j = 0; j < values.size(); ++j)
      values[j] = std::move(rows[i].value_at(order.from[j]));
    rows[i] = Record(order.names, std::move(values));
  }
}

// Lends the calling thread's spare parameter list to a statement's context for its run and takes
// it back after, so that a query run in a loop does not allocate the list every time. (A query
// run from inside another one finds no spare and uses a list of its own.)
class LentParameterList {
 public:
  explicit LentParameterList(std::vector<const Value*>& list) : list_(list) { list_.swap(spare()); }
  ~LentParameterList() {
    list_.clear();
    list_.swap(spare());
  }
  LentParameterList(const LentParameterList&) = delete;
  LentParameterList& operator=(const LentParameterList&) = delete;

 private:
  static std::vector<const Value*>& spare() {
    thread_local std::vector<const Value*> list;
    return list;
  }
  std::vector<const Value*>& list_;
};

// Reports the failure of statement `index` (of `total`; `total` itself when the commit hook
// failed), undoes every change of the query and returns the error.
QueryError fail(Error error, size_t index, size_t total, JournaledStore& journal) {
  const size_t statement = index < total ? index + 1 : total;
  events::emit(events::Level::Warning, "statement failed; rolling back prior mutations", [&] {
    return events::Fields{{"statement", uint64_t(statement)},
                          {"total", uint64_t(total)},
                          {"error", error.message()}};
  });
  try {
    journal.undo_all();
  } catch (const Error& undo) {
    return QueryError(Error::Internal(error.message() +
                                      "; undoing the query's changes failed: " + undo.message()));
  }
  return QueryError(std::move(error));
}

}  // namespace

QueryOutcome execute_with_params(GraphBackend& store, std::string_view query,
                                 const ValueMap& parameters, const BeforeCommit& before_commit,
                                 QueryOptions options) {
  events::Span span("execute_with_params", [&] {
    return events::Fields{{"query_length", uint64_t(query.size())},
                          {"param_count", uint64_t(parameters.size())}};
  });
  // Built in place and returned as it is (every return names it): the result and its effects
  // record are never moved on the way out.
  QueryOutcome outcome;
  std::shared_ptr<const BoundScript> script;
  try {
    script = prepare(query);
  } catch (ParseError& e) {
    outcome = QueryOutcome(QueryError(std::move(e)));
    return outcome;
  }
  const size_t total = script->statements.size();
  events::emit(events::Level::Debug, "AST built",
               [&] { return events::Fields{{"statement_count", uint64_t(total)}}; });
  events::debug("Executing statements");

  QueryResult& result = outcome.result();
  // Every change of the query goes through the journal, so any failure can undo all of them.
  JournaledStore journal(store);
  journal.set_recording(options.journal);
  ExistsRunner exists;
  size_t i = 0;
  std::optional<Error> failure;
  try {
    for (; i < total; ++i) {
      const ast::Statement& statement = script->statements[i];
      const plan::StatementPlan& plan = *script->plans[i];
      exists.plan = &plan;
      QueryContext context(journal, FunctionRegistry::builtin(), ProcedureRegistry::builtin());
      context.subqueries = &exists;
      context.reference_plan = options.reference_plan;
      context.parameter_map = &parameters;
      const LentParameterList lent(context.parameters);
      if (const auto* q = std::get_if<ast::Query>(&statement.node)) {
        context.parameter_names = &q->parameter_names;
        context.parameters.reserve(q->parameter_names.size());
        for (const std::string& name : q->parameter_names) {
          context.parameters.push_back(parameters.find(name));
        }
      }
      const MutationEffects& so_far = result.effects;
      // Made where it stays: an output assigned after its making is a move and a destruction
      // more per call.
      SingleQueryOutput out = [&] {
        if (i == 0 || (so_far.empty() && so_far.reserved_count == 0 && so_far.properties_set == 0 &&
                       so_far.labels_added == 0 && so_far.labels_removed == 0)) {
          // Nothing recorded yet (the first statement, or only reading ones before): the
          // statement's record is the query's so far.
          return execute_statement(statement, plan, context, result.effects);
        }
        MutationEffects effects;
        SingleQueryOutput made = execute_statement(statement, plan, context, effects);
        // A reading statement changed nothing: its record has nothing to add.
        if (!effects.empty() || effects.reserved_count != 0) {
          result.effects.merge(std::move(effects));
          result.effects.properties_set += effects.properties_set;
          result.effects.labels_added += effects.labels_added;
          result.effects.labels_removed += effects.labels_removed;
        }
        return made;
      }();
      if (out.layout) {
        // The rows follow the statement's kept column list already.
        result.rows = records_over(out.layout, std::move(out.rows), context.spare_rows);
        result.columns = ColumnList(std::move(out.layout));
      } else {
        result.rows = to_records(out.columns, std::move(out.rows), context.spare_rows);
        result.columns = ColumnList(std::move(out.columns));
      }
      if (!out.row_orders.empty()) show_row_orders(result.rows, out);
    }
    if (before_commit) before_commit(result);
  } catch (Error& e) {
    failure = std::move(e);
  } catch (const Interrupted&) {
    // The caller ends the query: nothing of it stays, and the caller's own exception is raised.
    journal.undo_all();
    throw;
  } catch (const std::bad_alloc&) {
    failure = Error::Internal("out of memory");
  } catch (const std::exception& e) {
    failure = Error::Internal(e.what());
  }
  if (failure) {
    outcome = QueryOutcome(fail(std::move(*failure), i, total, journal));
    return outcome;
  }
  journal.clear();
  const MutationEffects& done = result.effects;
  trim_heap_after(done.nodes_created + done.nodes_deleted + done.relationships_created +
                  done.relationships_deleted + done.properties_set + done.labels_added +
                  done.labels_removed);
  events::emit(events::Level::Debug, "Query completed", [&] {
    return events::Fields{{"rows", uint64_t(result.rows.size())},
                          {"nodes_created", result.effects.nodes_created},
                          {"relationships_created", result.effects.relationships_created},
                          {"statements_executed", uint64_t(total)}};
  });
  return outcome;
}

UndoableChanges::UndoableChanges(GraphBackend& store)
    : journal_(std::make_unique<JournaledStore>(store)) {}

UndoableChanges::~UndoableChanges() = default;

GraphBackend& UndoableChanges::store() {
  return *journal_;
}

void UndoableChanges::keep() {
  journal_->clear();
}

void UndoableChanges::undo() {
  journal_->undo_all();
}

}  // namespace zub
