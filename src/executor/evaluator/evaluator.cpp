// Expression evaluation: dispatch over the expression kinds, operator chains, calls, literals of
// lists and maps, CASE, comprehensions, quantifiers and reduce.
//
// Values are lent wherever possible (row slots, parameters, literals, elements and properties
// inside them) and computed into a caller's scratch value otherwise, so that reading a variable or
// a property copies nothing.
//
// Chains that nest through their first operand (1 + 1 + ... + 1, NOT NOT x, a.b.c, x[0][1]) are
// as deep as they are long, so they are walked with an explicit stack: the operands below are
// evaluated first, then each operator is applied on the way up. Only nesting written in the text
// recurses, and that is bounded by the parser.
#include "executor/evaluator/evaluator.h"

#include <fmt/format.h>

#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/expression_children.h"
#include "base/utf8_text.h"
#include "executor/evaluator/evaluator_internal.h"
#include "executor/evaluator/operators.h"
#include "executor/functions/unicode_text.h"
#include "graph/storage/graph_backend.h"
#include "result/error.h"
#include "result/interrupt.h"
#include "result/polled_copy.h"

namespace zub {
namespace {

using ast::BinaryOperator;
using ast::Expression;
using Kind = ast::Expression::Kind;

const Value& put(Value& scratch, Value value) {
  scratch = std::move(value);
  return scratch;
}

const Value& boolean_into(Value& scratch, bool b) {
  return put(scratch, Value::boolean(b));
}

// ---- variables and parameters ---------------------------------------------------------------

[[noreturn]] void fail_slot(const std::string& name, ast::Slot slot) {
  if (slot == ast::kNoSlot) throw Error::VariableNotFound(name);
  throw Error::Internal(fmt::format("row has no slot {} for variable {}", slot, name));
}

inline Value& slot_of(Row& row, ast::Slot slot, const std::string& name) {
  if (slot >= row.size()) fail_slot(name, slot);
  return row[slot];
}

const Value& parameter_value(const ast::Parameter& p, const QueryContext& context) {
  if (p.slot < context.parameters.size() && context.parameters[p.slot] != nullptr) {
    return *context.parameters[p.slot];
  }
  // A tree that was never bound still finds its parameter by name.
  if (p.slot == ast::kNoSlot && context.parameter_map != nullptr) {
    if (const Value* v = context.parameter_map->find(p.name)) return *v;
  }
  throw Error::VariableNotFound("parameter $" + p.name);
}

// ---- operator chains ------------------------------------------------------------------------

// The operand through which a chain nests, or null for kinds that are not links of a chain.
const Expression* chain_operand(const Expression& e) {
  switch (e.kind()) {
    case Kind::PropertyAccess:
      return e.get_if<ast::PropertyAccess>()->target.get();
    case Kind::IndexAccess:
      return e.get_if<ast::IndexAccess>()->target.get();
    case Kind::ListSlice:
      return e.get_if<ast::ListSlice>()->target.get();
    case Kind::LabelCheck:
      return e.get_if<ast::LabelCheck>()->target.get();
    case Kind::BinaryOp:
      return e.get_if<ast::BinaryOp>()->left.get();
    case Kind::UnaryOp:
      return e.get_if<ast::UnaryOp>()->operand.get();
    case Kind::StringPredicate:
      return e.get_if<ast::StringPredicate>()->left.get();
    case Kind::InPredicate:
      return e.get_if<ast::InPredicate>()->element.get();
    case Kind::NullPredicate:
      return e.get_if<ast::NullPredicate>()->operand.get();
    case Kind::Parenthesized:
      return e.get_if<ast::Parenthesized>()->inner.get();
    default:
      return nullptr;
  }
}

// The links of one chain, outermost first; short chains stay on the stack.
class ChainStack {
 public:
  void push(const Expression* e) {
    if (size_ < inline_.size()) {
      inline_[size_] = e;
    } else {
      more_.push_back(e);
    }
    ++size_;
  }
  size_t size() const { return size_; }
  const Expression& operator[](size_t i) const {
    return i < inline_.size() ? *inline_[i] : *more_[i - inline_.size()];
  }

