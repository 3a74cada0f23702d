#include "executor/projection/aggregate_sites.h"

#include <utility>

#include "ast/expression_children.h"
#include "ast/text_form.h"
#include "executor/evaluator/evaluator.h"
#include "executor/projection/expression_text.h"
#include "result/error.h"

namespace zub::projection {
namespace {

using ast::Expression;

bool is_aggregate_call(const Expression& e) {
  if (e.kind() == Expression::Kind::CountAll) return true;
  const auto* call = e.get_if<ast::FunctionCall>();
  return call != nullptr && call->aggregate;
}

AggregateCall describe(const Expression& e) {
  const auto* call = e.get_if<ast::FunctionCall>();
  if (call == nullptr) return {AggregateKind::Count, false, nullptr, {}};  // count(*)
  const auto kind = aggregate_kind(call->name);
  if (!kind) throw Error::Internal("not an aggregate: " + call->name);
  AggregateCall out{*kind, call->distinct, nullptr, {}};
  if (!call->arguments.empty()) {
    out.argument = &call->arguments.front();
    if (const auto* v = out.argument->get_if<ast::Variable>()) out.variable = v->slot;
  }
  for (size_t i = 1; i < call->arguments.size(); ++i) out.extra.push_back(&call->arguments[i]);
  return out;
}

}  // namespace

Expression AggregateSites::hoist(const Expression& expression) {
  Expression copy = expression;
  std::vector<Expression*> pending{&copy};
  while (!pending.empty()) {
    Expression& e = *pending.back();
    pending.pop_back();
    if (!is_aggregate_call(e)) {
      ast::for_each_child(e, [&](Expression& child) { pending.push_back(&child); });
      continue;
    }
    std::string text = ast::text_form(e);
    auto [it, fresh] = by_text_.try_emplace(std::move(text), calls_.size());
    if (fresh) {
      owned_.push_back(std::make_unique<Expression>(std::move(e)));
      calls_.push_back(describe(*owned_.back()));
    }
    const size_t index = it->second;
    e = ast::Variable{expression_text(*owned_[index]), ast::Slot(first_hidden_ + index)};
  }
  return copy;
}

void AggregateSites::start_group(std::vector<Aggregator>& out, Row& row,
                                 QueryContext& context) const {
  std::vector<Value> extra;
  for (const AggregateCall& call : calls_) {
    extra.clear();
    for (const Expression* e : call.extra) extra.push_back(evaluate(*e, row, context));
    out.emplace_back(call.kind, call.distinct, extra);
  }
}

void AggregateSites::feed(Aggregator* group, Row& row, QueryContext& context) const {
  static const Value one = Value::integer(1);
  for (size_t i = 0; i < calls_.size(); ++i) {
    const AggregateCall& call = calls_[i];
    if (call.argument == nullptr) {
      group[i].update(one);
      continue;
    }
    // A variable is read in its slot (a slot past the row is the evaluator's error to raise).
    if (call.variable < row.size()) {
      group[i].update(row[call.variable]);
      continue;
    }
    // A lent value is copied only if the aggregate keeps it; a computed one is moved in.
    Value scratch;
    const Value& v = evaluate_ref(*call.argument, row, context, scratch);
    if (&v == &scratch) {
      group[i].update(std::move(scratch));
    } else {
      group[i].update(v);
    }
  }
}

}  // namespace zub::projection
