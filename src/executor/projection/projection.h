// WITH and RETURN: projection, grouping with aggregates, DISTINCT, ORDER BY, SKIP and LIMIT.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/clause.h"
#include "executor/context/query_context.h"
#include "executor/projection/grouping.h"
#include "result/record.h"

namespace zub {

// Projects `rows` through `projection`: each output row carries the projected values in the items'
// slots (see binder.h). The rows given are used up; the result comes in output order, after
// DISTINCT, ORDER BY, SKIP and LIMIT.
// With `apply_distinct` false, DISTINCT is left to the caller (WITH DISTINCT ... WHERE filters
// first and then calls distinct_rows).
//
// Without aggregates every input row gives one output row, in input order. With an aggregate in
// any item, rows are grouped by the values of the other items (1 and 1.0 are different keys, all
// nulls one key) and each group gives one row, groups in the order they were first seen; without
// grouping items there is exactly one group, also over no rows at all.
std::vector<Row> execute_projection(const ast::Projection& projection, std::vector<Row> rows,
                                    QueryContext& context, bool apply_distinct = true);

// Whether the projection groups rows: an aggregate in any item.
bool projection_groups(const ast::Projection& projection);

// The rows of a grouping that was fed every input row (grouping.h): one row per group, as
// execute_projection gives them, after DISTINCT (when `apply_distinct`), ORDER BY, SKIP and LIMIT.
std::vector<Row> finish_grouping(const ast::Projection& projection, projection::Grouping& grouping,
                                 QueryContext& context, bool apply_distinct = true);

// Removes rows whose projected values were seen in an earlier row, keeping the first.
void distinct_rows(std::vector<Row>& rows, const ast::Projection& projection);

// Removes rows equal, position by position, to an earlier row (UNION without ALL). `along`,
// when not empty, holds a number per row and loses those of the rows removed.
void distinct_whole_rows(std::vector<Row>& rows, std::vector<uint32_t>* along = nullptr);

// A column of a projection's result. A grouping projection shows its grouping items first and
// its aggregate items after them, each in item order. A name given to several items is one
// column, at the first item's place in that order, showing the last item's value.
struct ProjectedColumn {
  std::string name;
  ast::Slot slot;
};
// `order`: the items in the order a row shows them (ast::Projection::item_orders), when not the
// written one.
std::vector<ProjectedColumn> projection_columns(const ast::Projection& projection,
                                                const std::vector<uint32_t>* order = nullptr);

// The columns of a RETURN as one list of distinct names and the slot each shows. Worked out once
// per plan, so that every result row of every run shares the one list of names.
struct ResultColumns {
  std::shared_ptr<const RecordColumns> names;
  std::vector<ast::Slot> slots;
  // Each slot lies past the one before: the shown values move to the front of a row in order,
  // without a spare row.
  bool ascending = true;
  // For each item, the column that shows its value (kNotShown for an item whose name a later
  // item takes over).
  std::vector<uint32_t> item_column;
  static constexpr uint32_t kNotShown = UINT32_MAX;
};
std::shared_ptr<const ResultColumns> make_result_columns(const ast::Projection& projection);

// The columns of a RETURN in the order a row shows them when its order slot holds some bits:
// their names, and for each the position of its value among the ResultColumns.
struct ColumnOrder {
  std::shared_ptr<const RecordColumns> names;
  std::vector<uint32_t> from;
};

// The orders of a RETURN's columns that rows met so far, each worked out once (kept with the
// plan; runs on several threads may share it).
class ColumnOrders {
 public:
  ColumnOrders(const ast::Projection& projection, std::shared_ptr<const ResultColumns> usual);

  // The order of a row whose order slot holds `bits`; null for the usual order.
  std::shared_ptr<const ColumnOrder> of(uint64_t bits) const;

 private:
  const ast::Projection& projection_;
  std::shared_ptr<const ResultColumns> usual_;
  uint64_t relevant_ = 0;  // the bits that change the order
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<uint64_t, std::shared_ptr<const ColumnOrder>>> known_;
};

// ---- the parts of a projection, run as steps of a plan ----

// The width of the rows a projection works on, given its input rows' width.
size_t projection_width(const ast::Projection& projection, size_t input_width);

// Writes the values of the projection's items into their slots of `row` (no aggregates).
void project_row(const ast::Projection& projection, Row& row, QueryContext& context);

// SKIP and LIMIT, evaluated as a projection evaluates them: once, seeing no row's names.
struct Paging {
  uint64_t skip = 0;
  std::optional<uint64_t> limit;
};
Paging evaluate_paging(const ast::Projection& projection, size_t width, QueryContext& context);

// ORDER BY, then SKIP and LIMIT, over rows projected by `projection` (no aggregates), `width`
// slots wide. With a LIMIT only the rows that can survive it are ordered.
void order_and_page_rows(const ast::Projection& projection, std::vector<Row>& rows,
                         QueryContext& context, size_t width);

// The column names of a projection, in order (alias, else the text as written, else the
// expression's text).
std::vector<std::string> projection_column_names(const ast::Projection& projection);

}  // namespace zub
