// The matcher's driver: decides how each element treats its variable, lays the elements out as
// levels and walks them depth first, handing each complete match to the caller.
//
// Several path patterns are matched in written order, each later one with the variables of the
// earlier ones already bound: it then yields exactly the rows (and the order) a join of
// separately matched path patterns on their shared variables would, without matching any of
// them more than the rows demand.
#include "executor/pattern_matcher/matcher.h"

#include <algorithm>
#include <utility>

#include "executor/context/row_order.h"
#include "executor/evaluator/evaluator.h"
#include "executor/evaluator/operators.h"
#include "executor/pattern_matcher/access_plan.h"
#include "executor/pattern_matcher/levels.h"
#include "executor/pattern_matcher/pattern_checks.h"
#include "result/error.h"
#include "result/interrupt.h"

namespace zub {

namespace {

using matching::ChainState;
using matching::Level;
using matching::Mode;
using matching::Search;

// A named element of the pattern, in written order.
struct Element {
  size_t part;
  ast::Slot slot;
  bool bound;  // as the binder saw it
};

class Plan {
 public:
  explicit Plan(const ast::Pattern& pattern) {
    std::vector<ast::Slot> earlier;  // the variables the parts before this one bind
    size_t seen = 0;                 // elements already looked at
    for (size_t p = 0; p < pattern.parts.size(); ++p) {
      const ast::PatternPart& part = pattern.parts[p];
      const ast::PatternChain& chain = part.element.chain();
      bool reads = matching::map_reads(chain.start.properties, earlier);
      add(p, chain.start.variable, chain.start.slot, chain.start.bound);
      for (const auto& [rel, node] : chain.chain) {
        reads = reads || matching::map_reads(rel.properties, earlier) ||
                matching::map_reads(node.properties, earlier);
        add(p, rel.variable, rel.slot, rel.bound);
        add(p, node.variable, node.slot, node.bound);
      }
      reads_earlier_.push_back(reads);
      for (size_t i = seen; i < elements_.size(); ++i)
        if (!external(elements_[i].slot)) earlier.push_back(elements_[i].slot);
      seen = elements_.size();
      if (named(part.variable, part.slot)) earlier.push_back(part.slot);
    }
  }

  // Whether an inline map of part `p` reads a variable of an earlier part: then it finds rows
  // only on the rows of those parts, and is not matched by itself.
  bool reads_earlier(size_t p) const { return reads_earlier_[p]; }

  // How the named element with index `index` (in written order) treats its variable, when the
  // parts in `active` are matched together, or its part by itself (`alone`). A part out of
  // `active` before it was left out: its new variables hold null.
  Mode mode(size_t index, const std::vector<bool>& active, bool alone) const {
    const Element& me = elements_[index];
    const Element* first = nullptr;
    const Element* first_in_part = nullptr;
    size_t binding_part = me.part;
    bool binding_found = alone;
    for (const Element& e : elements_) {
      if (e.slot != me.slot) continue;
      if (first == nullptr) first = &e;
      if (e.part == me.part && first_in_part == nullptr) first_in_part = &e;
      if (!binding_found && active[e.part]) {
        binding_part = e.part;
        binding_found = true;
      }
    }
    if (first->bound) return Mode::Bound;  // bound before this pattern
    // Null, from a part left out before this one: matches nothing.
    if (first->part < me.part && !active[first->part]) return Mode::Bound;
    if (binding_part < me.part) return Mode::Bound;  // by an earlier path pattern
    // Within its own path pattern the first element binds it; later ones check it.
    return first_in_part == &me ? Mode::Introduce : Mode::Bound;
  }

  static bool named(const std::optional<std::string>& variable, ast::Slot slot) {
    return variable && slot != ast::kNoSlot;
  }

  // The index of the first named element of `part`.
  size_t first_of_part(size_t part) const {
    size_t i = 0;
    while (i < elements_.size() && elements_[i].part < part) ++i;
    return i;
  }

  // Whether the variable was bound before this pattern (by the input row).
  bool external(ast::Slot slot) const {
    for (const Element& e : elements_)
      if (e.slot == slot) return e.bound;
    return true;
  }

