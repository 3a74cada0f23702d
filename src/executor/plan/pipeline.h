// Runs the plan of a single query: rows flow through its operators one at a time (operators.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "executor/context/query_context.h"
#include "executor/plan/plan.h"
#include "executor/projection/projection.h"
#include "graph/changes/mutation_effects.h"
#include "result/record.h"

namespace zub {

struct SingleQueryOutput {
  // The columns: those of `layout` when it is set (a RETURN's, kept with it), else `columns`.
  std::shared_ptr<const RecordColumns> layout;
  std::vector<std::string> columns;
  // One value per column, in column order.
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
SingleQueryOutput execute_single_query(const plan::QueryPlan& plan, QueryContext& context,
                                       MutationEffects& effects);

// Whether the read-only single query of `plan` yields a row when started from `start` (a row of
// the enclosing frame). Reading stops at the first row, except in the reference mode.
bool single_query_yields(const plan::QueryPlan& plan, const Row& start, QueryContext& context);

}  // namespace zub
