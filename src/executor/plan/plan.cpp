#include "executor/plan/plan.h"

#include <type_traits>
#include <variant>

#include "ast/expression_children.h"
#include "executor/clauses/clauses.h"
#include "executor/projection/projection.h"

namespace zub::plan {
namespace {

Step projection_step(StepKind kind, const ast::Projection& projection) {
  Step step{kind};
  step.projection = &projection;
  return step;
}

// ORDER BY with SKIP/LIMIT, or SKIP/LIMIT alone, after the projected rows (and their DISTINCT).
void add_paging(const ast::Projection& p, std::vector<Step>& steps) {
  if (p.order_by) {
    steps.push_back(projection_step(StepKind::Sort, p));
  } else if (p.skip || p.limit) {
    steps.push_back(projection_step(StepKind::Page, p));
  }
}

void plan_with(const ast::WithClause& with, std::vector<Step>& steps) {
  const ast::Projection& p = with.projection;
  Step filter{StepKind::Filter};
  if (with.where_clause) filter.expression = &*with.where_clause;
  if (projection_groups(p)) {
    // Grouped rows are filtered after DISTINCT, ORDER BY, SKIP and LIMIT.
    steps.push_back(projection_step(StepKind::Group, p));
    if (filter.expression != nullptr) steps.push_back(filter);
    return;
  }
  steps.push_back(projection_step(StepKind::Project, p));
  if (filter.expression == nullptr) {
    if (p.distinct) steps.push_back(projection_step(StepKind::Distinct, p));
    add_paging(p, steps);
    return;
  }
  // Plain rows are filtered after ORDER BY, SKIP and LIMIT; WITH DISTINCT ... WHERE filters
  // before it removes duplicates.
  add_paging(p, steps);
  steps.push_back(filter);
  if (p.distinct) steps.push_back(projection_step(StepKind::Distinct, p));
}

void plan_return(const ast::ReturnClause& ret, QueryPlan& plan) {
  const ast::Projection& p = ret.projection;
  plan.returned = &ret;
  plan.columns = make_result_columns(p);
  if (!p.item_orders.empty()) plan.column_orders = std::make_unique<ColumnOrders>(p, plan.columns);
  if (projection_groups(p)) {
    plan.steps.push_back(projection_step(StepKind::Group, p));
    return;
  }
  if (p.order_by || !p.item_orders.empty()) {
    // ORDER BY may read the input's variables, and a row whose columns may come in another order
    // keeps its order slot: the rows stay whole until the end.
    plan.steps.push_back(projection_step(StepKind::Project, p));
    if (p.distinct) plan.steps.push_back(projection_step(StepKind::Distinct, p));
    add_paging(p, plan.steps);
    return;
  }
  // Nothing after the items reads the input: each row becomes its result row at once.
  plan.shown = true;
  plan.steps.push_back(projection_step(StepKind::Shown, p));
  if (p.distinct) plan.steps.push_back(projection_step(StepKind::DistinctShown, p));
  add_paging(p, plan.steps);
}

// A MATCH of lone nodes right before the CREATE that ends a query without RETURN, linking the
// nodes it found, runs fused with it: relationships made meanwhile cannot change what it finds.
bool plan_match_create(const ast::SingleQuery& query, size_t i, QueryPlan& plan) {
  if (plan.read_only || i + 2 != query.clauses.size()) return false;
  const ast::Clause& match_clause = query.clauses[i];
  const ast::Clause& create_clause = query.clauses[i + 1];
  const auto* match = std::get_if<ast::MatchClause>(&match_clause.node);
  const auto* create = std::get_if<ast::CreateClause>(&create_clause.node);
  if (match == nullptr || create == nullptr) return false;
  for (const ast::Clause& c : query.clauses) {
    if (std::holds_alternative<ast::ReturnClause>(c.node)) return false;
  }
  std::optional<std::vector<ast::Slot>> reads = match_create_reads(*match, *create);
  if (!reads) return false;
  Step step{StepKind::MatchCreate};
  step.clause = &match_clause;
  step.create = &create_clause;
  step.reads = std::move(*reads);
  plan.steps.push_back(std::move(step));
  return true;
}

// Whether evaluating `e` may look for entities in the graph (a pattern, a subquery): what it finds
// changes while a CREATE runs. Values in the row, their properties and labels do not: a CREATE
// changes no entity that exists.
bool looks_up_graph(const ast::Expression& e) {
  if (e.get_if<ast::PatternComprehension>() != nullptr ||
      e.get_if<ast::ExistsSubquery>() != nullptr || e.get_if<ast::PatternPredicate>() != nullptr) {
    return true;
  }
  bool found = false;
  ast::for_each_child(e, [&found](const ast::Expression& child) {
    if (!found) found = looks_up_graph(child);
  });
  return found;
}

bool projection_looks_up_graph(const ast::Projection& p) {
  for (const ast::ProjectionItem& item : p.items.items) {
    if (looks_up_graph(item.expression)) return true;
  }
  if (p.order_by) {
    for (const ast::OrderItem& o : *p.order_by) {
      if (looks_up_graph(o.expression)) return true;
    }
  }
  return (p.skip && looks_up_graph(*p.skip)) || (p.limit && looks_up_graph(*p.limit));
}

// Whether the step hands on no row before its input is complete.
bool gathers(const Step& step) {
  switch (step.kind) {
    case StepKind::Update:
      return !step.streams;
    case StepKind::MatchCreate:
    case StepKind::Group:
    case StepKind::Sort:
      return true;
    default:
      return false;
  }
}

// Whether the work the step does as its rows come could see a CREATE running meanwhile, or be
// seen by it. A gathering update keeps its rows until its input is complete.
bool watches_graph(const Step& step) {
  switch (step.kind) {
    case StepKind::Match:
      return true;
    case StepKind::MatchCreate:
    case StepKind::Update:
      return !gathers(step);
    case StepKind::Unwind:
      return looks_up_graph(std::get<ast::UnwindClause>(step.clause->node).expression);
    case StepKind::Filter:
      return looks_up_graph(*step.expression);
    case StepKind::Distinct:
    case StepKind::DistinctShown:
      return false;
    default:
      return projection_looks_up_graph(*step.projection);
  }
}

// Lets a CREATE run on each row as it comes where nothing can tell (see plan.h), and hand it on
// at once where nothing after it can tell either. A gathering step ends what is watched: the
// steps before it are done before it hands on a row, and the steps after it start after it.
void plan_streaming(std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    Step& step = steps[i];
    const bool creates =
        step.kind == StepKind::Update && step.clause->kind() == ast::Clause::Kind::Create;
    if (!creates && step.kind != StepKind::MatchCreate) continue;
    bool watched = false;
    for (size_t j = i; j-- > 0 && !gathers(steps[j]) && !watched;) {
      watched = watches_graph(steps[j]);
    }
    if (watched) continue;
    step.streams = true;
    if (!creates) continue;  // a MATCH ... CREATE ends its query: it hands on no rows
    step.hands_on_rows = true;
    for (size_t j = i + 1; j < steps.size(); ++j) {
      // A gathering step's own work on each row runs as the rows come, before it gathers.
      if (watches_graph(steps[j])) step.hands_on_rows = false;
      if (!step.hands_on_rows || gathers(steps[j])) break;
    }
  }
}

// Marks the steps that may bind by id (Step::by_id), last first. `changed_after`: a step after
// these (a later UNION part) changes or deletes entities that exist; answers the same for the
// first step. Only a CREATE leaves every entity that exists as it was.
bool plan_by_id(std::vector<Step>& steps, bool changed_after) {
  for (size_t i = steps.size(); i-- > 0;) {
    Step& step = steps[i];
    const bool creates =
        step.kind == StepKind::Update && step.clause->kind() == ast::Clause::Kind::Create;
    if (step.kind == StepKind::Match || step.kind == StepKind::MatchCreate || creates)
      step.by_id = !changed_after;
    if (step.kind == StepKind::Update && !creates) changed_after = true;
  }
  return changed_after;
}

}  // namespace