  // The new variables of the parts before `end` that are out of `active` (left out): they hold
  // null from the moment their part is left out, so later parts see them so.
  std::vector<ast::Slot> left_out_slots(const ast::Pattern& pattern,
                                        const std::vector<bool>& active, size_t end) const {
    std::vector<ast::Slot> slots;
    for (const Element& e : elements_) {
      if (e.part >= end || active[e.part] || e.bound) continue;
      if (std::find(slots.begin(), slots.end(), e.slot) != slots.end()) continue;
      if (first_part_of(e.slot) == e.part) slots.push_back(e.slot);
    }
    for (size_t p = 0; p < end; ++p)
      if (!active[p] && named(pattern.parts[p].variable, pattern.parts[p].slot))
        slots.push_back(pattern.parts[p].slot);
    return slots;
  }

 private:
  void add(size_t part, const std::optional<std::string>& variable, ast::Slot slot, bool bound) {
    if (named(variable, slot)) elements_.push_back(Element{part, slot, bound});
  }

  size_t first_part_of(ast::Slot slot) const {
    for (const Element& e : elements_)
      if (e.slot == slot) return e.part;
    return 0;
  }

  std::vector<Element> elements_;
  std::vector<bool> reads_earlier_;
};

// A conjunct whose operand one evaluation serves (PatternSearch::add_operand).
struct ConstantOperand {
  const ast::Expression* conjunct = nullptr;
  const ast::Expression* target = nullptr;      // v.k or id(v)
  const ast::Expression* expression = nullptr;  // e
  bool in_list = false;
  bool per_run = false;  // reads only the input row: kept for the run, else while the level steps
  size_t level = 0;
  bool held = false;
  Value value;
  const std::string* key = nullptr;  // v.k of the level's node: its record answers it
};

class PatternSearch {
 public:
  // Lays out the levels of the active parts (or of `only`, matched by itself).
  // `where`: the clause's WHERE, which the search applies to every match it yields (null: none).
  PatternSearch(const ast::Pattern& pattern, QueryContext& context, const std::vector<bool>& active,
                std::optional<size_t> only, const ast::Expression* where, bool choose_access)
      : pattern_(pattern), plan_(pattern), search_{work_, &context, nodes_}, where_(where) {
    // Levels keep references to their chain and start access: sized once and never grown.
    chains_.resize(pattern_.parts.size());
    starts_.resize(pattern_.parts.size());
    size_t count = 0;
    size_t steps = 0;
    for (const ast::PatternPart& part : pattern_.parts) {
      count += part.element.chain().chain.size() + 2;
      steps += part.element.chain().chain.size();
    }
    levels_.reserve(count);
    steps_.resize(steps);
    step_levels_.reserve(steps);
    const size_t end = only ? *only : pattern_.parts.size();
    left_out_ = plan_.left_out_slots(pattern_, active, end);
    for (size_t p = 0; p < end; ++p) {
      if (active[p] || pattern_.parts[p].order_bit == 0) continue;
      left_out_order_ |= pattern_.parts[p].order_bit;
      order_slot_ = pattern_.parts[p].order_slot;
    }
    // A part tested on the rows of the parts before it takes those along.
    const bool with_earlier = only && plan_.reads_earlier(*only);
    const bool alone = only && !with_earlier;
    for (size_t p = 0; p < pattern_.parts.size(); ++p) {
      if (only ? !(*only == p || (with_earlier && p < *only && active[p])) : !active[p]) continue;
      const ast::PatternPart& part = pattern_.parts[p];
      size_t index = plan_.first_of_part(p);
      auto mode = [&](const auto& element) {
        if (!Plan::named(element.variable, element.slot)) return Mode::Anonymous;
        const Mode m = plan_.mode(index++, active, alone);
        // The level about to be laid out binds it.
        if (m == Mode::Introduce) binds(element.slot);
        return m;
      };
      const ast::PatternChain& chain = part.element.chain();
      if (part.element.kind() != ast::PatternElement::Kind::Chain) {
        if (Plan::named(part.variable, part.slot)) binds(part.slot);
        const Mode start = mode(chain.start);
        Mode rel = Mode::Anonymous, end = start;
        for (const auto& [r, n] : chain.chain) {
          rel = mode(r);
          end = mode(n);
        }
        if (chain.chain.empty()) end = Mode::Anonymous;
        levels_.push_back(matching::make_shortest_level(search_, part, start, rel, end));
        continue;
      }
      ChainState& state = chains_[p];
      start_levels_.emplace_back(levels_.size(), p);
      settled_at_.resize(levels_.size() + 1, nullptr);
      settled_at_[levels_.size()] = &starts_[p].settled;
      levels_.push_back(
          matching::make_start_level(search_, state, chain.start, mode(chain.start), starts_[p]));
      for (size_t i = 0; i < chain.chain.size(); ++i) {
        const auto& [rel, node] = chain.chain[i];
        const Mode rel_mode = mode(rel);
        const Mode node_mode = mode(node);
        const bool read_later = i + 1 < chain.chain.size() || Plan::named(part.variable, part.slot);
        matching::StepAccess& access = steps_[step_levels_.size()];
        step_levels_.push_back(StepAt{levels_.size(), &rel, &node, &access});
        levels_.push_back(matching::make_step_level(search_, state, rel, rel_mode, node, node_mode,
                                                    reserved_after(chain, i), read_later, access));
      }
      // Without a path variable the part's end would only pass each match on.
      if (Plan::named(part.variable, part.slot)) {
        binds(part.slot);
        levels_.push_back(matching::make_part_end_level(search_, state, part));
      }
    }
    if (choose_access) choose_access_paths();
  }

