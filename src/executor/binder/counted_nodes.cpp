#include "executor/binder/counted_nodes.h"

#include <strings.h>

#include <type_traits>
#include <variant>
#include <vector>

#include "ast/expression_children.h"

namespace zub {
namespace {

using ast::Slot;

template <class>
inline constexpr bool kAlwaysFalse = false;

// How a single query names each slot: `mentions` counts every place that reads, writes or binds
// it, except the sole argument of count(...) and the target of a property read `v.key` (those
// reads are kept in `property_reads`).
class SlotUses {
 public:
  void walk(const ast::SingleQuery& query) {
    for (const ast::Clause& c : query.clauses) {
      if (const auto* create = std::get_if<ast::CreateClause>(&c.node)) {
        walk_create(*create);
      } else {
        stack_.push_back(&c);
      }
    }
    run();
  }

  uint32_t mentions(Slot slot) const { return slot < mentions_.size() ? mentions_[slot] : 0; }
  // Every `v.key` whose target is a variable, with its slot.
  const std::vector<std::pair<Slot, const ast::PropertyAccess*>>& property_reads() const {
    return property_reads_;
  }
  // Whether the query (nested ones included) has a clause that can change the store.
  bool writes() const { return writes_; }
  // Every id(v), with v's slot; not counted in mentions().
  const std::vector<std::pair<Slot, const ast::FunctionCall*>>& id_reads() const {
    return id_reads_;
  }
  // Uses as a bound node of a top-level CREATE (see walk_create), not counted in mentions().
  uint32_t created_ends(Slot slot) const { return slot < ends_.size() ? ends_[slot] : 0; }

 private:
  using Item = std::variant<const ast::Expression*, const ast::PatternPart*, const ast::Clause*,
                            const ast::UpdateClause*, const ast::Query*, const ast::SetClause*,
                            const ast::Projection*>;

  void mention(Slot slot) {
    if (slot == ast::kNoSlot) return;
    if (slot >= mentions_.size()) mentions_.resize(size_t(slot) + 1, 0);
    ++mentions_[slot];
  }

  void push(const ast::Expression& e) { stack_.push_back(&e); }
  template <class T>
  void push(const std::optional<T>& e) {
    if (e) push(*e);
  }
  template <class T>
  void push(const std::optional<ast::Box<T>>& e) {
    if (e) push(**e);
  }
  void push(const ast::Pattern& pattern) {
    for (const ast::PatternPart& part : pattern.parts) stack_.push_back(&part);
  }
  void push(const std::optional<ast::Properties>& properties) {
    if (!properties) return;
    if (const ast::ExpressionMap* map = properties->map())
      for (const auto& entry : *map) push(entry.second);
  }

  void run() {
    while (!stack_.empty()) {
      const Item item = stack_.back();
      stack_.pop_back();
      std::visit([this](const auto* p) { visit(*p); }, item);
    }
  }

  void visit(const ast::PatternPart& part) {
    mention(part.slot);
    const ast::PatternChain& chain = part.element.chain();
    mention(chain.start.slot);
    push(chain.start.properties);
    for (const auto& [rel, node] : chain.chain) {
      mention(rel.slot);
      push(rel.properties);
      mention(node.slot);
      push(node.properties);
    }
  }

  // A top-level CREATE reads nothing of a bound node but its id, unless a path variable takes
  // the node's value: such an element is not a mention.
  void walk_create(const ast::CreateClause& create) {
    writes_ = true;
    for (const ast::PatternPart& part : create.pattern.parts) {
      if (part.variable) {
        stack_.push_back(&part);
        continue;
      }
      const ast::PatternChain& chain = part.element.chain();
      visit_created_node(chain.start);
      for (const auto& [rel, node] : chain.chain) {
        mention(rel.slot);
        push(rel.properties);
        visit_created_node(node);
      }
    }
  }

