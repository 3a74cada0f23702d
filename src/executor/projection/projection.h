// WITH and RETURN: projection, grouping with aggregates, DISTINCT, ORDER BY, SKIP and LIMIT.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ast/clause.h"
#include "executor/context/query_context.h"
#include "executor/projection/aggregate_sites.h"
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

// A grouping projection fed one row at a time by a clause that hands its rows over as it makes
// them (MATCH): only the first row of each group is kept, never one row per input row.
// An error raised while feeding is held, and feeding stops: finish() raises it, so an error of
// the feeding clause, which comes first when that clause's rows are gathered, still comes first.
// Its working state (accumulators and their buffers) serves the next run of the projection once
// a run finished, emptied of every value; a run cut short by an error drops it.
//
//   GroupingStream stream(with.projection, context);
//   ... stream.add(row) for each row ...
//   std::vector<Row> rows = stream.finish();  // as execute_projection(with.projection, rows, ...)
class GroupingStream {
 public:
  GroupingStream(const ast::Projection& projection, QueryContext& context);
  ~GroupingStream();
  GroupingStream(const GroupingStream&) = delete;
  GroupingStream& operator=(const GroupingStream&) = delete;

  // Reads `row` (a row that starts a group is copied); the caller may change it afterwards.
  void add(Row& row) {
    // Rows of the one group of plain counts are only counted, here in the caller.
    if (counts_ != nullptr && row.size() >= counts_width_) {
      counts_->feed_counts(counted_, row);
      return;
    }
    add_row(row);
  }
  // The projected rows, as execute_projection gives them for the rows added.
  std::vector<Row> finish(bool apply_distinct = true);

 private:
  struct State;
  void start(size_t width);
  void add_row(Row& row);

  const ast::Projection& projection_;
  QueryContext& context_;
  std::shared_ptr<State> state_;  // taken from the projection, given back when finished well
  // Set once the first row started the one group of a projection without grouping items whose
  // aggregates are all plain counts: the counts, their accumulators, and how wide a row must be
  // for them to read it.
  const projection::AggregateSites* counts_ = nullptr;
  projection::Aggregator* counted_ = nullptr;
  size_t counts_width_ = 0;
};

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

// The columns of a RETURN as one list of distinct names (shared by every result row of every
// run) and the slot each shows; worked out on the first run and kept with the projection.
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
std::shared_ptr<const ResultColumns> result_columns(const ast::Projection& projection);

// The columns of a RETURN in the order a row shows them when its order slot holds `bits`: their
// names, and for each the position of its value among the result_columns. Null for the usual
// order. Each order is worked out once and kept with the projection.
struct ColumnOrder {
  std::shared_ptr<const RecordColumns> names;
  std::vector<uint32_t> from;
};
std::shared_ptr<const ColumnOrder> column_order(const ast::Projection& projection, uint64_t bits);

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