  PatternSearch(const PatternSearch&) = delete;
  PatternSearch& operator=(const PatternSearch&) = delete;

  // Runs from now on are of `context`'s query.
  void attach(QueryContext& context) { search_.run_context = &context; }

  // Lets go of what the last run left (values, store cursors, large buffers), so that the search
  // can wait for a later query.
  void release() {
    for (auto& level : levels_) level->release();
    for (ChainState& chain : chains_) chain.release();
    nodes_.clear();
    for (Value& v : work_) v = Value();
  }

  // Matches against `row`; `on_match` gets the working row, and returning false stops the walk
  // (and the result is false).
  template <class OnMatch>
  bool run(const Row& row, OnMatch&& on_match) {
    work_ = row;
    leave_out();
    return walk(on_match);
  }

  // The same, working in `row` itself for the length of the run instead of in a copy.
  template <class OnMatch>
  bool run_in_place(Row& row, OnMatch&& on_match) {
    work_.swap(row);
    struct Back {
      Row& work;
      Row& row;
      ~Back() { work.swap(row); }
    } back{work_, row};
    leave_out();
    return walk(on_match);
  }

 private:
  void leave_out() {
    for (ast::Slot slot : left_out_) work_[slot] = Value::null();
    // A left-out part shows its names as a row without any match does.
    if (left_out_order_ != 0) mark_row_order(work_, order_slot_, left_out_order_);
  }

  template <class OnMatch>
  bool walk(OnMatch& on_match) {
    ++search_.runs;
    if (levels_.empty()) return !where_ || keeps(work_) ? on_match(work_) : true;
    std::fill(deferred_.begin(), deferred_.end(), uint8_t(0));
    before_deferred_ = false;
    // Tests that read nothing the pattern binds hold or fail for every match alike.
    if (!before_.empty() && !passes(before_, before_deferred_)) return true;
    // The levels poll at each match they hand on; a WHERE left for the full match filters it
    // first.
    auto kept = [this, &on_match](Row& row) { return !keeps(row) || on_match(row); };
    const matching::MatchSink sink =
        where_ ? matching::MatchSink(kept) : matching::MatchSink(on_match);
    const size_t last = levels_.size() - 1;
    size_t k = 0;
    for (ConstantOperand& operand : operands_) operand.held = false;
    levels_[0]->init();
    for (;;) {
      poll_interrupt();
      if (k == last) {
        // The last level hands on its fits itself.
        if (!levels_[k]->drain(work_, sink)) return false;
        if (k == 0) return true;
        --k;
      } else if (levels_[k]->next()) {
        if (tests_.empty() || tests_[k].empty() || passes(k, deferred_[k], settled(k))) {
          levels_[++k]->init();
          if (!operands_.empty()) forget_operands(k);
        }
      } else if (k == 0) {
        return true;
      } else {
        --k;
      }
    }
  }

