#include "executor/plan/operators.h"

#include <optional>
#include <utility>

#include "executor/clauses/clauses.h"
#include "executor/context/row_order.h"
#include "executor/evaluator/evaluator.h"
#include "executor/pattern_matcher/matcher.h"
#include "executor/plan/top_rows.h"
#include "executor/projection/projection.h"
#include "executor/projection/value_key.h"
#include "result/error.h"
#include "result/interrupt.h"
#include "result/polled_copy.h"

namespace zub::plan {

namespace {

// Nulls the slots of the variables the pattern would have bound; the row shows them in the
// order of a pattern left out.
void clear_pattern_variables(const ast::Pattern& pattern, Row& row) {
  auto clear = [&row](ast::Slot slot, bool bound) {
    if (slot != ast::kNoSlot && !bound) row[slot] = Value();
  };
  for (const ast::PatternPart& part : pattern.parts) {
    if (part.order_bit != 0) mark_row_order(row, part.order_slot, part.order_bit);
    clear(part.slot, false);
    const ast::PatternChain& chain = part.element.chain();
    clear(chain.start.slot, chain.start.bound);
    for (const auto& [rel, node] : chain.chain) {
      clear(rel.slot, rel.bound);
      clear(node.slot, node.bound);
    }
  }
}

// While a step runs (and the steps after it that it feeds), what it binds is held by id where the
// plan allows it (Step::by_id), and copied where not; what was set before comes back after.
class BindingById {
 public:
  BindingById(QueryContext& context, bool by_id)
      : context_(context), saved_(context.stored_entities) {
    context.stored_entities = by_id ? &context.store_reader : nullptr;
  }
  ~BindingById() { context_.stored_entities = saved_; }
  BindingById(const BindingById&) = delete;
  BindingById& operator=(const BindingById&) = delete;

 private:
  QueryContext& context_;
  const EntitySource* saved_;
};

// Every match of the pattern, kept when WHERE is truthy; under OPTIONAL a row without any kept
// match goes on with the pattern's new variables null. The search runs in the pushed row itself.
class MatchOperator final : public Operator {
 public:
  explicit MatchOperator(const Step& step)
      : clause_(step.clause->kind() == ast::Clause::Kind::Match
                    ? std::get<ast::MatchClause>(step.clause->node)
                    : std::get<ast::OptionalMatchClause>(step.clause->node)),
        optional_(step.optional),
        by_id_(step.by_id) {}

  bool push(Row& row, bool given) override {
    BindingById binding(context(), by_id_ && !reference());
    // The search is laid out at the first row of each run: the store no longer changes under
    // this step.
    if (!matcher_) {
      // The matcher applies the WHERE, each conjunct as soon as what it reads is bound.
      const ast::Expression* where = clause_.where_clause ? &*clause_.where_clause : nullptr;
      matcher_.emplace(clause_.pattern, context(), optional_, where, &search_);
    }
    any_ = false;
    wanted_ = true;
    matcher_->match_in_place(row, [this](Row& matched) { return on_match(matched); });
    if (optional_ && !any_ && wanted_) {
      clear_pattern_variables(clause_.pattern, row);
      wanted_ = emit(row, given);
    }
    return wanted_;
  }

  void finish() override { matcher_.reset(); }
  void clear() override { matcher_.reset(); }

 private:
  bool on_match(Row& matched) {
    any_ = true;
    // The search goes on in the row: it is lent.
    wanted_ = emit(matched, false);
    return wanted_;
  }

  const ast::MatchClause& clause_;
  bool optional_;
  bool by_id_;
  KeptSearch search_;  // the search laid out by a run, for the next
  std::optional<PatternMatcher> matcher_;
  bool any_ = false;
  bool wanted_ = true;
};

class UnwindOperator final : public Operator {
 public:
  explicit UnwindOperator(const Step& step)
      : clause_(std::get<ast::UnwindClause>(step.clause->node)) {}

  void open() override { gives_ = next_keeps_given(); }

