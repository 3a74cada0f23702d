// CALL ... YIELD within a query: the procedure runs once per input row, with the arguments
// evaluated against that row; each record it yields extends a copy of the row. A row for which
// nothing is yielded is dropped, as a MATCH without a match drops it.
#include <string_view>

#include "executor/clauses/clauses.h"
#include "executor/evaluator/evaluator.h"
#include "procedures/procedure_call.h"
#include "result/error.h"

namespace zub {

// The implicit form is used only when the call writes no arguments and the flag is set. A query
// with no parameter map resolves every name to null.
std::vector<Value> evaluate_call_arguments(const ast::ProcedureCall& call, Row& row,
                                           QueryContext& context, bool implicit_from_parameters) {
  std::vector<Value> arguments;
  if (call.arguments.empty() && implicit_from_parameters) {
    const ValueMap* parameters = context.parameter_map;
    return implicit_procedure_arguments(context.procedures, call.qualified_name(),
                                        [parameters](std::string_view name) -> const Value* {
                                          return parameters ? parameters->find(name) : nullptr;
                                        });
  }
  arguments.reserve(call.arguments.size());
  for (const ast::Expression& argument : call.arguments) {
    arguments.push_back(evaluate(argument, row, context));
  }
  return arguments;
}

std::vector<Record> run_procedure(const ast::ProcedureCall& call, std::vector<Value> arguments,
                                  QueryContext& context) {
  return call_procedure(context.procedures, call.qualified_name(), std::move(arguments),
                        context.graph);
}

void project_yield(const ast::YieldClause& yield, const std::vector<Record>& records, Row& row,
                   QueryContext& context, const std::function<void(Row&)>& on_row) {
  const ast::Expression* where = yield.where_clause ? &*yield.where_clause : nullptr;
  for (const Record& record : records) {
    for (const ast::YieldItem& item : yield.items.items) {
      const Value* value = record.get(item.name);
      if (!value) throw Error::VariableNotFound(item.name);
      // A yielded name without a slot is still checked against the record, but it is not stored.
      if (item.slot != ast::kNoSlot) row[item.slot] = *value;
    }
    if (where) {
      Value keep = evaluate(*where, row, context);
      // A WHERE that is false, null or not a boolean drops the record's row.
      if (!keep.is_bool() || !keep.as_bool()) continue;
    }
    on_row(row);
  }
}

std::vector<Row> execute_call_clause(const ast::CallClause& clause, std::vector<Row> rows,
                                     QueryContext& context) {
  std::vector<Row> out;
  for (Row& row : rows) {
    // The arguments are evaluated again for each input row. A standalone clause takes the implicit
    // arguments from the parameters.
    std::vector<Record> records = run_procedure(
        clause.procedure,
        evaluate_call_arguments(clause.procedure, row, context, clause.standalone), context);
    if (clause.yield_items) {
      project_yield(*clause.yield_items, records, row, context,
                    [&out](Row& yielded) { out.push_back(yielded); });
    } else {
      // Without YIELD, each record adds one unchanged copy of the input row, and zero records drop
      // it.
      for (size_t i = 0; i < records.size(); ++i) out.push_back(row);
    }
  }
  return out;
}

}  // namespace zub