  // The level that binds `slot` from now on is the next one laid out.
  void binds(ast::Slot slot) { bound_at_.emplace_back(slot, levels_.size()); }

  // The starts learn which WHERE conjuncts name their candidates, and whether their inline key
  // is the same for every candidate.
  void choose_access_paths() {
    if (levels_.empty()) return;
    if (where_ != nullptr) place_conjuncts();
    for (const auto& [level, part] : start_levels_) {
      const ast::NodePattern& start = pattern_.parts[part].element.chain().start;
      matching::StartAccess& access = starts_[part];
      const std::optional<size_t> own = start.variable ? level_binding(start.slot) : std::nullopt;
      if (own && *own == level && !tests_.empty()) {
        for (const ast::Expression* conjunct : tests_[level])
          if (auto seek = matching::seek_shape(*conjunct, start.slot))
            access.seeks.push_back(*seek);
        std::stable_partition(access.seeks.begin(), access.seeks.end(), [](const auto& seek) {
          return seek.kind == matching::SeekShape::Kind::Id;
        });
      }
      access.entries = entry_scopes(start.properties, level);
      const ast::ExpressionMap* map = start.properties ? start.properties->map() : nullptr;
      if (map != nullptr && !map->empty()) {
        const matching::ExpressionReads reads = matching::reads_of(map->entries().front().second);
        access.map_key_constant = !reads.pinned;
        for (ast::Slot slot : reads.slots)
          if (std::optional<size_t> at = level_binding(slot); at && *at >= level)
            access.map_key_constant = false;
      }
    }
    for (const StepAt& step : step_levels_) {
      step.access->relationship_entries = entry_scopes(step.relationship->properties, step.level);
      step.access->node_entries = entry_scopes(step.node->properties, step.level);
    }
    add_record_filters();
  }

  // How long one evaluation of each entry of an inline map tested at `level` holds.
  std::vector<matching::EntryScope> entry_scopes(const std::optional<ast::Properties>& properties,
                                                 size_t level) const {
    return matching::entry_scopes(properties, [&](ast::Slot slot) {
      const std::optional<size_t> at = level_binding(slot);
      if (!at) return matching::EntryScope::Run;
      return *at < level ? matching::EntryScope::Step : matching::EntryScope::Candidate;
    });
  }

  // Splits the WHERE into its conjuncts and gives each to the first level after which every
  // variable it reads is bound.
  void place_conjuncts() {
    const size_t last = levels_.size() - 1;
    tests_.assign(levels_.size(), {});
    deferred_.assign(levels_.size(), 0);
    for (const ast::Expression* conjunct : matching::split_conjuncts(*where_)) {
      const matching::ExpressionReads reads = matching::reads_of(*conjunct);
      std::optional<size_t> level;
      for (ast::Slot slot : reads.slots)
        if (std::optional<size_t> at = level_binding(slot))
          level = std::max(level.value_or(0), *at);
      // What varies or is not followed runs where the written WHERE runs it.
      if (reads.pinned) level = last;
      if (!level) {
        before_.push_back(conjunct);
      } else {
        tests_[*level].push_back(conjunct);
        add_operand(*conjunct, *level);
      }
    }
  }

