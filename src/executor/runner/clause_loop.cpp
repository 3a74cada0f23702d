#include "executor/runner/clause_loop.h"

#include <optional>
#include <utility>

#include "executor/clauses/clauses.h"
#include "executor/context/row_order.h"
#include "executor/evaluator/evaluator.h"
#include "executor/projection/projection.h"
#include "result/error.h"
#include "result/interrupt.h"

namespace zub {
namespace {

void refuse_in_read_only(const QueryContext& context) {
  if (context.read_only) throw Error::Internal("Mutating clause in read-only EXISTS subquery");
}

std::vector<Row> keep_where(std::vector<Row> rows, const ast::Expression& where,
                            QueryContext& context) {
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    poll_interrupt();
    if (is_truthy(evaluate(where, rows[i], context))) {
      if (kept != i) rows[kept] = std::move(rows[i]);
      ++kept;
    }
  }
  rows.resize(kept);
  return rows;
}

std::vector<Row> execute_with(const ast::WithClause& clause, std::vector<Row> rows,
                              QueryContext& context) {
  const ast::Projection& p = clause.projection;
  if (!clause.where_clause) return execute_projection(p, std::move(rows), context);
  if (projection_groups(p) || !p.distinct) {
    // Grouped rows are filtered after DISTINCT, ORDER BY, SKIP and LIMIT; so are plain ones.
    return keep_where(execute_projection(p, std::move(rows), context), *clause.where_clause,
                      context);
  }
  // WITH DISTINCT ... WHERE without grouping filters first, then removes duplicates.
  std::vector<Row> kept = keep_where(
      execute_projection(p, std::move(rows), context, /*apply_distinct=*/false),
      *clause.where_clause, context);
  distinct_rows(kept, p);
  return kept;
}

std::vector<Row> execute_unwind(const ast::UnwindClause& clause, std::vector<Row> rows,
                                QueryContext& context) {
  std::vector<Row> out;
  Value scratch;
  std::optional<functions::IntegerRange> range;
  for (Row& row : rows) {
    // range() hands its integers over one at a time, never as a list.
    if (evaluate_integer_range(clause.expression, row, context, range)) {
      if (!range) continue;
      const uint64_t n = range->count;
      if (out.empty() && rows.size() == 1) out.reserve(n);
      for (uint64_t i = 0; i < n; ++i) {
        poll_interrupt();
        Row next = i + 1 == n ? std::move(row) : row;
        next[clause.slot] = Value::integer(range->at(i));
        out.push_back(std::move(next));
      }
      continue;
    }
    // A lent list (a parameter, a variable, a literal) is read in place and each element copied
    // once into its row; a computed one gives its elements away.
    const Value& v = evaluate_ref(clause.expression, row, context, scratch);
    if (v.is_null()) continue;
    if (!v.is_list()) {
      throw Error::Type(std::string("UNWIND requires a list, got ") + value_type_name(v));
    }
    const bool owned = &v == &scratch;
    const ValueList& items = v.as_list();
    const size_t n = items.size();
    if (out.empty() && rows.size() == 1) out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      poll_interrupt();
      Value item = owned ? std::move(scratch.as_list()[i]) : items[i];
      if (i + 1 == n) {
        row[clause.slot] = std::move(item);
        out.push_back(std::move(row));
      } else {
        Row copy = row;
        copy[clause.slot] = std::move(item);
        out.push_back(std::move(copy));
      }
    }
    scratch = Value();
  }
  return out;
}

// The buffers a single query starts from (its one start row and the list holding it), kept per
// thread between runs: a query run in a loop would otherwise make both anew every time. A query
// run from inside another finds them taken and makes its own.
struct StartBuffers {
  Row row;
  std::vector<Row> list;
};
StartBuffers& start_buffers() {
  thread_local StartBuffers buffers;
  return buffers;
}

// A row of `width` nulls.
Row take_start_row(size_t width) {
  Row row = std::move(start_buffers().row);  // leaves the kept one empty
  row.resize(width);
  return row;
}

std::vector<Row> take_start_list() { return std::move(start_buffers().list); }