  bool push(Row& row, bool given) override {
    // range() hands its integers over one at a time, never as a list.
    if (evaluate_integer_range(clause_.expression, row, context(), range_)) {
      if (!range_) return true;
      const uint64_t n = range_->count;
      for (uint64_t i = 0; i < n; ++i) {
        poll_interrupt();
        if (!hand_on(row, given, i + 1 == n, Value::integer(range_->at(i)))) return false;
      }
      return true;
    }
    // A lent list (a parameter, a variable, a literal) is read in place and each element copied
    // into its row; a computed one gives its elements away.
    Value scratch;
    const Value& v = evaluate_ref(clause_.expression, row, context(), scratch);
    if (v.is_null()) return true;
    if (!v.is_list()) {
      throw Error::Type(std::string("UNWIND requires a list, got ") + value_type_name(v));
    }
    const bool owned = &v == &scratch;
    const ValueList& items = v.as_list();
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
      poll_interrupt();
      const bool last = i + 1 == n;
      if (!(owned ? hand_on(row, given, last, std::move(scratch.as_list()[i]))
                  : hand_on(row, given, last, polled_copy(items[i]))))
        return false;
    }
    return true;
  }

  void clear() override {
    range_.reset();
    out_ = Row();
  }

 private:
  // Hands on `row` with `item` in the unwound slot. Where every row given on is kept, each
  // item gets a row of its own, given (the last item the row itself, when it was given here), so
  // that the item is copied into a kept row once; else the row is lent with each item in turn.
  // `item` is moved from when it comes as an rvalue.
  template <class Item>
  bool hand_on(Row& row, bool given, bool last, Item&& item) {
    if (!gives_ || (last && given)) {
      row[clause_.slot] = std::forward<Item>(item);
      return emit(row, gives_);
    }
    // A row taken by the step after is left empty; one it let go keeps its buffer for the next.
    out_.assign(row.begin(), row.end());
    out_[clause_.slot] = std::forward<Item>(item);
    return emit(out_, true);
  }

  const ast::UnwindClause& clause_;
  std::optional<functions::IntegerRange> range_;
  bool gives_ = false;  // whether the step after keeps every row it is given (open())
  Row out_;             // the row given for the item being handed on
};

// Steps that gather every row before they do their work: a lent row is copied as it comes.
class Gathering : public Operator {
 public:
  void clear() override { rows_ = std::vector<Row>(); }

 protected:
  bool keeps_given() const override { return true; }
  bool push(Row& row, bool given) override {
    keep_row(rows_, row, given);
    return true;
  }
  bool push_all(std::vector<Row>& rows) override {
    keep_rows(rows_, rows);
    return true;
  }

  std::vector<Row> rows_;
};

// A barrier with no work of its own: the reference mode puts one after every step.
class Barrier final : public Gathering {
 public:
  void finish() override {
    std::vector<Row> rows = std::move(rows_);
    emit_all(rows);
  }
};

// A step that gathers its rows, or, where its step streams (Step::streams), takes each row as it
// comes through push(row, given).
class Streaming : public Gathering {
 protected:
  explicit Streaming(const Step& step) : step_(step) {}

  bool push_all(std::vector<Row>& rows) override {
    if (!streams()) return Gathering::push_all(rows);
    for (Row& row : rows) push(row, true);
    return true;
  }

  bool streams() const { return step_.streams && !reference(); }

  const Step& step_;
};

void refuse_in_read_only(const QueryContext& context) {
  if (context.read_only) throw Error::Internal("Mutating clause in read-only EXISTS subquery");
}

// An updating clause (or a CALL): runs on every row it is given, and only then hands its rows on.
// A streaming CREATE (Step::streams) creates in each row as it comes, and hands the row on at
// once (Step::hands_on_rows) or, when something after it could tell, once every row came.
class UpdateOperator final : public Streaming {
 public:
  explicit UpdateOperator(const Step& step) : Streaming(step) {}

  void open() override { wanted_ = true; }

  void finish() override {
    if (!streams()) {
      std::vector<Row> out = run_clause(std::move(rows_));
      emit_all(out);
      return;
    }
    creation();  // the pattern is checked whether or not rows came
    effects().finish();
    std::vector<Row> out = std::move(rows_);
    emit_all(out);
  }

  void clear() override {
    Gathering::clear();
    creation_.reset();
  }

 private:
  // A row handed on at once is kept, or not, by the step after.
  bool keeps_given() const override {
    return !(streams() && step_.hands_on_rows) || next_keeps_given();
  }