  // A conjunct `v.k = e`, `e = v.k` or `v.k IN e` (or over id(v)) tested after the level that
  // binds v, whose `e` reads nothing bound at or after that level, keeps `e`'s value for the
  // level's other candidates instead of evaluating it for each.
  void add_operand(const ast::Expression& conjunct, size_t level) {
    operand_of_.resize(tests_.size());
    std::vector<int32_t>& of_level = operand_of_[level];
    of_level.resize(tests_[level].size(), -1);
    std::optional<matching::SeekShape> seek;
    for (const auto& [slot, at] : bound_at_)
      if (at == level && (seek = matching::seek_shape(conjunct, slot))) break;
    if (!seek) return;
    const matching::ExpressionReads reads = matching::reads_of(*seek->value);
    if (reads.pinned || seek->value->get_if<ast::Literal>() ||
        seek->value->get_if<ast::Parameter>())
      return;
    bool per_run = true;
    for (ast::Slot slot : reads.slots) {
      const std::optional<size_t> at = level_binding(slot);
      if (at && *at >= level) return;
      per_run = per_run && !at;
    }
    const auto& e = conjunct;
    const ast::Expression* target = nullptr;
    if (const auto* b = e.get_if<ast::BinaryOp>()) {
      target = &*b->left == seek->value ? &*b->right : &*b->left;
    } else {
      target = &*e.get_if<ast::InPredicate>()->element;
    }
    of_level.back() = static_cast<int32_t>(operands_.size());
    ConstantOperand& operand = operands_.emplace_back();
    operand.conjunct = &conjunct;
    operand.target = target;
    operand.expression = seek->value;
    operand.in_list = seek->in_list;
    operand.per_run = per_run;
    operand.level = level;
    // About the level's node (not its relationship): its stored record answers it.
    if (seek->kind == matching::SeekShape::Kind::Property &&
        is_node_of(level, slot_of(*seek, level)))
      operand.key = seek->key;
  }

  // The variable bound at `level` that `seek` names.
  ast::Slot slot_of(const matching::SeekShape& seek, size_t level) const {
    for (const auto& [slot, at] : bound_at_)
      if (at == level && matching::seek_shape(*seek.conjunct, slot)) return slot;
    return ast::kNoSlot;
  }

  // Whether `slot` is the node variable a start or step at `level` binds.
  bool is_node_of(size_t level, ast::Slot slot) const {
    if (slot == ast::kNoSlot) return false;
    for (const auto& [at, part] : start_levels_)
      if (at == level) return pattern_.parts[part].element.chain().start.slot == slot;
    for (const StepAt& step : step_levels_)
      if (step.level == level) return step.node->slot == slot;
    return false;
  }

  // The record filters of the levels whose conjuncts a node's stored record answers.
  void add_record_filters() {
    for (const ConstantOperand& operand : operands_) {
      if (operand.key == nullptr) continue;
      matching::RecordFilter* filter = nullptr;
      for (const auto& f : filters_)
        if (f->level == operand.level) filter = f.get();
      if (filter != nullptr) continue;
      filters_.push_back(std::make_unique<LevelFilter>(*this, operand.level));
      filter = filters_.back().get();
      for (const auto& [at, part] : start_levels_)
        if (at == operand.level) starts_[part].filter = filter;
      for (const StepAt& step : step_levels_)
        if (step.level == operand.level) step.access->node_filter = filter;
    }
  }

  // Whether the conjuncts of `level` that a node's record answers may hold for `node`.
  bool record_accepts(size_t level, const GraphNode& node) {
    const ast::Expression* const holds = settled(level);
    for (ConstantOperand& operand : operands_) {
      if (operand.level != level || operand.key == nullptr || operand.conjunct == holds) continue;
      if (!operand.held) {
        try {
          operand.value = evaluate(*operand.expression, work_, *search_.run_context);
          operand.held = true;
        } catch (const Error&) {
          continue;  // the test raises it where the written WHERE would
        }
      }
      if (!may_hold(operand, node.properties.find(*operand.key))) return false;
    }
    return true;
  }

  // Whether `stored = value` (or `stored IN value`) can be true; false only where it is not.
  static bool may_hold(const ConstantOperand& operand, const PropertyValue* stored) {
    if (!operand.in_list) return equals_true(stored, operand.value);
    if (operand.value.is_null()) return false;
    if (!operand.value.is_list()) return true;  // the test raises or answers
    for (const Value& v : operand.value.as_list())
      if (equals_true(stored, v)) return true;
    return false;
  }

