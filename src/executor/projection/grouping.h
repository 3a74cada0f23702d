// Grouping with aggregates: rows are grouped by the values of a projection's items without
// aggregates, and each group's aggregate calls are fed row by row as the rows arrive. Only the
// first row of each group is kept, never one row per input row.
//
// A grouping serves run after run of its projection: release() lets go of a run's values and
// keeps the layout and modest buffers for the next.
//
//   Grouping grouping;
//   grouping.start(projection, width);
//   ... grouping.add(row, context, /*take=*/false) for each row ...
//   std::vector<Row> rows = finish_grouping(projection, grouping, context);  // projection.h
//   grouping.release();
#pragma once

#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "ast/clause.h"
#include "executor/context/query_context.h"
#include "executor/evaluator/evaluator.h"
#include "executor/projection/aggregate_sites.h"
#include "executor/projection/aggregates.h"
#include "executor/projection/value_key.h"

namespace zub::projection {

// What a grouping's runs share: the grouping items, the aggregate calls, and the items and ORDER
// BY keys with each call replaced by a read of its hidden slot.
struct GroupingLayout {
  GroupingLayout(const ast::Projection& projection, size_t width);

  const ast::Projection* projection = nullptr;
  size_t width;
  AggregateSites sites;
  std::vector<const ast::ProjectionItem*> keys;                 // grouping items
  std::vector<std::pair<ast::Expression, ast::Slot>> computed;  // aggregate items, hoisted
  std::vector<std::unique_ptr<ast::Expression>> hoisted;        // ORDER BY keys with aggregates
  std::vector<const ast::Expression*> order_keys;
  bool reads_input = false;  // whether finishing reads a group's input values
  // Where `*` of a grouping projection finds the order of its names: a group's row shows them
  // as its first input row did.
  ast::Slot order_slot;
};

class Grouping {
 public:
  Grouping();
  ~Grouping();
  Grouping(const Grouping&) = delete;
  Grouping& operator=(const Grouping&) = delete;

  // Prepares a run over rows `width` slots wide (at least as wide as the projection's items).
  // `counting`: plain counts read only whether their slots hold null; else every aggregate is
  // fed its argument's value (the reference road for comparing the two).
  void start(const ast::Projection& projection, size_t width, bool counting = true);

  // Feeds one input row to its group. A row that starts a group is kept as the group's row:
  // taken when `take`, else copied (the row is then only read).
  void add(Row& row, QueryContext& context, bool take) {
    if (!count(row)) feed(row, context, take);
  }

  // add() in two halves, for a caller that keeps the second out of the way of the first.
  // count() takes a row of the one group of plain counts (a projection without grouping items),
  // once that group has started: the row only adds to the counts whose slots hold a value. It
  // answers whether it took the row; feed() takes every other row.
  bool count(const Row& row) {
    // Measured in bytes: a row's width would take a division.
    if (size_t(reinterpret_cast<const char*>(row.data() + row.size()) -
               reinterpret_cast<const char*>(row.data())) < counted_bytes_)
      return false;
    sites_->feed_counts(aggregators_.data(), row);
    return true;
  }
  void feed(Row& row, QueryContext& context, bool take) {
    if (one_group_ && !out_.empty()) {
      // Aggregates other than plain counts, or a row narrower than the slots the counts read (an
      // error the evaluator raises).
      sites_->feed(aggregators_.data(), row, context);
      return;
    }
    add_keyed(row, context, take);
    // Without grouping items the first row started the one group: the next rows of plain
    // counts take count()'s road.
    if (one_group_ && counts_end_ != SIZE_MAX) counted_bytes_ = counts_end_ * sizeof(Value);
  }

  // One row per group, in the order the groups were first seen. Each is its group's first input
  // row (so ORDER BY can read the input's names) with the items' values in their slots and the
  // aggregate results in the hidden slots past the width.
  std::vector<Row> finish(QueryContext& context);

  // Lets go of every value of the last run (rows, groups, accumulators), keeping the layout and
  // buffers of a modest size for the next run.
  void release();

  // The width of the rows of the run started.
  size_t width() const;
  // The ORDER BY keys, each aggregate call read from its hidden slot.
  const std::vector<const ast::Expression*>& order_keys() const;

 private:
  void add_keyed(Row& row, QueryContext& context, bool take) {
    const GroupingLayout& l = *layout_;
    uint32_t group = 0;
    bool fresh = out_.empty();  // without grouping items every row is of the one group
    if (!l.keys.empty()) {
      for (size_t i = 0; i < l.keys.size(); ++i) {
        key_[i] = evaluate(l.keys[i]->expression, row, context);
      }
      std::tie(group, fresh) = groups_.insert(key_);
    }
    if (fresh) l.sites.start_group(aggregators_, row, context);
    Aggregator* accumulators = aggregators_.data() + size_t(group) * l.sites.size();
    if (row.size() >= counts_end_) {
      l.sites.feed_counts(accumulators, row);
    } else {
      l.sites.feed(accumulators, row, context);
    }
    if (fresh) keep(row, take, context.spare_rows);
  }
  // Keeps the row that starts a group.
  void keep(Row& row, bool take, SpareRows& spare);

  std::unique_ptr<const GroupingLayout> layout_;
  const AggregateSites* sites_ = nullptr;  // the layout's
  bool one_group_ = false;                 // no grouping items
  size_t counts_end_ = SIZE_MAX;           // rows this wide are fed by counting (SIZE_MAX: never)
  // The bytes of counts_end_ slots once the one group started, else SIZE_MAX.
  size_t counted_bytes_ = SIZE_MAX;
  TupleSet groups_{0};                     // the groups so far
  std::vector<Row> out_;                   // one row per group
  std::vector<Aggregator> aggregators_;    // sites.size() per group
  std::vector<Value> key_;                 // scratch: the grouping values of one row
};

}  // namespace zub::projection