QueryPlan plan_query(const ast::SingleQuery& query, bool read_only) {
  QueryPlan plan;
  plan.query = &query;
  plan.read_only = read_only;
  for (size_t i = 0; i < query.clauses.size(); ++i) {
    if (plan_match_create(query, i, plan)) break;
    const ast::Clause& clause = query.clauses[i];
    switch (clause.kind()) {
      case ast::Clause::Kind::Match:
      case ast::Clause::Kind::OptionalMatch: {
        Step step{StepKind::Match};
        step.clause = &clause;
        step.optional = clause.kind() == ast::Clause::Kind::OptionalMatch;
        plan.steps.push_back(step);
        break;
      }
      case ast::Clause::Kind::Unwind: {
        Step step{StepKind::Unwind};
        step.clause = &clause;
        plan.steps.push_back(step);
        break;
      }
      case ast::Clause::Kind::With:
        plan_with(std::get<ast::WithClause>(clause.node), plan.steps);
        break;
      case ast::Clause::Kind::Return:
        // Only the last RETURN projects, after every other clause (a query the grammar lets
        // through with RETURN in the middle runs its later clauses on the unprojected rows).
        plan.returned = &std::get<ast::ReturnClause>(clause.node);
        break;
      default: {
        Step step{StepKind::Update};
        step.clause = &clause;
        plan.steps.push_back(step);
        break;
      }
    }
  }
  if (plan.returned != nullptr) plan_return(*plan.returned, plan);
  if (!read_only) plan_streaming(plan.steps);
  const bool lone_call =
      query.clauses.size() == 1 && query.clauses[0].kind() == ast::Clause::Kind::Call;
  plan.keeps_rows = plan.returned != nullptr || lone_call || read_only;
  return plan;
}

StatementPlan::StatementPlan(const ast::Statement& statement) {
  if (const auto* query = std::get_if<ast::Query>(&statement.node)) {
    for (const ast::SingleQuery& part : query->parts) parts_.push_back(plan_query(part, false));
  }
  // The rows of every part are kept until the last part has run.
  bool changed_after = false;
  for (size_t i = parts_.size(); i-- > 0;)
    changed_after = plan_by_id(parts_[i].steps, changed_after);
  for (const QueryPlan& part : parts_) {
    for (const Step& step : part.steps) {
      writes_ = writes_ || step.kind == StepKind::Update || step.kind == StepKind::MatchCreate;
      binds_by_id_ = binds_by_id_ || step.by_id;
    }
  }
}

const QueryPlan& StatementPlan::subquery(const ast::SingleQuery& body) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<QueryPlan>& kept = subqueries_[&body];
  if (!kept) {
    kept = std::make_unique<QueryPlan>(plan_query(body, true));
    // A body reads only, and what it binds never leaves it.
    plan_by_id(kept->steps, false);
  }
  return *kept;
}

}  // namespace zub::plan
