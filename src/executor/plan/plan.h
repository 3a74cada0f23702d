// Query plans: what work each clause of a single query becomes, chosen once per bound statement.
//
// A plan is a chain of steps; a run makes one operator per step (operators.h) and the pipeline
// (pipeline.h) moves rows through them one at a time. Whether a clause's rows are gathered before
// they go on (a barrier) is decided here, never at run time:
//   - reading steps (match, unwind, project, filter, distinct, skip/limit) hand each row on as soon
//     as they have it, and stop reading once nothing downstream wants more rows;
//   - an updating clause gathers every row it is given, changes the store for all of them, and only
//     then hands its rows on, so whatever reads the graph after it sees all of its changes and the
//     reading before it never sees them;
//   - grouping and ORDER BY gather by nature;
//   - a CREATE that nothing around it can watch (no step before or after it, up to the nearest
//     gathering steps, reads the graph by a pattern or writes it) runs on each row as it comes,
//     so `UNWIND range(1, 1000000) AS i CREATE (:L)` holds no row, not a million.
// A step evaluates its expressions in the order the clause-at-a-time execution does for its part of
// the clause, so splitting a clause into steps never reorders its errors (see pipeline.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ast/query.h"
#include "executor/projection/projection.h"

namespace zub::plan {

enum class StepKind {
  Match,          // MATCH / OPTIONAL MATCH with its WHERE: each match handed on as found
  MatchCreate,    // a MATCH of lone nodes fused with the CREATE that links them (gathers its input)
  Unwind,         // each list element in its own row
  Update,         // CREATE, MERGE, SET, REMOVE, DELETE, FOREACH, CALL: gathers, runs, hands on
  Group,          // a projection with aggregates, with its DISTINCT, ORDER BY, SKIP and LIMIT
  Project,        // a projection's items written into their slots of the row
  Shown,          // a RETURN's items written into a row of the result columns alone
  Distinct,       // drops rows whose projected values were seen before
  DistinctShown,  // the same over rows of result columns
  Sort,           // ORDER BY with SKIP and LIMIT (gathers; keeps only the top rows under LIMIT)
  Page,           // SKIP and LIMIT; stops its input once the LIMIT has its rows
  Filter,         // WITH ... WHERE
};

struct Step {
  explicit Step(StepKind k) : kind(k) {}

  StepKind kind;
  const ast::Clause* clause = nullptr;          // Match, MatchCreate (the MATCH), Unwind, Update
  const ast::Clause* create = nullptr;          // MatchCreate: the CREATE
  const ast::Projection* projection = nullptr;  // Group .. Page
  const ast::Expression* expression = nullptr;  // Filter
  bool optional = false;                        // Match: OPTIONAL MATCH
  // Update, MatchCreate: runs on each row as it comes, since no step before it
  // reads the graph or writes it (back to the last step that gathers); only a CREATE, which
  // changes no entity that exists, and a MATCH whose finds the CREATE cannot change.
  bool streams = false;
  // Update, when it streams: hands each row on once it ran on it, since no step after it reads
  // the graph before a step that gathers.
  bool hands_on_rows = false;
  std::vector<ast::Slot> reads;  // MatchCreate: the slots the CREATE reads
  // Match, MatchCreate, and Update for a CREATE: binds the nodes and relationships it finds or
  // makes by id (QueryContext::stored_entities), since no step after it, in this query or a
  // later UNION part, changes or deletes an entity that exists; read later, such an entity shows
  // what a copy made now would show.
  bool by_id = false;
};

// The operators of a plan, made for its first run and kept for the next (operators.h). Taking
// them leaves none behind, so a run started while another has them makes its own.
class Run;
class KeptRun {
 public:
  KeptRun() = default;
  KeptRun(KeptRun&& other) noexcept : run_(other.run_.exchange(nullptr)) {}
  KeptRun& operator=(KeptRun&&) = delete;
  ~KeptRun();

  // The kept operators, if any; the keeper is left empty.
  Run* take() { return run_.exchange(nullptr, std::memory_order_acquire); }
  // Keeps `run` unless operators are kept already; answers the operators not kept.
  Run* give(Run* run) {
    Run* none = nullptr;
    return run_.compare_exchange_strong(none, run, std::memory_order_release) ? nullptr : run;
  }

 private:
  std::atomic<Run*> run_{nullptr};
};

// The plan of one single query (one UNION part, or an EXISTS body).
struct QueryPlan {
  const ast::SingleQuery* query = nullptr;
  std::vector<Step> steps;
  // The RETURN that ends the query, if any, its columns, and the other orders its rows may show
  // them in (when any).
  const ast::ReturnClause* returned = nullptr;
  std::shared_ptr<const ResultColumns> columns;
  std::unique_ptr<const ColumnOrders> column_orders;
  // The rows come out of the last step as rows of the RETURN's result columns already.
  bool shown = false;
  // Whether the caller gets the rows: a RETURN, a lone CALL, or an EXISTS body (read-only), which
  // answers with the rows of its last clause.
  bool keeps_rows = false;
  bool read_only = false;
  // The operators the last run used, there to be lent to the next (none while a run has them).
  mutable KeptRun spare_run;
};

// Plans `query`; `read_only` for an EXISTS body.
QueryPlan plan_query(const ast::SingleQuery& query, bool read_only);

// The plans of one bound statement: its UNION parts, planned with it, and the EXISTS bodies it
// runs, planned on their first run and kept.
class StatementPlan {
 public:
  explicit StatementPlan(const ast::Statement& statement);
  StatementPlan(const StatementPlan&) = delete;
  StatementPlan& operator=(const StatementPlan&) = delete;

  // The plan of UNION part `i` of the statement's query.
  const QueryPlan& part(size_t i) const { return parts_[i]; }
  size_t parts() const { return parts_.size(); }
  // The plan of an EXISTS body of this statement.
  const QueryPlan& subquery(const ast::SingleQuery& body) const;
  // Whether a step may change the store (an updating clause or a procedure call): where none
  // does, nodes and relationships are handed on by id (QueryContext::stored_entities).
  bool writes() const { return writes_; }
  // Whether a step binds by id (Step::by_id): the rows leaving the statement must then read what
  // they hold before the store changes again.
  bool binds_by_id() const { return binds_by_id_; }

 private:
  std::vector<QueryPlan> parts_;
  bool writes_ = false;
  bool binds_by_id_ = false;
  mutable std::mutex mutex_;
  mutable std::map<const ast::SingleQuery*, std::unique_ptr<QueryPlan>> subqueries_;
};

}  // namespace zub::plan
