#include "lib/query_entry.h"

#include <memory>
#include <utility>

#include "ast/builder/builder.h"
#include "executor/binder/binder.h"
#include "executor/runner/statement_runner.h"
#include "grammar/parser.h"
#include "graph/storage/graph_backend.h"
#include "lib/events.h"
#include "lib/statement_cache.h"
#include "procedures/procedure_registry.h"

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
  auto script = std::make_shared<BoundScript>(ast::build_script(tokens));
  bool reusable = true;
  for (ast::Statement& statement : *script) {
    reusable = bind_statement(statement, FunctionRegistry::builtin()) && reusable;
  }
  if (reusable) cache.insert(query, script);
  return script;
}

// The result's rows as records over one shared column list. A name projected twice is one
// column, at its first position, holding the later value.
std::vector<Record> to_records(const std::vector<std::string>& columns,
                               std::vector<std::vector<Value>> rows) {
  std::vector<std::string> distinct;
  std::vector<size_t> position(columns.size());
  bool repeated = false;
  for (size_t i = 0; i < columns.size(); ++i) {
    size_t j = 0;
    while (j < distinct.size() && distinct[j] != columns[i]) ++j;
    if (j == distinct.size()) {
      distinct.push_back(columns[i]);
    } else {
      repeated = true;
    }
    position[i] = j;
  }
  auto shared = std::make_shared<const RecordColumns>(std::move(distinct));
  std::vector<Record> records;
  records.reserve(rows.size());
  for (std::vector<Value>& row : rows) {
    if (!repeated) {
      records.emplace_back(shared, std::move(row));
      continue;
    }
    std::vector<Value> values(shared->size());
    for (size_t i = 0; i < row.size(); ++i) values[position[i]] = std::move(row[i]);
    records.emplace_back(shared, std::move(values));
  }
  return records;
}

}  // namespace

QueryOutcome execute_with_params(GraphBackend& store, std::string_view query, ValueMap parameters) {
  events::Span span("execute_with_params", [&] {
    return events::Fields{{"query_length", uint64_t(query.size())},
                          {"param_count", uint64_t(parameters.size())}};
  });
  std::shared_ptr<const BoundScript> script;
  try {
    script = prepare(query);
  } catch (ParseError& e) {
    return QueryOutcome(QueryError(std::move(e)));
  }
  const size_t total = script->size();
  events::emit(events::Level::Debug, "AST built",
               [&] { return events::Fields{{"statement_count", uint64_t(total)}}; });
  events::debug("Executing statements");

  QueryResult result;
  GraphBackend& graph = store;
  ExistsRunner exists;
  for (size_t i = 0; i < total; ++i) {
    const ast::Statement& statement = (*script)[i];
    try {
      QueryContext context(graph, FunctionRegistry::builtin(), ProcedureRegistry::builtin());
      context.subqueries = &exists;
      context.parameter_map = &parameters;
      if (const auto* q = std::get_if<ast::Query>(&statement.node)) {
        context.parameter_names = &q->parameter_names;
        context.parameters.reserve(q->parameter_names.size());
        for (const std::string& name : q->parameter_names) {
          context.parameters.push_back(parameters.find(name));
        }
      }
      SingleQueryOutput out = execute_statement(statement, context);
      result.effects.merge(out.effects);
      result.effects.properties_set += out.effects.properties_set;
      result.effects.labels_added += out.effects.labels_added;
      result.effects.labels_removed += out.effects.labels_removed;
      result.rows = to_records(out.columns, std::move(out.rows));
      result.columns = std::move(out.columns);
    } catch (Error& e) {
      events::emit(events::Level::Warning, "statement failed; rolling back prior mutations", [&] {
        return events::Fields{{"statement", uint64_t(i + 1)},
                              {"total", uint64_t(total)},
                              {"error", e.message()}};
      });
      return QueryOutcome(QueryError(std::move(e)));
    }
  }
  events::emit(events::Level::Debug, "Query completed", [&] {
    return events::Fields{{"rows", uint64_t(result.rows.size())},
                          {"nodes_created", result.effects.nodes_created},
                          {"relationships_created", result.effects.relationships_created},
                          {"statements_executed", uint64_t(total)}};
  });
  return QueryOutcome(std::move(result));
}

}  // namespace zub
