// The aggregate calls of a grouped projection.
//
// Each aggregate call is computed once per group and its result stored in a hidden slot of the
// group's output row, past the row's ordinary slots where no variable reaches. The expressions
// that hold the calls (items, ORDER BY) are copied once per projection with every call replaced
// by a read of its hidden slot, so the ordinary evaluator computes them over values: an
// aggregated list or date takes part in `=`, in functions and in sorting like any other value.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast/expression.h"
#include "executor/context/query_context.h"
#include "executor/projection/aggregates.h"

namespace zub::projection {

// One aggregate call over the rows of a group.
struct AggregateCall {
  AggregateKind kind;
  bool distinct = false;
  const ast::Expression* argument = nullptr;  // null for count(*): every row counts
  std::vector<const ast::Expression*> extra;  // the arguments after the first
  ast::Slot variable = ast::kNoSlot;          // the argument's slot when it is a variable
};

class AggregateSites {
 public:
  // Hidden slots are numbered from `first_hidden` on.
  explicit AggregateSites(ast::Slot first_hidden) : first_hidden_(first_hidden) {}
  AggregateSites(const AggregateSites&) = delete;
  AggregateSites& operator=(const AggregateSites&) = delete;

  // A copy of `expression` in which each aggregate call outside nested queries and patterns
  // reads its hidden slot. Calls written alike share one slot.
  ast::Expression hoist(const ast::Expression& expression);

  size_t size() const { return calls_.size(); }
  // The call behind hidden slot first_hidden + i.
  const AggregateCall& call(size_t i) const { return calls_[i]; }

  // Fresh accumulators for one group; extra arguments (the percentile) are read from `row`.
  void start_group(std::vector<Aggregator>& out, Row& row, QueryContext& context) const;
  // Feeds one row of a group to its accumulators (`group` points at size() of them).
  void feed(Aggregator* group, Row& row, QueryContext& context) const;
  // Whether every call is count(*) or count(variable) without DISTINCT, reading slots within a
  // row of `width` slots: feed_counts() then serves for feed(), without the evaluator.
  bool counts_within(size_t width) const { return counts_only_ && count_slots_end_ <= width; }
  size_t count_slots_end() const { return count_slots_end_; }
  void feed_counts(Aggregator* group, const Row& row) const {
    for (const AggregateCall& call : calls_) {
      (group++)->count_row(call.argument == nullptr || !row[call.variable].is_null());
    }
  }

 private:
  ast::Slot first_hidden_;
  std::vector<std::unique_ptr<ast::Expression>> owned_;  // the calls taken out of the copies
  std::vector<AggregateCall> calls_;
  std::unordered_map<std::string, size_t> by_text_;
  bool counts_only_ = true;
  size_t count_slots_end_ = 0;  // past the last slot a count reads
};

}  // namespace zub::projection