  bool push(Row& row, bool given) override {
    if (!streams()) return Gathering::push(row, given);
    {
      BindingById binding(context(), step_.by_id && !reference());
      creation().create(row, context(), effects());
    }
    if (!step_.hands_on_rows) {
      keep_row(rows_, row, given);
    } else if (wanted_) {
      // Every row is created in, whether or not the steps after want more.
      wanted_ = emit(row, given);
    }
    return true;
  }

  // Made at the first row of a run.
  Creation& creation() {
    if (!creation_) {
      refuse_in_read_only(context());
      creation_.emplace(std::get<ast::CreateClause>(step_.clause->node));
    }
    return *creation_;
  }

  std::vector<Row> run_clause(std::vector<Row> rows) {
    QueryContext& ctx = context();
    BindingById binding(ctx, step_.by_id && !reference());
    const ast::Clause::Kind kind = step_.clause->kind();
    if (kind != ast::Clause::Kind::Call) refuse_in_read_only(ctx);
    auto run = [&](MutationEffects& effects) {
      return std::visit(
          [&](const auto& c) -> std::vector<Row> {
            if constexpr (std::is_same_v<std::decay_t<decltype(c)>, ast::CallClause>) {
              return execute_call_clause(c, std::move(rows), ctx);
            } else if constexpr (requires { update_handler(c); }) {
              return update_handler(c)(c, std::move(rows), ctx, effects);
            } else {
              throw Error::Internal("clause planned as an update it is not");
            }
          },
          step_.clause->node);
    };
    // Every clause records straight into the query's record: DELETE nets out what the query
    // created before.
    return run(effects());
  }

  std::optional<Creation> creation_;  // a streaming CREATE's, for one run
  bool wanted_ = true;                // whether the steps after want more rows
};

// A MATCH fused with the CREATE that ends its query. Where it streams (Step::streams) it takes
// each row as it comes and keeps none; else it gathers them and takes them once its input is
// complete. A failed creation waits for the end of the last row.
class MatchCreateOperator final : public Streaming {
 public:
  explicit MatchCreateOperator(const Step& step) : Streaming(step) {}

  void finish() override {
    std::vector<Row> rows = std::move(rows_);
    for (Row& row : rows) {
      take(row);
      row = Row();
    }
    // Laid out even when no row came, as the clauses would be.
    BindingById binding(context(), step_.by_id && !reference());
    if (creation().failed()) throw std::move(*creation().failed());
    effects().finish();
  }

  void clear() override {
    Gathering::clear();
    creation_.reset();
  }

 private:
  bool keeps_given() const override { return !streams(); }
  bool push(Row& row, bool given) override {
    if (!streams()) return Gathering::push(row, given);
    take(row);
    return true;
  }
  void take(Row& row) {
    BindingById binding(context(), step_.by_id && !reference());
    creation().add(row, effects());
  }

  // Made at the first row of a run (under the run's binding).
  MatchCreate& creation() {
    if (!creation_) {
      refuse_in_read_only(context());
      creation_.emplace(std::get<ast::MatchClause>(step_.clause->node),
                        std::get<ast::CreateClause>(step_.create->node), step_.reads, context(),
                        &search_);
    }
    return *creation_;
  }

  KeptSearch search_;  // the search laid out by a run, for the next
  std::optional<MatchCreate> creation_;
};

// A projection with aggregates: each row feeds its group as it comes; the groups' rows go on once
// every row came. The grouping is kept for the operator's next run.
class GroupOperator final : public Operator {
 public:
  explicit GroupOperator(const Step& step) : projection_(*step.projection) {}

  bool push(Row& row, bool) override {
    // Most rows of a count are only counted: that road stays clear of the rest.
    if (!grouping_.count(row)) feed(row);
    return true;
  }
  void finish() override {
    if (!started_) start(context().row_width);
    std::vector<Row> rows = finish_grouping(projection_, grouping_, context());
    emit_all(rows);
  }
  void clear() override {
    grouping_.release();
    started_ = false;
  }

 private:
  void start(size_t width) {
    // The reference mode feeds counts their values, as any aggregate.
    grouping_.start(projection_, projection_width(projection_, width), !reference());
    started_ = true;
  }
  [[gnu::noinline]] void feed(Row& row) {
    if (!started_) start(row.size());
    grouping_.feed(row, context(), /*take=*/false);
  }