 private:
  std::array<const Expression*, 8> inline_{};
  size_t size_ = 0;
  std::vector<const Expression*> more_;
};

bool is_nan(const Value& v) {
  return v.is_float() && v.as_float() != v.as_float();
}

// An operator other than AND and OR on two non-Null operands.
Value binary_value(const ast::BinaryOp& b, const Value& left, const Value& right,
                   QueryContext& context) {
  using Op = BinaryOperator;
  if (is_nan(left) || is_nan(right)) {
    switch (b.op) {
      case Op::Equal:
        return Value::boolean(false);
      case Op::NotEqual:
        return Value::boolean(true);
      case Op::LessThan:
      case Op::LessThanOrEqual:
      case Op::GreaterThan:
      case Op::GreaterThanOrEqual:
        return left.is_number() && right.is_number() ? Value::boolean(false) : Value();
      default:
        break;
    }
  }
  switch (b.op) {
    case Op::Add:
      return eval::add_values(left, right);
    case Op::Subtract:
      return eval::subtract_values(left, right);
    case Op::Multiply:
      return eval::multiply_values(left, right);
    case Op::Divide:
      return eval::divide_values(left, right);
    case Op::Modulo:
      return eval::modulo_values(left, right);
    case Op::Power:
      return eval::power_values(left, right);
    case Op::Equal:
      return values_equal(left, right);
    case Op::NotEqual: {
      Value eq = values_equal(left, right);
      return eq.is_null() ? eq : Value::boolean(!eq.as_bool());
    }
    case Op::RegexMatch:
      return Value::boolean(eval::regex_match(left, right, b.regex.get(), context));
    default:
      return eval::compare_operator(b.op, left, right);
  }
}

// AND / OR with the right operand evaluated only when the left one does not decide.
const Value& logical_step(const ast::BinaryOp& b, const Value& left, Row& row,
                          QueryContext& context, Value& scratch) {
  const bool is_and = b.op == BinaryOperator::And;
  if (!left.is_null() && is_truthy(left) != is_and) return boolean_into(scratch, !is_and);
  const bool left_null = left.is_null();
  Value right_scratch;
  const Value& right = evaluate_ref(*b.right, row, context, right_scratch);
  if (left_null) {
    // null AND false is false, null OR true is true; everything else stays unknown.
    if (right.is_bool() && right.as_bool() != is_and) return boolean_into(scratch, !is_and);
    return put(scratch, Value());
  }
  if (right.is_null()) return put(scratch, Value());
  return boolean_into(scratch, right.is_bool() ? right.as_bool() : is_truthy(right));
}

const Value& binary_step(const ast::BinaryOp& b, const Value& left, Row& row,
                         QueryContext& context, Value& scratch) {
  if (b.op == BinaryOperator::And || b.op == BinaryOperator::Or) {
    return logical_step(b, left, row, context, scratch);
  }
  Value right_scratch;
  const Value& right = evaluate_ref(*b.right, row, context, right_scratch);
  if (left.is_null() || right.is_null()) return put(scratch, Value());
  return put(scratch, binary_value(b, left, right, context));
}

const Value& unary_step(const ast::UnaryOp& u, const Value& operand, Value& scratch) {
  if (operand.is_null()) return put(scratch, Value());
  switch (u.op) {
    case ast::UnaryOperator::Not:
      return boolean_into(scratch, !is_truthy(operand));
    case ast::UnaryOperator::Negate:
      return put(scratch, eval::negate_value(operand));
    case ast::UnaryOperator::Positive:
      return put(scratch, eval::positive_value(operand));
  }
  return put(scratch, Value());
}

bool label_check(const ast::LabelCheck& check, const Value& target, QueryContext& context) {
  if (target.is_node() && !target.node_handle().read()) {
    // Held by id: the stored record's labels are the value's.
    const GraphNode* stored = context.graph.get_node(target.node_id());
    if (stored == nullptr) throw Error::NodeNotFound(target.node_id());
    for (const std::string& wanted : check.labels)
      if (!stored->has_label(wanted)) return false;
    return true;
  }
  if (target.is_node()) {
    const std::vector<std::string>& labels = target.as_node().labels;
    for (const std::string& wanted : check.labels) {
      bool found = false;
      for (const std::string& label : labels) {
        if (label == wanted) {
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  if (target.is_relationship()) {
    for (const std::string& wanted : check.labels) {
      if (wanted != target.as_relationship().rel_type) return false;
    }
    return true;
  }
  return false;
}

// A slice bound normalised to 0..len; absent for a Null bound.
std::optional<int64_t> slice_bound(const Expression& e, int64_t len, bool start, Row& row,
                                   QueryContext& context) {
  Value scratch;
  const Value& v = evaluate_ref(e, row, context, scratch);
  if (v.is_null()) return std::nullopt;
  if (!v.is_int()) {
    throw Error::Type(fmt::format("Slice {} must be integer, got {}", start ? "start" : "end",
                                  value_type_name(v)));
  }
  const int64_t i = v.as_int();
  if (i < 0) return i < -len ? 0 : len + i;
  return i < len ? i : len;
}

Value slice_value(const ast::ListSlice& s, const Value& target, Row& row, QueryContext& context) {
  int64_t len = 0;
  if (target.is_string()) {
    len = static_cast<int64_t>(utf8_count(target.as_string()));
  } else if (target.is_list()) {
    len = static_cast<int64_t>(target.as_list().size());
  } else {
    throw Error::Type(fmt::format("Cannot slice {}, expected list or string",
                                  value_type_name(target)));
  }
  int64_t from = 0;
  int64_t to = len;
  if (s.from) {
    auto b = slice_bound(**s.from, len, true, row, context);
    if (!b) return Value();
    from = *b;
  }
  if (s.to) {
    auto b = slice_bound(**s.to, len, false, row, context);
    if (!b) return Value();
    to = *b;
  }
  if (target.is_string()) {
    if (from >= to) return Value::string(std::string());
    const std::string_view text = target.as_string();
    const size_t begin = utf8_offset(text, static_cast<size_t>(from));
    const size_t end = utf8_offset(text, static_cast<size_t>(to));
    return Value::string(std::string(text.substr(begin, end - begin)));
  }
  if (from >= to) return Value::list(ValueList());
  const ValueList& list = target.as_list();
  return Value::list(ValueList(list.begin() + from, list.begin() + to));
}

// Applies one link of a chain to the value of its first operand.
const Value& chain_step(const Expression& e, const Value& in, Row& row, QueryContext& context,
                        Value& scratch) {
  switch (e.kind()) {
    case Kind::Parenthesized:
      return in;
    case Kind::PropertyAccess: {
      const auto& access = *e.get_if<ast::PropertyAccess>();
      return eval::property_of(in, access.key, context, scratch);
    }
    case Kind::IndexAccess: {
      Value index_scratch;
      const Value& index =
          evaluate_ref(*e.get_if<ast::IndexAccess>()->index, row, context, index_scratch);
      return eval::index_value(in, index);
    }
    case Kind::ListSlice:
      if (in.is_null()) return eval::null_value();
      return put(scratch, slice_value(*e.get_if<ast::ListSlice>(), in, row, context));
    case Kind::LabelCheck:
      if (in.is_null()) return eval::null_value();
      return boolean_into(scratch, label_check(*e.get_if<ast::LabelCheck>(), in, context));
    case Kind::BinaryOp:
      return binary_step(*e.get_if<ast::BinaryOp>(), in, row, context, scratch);
    case Kind::UnaryOp:
      return unary_step(*e.get_if<ast::UnaryOp>(), in, scratch);
    case Kind::StringPredicate: {
      const auto& p = *e.get_if<ast::StringPredicate>();
      Value right_scratch;
      const Value& right = evaluate_ref(*p.right, row, context, right_scratch);
      return put(scratch, eval::string_predicate(p.op, in, right));
    }
    case Kind::InPredicate: {
      Value list_scratch;
      const Value& list =
          evaluate_ref(*e.get_if<ast::InPredicate>()->list, row, context, list_scratch);
      return put(scratch, eval::in_list(in, list));
    }
    case Kind::NullPredicate:
      return boolean_into(scratch, in.is_null() == e.get_if<ast::NullPredicate>()->is_null);
    default:
      throw Error::Internal("not a chain operator");
  }
}

const Value& evaluate_chain(const Expression& e, Row& row, QueryContext& context,
                            Value& scratch) {
  ChainStack links;
  const Expression* bottom = &e;
  while (const Expression* next = chain_operand(*bottom)) {
    links.push(bottom);
    bottom = next;
  }
  const Value* value = &evaluate_ref(*bottom, row, context, scratch);
  for (size_t i = links.size(); i-- > 0;) {
    value = &chain_step(links[i], *value, row, context, scratch);
  }
  return *value;
}

// ---- calls ----------------------------------------------------------------------------------

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// labels(), startNode() and endNode() look at the store before the registry's function runs: a
// node gone from the store has no labels, and a relationship whose end is gone has no end node.
// Returns true when the call's result is already decided (Null).
bool store_checks(const ast::FunctionCall& call, FunctionArgs args, QueryContext& context) {
  if (!call.namespace_.empty()) return false;
  if (ascii_iequals(call.name, "labels")) {
    if (args.size() != 1) throw Error::InvalidArgument("labels() requires exactly 1 argument");
    if (args[0].is_node() && context.graph.get_node(args[0].node_id()) == nullptr) {
      throw Error::NodeNotFound(args[0].node_id());
    }
    return false;
  }
  const bool start = ascii_iequals(call.name, "startnode");
  if (!start && !ascii_iequals(call.name, "endnode")) return false;
  if (args.size() != 1) {
    throw Error::InvalidArgument(
        fmt::format("{}() requires exactly 1 argument", start ? "startNode" : "endNode"));
  }
  if (!args[0].is_relationship()) return false;
  const RelationshipValue& r = args[0].as_relationship();
  return context.graph.get_node(start ? r.start_node_id : r.end_node_id) == nullptr;
}

Value call_function(const ast::FunctionCall& call, FunctionArgs args, QueryContext& context) {
  if (store_checks(call, args, context)) return Value();
  BuiltinFunction fn = call.function;
  if (call.aggregate) {
    // Aggregates are computed by the projection; anywhere else the name is unknown.
    throw FunctionRegistry::unknown(functions::to_lower_full(call.qualified_name()));
  }
  if (fn == nullptr) fn = context.functions.resolve(call.qualified_name());
  return fn(args, context.function_context);
}

Value evaluate_call(const ast::FunctionCall& call, Row& row, QueryContext& context) {
  const size_t n = call.arguments.size();
  if (n <= 4) {
    std::array<Value, 4> args;
    for (size_t i = 0; i < n; ++i) args[i] = evaluate(call.arguments[i], row, context);
    return call_function(call, FunctionArgs(args.data(), n), context);
  }
  ValueList args = evaluate_list(call.arguments, row, context);
  return call_function(call, FunctionArgs(args), context);
}

// ---- CASE -----------------------------------------------------------------------------------

const Value& evaluate_case(const ast::CaseExpression& c, Row& row, QueryContext& context,
                           Value& scratch) {
  if (c.operand) {
    Value operand_scratch;
    const Value& operand = evaluate_ref(**c.operand, row, context, operand_scratch);
    for (const auto& [when, then] : c.alternatives) {
      Value when_scratch;
      if (operand.eq(evaluate_ref(when, row, context, when_scratch))) {
        return evaluate_ref(then, row, context, scratch);
      }
    }
  } else {
    for (const auto& [when, then] : c.alternatives) {
      Value when_scratch;
      if (is_truthy(evaluate_ref(when, row, context, when_scratch))) {
        return evaluate_ref(then, row, context, scratch);
      }
    }
  }
  if (c.default_) return evaluate_ref(**c.default_, row, context, scratch);
  return eval::null_value();
}

// ---- list iteration -------------------------------------------------------------------------

// The list a comprehension, quantifier or reduce walks: null for a Null value.
const ValueList* iterated_list(const Value& v) {
  if (v.is_null()) return nullptr;
  if (!v.is_list()) {
    throw Error::Type(fmt::format("Expected list, got {}", value_type_name(v)));
  }
  return &v.as_list();
}

// Binds element i of the walked list into the variable's slot: moved out when the list is the
// walk's own copy, copied when it is lent.
void bind_element(Value& slot, const ValueList& list, size_t i, bool owned) {
  if (owned) {
    slot = std::move(const_cast<Value&>(list[i]));
  } else {
    slot = polled_copy(list[i]);
  }
}

// The list value of a walk, in `own` when it had to be computed or when it lives in the very slot
// the walk binds.
struct WalkedList {
  const ValueList* list = nullptr;
  bool owned = false;
};

WalkedList walk_list(const Expression& e, const Value& slot, Row& row, QueryContext& context,
                     Value& own) {
  const Value* v = &evaluate_ref(e, row, context, own);
  if (v == &slot) {
    own = polled_copy(*v);
    v = &own;
  }
  return WalkedList{iterated_list(*v), v == &own};
}

Value evaluate_list_comprehension(const ast::ListComprehension& c, Row& row,
                                  QueryContext& context) {
  Value& slot = slot_of(row, c.slot, c.variable);
  Value own;
  const WalkedList walked = walk_list(*c.list, slot, row, context, own);
  if (walked.list == nullptr) return Value();
  const ValueList& list = *walked.list;
  ValueList out;
  out.reserve(c.filter ? 0 : list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    poll_interrupt();
    bind_element(slot, list, i, walked.owned);
    if (c.filter) {
      Value filter_scratch;
      if (!is_truthy(evaluate_ref(**c.filter, row, context, filter_scratch))) continue;
    }
    if (c.projection) {
      out.push_back(evaluate(**c.projection, row, context));
    } else {
      out.push_back(std::move(slot));
    }
  }
  slot = Value();
  return Value::list(std::move(out));
}

Value evaluate_quantifier(const ast::QuantifierExpression& q, Row& row, QueryContext& context) {
  Value& slot = slot_of(row, q.slot, q.variable);
  Value own;
  const WalkedList walked = walk_list(*q.list, slot, row, context, own);
  if (walked.list == nullptr) return Value();
  const ValueList& list = *walked.list;
  // Every element is tested, also once the outcome is known, so a later element's error shows.
  size_t trues = 0, falses = 0, nulls = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    poll_interrupt();
    bind_element(slot, list, i, walked.owned);
    Value scratch;
    const Value& v = evaluate_ref(*q.condition, row, context, scratch);
    if (v.is_null()) {
      ++nulls;
    } else if (is_truthy(v)) {
      ++trues;
    } else {
      ++falses;
    }
  }
  slot = Value();
  switch (q.quantifier) {
    case ast::QuantifierKind::All:
      if (falses > 0) return Value::boolean(false);
      return nulls > 0 ? Value() : Value::boolean(true);
    case ast::QuantifierKind::Any:
      if (trues > 0) return Value::boolean(true);
      return nulls > 0 ? Value() : Value::boolean(false);
    case ast::QuantifierKind::None:
      if (trues > 0) return Value::boolean(false);
      return nulls > 0 ? Value() : Value::boolean(true);
    case ast::QuantifierKind::Single:
      if (trues >= 2) return Value::boolean(false);
      if (trues == 1 && nulls == 0) return Value::boolean(true);
      return nulls > 0 ? Value() : Value::boolean(false);
  }
  return Value();
}

// How a reduce step may build on the accumulator it is handed instead of copying it: `acc + x`
// (appended in place) or a list literal holding `acc` (moved into it), where nothing else in the
// step can read or rebind the accumulator, and `x + acc` (prepended: a list accumulator is kept
// back to front while the steps run, so each step appends, and turned round at the end). Other
// steps copy; built in place, a list grown over n steps costs O(n) instead of O(n^2).
enum class ReduceStep { Copying, Appending, Prepending, Wrapping };

bool is_variable_in(const Expression& e, ast::Slot slot) {
  const auto* v = e.get_if<ast::Variable>();
  return v != nullptr && v->slot == slot;
}

// Whether anything in `e` may read or bind `slot`. Pattern scopes are not looked into, so they
// count as reading it.
bool may_touch_slot(const Expression& root, ast::Slot slot) {
  std::vector<const Expression*> pending{&root};
  while (!pending.empty()) {
    const Expression& e = *pending.back();
    pending.pop_back();
    switch (e.kind()) {
      case Kind::Variable:
        if (e.get_if<ast::Variable>()->slot == slot) return true;
        break;
      case Kind::PatternComprehension:
      case Kind::PatternPredicate:
      case Kind::ExistsSubquery:
        return true;
      case Kind::ListComprehension:
        if (e.get_if<ast::ListComprehension>()->slot == slot) return true;
        break;
      case Kind::Quantifier:
        if (e.get_if<ast::QuantifierExpression>()->slot == slot) return true;
        break;
      case Kind::Reduce: {
        const auto& inner = *e.get_if<ast::ReduceExpression>();
        if (inner.accumulator_slot == slot || inner.variable_slot == slot) return true;
        break;
      }
      default:
        break;
    }
    ast::for_each_child(e, [&](const Expression& child) { pending.push_back(&child); });
  }
  return false;
}

ReduceStep reduce_step(const ast::ReduceExpression& r) {
  const ast::Slot acc = r.accumulator_slot;
  if (acc == ast::kNoSlot) return ReduceStep::Copying;
  const Expression& step = *r.expression;
  if (const auto* b = step.get_if<ast::BinaryOp>()) {
    if (b->op == BinaryOperator::Add && is_variable_in(*b->left, acc) &&
        !may_touch_slot(*b->right, acc)) {
      return ReduceStep::Appending;
    }
    if (b->op == BinaryOperator::Add && is_variable_in(*b->right, acc) &&
        !may_touch_slot(*b->left, acc)) {
      return ReduceStep::Prepending;
    }
  } else if (const auto* l = step.get_if<ast::ListExpression>()) {
    size_t held = 0;
    for (const Expression& item : l->items) {
      if (is_variable_in(item, acc)) {
        ++held;
      } else if (may_touch_slot(item, acc)) {
        return ReduceStep::Copying;
      }
    }
    if (held == 1) return ReduceStep::Wrapping;
  }
  return ReduceStep::Copying;
}

// One step `acc + x`, with the accumulator read last: nothing else in the step reads it.
Value append_step(const ast::BinaryOp& b, Value& accumulator, Row& row, QueryContext& context) {
  Value scratch;
  const Value& right = evaluate_ref(*b.right, row, context, scratch);
  Value left = std::move(accumulator);
  if (left.is_null() || right.is_null()) return Value();
  if (!eval::adds_in_place(left, right)) return binary_value(b, left, right, context);
  eval::add_in_place(left, &right == &scratch ? std::move(scratch) : Value(right));
  return left;
}

// One step `x + acc`, with the accumulator read last. `reversed` says whether a list accumulator
// is held back to front; the first list step turns it so (once), and what is put before the list
// is then appended back to front. A Null on either side ends the list: the rest is Null.
Value prepend_step(const ast::BinaryOp& b, Value& accumulator, bool& reversed, Row& row,
                   QueryContext& context) {
  Value scratch;
  const Value& left = evaluate_ref(*b.left, row, context, scratch);
  Value right = std::move(accumulator);
  if (left.is_null() || right.is_null()) {
    reversed = false;
    return Value();
  }
  if (!right.is_list()) return binary_value(b, left, right, context);
  ValueList& out = right.as_list();
  if (!reversed) {
    std::reverse(out.begin(), out.end());
    reversed = true;
  }
  if (!left.is_list()) {
    out.push_back(&left == &scratch ? std::move(scratch) : Value(left));
  } else if (&left == &scratch) {
    ValueList& front = scratch.as_list();
    out.insert(out.end(), std::make_move_iterator(front.rbegin()),
               std::make_move_iterator(front.rend()));
  } else {
    out.insert(out.end(), left.as_list().rbegin(), left.as_list().rend());
  }
  return right;
}

// One step `[.., acc, ..]`, the accumulator moved into its place.
Value wrap_step(const ast::ListExpression& l, Value& accumulator, ast::Slot acc, Row& row,
                QueryContext& context) {
  ValueList out;
  out.reserve(l.items.size());
  for (const Expression& item : l.items) {
    if (is_variable_in(item, acc)) {
      out.push_back(std::move(accumulator));
    } else {
      out.push_back(evaluate(item, row, context));
    }
  }
  return Value::list(std::move(out));
}

Value evaluate_reduce(const ast::ReduceExpression& r, Row& row, QueryContext& context) {
  Value& element = slot_of(row, r.variable_slot, r.variable);
  Value& accumulator = slot_of(row, r.accumulator_slot, r.accumulator);
  Value own;
  const WalkedList walked = walk_list(*r.list, element, row, context, own);
  if (walked.list == nullptr) return Value();
  const ValueList& list = *walked.list;
  Value acc = evaluate(*r.init, row, context);
  const ReduceStep form = list.empty() ? ReduceStep::Copying : reduce_step(r);
  bool reversed = false;  // a prepending step's list, held back to front
  for (size_t i = 0; i < list.size(); ++i) {
    poll_interrupt();
    accumulator = std::move(acc);
    bind_element(element, list, i, walked.owned);
    if (form == ReduceStep::Appending) {
      acc = append_step(*r.expression->get_if<ast::BinaryOp>(), accumulator, row, context);
    } else if (form == ReduceStep::Prepending) {
      acc = prepend_step(*r.expression->get_if<ast::BinaryOp>(), accumulator, reversed, row,
                         context);
    } else if (form == ReduceStep::Wrapping) {
      acc = wrap_step(*r.expression->get_if<ast::ListExpression>(), accumulator,
                      r.accumulator_slot, row, context);
    } else {
      Value scratch;
      const Value& next = evaluate_ref(*r.expression, row, context, scratch);
      acc = &next == &scratch ? std::move(scratch) : Value(next);
    }
  }
  accumulator = Value();
  element = Value();
  if (reversed) std::reverse(acc.as_list().begin(), acc.as_list().end());
  return acc;
}

// ---- everything that is not a chain link ----------------------------------------------------

Value evaluate_map(const ast::MapExpression& m, Row& row, QueryContext& context) {
  ValueMap out;
  out.reserve(m.entries.size());
  for (const auto& [key, expression] : m.entries) {
    out.insert_or_assign(key, evaluate(expression, row, context));
  }
  return Value::map(std::move(out));
}

Value evaluate_compound(const Expression& e, Row& row, QueryContext& context) {
  switch (e.kind()) {
    case Kind::FunctionCall:
      return evaluate_call(*e.get_if<ast::FunctionCall>(), row, context);
    case Kind::List:
      return Value::list(evaluate_list(e.get_if<ast::ListExpression>()->items, row, context));
    case Kind::Map:
      return evaluate_map(*e.get_if<ast::MapExpression>(), row, context);
    case Kind::ListComprehension:
      return evaluate_list_comprehension(*e.get_if<ast::ListComprehension>(), row, context);
    case Kind::Quantifier:
      return evaluate_quantifier(*e.get_if<ast::QuantifierExpression>(), row, context);
    case Kind::Reduce:
      return evaluate_reduce(*e.get_if<ast::ReduceExpression>(), row, context);
    case Kind::PatternComprehension:
      return eval::evaluate_pattern_comprehension(*e.get_if<ast::PatternComprehension>(), row,
                                                  context);
    case Kind::PatternPredicate:
      return Value::boolean(
          eval::evaluate_pattern_predicate(*e.get_if<ast::PatternPredicate>(), row, context));
    case Kind::ExistsSubquery:
      if (context.subqueries == nullptr) {
        throw Error::Internal("EXISTS subquery evaluated without a statement runner");
      }
      return Value::boolean(
          context.subqueries->exists(*e.get_if<ast::ExistsSubquery>()->query, row, context));
    case Kind::CountAll:
      throw Error::Internal("count(*) not supported in basic evaluator");
    default:
      throw Error::Internal("unhandled expression kind");
  }
}

}  // namespace

const Value& evaluate_ref(const Expression& e, Row& row, QueryContext& context, Value& scratch) {
  switch (e.kind()) {
    case Kind::Literal:
      return e.get_if<ast::Literal>()->value;
    case Kind::Parameter:
      return parameter_value(*e.get_if<ast::Parameter>(), context);
    case Kind::Variable: {
      const ast::Variable& v = *e.get_if<ast::Variable>();
      return slot_of(row, v.slot, v.name);
    }
    case Kind::Case:
      return evaluate_case(*e.get_if<ast::CaseExpression>(), row, context, scratch);
    case Kind::PropertyAccess: {
      // `v.key`, the commonest chain, straight from the variable's slot.
      const ast::PropertyAccess& access = *e.get_if<ast::PropertyAccess>();
      const auto* v = access.target->get_if<ast::Variable>();
      if (v == nullptr) return evaluate_chain(e, row, context, scratch);
      const Value& target = slot_of(row, v->slot, v->name);
      return eval::property_of(target, access.key, context, scratch);
    }
    case Kind::IndexAccess:
    case Kind::ListSlice:
    case Kind::LabelCheck:
    case Kind::BinaryOp:
    case Kind::UnaryOp:
    case Kind::StringPredicate:
    case Kind::InPredicate:
    case Kind::NullPredicate:
    case Kind::Parenthesized:
      return evaluate_chain(e, row, context, scratch);
    default:
      return put(scratch, evaluate_compound(e, row, context));
  }
}

bool evaluate_integer_range(const Expression& expression, Row& row, QueryContext& context,
                            std::optional<functions::IntegerRange>& range) {
  const auto* call = expression.get_if<ast::FunctionCall>();
  if (call == nullptr || call->function != &functions::range_function || call->aggregate ||
      call->arguments.size() > 3) {
    return false;
  }
  std::array<Value, 3> args;
  const size_t n = call->arguments.size();
  for (size_t i = 0; i < n; ++i) args[i] = evaluate(call->arguments[i], row, context);
  range = functions::integer_range(FunctionArgs(args.data(), n));
  return true;
}

Value evaluate(const Expression& expression, Row& row, QueryContext& context) {
  Value scratch;
  const Value& v = evaluate_ref(expression, row, context, scratch);
  if (&v == &scratch) return scratch;
  return polled_copy(v);  // a lent value may be a parameter of millions of items
}

}  // namespace zub