  // Whether `stored = value` is true.
  static bool equals_true(const PropertyValue* stored, const Value& value) {
    if (stored == nullptr || stored->is_null() || value.is_null()) return false;
    switch (stored->kind()) {
      case PropertyKind::Integer:
      case PropertyKind::Float:
      case PropertyKind::String:
      case PropertyKind::Bool:
        // The pattern's equality, which is `=` on these kinds (NaN equals nothing).
        return matching::property_equals(value, stored);
      default: {
        const Value equal = values_equal(Value::from_property(*stored), value);
        return equal.is_bool() && equal.as_bool();
      }
    }
  }

  // Level `k` starts on new candidates: the kept operands that read the levels before it go.
  void forget_operands(size_t k) {
    for (ConstantOperand& operand : operands_)
      if (operand.level == k && !operand.per_run) operand.held = false;
  }

  // Test `i` of level `k` on the working row.
  const Value& evaluate_test(size_t k, size_t i, Row& row, Value& scratch) {
    const ast::Expression& test = *tests_[k][i];
    QueryContext& context = *search_.run_context;
    const int32_t at = k < operand_of_.size() && i < operand_of_[k].size() ? operand_of_[k][i] : -1;
    if (at < 0) return evaluate_ref(test, row, context, scratch);
    ConstantOperand& operand = operands_[static_cast<size_t>(at)];
    Value target_scratch;
    const Value& target = evaluate_ref(*operand.target, row, context, target_scratch);
    if (!operand.held) {
      // An error leaves it unheld, to be raised again where the conjunct is tested again.
      operand.value = evaluate(*operand.expression, row, context);
      operand.held = true;
    }
    const Value& value = operand.value;
    if (operand.in_list) return scratch = eval::in_list(target, value);
    if (target.is_null() || value.is_null()) return scratch = Value();
    auto nan = [](const Value& v) { return v.is_float() && v.as_float() != v.as_float(); };
    if (nan(target) || nan(value)) return scratch = Value::boolean(false);
    return scratch = values_equal(target, value);
  }

  // The conjunct the start at level `k` settled on its current run, if any.
  const ast::Expression* settled(size_t k) const {
    return k < settled_at_.size() && settled_at_[k] ? *settled_at_[k] : nullptr;
  }

  // The level that binds `slot` in this search; none when it is bound before the search starts
  // (by the input row, or null for a part left out).
  std::optional<size_t> level_binding(ast::Slot slot) const {
    for (const auto& [s, level] : bound_at_)
      if (s == slot) return level;
    return std::nullopt;
  }

  // The conjuncts of one level, on its current fit: false when one of them rejects it. One that
  // fails to evaluate rejects nothing here: the whole WHERE is then evaluated as written on each
  // full match, raising its error only where the written query raises it.
  bool passes(const std::vector<const ast::Expression*>& tests, uint8_t& deferred) {
    bool failed = false;
    for (const ast::Expression* test : tests) {
      Value scratch;
      try {
        if (!is_truthy(evaluate_ref(*test, work_, *search_.run_context, scratch))) return false;
      } catch (const Error&) {
        failed = true;
      }
    }
    deferred = failed;
    return true;
  }
  // The same for the tests of level `k`.
  bool passes(size_t k, uint8_t& deferred, const ast::Expression* settled) {
    bool failed = false;
    for (size_t i = 0; i < tests_[k].size(); ++i) {
      if (tests_[k][i] == settled) continue;
      Value scratch;
      try {
        if (!is_truthy(evaluate_test(k, i, work_, scratch))) return false;
      } catch (const Error&) {
        failed = true;
      }
    }
    deferred = failed;
    return true;
  }

  // Whether a full match stays. The conjuncts of earlier levels held (or failed to evaluate); the
  // last level's, taken in written order as AND takes them, decide the rest.
  bool keeps(Row& row) {
    QueryContext& context = *search_.run_context;
    const bool any_deferred = before_deferred_ || std::find(deferred_.begin(), deferred_.end(),
                                                            uint8_t(1)) != deferred_.end();
    if (tests_.empty() || any_deferred) return is_truthy(evaluate(*where_, row, context));
    bool unknown = false;
    const size_t last = tests_.size() - 1;
    const ast::Expression* const holds = settled(last);
    for (size_t i = 0; i < tests_[last].size(); ++i) {
      if (tests_[last][i] == holds) continue;
      Value scratch;
      const Value& v = evaluate_test(last, i, row, scratch);
      if (v.is_null()) {
        unknown = true;
      } else if (!is_truthy(v)) {
        return false;
      }
    }
    return !unknown;
  }