  const ast::Projection& projection_;
  projection::Grouping grouping_;
  bool started_ = false;  // this run's grouping is laid out (at its first row)
};

class ProjectOperator final : public Operator {
 public:
  explicit ProjectOperator(const Step& step) : projection_(*step.projection) {}

  // A given row goes on given.
  bool keeps_given() const override { return next_keeps_given(); }

  bool push(Row& row, bool given) override {
    project_row(projection_, row, context());
    return emit(row, given);
  }

 private:
  const ast::Projection& projection_;
};

// A RETURN's items written into a row of the result columns alone, so the input row is never
// copied whole.
class ShownOperator final : public Operator {
 public:
  ShownOperator(const Step& step, std::shared_ptr<const ResultColumns> columns)
      : projection_(*step.projection), columns_(std::move(columns)) {}

  bool push(Row& row, bool given) override {
    SpareRows& spare = context().spare_rows;
    Row out = spare.row(columns_->slots.size());
    out.resize(columns_->slots.size());
    const auto& items = projection_.items.items;
    for (size_t i = 0; i < items.size(); ++i) {
      // Every item is evaluated, in order, as the projection of a whole row would.
      Value scratch;
      const Value& v = evaluate_ref(items[i].expression, row, context(), scratch);
      const uint32_t column = columns_->item_column[i];
      if (column == ResultColumns::kNotShown) continue;
      if (&v == &scratch) {
        out[column] = std::move(scratch);
      } else {
        out[column] = polled_copy(v);
      }
    }
    // A given row is read no more: its buffer serves a later result row.
    if (given) spare.give(std::move(row));
    // The row was made for the next step: it is given.
    return emit(out, true);
  }

 private:
  const ast::Projection& projection_;
  std::shared_ptr<const ResultColumns> columns_;
};

// Rows whose values at `slots` were seen in an earlier row are dropped; the first stays.
class DistinctOperator final : public Operator {
 public:
  explicit DistinctOperator(std::vector<ast::Slot> slots)
      : slots_(std::move(slots)), seen_(slots_.size()), key_(slots_.size()) {}

  bool push(Row& row, bool given) override {
    for (size_t i = 0; i < slots_.size(); ++i) key_[i] = row[slots_[i]];
    if (!seen_.insert(key_).second) return true;
    return emit(row, given);
  }

  void clear() override {
    if (seen_.size() != 0) seen_ = projection::TupleSet(slots_.size());
  }

 private:
  std::vector<ast::Slot> slots_;
  projection::TupleSet seen_;
  std::vector<Value> key_;
};

std::vector<ast::Slot> projected_slots(const ast::Projection& projection) {
  std::vector<ast::Slot> slots;
  for (const ProjectedColumn& c : projection_columns(projection)) slots.push_back(c.slot);
  return slots;
}

std::vector<ast::Slot> leading_slots(size_t n) {
  std::vector<ast::Slot> slots;
  for (size_t i = 0; i < n; ++i) slots.push_back(ast::Slot(i));
  return slots;
}

// ORDER BY with SKIP and LIMIT. Without a LIMIT every row is gathered and sorted at the end;
// under a LIMIT only the rows that can survive it are kept (TopRows), each with its keys.
//
// Errors are those of the full sort, which evaluates the first key over every row, then the
// second, and so on, and then SKIP and LIMIT: an error of the first key is raised at once, an
// error of a later key or of SKIP/LIMIT is held while the earlier keys of later rows may still
// raise one that comes first. The reference mode always sorts in full: the top rows must agree.
class SortOperator final : public Gathering {
 public:
  explicit SortOperator(const Step& step) : projection_(*step.projection) {
    for (const ast::OrderItem& o : *projection_.order_by) {
      descending_.push_back(o.direction == ast::SortDirection::Descending);
    }
    keys_.resize(descending_.size());
    scratch_.resize(descending_.size());
  }

