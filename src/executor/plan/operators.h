// The operators a plan's steps become for one run, and the one rule that moves rows between them.
//
// Rows are pushed: an operator's push() takes one row and hands the rows it makes to the next
// operator with emit(), one at a time, as it makes them. emit() answers false once nothing
// downstream wants another row; the operator then stops its own work and answers false too, so a
// LIMIT that has its rows (or an EXISTS with its first row) stops the reading that feeds it. An
// operator that gathers (an updating clause, a grouping, ORDER BY) never answers false: the stop
// reaches back to it and no further. finish() is called once every row reached the operator; a
// gathering operator hands its rows on there.
//
// A pushed row is lent: the receiver may read it and write the slots of the variables it binds
// (every step binds fresh slots), but keeps a copy if it keeps the row.
//
// Errors: the error a query reports is the one the clause-at-a-time order reports: the first error
// of the earliest step that fails. Every step is fed through feed(), which catches what the step
// throws, records it as the run's failure if no earlier step failed, and answers "go on" to the
// step before, whose own errors, if any come, would be the ones to report. A failed step and the
// steps after it get no rows and are not finished.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

#include "executor/context/query_context.h"
#include "executor/plan/plan.h"
#include "graph/changes/mutation_effects.h"

namespace zub::plan {

class Run;

class Operator {
 public:
  virtual ~Operator() = default;

  // Hands `row` to this operator under the run's rule for errors. False: no more rows wanted.
  bool feed(Row& row);
  // Called once after the last row; hands on what the operator held back.
  virtual void finish() {}

 protected:
  // Takes one row. False: no more rows wanted.
  virtual bool push(Row& row) = 0;
  // Hands `row` to the next operator.
  bool emit(Row& row) { return next_->feed(row); }

  QueryContext& context();

 private:
  friend class Run;
  Run* run_ = nullptr;
  Operator* next_ = nullptr;
  size_t index_ = 0;
};

// One run of a plan: its operators (the steps' working state lives in them, made for this run)
// and the failure recorded so far.
class Run {
 public:
  // `sink` receives the rows of the last step; it is not owned.
  Run(const QueryPlan& plan, QueryContext& context, MutationEffects& effects, Operator& sink,
      bool reference);

  // Pushes `start` through the plan and finishes every step; throws the run's error, if any.
  void execute(Row& start);

  QueryContext& context() { return context_; }
  MutationEffects& effects() { return effects_; }

 private:
  friend class Operator;
  void fail(size_t index, std::exception_ptr error);
  bool failed_by(size_t index) const { return index >= failed_at_; }

  QueryContext& context_;
  MutationEffects& effects_;
  std::vector<std::unique_ptr<Operator>> operators_;  // the sink is last, not owned
  Operator* sink_;
  size_t failed_at_ = SIZE_MAX;
  std::exception_ptr error_;
};

}  // namespace zub::plan
