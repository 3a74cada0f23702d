/*
 * Applies the evaluator's operators to operand values that have already been evaluated:
 * truthiness, Null-aware equality, ordering comparisons, arithmetic over numbers, strings, lists
 * and temporal values, regex and string predicates, indexing and IN. Integer arithmetic goes
 * through the checked:: helpers, and integers mixed with floats give floats. Most operand pairs
 * that no rule accepts throw a type error through fail_pair, but add_values and string_predicate
 * return Null instead, and a zero divisor gives Null before any type check. index_value returns a
 * reference lent from its operands, or a shared static Null, so evaluate_ref can read without
 * copying. regex_match caches patterns computed per row in the query context.
 */
#include "executor/evaluator/operators.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <cmath>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "executor/binder/constant_regex.h"
#include "executor/evaluator/evaluator.h"
#include "executor/evaluator/temporal_arithmetic.h"
#include "result/checked_math.h"
#include "result/error.h"
#include "result/polled_copy.h"
#include "result/value_order.h"

namespace zub {

using K = ValueKind;

bool is_truthy(const Value& value) {
  switch (value.kind()) {
    case K::Null:
      return false;
    case K::Boolean:
      return value.as_bool();
    case K::Integer:
      return value.as_int() != 0;
    case K::Float:
      // 0.0 == -0.0 holds, so both zeros are false; NaN compares unequal to zero and so is true.
      return value.as_float() != 0.0;  // NaN is true
    case K::String:
      return !value.as_string().empty();
    case K::List:
      return !value.as_list().empty();
    case K::Map:
      return !value.as_map().empty();
    // Every other kind, such as nodes and relationships, counts as true.
    default:
      return true;
  }
}

Value values_equal(const Value& left, const Value& right) {
  // Only two lists or two maps need the walk; any other pair, such as a list against a map, takes
  // the scalar path, where a Null operand gives Null and eq decides the rest.
  const bool containers = (left.is_list() && right.is_list()) || (left.is_map() && right.is_map());
  if (!containers) {
    if (left.is_null() || right.is_null()) return Value();
    return Value::boolean(left.eq(right));
  }
  // Nested lists and maps are walked with a work stack: a false pair anywhere decides false, a
  // Null anywhere (with no false pair) decides Null, whatever the order of the walk.
  bool saw_null = false;
  // Example: [1, null] = [1, 2] walks (1,1) and then (null,2), sets saw_null and finds no false
  // pair, so the result is Null; [1, null] = [2, null] returns false as soon as it reaches (1,2).
  std::vector<std::pair<const Value*, const Value*>> work{{&left, &right}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    if (a->is_null() || b->is_null()) {
      saw_null = true;
    } else if (a->is_list() && b->is_list()) {
      const ValueList& la = a->as_list();
      const ValueList& lb = b->as_list();
      if (la.size() != lb.size()) return Value::boolean(false);
      // Pushed in reverse so that pairs pop front first; the order never changes the result, but a
      // false pair near the front ends the walk sooner.
      for (size_t i = la.size(); i-- > 0;) work.emplace_back(&la[i], &lb[i]);
    } else if (a->is_map() && b->is_map()) {
      const ValueMap& ma = a->as_map();
      const ValueMap& mb = b->as_map();
      // Equal sizes, together with every key of ma being found in mb, mean the two key sets are
      // equal.
      if (ma.size() != mb.size()) return Value::boolean(false);
      for (const auto& [key, value] : ma) {
        const Value* other = mb.find(key);
        if (other == nullptr) return Value::boolean(false);  // the key sets differ
        work.emplace_back(&value, other);
      }
    } else if (!a->eq(*b)) {
      return Value::boolean(false);
    }
  }
  return saw_null ? Value() : Value::boolean(true);
}

ValueList evaluate_list(const std::vector<ast::Expression>& expressions, Row& row,
                        QueryContext& context) {
  ValueList out;
  out.reserve(expressions.size());
  // An exception from evaluate propagates, and the partly built list is discarded.
  for (const ast::Expression& e : expressions) out.push_back(evaluate(e, row, context));
  return out;
}

namespace eval {
namespace {

// text is a runtime format string with two {} placeholders, filled with type names in the order
// given; subtract_values passes its operands reversed to fit its wording.
[[noreturn]] void fail_pair(const char* text, const Value& first, const Value& second) {
  throw Error::Type(fmt::format(fmt::runtime(text), value_type_name(first), value_type_name(second)));
}

bool is_zero_float(const Value& v) {
  return v.is_float() && v.as_float() == 0.0;
}

}  // namespace

const Value& null_value() {
  // A function-local static, so index_value can return a reference to Null that outlives any call.
  static const Value kNull;
  return kNull;
}

Value compare_operator(ast::BinaryOperator op, const Value& left, const Value& right) {
  using Op = ast::BinaryOperator;
  // Two booleans compare directly; otherwise truthiness decides, so null XOR true is true rather
  // than Null.
  if (op == Op::Xor) {
    if (left.is_bool() && right.is_bool()) return Value::boolean(left.as_bool() != right.as_bool());
    return Value::boolean(is_truthy(left) != is_truthy(right));
  }
  // Plain numbers first: the commonest comparisons need no general ordering.
  std::optional<Ordering> order;
  if (left.is_int() && right.is_int()) {
    order = three_way(left.as_int(), right.as_int());
  } else {
    order = compare_values(left, right);
  }
  // Where compare_values finds no ordering, the comparison gives Null instead of an error.
  if (!order) return Value();
  switch (op) {
    case Op::LessThan:
      return Value::boolean(*order == Ordering::Less);
    case Op::LessThanOrEqual:
      return Value::boolean(*order != Ordering::Greater);
    case Op::GreaterThan:
      return Value::boolean(*order == Ordering::Greater);
    case Op::GreaterThanOrEqual:
      return Value::boolean(*order != Ordering::Less);
    default:
      // Reached only when op is none of Xor and the four ordering operators.
      throw Error::Internal("not a comparison operator");
  }
}

Value add_values(const Value& left, const Value& right) {
  if (left.is_int() && right.is_int()) return Value::integer(checked::add(left.as_int(), right.as_int()));
  // Mixed numbers become floats: 1 + 2.5 gives 3.5.
  if (left.is_number() && right.is_number()) return Value::floating(left.number() + right.number());
  if (left.is_string() && right.is_string()) {
    std::string out;
    out.reserve(left.as_string().size() + right.as_string().size());
    out += left.as_string();
    out += right.as_string();
    return Value::string(std::move(out));
  }
  // The operands may be lists of millions of items: copied with polls.
  if (left.is_list() || right.is_list()) {
    // A non-list operand acts as a one-element span, so [1, 2] + 3 gives [1, 2, 3], 0 + [1] gives
    // [0, 1], and [1] + null gives [1, null].
    const auto items = [](const Value& v) {
      return v.is_list() ? std::span<const Value>(v.as_list()) : std::span<const Value>(&v, 1);
    };
    ValueList out;
    out.reserve(items(left).size() + items(right).size());
    // One poll is shared by both appends, so its stride carries over from the left items to the
    // right items.
    StridedPoll poll;
    append_polled_copies(out, items(left), poll);
    append_polled_copies(out, items(right), poll);
    return Value::list(std::move(out));
  }
  // A duration adds to a duration, or to a value accepts_duration allows on either side;
  // add_duration always receives that value first.
  if (right.is_duration()) {
    if (left.is_duration()) return Value::duration(add_durations(left.as_duration(), right.as_duration()));
    if (accepts_duration(left)) return add_duration(left, right.as_duration());
  } else if (left.is_duration() && accepts_duration(right)) {
    return add_duration(right, left.as_duration());
  }
  // Every other pair, Null operands included, gives Null rather than a type error.
  return Value();
}

// Tells the caller whether add_in_place may replace add_values: a list on the left takes any right
// operand, while a string needs a string.
bool adds_in_place(const Value& left, const Value& right) {
  return left.is_list() || (left.is_string() && right.is_string());
}

// Requires adds_in_place(left, right); right is consumed and may be left emptied. The result
// matches add_values: a list on the right is concatenated, anything else appended as one item.
void add_in_place(Value& left, Value&& right) {
  if (left.is_string()) {
    left.as_string() += right.as_string();
  } else if (right.is_list()) {
    ValueList& tail = right.as_list();
    left.as_list().insert(left.as_list().end(), std::make_move_iterator(tail.begin()),
                          std::make_move_iterator(tail.end()));
  } else {
    left.as_list().push_back(std::move(right));
  }
}


Value subtract_values(const Value& left, const Value& right) {
  if (left.is_int() && right.is_int()) return Value::integer(checked::sub(left.as_int(), right.as_int()));
  if (left.is_number() && right.is_number()) return Value::floating(left.number() - right.number());
  if (right.is_duration()) {
    if (left.is_duration()) {
      return Value::duration(subtract_durations(left.as_duration(), right.as_duration()));
    }
    // A duration is subtracted from such a value by adding its negation.
    if (accepts_duration(left)) return add_duration(left, negate_duration(right.as_duration()));
  } else if (left.is_temporal() && right.is_temporal()) {
    // When temporal_difference yields no duration, the pair falls through to the type error.
    if (auto d = temporal_difference(left, right)) return Value::duration(*d);
  }
  fail_pair("Cannot subtract {} from {}", right, left);
}

Value multiply_values(const Value& left, const Value& right) {
  if (left.is_int() && right.is_int()) return Value::integer(checked::mul(left.as_int(), right.as_int()));
  if (left.is_number() && right.is_number()) return Value::floating(left.number() * right.number());
  // The duration operand is found first, and factor is the other one; when both are durations,
  // factor is a duration too and the pair fails.
  const Value* duration = left.is_duration() ? &left : (right.is_duration() ? &right : nullptr);
  const Value* factor = duration == &left ? &right : &left;
  if (duration != nullptr && factor->is_int()) {
    return Value::duration(scale_duration(duration->as_duration(), factor->as_int()));
  }
  if (duration != nullptr && factor->is_float()) {
    const double f = factor->as_float();
    // A factor of 1.0 returns the duration unchanged without scaling it.
    if (f == 1.0) return *duration;
    return Value::duration(scale_duration(duration->as_duration(), f, false));
  }
  fail_pair("Cannot multiply {} and {}", left, right);
}

Value divide_values(const Value& left, const Value& right) {
  // An integer zero divisor gives Null for any left operand, even a string, because it is checked
  // before the left operand's type.
  if (right.is_int()) {
    const int64_t n = right.as_int();
    if (n == 0) return Value();
    if (left.is_int()) return Value::integer(checked::div(left.as_int(), n));
    if (left.is_float()) return Value::floating(left.as_float() / static_cast<double>(n));
    if (left.is_duration()) {
      if (n == 1) return left;
      return Value::duration(scale_duration(left.as_duration(), static_cast<double>(n), true));
    }
  } else if (right.is_float()) {
    const double x = right.as_float();
    // A float divisor follows floating-point rules for numbers: 7 / 2.0 gives 3.5 and 1 / 0.0
    // gives infinity, while only a duration divided by 0.0 gives Null.
    if (left.is_number()) return Value::floating(left.number() / x);
    if (left.is_duration()) {
      if (x == 0.0) return Value();
      if (x == 1.0) return left;
      return Value::duration(scale_duration(left.as_duration(), x, true));
    }
  }
  fail_pair("Cannot divide {} by {}", left, right);
}

Value modulo_values(const Value& left, const Value& right) {
  // Either kind of zero divisor gives Null before types are checked, so 'a' % 0 is Null rather
  // than an error.
  if ((right.is_int() && right.as_int() == 0) || is_zero_float(right)) return Value();
  if (right.is_int() && left.is_int()) return Value::integer(checked::mod(left.as_int(), right.as_int()));
  if (right.is_number() && left.is_number()) {
    // fmod keeps the sign of the left operand: -7 % 2.5 gives -2.0.
    return Value::floating(std::fmod(left.number(), right.number()));
  }
  fail_pair("Cannot compute {} % {}", left, right);
}

Value power_values(const Value& left, const Value& right) {
  // The result is always a float, even for integers: 2 ^ 3 gives 8.0.
  if (left.is_number() && right.is_number()) return Value::floating(std::pow(left.number(), right.number()));
  fail_pair("Cannot compute {} ^ {}", left, right);
}

Value negate_value(const Value& operand) {
  if (operand.is_int()) return Value::integer(checked::neg(operand.as_int()));
  if (operand.is_float()) return Value::floating(-operand.as_float());
  throw Error::Type(fmt::format("Cannot negate {}", value_type_name(operand)));
}

Value positive_value(const Value& operand) {
  // An integer stays an integer; the operand is returned unchanged.
  if (operand.is_number()) return operand;
  throw Error::Type(fmt::format("Cannot apply + to {}", value_type_name(operand)));
}

bool regex_match(const Value& left, const Value& right, const re2::RE2* compiled,
                 QueryContext& context) {
  if (!left.is_string() || !right.is_string()) {
    fail_pair("Cannot regex match {} with {}", left, right);
  }
  if (compiled == nullptr) {
    // A pattern computed per row is compiled once per query; a failed compile is kept too, so a
    // bad pattern costs one attempt.
    auto& cached = context.regex_cache[right.as_string()];
    if (!cached) cached = compile_regex(right.as_string());
    compiled = cached.get();
  }
  // A pattern that failed to compile, whether precompiled or cached, throws its stored error on
  // every call.
  if (!compiled->ok()) throw Error::InvalidRegex(compiled->error());
  // PartialMatch succeeds when the pattern matches any part of the string.
  return re2::RE2::PartialMatch(left.as_string(), *compiled);
}

Value string_predicate(ast::StringOperator op, const Value& left, const Value& right) {
  // Non-string operands give Null here, whereas regex_match throws for them.
  if (!left.is_string() || !right.is_string()) return Value();
  const std::string_view text = left.as_string();
  const std::string_view part = right.as_string();
  switch (op) {
    case ast::StringOperator::StartsWith:
      return Value::boolean(text.starts_with(part));
    case ast::StringOperator::EndsWith:
      return Value::boolean(text.ends_with(part));
    case ast::StringOperator::Contains:
      return Value::boolean(text.find(part) != std::string_view::npos);
  }
  // Reached only for an op value outside the three enumerators.
  return Value();
}

const Value& index_value(const Value& target, const Value& index) {
  if (target.is_null() || index.is_null()) return null_value();
  if (target.is_list() && index.is_int()) {
    const ValueList& list = target.as_list();
    const int64_t size = static_cast<int64_t>(list.size());
    int64_t i = index.as_int();
    if (i < 0) i += size;  // cannot overflow: i < 0 and size >= 0
    // Example with size 3: index -1 becomes 2, -4 becomes -1 and gives Null, and 3 gives Null.
    if (i < 0 || i >= size) return null_value();
    // The reference points into target's list and stays valid only while target does.
    return list[static_cast<size_t>(i)];
  }
  // A string key reads from a map or from a node's or relationship's properties; a missing key
  // gives Null.
  if (index.is_string()) {
    const ValueMap* map = nullptr;
    if (target.is_map()) {
      map = &target.as_map();
    } else if (target.is_node()) {
      map = &target.as_node().properties;
    } else if (target.is_relationship()) {
      map = &target.as_relationship().properties;
    }
    if (map != nullptr) {
      const Value* found = map->find(index.as_string());
      return found != nullptr ? *found : null_value();
    }
  }
  // Any other pair, such as a list with a string index, throws.
  fail_pair("Cannot index {} with {}", target, index);
}

Value in_list(const Value& element, const Value& list) {
  switch (list.kind()) {
    case K::Null:
      return Value();
    case K::String:
      if (element.is_null()) return Value();
      if (!element.is_string()) return Value::boolean(false);
      // A string target is a substring test: 'b' IN 'abc' is true.
      return Value::boolean(list.as_string().find(element.as_string()) != std::string::npos);
    case K::List: {
      const ValueList& items = list.as_list();
      // Null is found in no empty list, so null IN [] is false, while null IN [1] is Null.
      if (element.is_null()) return items.empty() ? Value::boolean(false) : Value();
      bool saw_null = false;
      // The first true comparison wins, and a Null comparison matters only when nothing matches: 1
      // IN [null, 1] is true, 2 IN [null, 1] is Null.
      for (const Value& item : items) {
        Value eq = values_equal(element, item);
        if (eq.is_null()) {
          saw_null = true;
        } else if (eq.as_bool()) {
          return Value::boolean(true);
        }
      }
      return saw_null ? Value() : Value::boolean(false);
    }
    default:
      throw Error::Type(
          fmt::format("IN requires a list or string, got {}", value_type_name(list)));
  }
}

}  // namespace eval
}  // namespace zub