  void visit_created_node(const ast::NodePattern& node) {
    if (node.bound && node.slot != ast::kNoSlot) {
      if (node.slot >= ends_.size()) ends_.resize(size_t(node.slot) + 1, 0);
      ++ends_[node.slot];
    } else {
      mention(node.slot);
    }
    push(node.properties);
  }

  void visit(const ast::Query& query) {
    for (const ast::SingleQuery& part : query.parts)
      for (const ast::Clause& c : part.clauses) stack_.push_back(&c);
  }

  void visit(const ast::Projection& projection) {
    for (const ast::ProjectionItem& item : projection.items.items) {
      mention(item.slot);
      push(item.expression);
    }
    if (projection.order_by)
      for (const ast::OrderItem& o : *projection.order_by) push(o.expression);
    push(projection.skip);
    push(projection.limit);
  }

  void visit(const ast::SetClause& set) {
    for (const ast::SetItem& item : set.items) {
      std::visit(
          [this](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ast::SetItem::Property>) {
              push(n.target);
              push(n.value);
            } else if constexpr (std::is_same_v<T, ast::SetItem::Labels>) {
              mention(n.slot);
            } else {
              mention(n.slot);
              push(n.value);
            }
          },
          item.node);
    }
  }

  template <class C>
  void visit_clause(const C& c) {
    using T = std::decay_t<C>;
    // A procedure may change the store as well.
    writes_ = writes_ || !(std::is_same_v<T, ast::MatchClause> ||
                           std::is_same_v<T, ast::OptionalMatchClause> ||
                           std::is_same_v<T, ast::WithClause> ||
                           std::is_same_v<T, ast::ReturnClause> ||
                           std::is_same_v<T, ast::UnwindClause>);
    if constexpr (std::is_same_v<T, ast::MatchClause> ||
                  std::is_same_v<T, ast::OptionalMatchClause>) {
      push(c.pattern);
      push(c.where_clause);
    } else if constexpr (std::is_same_v<T, ast::CreateClause>) {
      push(c.pattern);
    } else if constexpr (std::is_same_v<T, ast::MergeClause>) {
      stack_.push_back(&c.pattern);
      if (c.on_create) stack_.push_back(&*c.on_create);
      if (c.on_match) stack_.push_back(&*c.on_match);
    } else if constexpr (std::is_same_v<T, ast::DeleteClause>) {
      for (const ast::Expression& e : c.expressions) push(e);
    } else if constexpr (std::is_same_v<T, ast::SetClause>) {
      stack_.push_back(&c);
    } else if constexpr (std::is_same_v<T, ast::RemoveClause>) {
      for (const ast::RemoveItem& item : c.items) {
        if (const auto* p = std::get_if<ast::RemoveItem::Property>(&item.node)) {
          push(p->target);
        } else {
          mention(std::get<ast::RemoveItem::Labels>(item.node).slot);
        }
      }
    } else if constexpr (std::is_same_v<T, ast::WithClause>) {
      stack_.push_back(&c.projection);
      push(c.where_clause);
    } else if constexpr (std::is_same_v<T, ast::ReturnClause>) {
      stack_.push_back(&c.projection);
    } else if constexpr (std::is_same_v<T, ast::UnwindClause>) {
      mention(c.slot);
      push(c.expression);
    } else if constexpr (std::is_same_v<T, ast::ForeachClause>) {
      mention(c.slot);
      push(c.expression);
      for (const ast::UpdateClause& u : c.clauses) stack_.push_back(&u);
    } else if constexpr (std::is_same_v<T, ast::CallClause>) {
      for (const ast::Expression& e : c.procedure.arguments) push(e);
      if (c.yield_items) {
        for (const ast::YieldItem& y : c.yield_items->items.items) mention(y.slot);
        push(c.yield_items->where_clause);
      }
    } else {
      static_assert(kAlwaysFalse<T>, "every clause is walked");
    }
  }

