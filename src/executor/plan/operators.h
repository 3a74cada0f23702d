// The operators a plan's steps become, and the one rule that moves rows between them.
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
// (every step binds fresh slots), but keeps a copy if it keeps the row. A row pushed `given` is
// the sender's no longer (a row it made for the receiver alone, or one it gathered): the receiver
// may move it away instead of copying it, so a row that reaches the end is never copied. A step
// that makes a row per output (UNWIND) asks whether every row it gives is kept (keeps_given): if
// so it gives a row of its own for each, rather than lend one that would be copied again.
//
// Errors: the error a query reports is the one the clause-at-a-time order reports: the first error
// of the earliest step that fails. Every step is fed through feed(), which catches what the step
// throws, records it as the run's failure if no earlier step failed, and answers "go on" to the
// step before, whose own errors, if any come, would be the ones to report. A failed step and the
// steps after it get no rows and are not finished.
//
// The operators of a plan are made once and kept with it (QueryPlan::spare_run): a run borrows
// them, and clear() drops what a run left in them, so a query run again allocates no operators.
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
  bool feed(Row& row, bool given);
  // Gives every row of `rows` to this operator, in order, as feed() would one by one.
  bool feed_all(std::vector<Row>& rows);
  // Called before the first row of every run.
  virtual void open() {}
  // Called once after the last row; hands on what the operator held back.
  virtual void finish() {}
  // Drops what a run left in the operator (called after every run, whether it ended well or not).
  virtual void clear() {}

 protected:
  // Takes one row. False: no more rows wanted.
  virtual bool push(Row& row, bool given) = 0;
  // Takes the given rows of `rows` (gathered by the step before), in order; a step that keeps
  // rows may take the list whole.
  virtual bool push_all(std::vector<Row>& rows) {
    for (Row& row : rows) {
      if (!push(row, true)) return false;
    }
    return true;
  }
  // Whether every row given to this operator is kept whole, by it or by a step it hands the row
  // on to unchanged. A step that drops rows answers no: lent rows are copied only if they are kept.
  // Asked once a run's operators are linked (from open()).
  virtual bool keeps_given() const { return false; }
  bool next_keeps_given() const { return next_->keeps_given(); }

  // Hands `row` to the next operator.
  bool emit(Row& row, bool given) { return next_->feed(row, given); }
  // Gives `rows` to the next operator.
  bool emit_all(std::vector<Row>& rows) { return next_->feed_all(rows); }

  QueryContext& context();
  MutationEffects& effects();
  // Whether the run is in the reference mode (every step runs to its end).
  bool reference() const;

 private:
  friend class Run;
  Run* run_ = nullptr;
  Operator* next_ = nullptr;
  size_t index_ = 0;
};

// The operators of one plan, and the state of the run going through them: its context and the
// failure recorded so far.
class Run {
 public:
  // `reference`: every step runs to its end before the next one starts.
  Run(const QueryPlan& plan, bool reference);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  bool reference() const { return reference_; }

  // A row of `width` nulls to start the run from; its buffer is kept between runs.
  Row& start_row(size_t width);

  // Pushes `start` through the plan into `sink` (not owned; it receives the rows of the last
  // step), finishes every step and clears them; throws the run's error, if any. The changes go to
  // `effects`.
  void execute(Row& start, bool given, QueryContext& context, MutationEffects& effects,
               Operator& sink);

  QueryContext& context() { return *context_; }
  MutationEffects& effects() { return *effects_; }

 private:
  friend class Operator;
  void fail(size_t index, std::exception_ptr error);
  bool failed_by(size_t index) const { return index >= failed_at_; }
  void run_steps(Row& start, bool given);

  bool reference_;
  std::vector<std::unique_ptr<Operator>> operators_;
  Row start_;
  QueryContext* context_ = nullptr;
  MutationEffects* effects_ = nullptr;
  Operator* sink_ = nullptr;
  size_t failed_at_ = SIZE_MAX;
  std::exception_ptr error_;
};

// Inline: a step reads them per row.
inline QueryContext& Operator::context() {
  return run_->context();
}
inline MutationEffects& Operator::effects() {
  return run_->effects();
}
inline bool Operator::reference() const {
  return run_->reference();
}

inline bool Operator::feed(Row& row, bool given) {
  if (run_->failed_by(index_)) return true;  // the steps before may still raise an earlier error
  try {
    return push(row, given);
  } catch (...) {
    run_->fail(index_, std::current_exception());
    return true;
  }
}

inline bool Operator::feed_all(std::vector<Row>& rows) {
  if (run_->failed_by(index_)) return true;
  try {
    return push_all(rows);
  } catch (...) {
    run_->fail(index_, std::current_exception());
    return true;
  }
}

// Keeps `row` in `rows`: moved there when given, else copied.
inline void keep_row(std::vector<Row>& rows, Row& row, bool given) {
  if (given) {
    rows.push_back(std::move(row));
  } else {
    rows.push_back(row);
  }
}

// Keeps the given `more` in `rows`, taking the list whole when `rows` is empty.
inline void keep_rows(std::vector<Row>& rows, std::vector<Row>& more) {
  if (rows.empty()) {
    rows = std::move(more);
  } else {
    for (Row& row : more) rows.push_back(std::move(row));
  }
}

// Lends the operators kept with `plan` for one run (making them when they are lent out already,
// as to a query run from inside another, or made for the other mode), and gives them back after.
class LentRun {
 public:
  LentRun(const QueryPlan& plan, bool reference);
  ~LentRun();
  LentRun(const LentRun&) = delete;
  LentRun& operator=(const LentRun&) = delete;

  Run* operator->() { return run_.get(); }

 private:
  const QueryPlan& plan_;
  std::unique_ptr<Run> run_;
};

}  // namespace zub::plan
