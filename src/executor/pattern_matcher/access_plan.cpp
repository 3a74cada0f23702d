/*
 * Reads WHERE clauses for the shapes that let a MATCH pick its start nodes. split_conjuncts
 * flattens AND chains, and reads_of lists the slots an expression reads and flags those whose
 * evaluation must stay where written. seek_shape matches a conjunct against `v.key` or `id(v)`
 * compared by `=` or IN to a value that does not read `v`. A process-wide switch turns access
 * paths off, and a per-thread pointer holds an optional test log.
 */
#include "executor/pattern_matcher/access_plan.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string_view>

#include "ast/expression_children.h"

namespace zub::matching {

namespace {

const ast::Expression& unwrap(const ast::Expression& e) {
  // Peels every nesting level, so `((n))` yields the variable itself.
  const ast::Expression* at = &e;
  while (const auto* p = at->get_if<ast::Parenthesized>()) at = &*p->inner;
  return *at;
}

bool same_name(std::string_view a, std::string_view b) {
  // ASCII case-insensitive, lengths compared first: "RAND" and "Rand" both equal "rand".
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Functions whose answer is not fixed by their arguments within a statement.
bool varies(const ast::FunctionCall& call) {
  return call.namespace_.empty() &&
         (same_name(call.name, "rand") || same_name(call.name, "timestamp"));
}

bool is_variable(const ast::Expression& e, ast::Slot slot) {
  const auto* v = unwrap(e).get_if<ast::Variable>();
  // kNoSlot matches nothing, even a variable that carries that slot.
  return v != nullptr && v->slot == slot && slot != ast::kNoSlot;
}

// `v.key`: the key.
const std::string* property_of(const ast::Expression& e, ast::Slot slot) {
  const auto* access = unwrap(e).get_if<ast::PropertyAccess>();
  if (access == nullptr || !is_variable(*access->target, slot)) return nullptr;
  return &access->key;
}

// `id(v)`.
bool id_of(const ast::Expression& e, ast::Slot slot) {
  const auto* call = unwrap(e).get_if<ast::FunctionCall>();
  // Only the plain one-argument call counts: a DISTINCT call, a namespaced call or a second
  // argument is not an id seek.
  return call != nullptr && call->namespace_.empty() && !call->distinct &&
         same_name(call->name, "id") && call->arguments.size() == 1 &&
         is_variable(call->arguments[0], slot);
}

bool reads_slot(const ast::Expression& e, ast::Slot slot) {
  const ExpressionReads reads = reads_of(e);
  // A pinned value counts as reading the slot, so `n.x = rand()` never becomes a seek.
  return reads.pinned ||
         std::find(reads.slots.begin(), reads.slots.end(), slot) != reads.slots.end();
}

// The seek `target OP value` names, when `target` is v.key or id(v).
std::optional<SeekShape> seek_of(const ast::Expression& target, const ast::Expression& value,
                                 bool in_list, ast::Slot slot) {
  SeekShape shape;
  shape.in_list = in_list;
  shape.value = &value;
  if (const std::string* key = property_of(target, slot)) {
    shape.kind = SeekShape::Kind::Property;
    shape.key = key;
  } else if (id_of(target, slot)) {
    shape.kind = SeekShape::Kind::Id;
  } else {
    return std::nullopt;
  }
  // `n.a = n.b + 1` is rejected here: its key would depend on the candidate being tested.
  if (reads_slot(value, slot)) return std::nullopt;
  return shape;  // (the caller sets `conjunct`)
}

std::optional<SeekShape> seek_in(const ast::Expression& conjunct, ast::Slot variable) {
  const ast::Expression& e = unwrap(conjunct);
  if (const auto* b = e.get_if<ast::BinaryOp>();
      b != nullptr && b->op == ast::BinaryOperator::Equal) {
    // Either side may be the target: for `5 = n.a` the first try fails and the swapped one
    // succeeds; for `n.a = n.b` both tries fail, since each value reads `n`.
    if (auto shape = seek_of(*b->left, *b->right, false, variable)) return shape;
    return seek_of(*b->right, *b->left, false, variable);
  }
  // IN is only read with the element as target, never with the list side as target.
  if (const auto* in = e.get_if<ast::InPredicate>())
    return seek_of(*in->element, *in->list, true, variable);
  return std::nullopt;
}

// Relaxed: the flag orders no other memory, so readers only see some recent setting.
std::atomic<bool> enabled{true};
// Per thread and not owned here; null means no log is kept.
thread_local std::vector<std::string>* log = nullptr;

}  // namespace

std::vector<const ast::Expression*> split_conjuncts(const ast::Expression& where) {
  std::vector<const ast::Expression*> out;
  std::vector<const ast::Expression*> pending{&where};
  // Left operands first: pushed last.
  while (!pending.empty()) {
    const ast::Expression& e = unwrap(*pending.back());
    pending.pop_back();
    const auto* b = e.get_if<ast::BinaryOp>();
    if (b != nullptr && b->op == ast::BinaryOperator::And) {
      pending.push_back(&*b->right);
      pending.push_back(&*b->left);
      continue;
    }
    // Non-AND operands are stored unwrapped, as pointers into the tree: `a AND (b AND c)` gives a,
    // b, c.
    out.push_back(&e);
  }
  return out;
}

ExpressionReads reads_of(const ast::Expression& expression) {
  ExpressionReads reads;
  std::vector<const ast::Expression*> pending{&expression};
  while (!pending.empty()) {
    const ast::Expression& e = *pending.back();
    pending.pop_back();
    if (const auto* v = e.get_if<ast::Variable>()) {
      // Each slot once, in the order the walk meets it.
      if (std::find(reads.slots.begin(), reads.slots.end(), v->slot) == reads.slots.end())
        reads.slots.push_back(v->slot);
      continue;
    }
    // Sets pinned but, with no continue, still walks into the call's arguments.
    if (const auto* call = e.get_if<ast::FunctionCall>(); call != nullptr && varies(*call)) {
      reads.pinned = true;
    }
    if (e.get_if<ast::PatternComprehension>() || e.get_if<ast::ExistsSubquery>() ||
        e.get_if<ast::PatternPredicate>() || e.get_if<ast::CountAll>()) {
      // Their inner expressions are not walked, so their reads stay unlisted.
      reads.pinned = true;
      continue;
    }
    ast::for_each_child(e, [&](const ast::Expression& child) { pending.push_back(&child); });
  }
  return reads;
}

std::optional<SeekShape> seek_shape(const ast::Expression& conjunct, ast::Slot variable) {
  std::optional<SeekShape> shape = seek_in(conjunct, variable);
  // The conjunct as passed, parentheses included, while the shape's own parts were taken
  // unwrapped.
  if (shape) shape->conjunct = &conjunct;
  return shape;
}

bool access_paths_enabled() {
  return enabled.load(std::memory_order_relaxed);
}

void set_access_paths_enabled(bool on) {
  enabled.store(on, std::memory_order_relaxed);
}

void set_start_log(std::vector<std::string>* l) {
  log = l;
}

std::vector<std::string>* start_log() {
  return log;
}

}  // namespace zub::matching