// Takes back the buffers of `rows` once a clause has used them up, when they are those of a lone
// start row of a modest width; `rows` is left empty.
void give_back_start(std::vector<Row>& rows) {
  StartBuffers& kept = start_buffers();
  if (rows.size() == 1 && rows[0].capacity() <= 64 && kept.row.capacity() == 0) {
    rows[0].clear();
    kept.row = std::move(rows[0]);
  }
  rows.clear();
  if (rows.capacity() <= 4 && kept.list.capacity() == 0) kept.list = std::move(rows);
}

template <class Handler>
std::vector<Row> run_updating(Handler&& handler, std::vector<Row> rows, QueryContext& context,
                              MutationEffects& effects) {
  refuse_in_read_only(context);
  MutationEffects own;
  std::vector<Row> out = handler(std::move(rows), own);
  effects.merge(std::move(own));
  return out;
}

// When clause `i` is a MATCH followed by a grouping WITH or RETURN, its rows go straight into the
// grouping instead of being gathered first: runs both clauses, and returns the grouped rows.
// `pending` is set when the second is the RETURN.
std::optional<std::vector<Row>> match_into_grouping(const ast::SingleQuery& query, size_t i,
                                                    std::vector<Row>& rows,
                                                    QueryContext& context,
                                                    const ast::ReturnClause*& pending) {
  if (i + 1 >= query.clauses.size()) return std::nullopt;
  const ast::Clause& clause = query.clauses[i];
  const auto* match = std::get_if<ast::MatchClause>(&clause.node);
  const auto* optional = std::get_if<ast::OptionalMatchClause>(&clause.node);
  if (match == nullptr && optional == nullptr) return std::nullopt;
  const ast::Clause& next = query.clauses[i + 1];
  const auto* with = std::get_if<ast::WithClause>(&next.node);
  const auto* ret = std::get_if<ast::ReturnClause>(&next.node);
  const ast::Projection* projection =
      with != nullptr ? &with->projection : ret != nullptr ? &ret->projection : nullptr;
  if (projection == nullptr || !projection_groups(*projection)) return std::nullopt;
  GroupingStream stream(*projection, context);
  execute_match_into(optional != nullptr ? *optional : *match, optional != nullptr, rows, context,
                     [&stream](Row& row) { stream.add(row); });
  give_back_start(rows);
  std::vector<Row> grouped = stream.finish();
  if (ret != nullptr) {
    pending = ret;
  } else if (with->where_clause) {
    // Grouped rows are filtered after DISTINCT, ORDER BY, SKIP and LIMIT.
    grouped = keep_where(std::move(grouped), *with->where_clause, context);
  }
  return grouped;
}

// When clause `i` is a MATCH followed by the RETURN that ends the query, and the RETURN neither
// aggregates nor orders, each match is projected as it is found (ProjectionStream) instead of
// being copied whole and projected afterwards: runs both clauses and returns the result rows, one
// value per result column. `pending` is set to the RETURN.
std::optional<std::vector<Row>> match_into_return(const ast::SingleQuery& query, size_t i,
                                                  std::vector<Row>& rows, QueryContext& context,
                                                  const ast::ReturnClause*& pending) {
  if (i + 2 != query.clauses.size()) return std::nullopt;
  const ast::Clause& clause = query.clauses[i];
  const auto* match = std::get_if<ast::MatchClause>(&clause.node);
  const auto* optional = std::get_if<ast::OptionalMatchClause>(&clause.node);
  if (match == nullptr && optional == nullptr) return std::nullopt;
  const auto* ret = std::get_if<ast::ReturnClause>(&query.clauses[i + 1].node);
  if (ret == nullptr || !ProjectionStream::serves(ret->projection)) return std::nullopt;
  ProjectionStream stream(ret->projection, context);
  execute_match_into(optional != nullptr ? *optional : *match, optional != nullptr, rows, context,
                     [&stream](Row& row) { stream.add(row); });
  give_back_start(rows);
  pending = ret;
  return stream.finish();
}

