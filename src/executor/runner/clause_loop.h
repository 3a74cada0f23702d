// The clause loop: runs the clauses of one single query over row batches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ast/query.h"
#include "executor/context/query_context.h"
#include "executor/projection/projection.h"
#include "graph/changes/mutation_effects.h"
#include "result/record.h"

namespace zub {

struct SingleQueryOutput {
  // The columns: those of `layout` when it is set (a RETURN's, kept with it), else `columns`.
  std::shared_ptr<const RecordColumns> layout;
  std::vector<std::string> columns;
  // One value per column, in column order (already cut from the slot rows).
  std::vector<std::vector<Value>> rows;
  // Rows that show their columns in another order (`RETURN *` after a part OPTIONAL MATCH left
  // out or MERGE created): for each row 0, or k for `orders[k - 1]`. Empty when every row shows
  // the columns' own order.
  std::vector<uint32_t> row_orders;
  std::vector<std::shared_ptr<const ColumnOrder>> orders;

  const std::vector<std::string>& column_names() const {
    return layout ? layout->names() : columns;
  }
};

// Runs a top-level single query from one empty row; its changes are recorded in `effects`.
SingleQueryOutput execute_single_query(const ast::SingleQuery& query, QueryContext& context,
                                       MutationEffects& effects);

// Runs the clauses of `query` starting from `start` (a row of the enclosing frame); returns the
// rows it ends with, already projected by its RETURN. Rows are empty when the query has no
// RETURN (and is not a lone CALL). Given `cut`, the RETURN may hand its rows over already cut to
// its result columns (one value per column, result_columns order); `*cut` then says so.
std::vector<Row> run_clauses(const ast::SingleQuery& query, Row start, QueryContext& context,
                             MutationEffects& effects, const ast::ReturnClause** returned,
                             bool* cut = nullptr);

}  // namespace zub