  void visit(const ast::Clause& clause) {
    std::visit([this](const auto& c) { visit_clause(c); }, clause.node);
  }
  void visit(const ast::UpdateClause& clause) {
    std::visit([this](const auto& c) { visit_clause(c); }, clause.node);
  }

  static bool is_id(const ast::FunctionCall& call) {
    return !call.aggregate && call.namespace_.empty() && call.arguments.size() == 1 &&
           strcasecmp(call.name.c_str(), "id") == 0;
  }

  static bool is_count(const ast::FunctionCall& call) {
    return call.aggregate && call.namespace_.empty() && call.arguments.size() == 1 &&
           strcasecmp(call.name.c_str(), "count") == 0;
  }

  void walk_children(const ast::Expression& expression) {
    ast::for_each_child(expression, [this](const ast::Expression& child) { push(child); });
  }

  void visit(const ast::Expression& expression) {
    std::visit(
        [this, &expression](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, ast::Variable>) {
            mention(n.slot);
          } else if constexpr (std::is_same_v<T, ast::PropertyAccess>) {
            if (const auto* v = n.target->template get_if<ast::Variable>();
                v != nullptr && v->slot != ast::kNoSlot) {
              property_reads_.emplace_back(v->slot, &n);
            } else {
              push(*n.target);
            }
          } else if constexpr (std::is_same_v<T, ast::FunctionCall>) {
            // count(v): only whether v is null is read.
            if (is_count(n) && n.arguments[0].template get_if<ast::Variable>()) return;
            // id(v): only the id is read, which a stand-in holds.
            if (is_id(n)) {
              if (const auto* v = n.arguments[0].template get_if<ast::Variable>();
                  v != nullptr && v->slot != ast::kNoSlot) {
                id_reads_.emplace_back(v->slot, &n);
                return;
              }
            }
            walk_children(expression);
          } else if constexpr (std::is_same_v<T, ast::ListComprehension>) {
            mention(n.slot);
            walk_children(expression);
          } else if constexpr (std::is_same_v<T, ast::PatternComprehension>) {
            mention(n.slot);
            push(n.pattern);
            push(n.filter);
            push(*n.projection);
          } else if constexpr (std::is_same_v<T, ast::ExistsSubquery>) {
            stack_.push_back(n.query.get());
          } else if constexpr (std::is_same_v<T, ast::ReduceExpression>) {
            mention(n.accumulator_slot);
            mention(n.variable_slot);
            walk_children(expression);
          } else if constexpr (std::is_same_v<T, ast::QuantifierExpression>) {
            mention(n.slot);
            walk_children(expression);
          } else if constexpr (std::is_same_v<T, ast::PatternPredicate>) {
            push(n.pattern);
          } else {
            walk_children(expression);
          }
        },
        expression.node);
  }

  std::vector<Item> stack_;
  std::vector<uint32_t> mentions_;
  std::vector<std::pair<Slot, const ast::PropertyAccess*>> property_reads_;
  bool writes_ = false;
  std::vector<uint32_t> ends_;
  std::vector<std::pair<Slot, const ast::FunctionCall*>> id_reads_;
};

// Calls `visit` on each node element of the top-level CREATE clauses' parts that have no path
// variable, in written order.
template <class Visit>
void for_each_created_node(ast::SingleQuery& query, Visit visit) {
  for (ast::Clause& clause : query.clauses) {
    auto* create = std::get_if<ast::CreateClause>(&clause.node);
    if (create == nullptr) continue;
    for (ast::PatternPart& part : create->pattern.parts) {
      if (part.variable) continue;
      ast::PatternChain& chain = std::get<ast::PatternChain>(part.element.node);
      visit(chain.start);
      for (auto& step : chain.chain) visit(step.second);
    }
  }
}

// Lets the bound nodes of the top-level CREATE clauses take the stand-in of their element.
void mark_created_ends(ast::SingleQuery& query, const std::vector<bool>& stand_in) {
  for_each_created_node(query, [&](ast::NodePattern& node) {
    node.takes_stand_in = node.bound && node.slot != ast::kNoSlot && node.slot < stand_in.size() &&
                          stand_in[node.slot];
  });
}