  void finish() override {
    if (!top_rows()) {
      const size_t width =
          projection_width(projection_, rows_.empty() ? context().row_width : rows_.front().size());
      order_and_page_rows(projection_, rows_, context(), width);
      std::vector<Row> rows = std::move(rows_);
      emit_all(rows);
      return;
    }
    if (held_) std::rethrow_exception(held_);
    if (!paged_) start(context().row_width);
    if (paging_error_) std::rethrow_exception(paging_error_);
    std::vector<Row> rows = top_.take(paging_.skip);
    emit_all(rows);
  }

  void clear() override {
    Gathering::clear();
    top_.clear();
    for (Value& v : scratch_) v = Value();
    paged_ = false;
    paging_error_ = nullptr;
    held_ = nullptr;
    held_key_ = descending_.size();
  }

 protected:
  bool push(Row& row, bool given) override {
    if (!top_rows()) return Gathering::push(row, given);
    if (!paged_) start(row.size());
    // Once an error is held the rows are not kept: only an earlier key can still raise.
    const size_t evaluated = held_key_;
    for (size_t i = 0; i < evaluated; ++i) {
      try {
        keys_[i] =
            &evaluate_ref((*projection_.order_by)[i].expression, row, context(), scratch_[i]);
      } catch (...) {
        if (i == 0) throw;
        held_ = std::current_exception();
        held_key_ = i;
        return true;
      }
    }
    if (held_ || paging_error_) return true;
    if (top_.wants(keys_)) top_.keep(row, given, keys_);
    return true;
  }

  bool push_all(std::vector<Row>& rows) override {
    if (!top_rows()) return Gathering::push_all(rows);
    for (Row& row : rows) push(row, true);
    return true;
  }
  // Under a LIMIT only the rows that can survive it are kept (copied when lent).
  bool keeps_given() const override { return !top_rows(); }

 private:
  // Whether this run keeps only the top rows.
  bool top_rows() const { return projection_.limit && !reference(); }

  // Evaluates SKIP and LIMIT (at the first row, or at the end when none came) and sizes the top.
  void start(size_t width) {
    paged_ = true;
    held_key_ = descending_.size();
    try {
      paging_ = evaluate_paging(projection_, projection_width(projection_, width), context());
    } catch (...) {
      paging_error_ = std::current_exception();
      return;
    }
    size_t k = 0;
    if (paging_.limit && *paging_.limit > 0) {
      const uint64_t wanted = paging_.skip + *paging_.limit;
      k = wanted < paging_.skip || wanted > SIZE_MAX ? SIZE_MAX : size_t(wanted);
    } else if (!paging_.limit) {
      k = SIZE_MAX;  // LIMIT null: no limit
    }
    top_.reset(descending_, k);
  }

  const ast::Projection& projection_;
  std::vector<bool> descending_;
  std::vector<const Value*> keys_;  // the keys of the row being offered
  std::vector<Value> scratch_;      // computed keys of that row
  TopRows top_;
  bool paged_ = false;
  Paging paging_;
  std::exception_ptr paging_error_;
  std::exception_ptr held_;     // the error of key `held_key_`, the earliest so far
  size_t held_key_ = SIZE_MAX;  // keys before it are evaluated (all, until an error is held)
};

// SKIP and LIMIT without ORDER BY: rows pass through as they come; once the LIMIT has its rows
// the input is told to stop. The counts are evaluated at the first row (or at the end, when no
// row came), as the gathered projection evaluates them once.
class PageOperator final : public Operator {
 public:
  explicit PageOperator(const Step& step) : projection_(*step.projection) {}

  bool push(Row& row, bool given) override {
    if (!paging_)
      paging_ = evaluate_paging(projection_, projection_width(projection_, row.size()), context());
    if (seen_++ < paging_->skip) return true;
    if (paging_->limit && taken_ >= *paging_->limit) return false;
    ++taken_;
    const bool more = emit(row, given);
    return more && !(paging_->limit && taken_ >= *paging_->limit);
  }

  void finish() override {
    if (!paging_) {
      paging_ = evaluate_paging(projection_, projection_width(projection_, context().row_width),
                                context());
    }
  }

  void clear() override {
    paging_.reset();
    seen_ = 0;
    taken_ = 0;
  }

 private:
  const ast::Projection& projection_;
  std::optional<Paging> paging_;
  uint64_t seen_ = 0;
  uint64_t taken_ = 0;
};

class FilterOperator final : public Operator {
 public:
  explicit FilterOperator(const Step& step) : where_(*step.expression) {}

