#include "executor/plan/pipeline.h"

#include <utility>

#include "executor/context/row_order.h"
#include "executor/plan/operators.h"
#include "executor/projection/projection.h"

namespace zub {
namespace {

using plan::Operator;

// Keeps the rows that reach the end of the plan, when the caller gets them: a given row is
// taken as it is.
class CollectRows final : public Operator {
 public:
  explicit CollectRows(bool keeps) : keeps_(keeps) {}
  std::vector<Row> rows;

 protected:
  bool push(Row& row, bool given) override {
    if (!keeps_) return true;
    // Small results grow without reallocating at once.
    if (rows.capacity() == 0) rows = context().spare_rows.rows(16);
    plan::keep_row(rows, row, given);
    return true;
  }
  bool push_all(std::vector<Row>& given) override {
    if (keeps_) plan::keep_rows(rows, given);
    return true;
  }
  bool keeps_given() const override { return keeps_; }

 private:
  bool keeps_;
};

// Notes that a row reached the end; wants no second one (in the reference mode it takes every
// row, so each step still runs to its end).
class FirstRow final : public Operator {
 public:
  explicit FirstRow(bool all) : all_(all) {}
  bool found = false;

 protected:
  bool push(Row&, bool) override {
    found = true;
    return all_;
  }

 private:
  bool all_;
};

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
void note_row_orders(const ast::Projection& projection, const ColumnOrders& orders,
                     const std::vector<Row>& rows, SingleQueryOutput& out) {
  for (size_t i = 0; i < rows.size(); ++i) {
    std::shared_ptr<const ColumnOrder> order = orders.of(row_order(rows[i], projection.order_slot));
    if (!order) continue;
    if (out.row_orders.empty()) out.row_orders.assign(rows.size(), 0);
    size_t k = 0;
    while (k < out.orders.size() && out.orders[k] != order) ++k;
    if (k == out.orders.size()) out.orders.push_back(std::move(order));
    out.row_orders[i] = uint32_t(k + 1);
  }
}

}  // namespace

SingleQueryOutput execute_single_query(const plan::QueryPlan& plan, QueryContext& context,
                                       MutationEffects& effects) {
  const ast::SingleQuery& query = *plan.query;
  plan::LentRun run(plan, context.reference_plan);
  Row& start = run->start_row(query.frame_width);
  context.row_width = start.size();
  CollectRows sink(plan.keeps_rows);
  run->execute(start, /*given=*/true, context, effects, sink);
  effects.finish();
  std::vector<Row> rows = std::move(sink.rows);
  SingleQueryOutput out;
  // Cut the slot rows down to the result's columns. A name projected twice keeps its first
  // position and the later value. Each slot row becomes its result row in place.
  if (plan.returned != nullptr) {
    const ResultColumns* shown = plan.columns.get();
    out.layout = shown->names;
    if (!plan.shown) {
      const ast::Projection& projection = plan.returned->projection;
      if (plan.column_orders) note_row_orders(projection, *plan.column_orders, rows, out);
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

bool single_query_yields(const plan::QueryPlan& plan, const Row& start, QueryContext& context) {
  plan::LentRun run(plan, context.reference_plan);
  Row& row = run->start_row(0);
  row.assign(start.begin(), start.end());
  context.row_width = row.size();
  FirstRow sink(context.reference_plan);
  MutationEffects effects;
  run->execute(row, /*given=*/true, context, effects, sink);
  return sink.found;
}

}  // namespace zub