void mark_single_query(ast::SingleQuery& query) {
  SlotUses uses;
  uses.walk(query);
  // Slots read as `v.key` besides count(v). While nothing changes the store during the query, such
  // a read can go to the stored node the id names.
  std::vector<uint32_t> reads;
  for (const auto& [slot, access] : uses.property_reads()) {
    if (slot >= reads.size()) reads.resize(size_t(slot) + 1, 0);
    ++reads[slot];
  }
  auto read_by_property = [&](Slot slot) { return slot < reads.size() && reads[slot] != 0; };
  std::vector<bool> stand_in;       // by slot: bound to the id
  std::vector<bool> node_stand_in;  // by slot: a node element bound to its id
  // A created end reads a node's id; any other value there (a relationship) must stay itself
  // for CREATE's error.
  auto mark = [&](auto& element, bool property_reads_allowed, bool ends_read_id) {
    const uint32_t ends = ends_read_id ? 0 : uses.created_ends(element.slot);
    element.counted_only = element.variable && element.slot != ast::kNoSlot && !element.bound &&
                           uses.mentions(element.slot) + ends == 1 &&
                           (!read_by_property(element.slot) || property_reads_allowed);
    if (element.counted_only) {
      if (element.slot >= stand_in.size()) stand_in.resize(size_t(element.slot) + 1, false);
      stand_in[element.slot] = true;
    }
  };
  const bool nodes_readable = !uses.writes();
  auto mark_node_bound_by = [&](ast::NodePattern& node, bool property_reads_allowed) {
    mark(node, property_reads_allowed, true);
    if (!node.counted_only) return;
    if (node.slot >= node_stand_in.size()) node_stand_in.resize(size_t(node.slot) + 1, false);
    node_stand_in[node.slot] = true;
  };
  for (ast::Clause& clause : query.clauses) {
    ast::Pattern* pattern = nullptr;
    if (auto* m = std::get_if<ast::MatchClause>(&clause.node)) pattern = &m->pattern;
    if (auto* m = std::get_if<ast::OptionalMatchClause>(&clause.node)) pattern = &m->pattern;
    if (pattern == nullptr) continue;
    for (ast::PatternPart& part : pattern->parts) {
      auto* chain = std::get_if<ast::PatternChain>(&part.element.node);
      if (chain == nullptr || part.variable) continue;
      mark_node_bound_by(chain->start, nodes_readable);
      for (auto& [rel, node] : chain->chain) {
        // A variable-length relationship binds a list; only single hops get a stand-in. Their
        // property reads keep the relationship value.
        if (!rel.length) mark(rel, false, false);
        mark_node_bound_by(node, nodes_readable);
      }
    }
  }
  // A node a top-level CREATE makes, read by nothing but id() and count(), binds its id too.
  for_each_created_node(query, [&](ast::NodePattern& node) {
    mark_node_bound_by(node, /*property_reads_allowed=*/false);
  });
  // The walk only read the statement; the reads of stand-in slots are redirected in place.
  for (const auto& [slot, access] : uses.property_reads()) {
    if (slot < stand_in.size() && stand_in[slot]) {
      const_cast<ast::PropertyAccess*>(access)->stored_node = true;
    }
  }
  for (const auto& [slot, call] : uses.id_reads()) {
    if (slot < stand_in.size() && stand_in[slot]) {
      const_cast<ast::FunctionCall*>(call)->id_of_stand_in = true;
    }
  }
  mark_created_ends(query, node_stand_in);
}

}  // namespace

void mark_counted_only_nodes(ast::Statement& statement) {
  if (auto* query = std::get_if<ast::Query>(&statement.node))
    for (ast::SingleQuery& part : query->parts) mark_single_query(part);
}

}  // namespace zub