  bool push(Row& row, bool given) override {
    poll_interrupt();
    if (!is_truthy(evaluate(where_, row, context()))) return true;
    return emit(row, given);
  }

 private:
  const ast::Expression& where_;
};

std::unique_ptr<Operator> make_operator(const Step& step, const QueryPlan& plan) {
  switch (step.kind) {
    case StepKind::Match:
      return std::make_unique<MatchOperator>(step);
    case StepKind::MatchCreate:
      return std::make_unique<MatchCreateOperator>(step);
    case StepKind::Unwind:
      return std::make_unique<UnwindOperator>(step);
    case StepKind::Update:
      return std::make_unique<UpdateOperator>(step);
    case StepKind::Group:
      return std::make_unique<GroupOperator>(step);
    case StepKind::Project:
      return std::make_unique<ProjectOperator>(step);
    case StepKind::Shown:
      return std::make_unique<ShownOperator>(step, plan.columns);
    case StepKind::Distinct:
      return std::make_unique<DistinctOperator>(projected_slots(*step.projection));
    case StepKind::DistinctShown:
      return std::make_unique<DistinctOperator>(leading_slots(plan.columns->slots.size()));
    case StepKind::Sort:
      return std::make_unique<SortOperator>(step);
    case StepKind::Page:
      return std::make_unique<PageOperator>(step);
    case StepKind::Filter:
      return std::make_unique<FilterOperator>(step);
  }
  throw Error::Internal("unknown plan step");
}

}  // namespace

Run::Run(const QueryPlan& plan, bool reference) : reference_(reference) {
  operators_.reserve(plan.steps.size() * (reference ? 2 : 1));
  for (const Step& step : plan.steps) {
    operators_.push_back(make_operator(step, plan));
    // The reference mode runs each step to its end before the next one starts.
    if (reference) operators_.push_back(std::make_unique<Barrier>());
  }
  for (size_t i = 0; i < operators_.size(); ++i) {
    Operator& op = *operators_[i];
    op.run_ = this;
    op.index_ = i;
    if (i + 1 < operators_.size()) op.next_ = operators_[i + 1].get();
  }
}

Row& Run::start_row(size_t width) {
  start_.resize(width);  // emptied by the run before
  return start_;
}

void Run::fail(size_t index, std::exception_ptr error) {
  if (index >= failed_at_) return;
  failed_at_ = index;
  error_ = std::move(error);
}

void Run::execute(Row& start, bool given, QueryContext& context, MutationEffects& effects,
                  Operator& sink) {
  context_ = &context;
  effects_ = &effects;
  sink_ = &sink;
  sink.run_ = this;
  sink.index_ = operators_.size();
  if (!operators_.empty()) operators_.back()->next_ = &sink;
  failed_at_ = SIZE_MAX;
  // Whatever way the run ends, the operators are left empty for the next one.
  struct Clear {
    Run& run;
    ~Clear() {
      for (auto& op : run.operators_) op->clear();
      run.start_.clear();
      run.sink_ = nullptr;
      run.context_ = nullptr;
      run.effects_ = nullptr;
    }
  } clear{*this};
  for (auto& op : operators_) op->open();
  run_steps(start, given);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void Run::run_steps(Row& start, bool given) {
  Operator& first = operators_.empty() ? *sink_ : *operators_.front();
  first.feed(start, given);
  // Each step finishes once every step before it has: its input is complete.
  for (size_t i = 0; i <= operators_.size(); ++i) {
    if (failed_by(i)) break;
    Operator& op = i < operators_.size() ? *operators_[i] : *sink_;
    try {
      op.finish();
    } catch (...) {
      fail(i, std::current_exception());
    }
  }
}

KeptRun::~KeptRun() {
  delete run_.load();
}

LentRun::LentRun(const QueryPlan& plan, bool reference) : plan_(plan), run_(plan.spare_run.take()) {
  if (run_ && run_->reference() != reference) run_.reset();
  if (!run_) run_ = std::make_unique<Run>(plan, reference);
}

LentRun::~LentRun() {
  delete plan_.spare_run.give(run_.release());
}

}  // namespace zub::plan
