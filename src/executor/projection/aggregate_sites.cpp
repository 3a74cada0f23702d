/*
 * Gathers the aggregate calls of a projection and rewrites the expressions that use them. hoist()
 * walks a copy of each expression and replaces every aggregate call with a Variable that reads a
 * hidden slot, giving calls with the same text form one shared slot. Each call it takes out is
 * moved into owned_, whose heap nodes stay put as the vector grows, so the argument pointers in
 * each AggregateCall stay valid. start_group() builds one Aggregator per call in calls_ order, and
 * feed() walks the calls in that same order. hoist() also tracks whether every call is a count
 * that can skip the evaluator.
 */
#include "executor/projection/aggregate_sites.h"

#include <algorithm>
#include <utility>

#include "ast/expression_children.h"
#include "ast/text_form.h"
#include "executor/evaluator/evaluator.h"
#include "executor/projection/expression_text.h"
#include "result/error.h"

namespace zub::projection {
namespace {

using ast::Expression;

// What count(*) counts for each row.
const Value kOne = Value::integer(1);

bool is_aggregate_call(const Expression& e) {
  // count(*) has its own expression kind; other aggregates are function calls with the aggregate
  // flag set.
  if (e.kind() == Expression::Kind::CountAll) return true;
  const auto* call = e.get_if<ast::FunctionCall>();
  return call != nullptr && call->aggregate;
}

AggregateCall describe(const Expression& e) {
  const auto* call = e.get_if<ast::FunctionCall>();
  if (call == nullptr) return {AggregateKind::Count, false, nullptr, {}};  // count(*)
  const auto kind = aggregate_kind(call->name);
  // A call marked aggregate whose name the registry does not know cannot be described.
  if (!kind) throw Error::Internal("not an aggregate: " + call->name);
  AggregateCall out{*kind, call->distinct, nullptr, {}};
  if (!call->arguments.empty()) {
    out.argument = &call->arguments.front();
    // A variable argument keeps its slot, so feed() and feed_counts() can read the row directly.
    if (const auto* v = out.argument->get_if<ast::Variable>()) out.variable = v->slot;
  }
  for (size_t i = 1; i < call->arguments.size(); ++i) out.extra.push_back(&call->arguments[i]);
  return out;
}

}  // namespace

Expression AggregateSites::hoist(const Expression& expression) {
  Expression copy = expression;
  std::vector<Expression*> pending{&copy};
  // An explicit stack replaces recursion. The children of an aggregate call are not pushed, so the
  // call is taken out whole.
  while (!pending.empty()) {
    Expression& e = *pending.back();
    pending.pop_back();
    if (!is_aggregate_call(e)) {
      ast::for_each_child(e, [&](Expression& child) { pending.push_back(&child); });
      continue;
    }
    std::string text = ast::text_form(e);
    // A call not seen before is given calls_.size(), the index it is about to take; a repeated
    // call finds the earlier index.
    auto [it, fresh] = by_text_.try_emplace(std::move(text), calls_.size());
    if (fresh) {
      // The call is moved out before e is overwritten at the end of the loop; describe() reads the
      // moved copy, so the pointers it stores point into owned_.
      owned_.push_back(std::make_unique<Expression>(std::move(e)));
      const AggregateCall& call = calls_.emplace_back(describe(*owned_.back()));
      // Any non-count aggregate, a DISTINCT count, or a count of a computed argument turns off the
      // count-only path. count(*) leaves it on.
      if (call.kind != AggregateKind::Count || call.distinct) {
        counts_only_ = false;
      } else if (call.argument != nullptr) {
        if (call.variable == ast::kNoSlot) counts_only_ = false;
        else count_slots_end_ = std::max(count_slots_end_, size_t(call.variable) + 1);
      }
    }
    const size_t index = it->second;
    // With first_hidden_ 5, the second distinct call reads slot 6, under the text of the call as
    // its name.
    e = ast::Variable{expression_text(*owned_[index]), ast::Slot(first_hidden_ + index)};
  }
  return copy;
}

void AggregateSites::start_group(std::vector<Aggregator>& out, Row& row,
                                 QueryContext& context) const {
  // One buffer is reused across calls. Aggregator reads the percentile from it only while it is
  // built, so refilling it afterwards is harmless.
  std::vector<Value> extra;
  for (const AggregateCall& call : calls_) {
    extra.clear();
    for (const Expression* e : call.extra) extra.push_back(evaluate(*e, row, context));
    out.emplace_back(call.kind, call.distinct, extra);
  }
}

void AggregateSites::feed(Aggregator* group, Row& row, QueryContext& context) const {
  // Fed once per matched row: the loop reads the calls in place and tests no guard.
  for (const AggregateCall& call : calls_) {
    // group advances in step with calls_, so it must point at size() aggregators built by
    // start_group() for the same sites.
    Aggregator& aggregator = *group++;
    if (call.argument == nullptr) {
      aggregator.update(kOne);
      continue;
    }
    // A variable is read in its slot (a slot past the row is the evaluator's error to raise).
    if (call.variable < row.size()) {
      aggregator.update(row[call.variable]);
      continue;
    }
    // A lent value is copied only if the aggregate keeps it; a computed one is moved in.
    Value scratch;
    const Value& v = evaluate_ref(*call.argument, row, context, scratch);
    // evaluate_ref either lends a reference to existing storage or fills scratch. The address test
    // tells the two apart, so only a computed value is moved.
    if (&v == &scratch) {
      aggregator.update(std::move(scratch));
    } else {
      aggregator.update(v);
    }
  }
}

}  // namespace zub::projection