  // The slots of later steps' relationship variables that the input row binds.
  std::vector<ast::Slot> reserved_after(const ast::PatternChain& chain, size_t step) const {
    std::vector<ast::Slot> slots;
    for (size_t j = step + 1; j < chain.chain.size(); ++j) {
      const ast::RelationshipPattern& rel = chain.chain[j].first;
      if (rel.variable && rel.slot != ast::kNoSlot && plan_.external(rel.slot))
        slots.push_back(rel.slot);
    }
    return slots;
  }

  const ast::Pattern& pattern_;
  Plan plan_;
  Row work_;
  matching::NodeValues nodes_;
  Search search_;
  std::vector<ChainState> chains_;
  std::vector<std::unique_ptr<Level>> levels_;
  std::vector<ast::Slot> left_out_;  // variables of left-out parts, null for every run
  uint64_t left_out_order_ = 0;      // their order bits
  ast::Slot order_slot_ = ast::kNoSlot;
  const ast::Expression* where_;
  std::vector<matching::StartAccess> starts_;  // by part
  std::vector<matching::StepAccess> steps_;    // by relationship step, laid out
  struct StepAt {
    size_t level;
    const ast::RelationshipPattern* relationship;
    const ast::NodePattern* node;
    matching::StepAccess* access;
  };
  std::vector<StepAt> step_levels_;
  std::vector<std::pair<size_t, size_t>> start_levels_;    // (level, part) of each chain start
  std::vector<const ast::Expression* const*> settled_at_;  // by level: a start's settled conjunct
  std::vector<std::pair<ast::Slot, size_t>> bound_at_;     // the level binding each new variable
  // WHERE conjuncts placed: before any level, and after each level (empty: all tested at the
  // end, as written).
  std::vector<const ast::Expression*> before_;
  std::vector<std::vector<const ast::Expression*>> tests_;
  // Conjuncts whose operand one evaluation serves, and by level and test the index of a test's
  // operand (-1: none).
  class LevelFilter final : public matching::RecordFilter {
   public:
    LevelFilter(PatternSearch& search, size_t level) : level(level), search_(search) {}
    bool accepts(const GraphNode& node) override { return search_.record_accepts(level, node); }
    const size_t level;

   private:
    PatternSearch& search_;
  };
  std::vector<std::unique_ptr<LevelFilter>> filters_;
  std::vector<ConstantOperand> operands_;
  std::vector<std::vector<int32_t>> operand_of_;
  // Whether a conjunct of the level's current fit (or of before_) failed to evaluate.
  std::vector<uint8_t> deferred_;
  uint8_t before_deferred_ = false;
};

// The optional rule over a pattern's parts: `search(active, only)` gives the search of the
// active parts (every part when `active` is null), or of part `only` matched by itself.
// `active` is scratch space for the parts taking part.
// `row` is const unless `in_place`.
template <bool in_place, class InputRow, class SearchFor>
bool match_parts(const ast::Pattern& pattern, InputRow& row, bool optional, SearchFor&& search,
                 const MatchCallback& on_match, std::vector<bool>& active) {
  const size_t parts = pattern.parts.size();
  const std::vector<bool>* taking_part = nullptr;  // every part
  if (optional && parts > 1) {
    // A path pattern that finds nothing by itself is left out rather than ending the match.
    active.assign(parts, true);
    bool any = false;
    for (size_t p = 0; p < parts; ++p) {
      active[p] = !search(&active, p).run(row, [](Row&) { return false; });
      any = any || active[p];
    }
    if (!any) return true;
    taking_part = &active;
  }
  if constexpr (in_place) {
    return search(taking_part, std::nullopt).run_in_place(row, on_match);
  } else {
    return search(taking_part, std::nullopt).run(row, on_match);
  }
}

}  // namespace

bool match_pattern(const ast::Pattern& pattern, const Row& row, QueryContext& context,
                   const MatchCallback& on_match, bool optional, KeptSearch* keep) {
  PatternMatcher matcher(pattern, context, optional, nullptr, keep);
  return matcher.match(row, on_match);
}

// The searches a matcher has laid out, by the parts they match.
class PatternMatcher::Searches {
 public:
  Searches(const ast::Pattern& pattern, QueryContext& context, bool optional,
           const ast::Expression* where)
      : pattern(pattern),
        context(&context),
        optional(optional),
        where(where),
        choose_access(matching::access_paths_enabled()) {}