// When clause `i` is a MATCH followed by a CREATE that ends a query without RETURN, runs the two
// as one (execute_match_create) and returns true; the rows are used up.
bool match_into_create(const ast::SingleQuery& query, size_t i, std::vector<Row>& rows,
                       QueryContext& context, MutationEffects& effects) {
  if (context.read_only || i + 2 != query.clauses.size()) return false;
  const auto* match = std::get_if<ast::MatchClause>(&query.clauses[i].node);
  const auto* create = std::get_if<ast::CreateClause>(&query.clauses[i + 1].node);
  if (match == nullptr || create == nullptr) return false;
  for (const ast::Clause& c : query.clauses) {
    if (std::holds_alternative<ast::ReturnClause>(c.node)) return false;
  }
  const std::optional<std::vector<ast::Slot>> reads = match_create_reads(*match, *create);
  if (!reads) return false;
  run_updating(
      [&](std::vector<Row> r, MutationEffects& e) {
        execute_match_create(*match, *create, *reads, std::move(r), context, e);
        return std::vector<Row>();
      },
      std::move(rows), context, effects);
  rows.clear();
  return true;
}

// Moves the values of `slots` to the front of each row, in order, and cuts the rest off.
// `ascending`: each slot lies past the one before, so the values move without a spare row.
void cut_rows(std::vector<Row>& rows, const std::vector<ast::Slot>& slots, bool ascending) {
  bool in_place = true;  // the shown slots lead the row in order: nothing moves
  for (size_t i = 0; i < slots.size() && in_place; ++i) in_place = slots[i] == i;
  const bool spare = !in_place && !ascending;
  std::vector<Value> shown(spare ? slots.size() : 0);
  for (Row& row : rows) {
    if (spare) {
      for (size_t i = 0; i < slots.size(); ++i) shown[i] = std::move(row[slots[i]]);
      for (size_t i = 0; i < slots.size(); ++i) row[i] = std::move(shown[i]);
    } else if (!in_place) {
      // A slot moved to the front is never read again: every later slot lies further on.
      for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] != i) row[i] = std::move(row[slots[i]]);
      }
    }
    row.resize(slots.size());
  }
}

// Notes which rows show the RETURN's columns in another order than its usual one, while their
// order slots are still there to read.
void note_row_orders(const ast::Projection& projection, const std::vector<Row>& rows,
                     SingleQueryOutput& out) {
  for (size_t i = 0; i < rows.size(); ++i) {
    std::shared_ptr<const ColumnOrder> order =
        column_order(projection, row_order(rows[i], projection.order_slot));
    if (!order) continue;
    if (out.row_orders.empty()) out.row_orders.assign(rows.size(), 0);
    size_t k = 0;
    while (k < out.orders.size() && out.orders[k] != order) ++k;
    if (k == out.orders.size()) out.orders.push_back(std::move(order));
    out.row_orders[i] = uint32_t(k + 1);
  }
}

}  // namespace