  // `active` null: every part.
  PatternSearch& get(const std::vector<bool>* active, std::optional<size_t> only) {
    // Every part together: the search nearly every match runs, kept in place.
    if (!only &&
        (active == nullptr || std::find(active->begin(), active->end(), false) == active->end())) {
      if (!all_)
        all_.emplace(pattern, *context, std::vector<bool>(pattern.parts.size(), true), only, where,
                     choose_access);
      return *all_;
    }
    // A part matched by itself sees which parts before it were left out.
    for (Entry& e : entries_)
      if (e.only == only && e.active == *active) return *e.search;
    // A part matched by itself only probes for a match: the WHERE is not its business.
    entries_.push_back(
        Entry{*active, only,
              std::make_unique<PatternSearch>(pattern, *context, *active, only,
                                              only ? nullptr : where, choose_access)});
    return *entries_.back().search;
  }

  void attach(QueryContext& c) {
    context = &c;
    if (all_) all_->attach(c);
    for (Entry& e : entries_) e.search->attach(c);
  }

  void release() {
    if (all_) all_->release();
    for (Entry& e : entries_) e.search->release();
  }

  const ast::Pattern& pattern;
  QueryContext* context;
  const bool optional;
  const ast::Expression* const where;
  const bool choose_access;  // laid out with access paths chosen
  bool running = false;
  bool clean = true;         // no run of it ended by an error
  std::vector<bool> active;  // scratch of match_parts

 private:
  struct Entry {
    std::vector<bool> active;
    std::optional<size_t> only;
    std::unique_ptr<PatternSearch> search;
  };
  std::optional<PatternSearch> all_;
  std::vector<Entry> entries_;
};

PatternMatcher::PatternMatcher(const ast::Pattern& pattern, QueryContext& context, bool optional,
                               const ast::Expression* where, KeptSearch* keep)
    : pattern_(pattern),
      keep_(keep),
      searches_(keep != nullptr ? std::static_pointer_cast<Searches>(std::exchange(*keep, nullptr))
                                : nullptr) {
  if (!searches_ || searches_->optional != optional || searches_->where != where ||
      searches_->choose_access != matching::access_paths_enabled())
    searches_ = std::make_shared<Searches>(pattern, context, optional, where);
  searches_->attach(context);
}

PatternMatcher::~PatternMatcher() {
  // A search that an error cut short is not lent again.
  if (keep_ == nullptr || !searches_->clean) return;
  searches_->release();
  *keep_ = std::move(searches_);
}

template <bool in_place, class InputRow>
bool PatternMatcher::run(InputRow& row, const MatchCallback& on_match) {
  Searches& s = *searches_;
  if (s.running) throw Error::Internal("pattern matcher re-entered while matching");
  s.running = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{s.running};
  auto lay_out = [&](const std::vector<bool>* active,
                     std::optional<size_t> only) -> PatternSearch& { return s.get(active, only); };
  s.clean = false;
  const bool completed =
      match_parts<in_place>(s.pattern, row, s.optional, lay_out, on_match, s.active);
  s.clean = true;
  return completed;
}

bool PatternMatcher::match(const Row& row, const MatchCallback& on_match) {
  return run<false>(row, on_match);
}

bool PatternMatcher::match_in_place(Row& row, const MatchCallback& on_match) {
  return run<true>(row, on_match);
}

}  // namespace zub