std::vector<Row> run_clauses(const ast::SingleQuery& query, Row start, QueryContext& context,
                             MutationEffects& effects, const ast::ReturnClause** returned,
                             bool* cut) {
  std::vector<Row> rows = take_start_list();
  context.row_width = start.size();
  rows.push_back(std::move(start));
  const ast::ReturnClause* pending = nullptr;
  bool projected = false;  // the rows have gone through the RETURN already
  for (size_t i = 0; i < query.clauses.size(); ++i) {
    if (match_into_create(query, i, rows, context, effects)) break;  // both clauses ran
    if (auto grouped = match_into_grouping(query, i, rows, context, pending)) {
      rows = std::move(*grouped);
      projected = pending != nullptr;
      ++i;  // the grouping clause ran too
      continue;
    }
    if (cut != nullptr) {
      if (auto result = match_into_return(query, i, rows, context, pending)) {
        rows = std::move(*result);
        projected = true;
        *cut = true;
        ++i;  // the RETURN ran too
        continue;
      }
    }
    const ast::Clause& clause = query.clauses[i];
    std::visit(
        [&](const auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, ast::MatchClause>) {
            rows = execute_match(c, false, std::move(rows), context);
          } else if constexpr (std::is_same_v<T, ast::OptionalMatchClause>) {
            rows = execute_match(c, true, std::move(rows), context);
          } else if constexpr (std::is_same_v<T, ast::CreateClause>) {
            rows = run_updating(
                [&](std::vector<Row> r, MutationEffects& e) {
                  return execute_create(c, std::move(r), context, e);
                },
                std::move(rows), context, effects);
          } else if constexpr (std::is_same_v<T, ast::MergeClause>) {
            rows = run_updating(
                [&](std::vector<Row> r, MutationEffects& e) {
                  return execute_merge(c, std::move(r), context, e);
                },
                std::move(rows), context, effects);
          } else if constexpr (std::is_same_v<T, ast::SetClause>) {
            rows = run_updating(
                [&](std::vector<Row> r, MutationEffects& e) {
                  return execute_set(c, std::move(r), context, e);
                },
                std::move(rows), context, effects);
          } else if constexpr (std::is_same_v<T, ast::RemoveClause>) {
            rows = run_updating(
                [&](std::vector<Row> r, MutationEffects& e) {
                  return execute_remove(c, std::move(r), context, e);
                },
                std::move(rows), context, effects);
          } else if constexpr (std::is_same_v<T, ast::ForeachClause>) {
            rows = run_updating(
                [&](std::vector<Row> r, MutationEffects& e) {
                  return execute_foreach(c, std::move(r), context, e);
                },
                std::move(rows), context, effects);
          } else if constexpr (std::is_same_v<T, ast::DeleteClause>) {
            refuse_in_read_only(context);
            rows = execute_delete(c, std::move(rows), context, effects);
          } else if constexpr (std::is_same_v<T, ast::WithClause>) {
            rows = execute_with(c, std::move(rows), context);
          } else if constexpr (std::is_same_v<T, ast::ReturnClause>) {
            pending = &c;
          } else if constexpr (std::is_same_v<T, ast::UnwindClause>) {
            rows = execute_unwind(c, std::move(rows), context);
          } else if constexpr (std::is_same_v<T, ast::CallClause>) {
            rows = execute_call_clause(c, std::move(rows), context);
          }
        },
        clause.node);
  }
  effects.finish();
  if (returned != nullptr) *returned = pending;
  if (projected) return rows;
  if (pending != nullptr) return execute_projection(pending->projection, std::move(rows), context);
  // Without RETURN a query shows no rows, but an EXISTS body (read-only) answers with the rows of
  // its last clause: `EXISTS { MATCH (n) WHERE ... }` is true when n is found.
  bool lone_call = query.clauses.size() == 1 && query.clauses[0].kind() == ast::Clause::Kind::Call;
  if (!lone_call && !context.read_only) rows.clear();
  return rows;
}

SingleQueryOutput execute_single_query(const ast::SingleQuery& query, QueryContext& context,
                                       MutationEffects& effects) {
  SingleQueryOutput out;
  const ast::ReturnClause* returned = nullptr;
  Row start = take_start_row(query.frame_width);
  bool cut = false;
  std::vector<Row> rows = run_clauses(query, std::move(start), context, effects, &returned, &cut);
  // Cut the slot rows down to the result's columns. A name projected twice keeps its first
  // position and the later value.
  // Each slot row becomes its result row in place: the shown values move to the front and the
  // rest is cut off, so no row is allocated again, and the list of slot rows becomes the list of
  // result rows.
  if (returned != nullptr) {
    const std::shared_ptr<const ResultColumns> shown = result_columns(returned->projection);
    out.layout = shown->names;
    if (!cut) {
      if (!returned->projection.item_orders.empty())
        note_row_orders(returned->projection, rows, out);
      cut_rows(rows, shown->slots, shown->ascending);
    }
  } else if (!rows.empty()) {
    const auto& call = std::get<ast::CallClause>(query.clauses[0].node);
    std::vector<ast::Slot> slots;
    for (const ast::YieldItem& item : call.yield_items->items.items) {
      out.columns.push_back(item.alias ? *item.alias : item.name);
      slots.push_back(item.slot);
    }
    cut_rows(rows, slots, false);
  }
  out.rows = std::move(rows);
  return out;
}

}  // namespace zub
