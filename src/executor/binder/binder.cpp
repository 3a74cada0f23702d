#include "executor/binder/binder.h"

#include <re2/re2.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "executor/binder/aggregate_names.h"
#include "executor/binder/constant_regex.h"
#include "executor/functions/aggregate_registry.h"
#include "procedures/procedure_registry.h"
#include "test_procedures/test_procedure_registry.h"

namespace zub {
namespace {

using ast::Slot;

// The names visible at one point of a query, in the order of their first binding. Local names
// (comprehension and pattern variables) are pushed at the end and popped again, so a lookup
// searches from the end.
struct Scope {
  std::vector<std::pair<std::string, Slot>> names;

  Slot find(std::string_view name) const {
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    return ast::kNoSlot;
  }
  // A clause-level binding: a name already present keeps its position and takes the new slot.
  void bind(const std::string& name, Slot slot) {
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (it->first == name) {
        it->second = slot;
        return;
      }
    }
    names.emplace_back(name, slot);
  }

  // Names that a row shows in one of two orders: as `names` lists them, or, when the row's order
  // slot carries `bit`, in the order `other`.
  struct Variant {
    uint64_t bit;
    std::vector<std::string> other;
  };
  std::vector<Variant> variants;
};

class Binder {
 public:
  explicit Binder(const FunctionRegistry& functions) : functions_(functions) {}

  bool reusable() const { return reusable_; }

  void bind_top_query(ast::Query& query) {
    for (ast::SingleQuery& part : query.parts) {
      next_slot_ = 0;
      order_slot_ = ast::kNoSlot;
      order_bits_ = 0;
      Scope scope;
      bind_single_query(part, scope);
      part.frame_width = next_slot_;
    }
    query.parameter_names = std::move(parameter_names_);
  }

 private:
  Slot fresh() { return next_slot_++; }

  Slot parameter_slot(const std::string& name) {
    auto [it, inserted] = parameter_index_.try_emplace(name, Slot(parameter_names_.size()));
    if (inserted) parameter_names_.push_back(name);
    return it->second;
  }

  // ---- queries and clauses ----

  void bind_single_query(ast::SingleQuery& query, Scope& scope) {
    for (ast::Clause& clause : query.clauses) bind_clause(clause, scope);
  }

  void bind_nested_query(ast::Query& query, const Scope& outer) {
    ++nested_;
    for (ast::SingleQuery& part : query.parts) {
      Scope scope = outer;
      bind_single_query(part, scope);
    }
    --nested_;
  }

  void bind_clause(ast::Clause& clause, Scope& scope) {
    std::visit(
        [&](auto& c) {
          using T = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<T, ast::MatchClause> ||
                        std::is_same_v<T, ast::OptionalMatchClause>) {
            // A part OPTIONAL MATCH leaves out shows its new names in the order of the
            // pattern's variables: a path before its elements.
            const Columns other =
                std::is_same_v<T, ast::OptionalMatchClause> ? Columns::LeftOut : Columns::AsMatched;
            bind_pattern(c.pattern, scope, nullptr, true, Columns::AsMatched, other);
            if (c.where_clause) bind_expression(*c.where_clause, scope);
          } else if constexpr (std::is_same_v<T, ast::CreateClause>) {
            bind_pattern(c.pattern, scope, nullptr, true, Columns::AsCreated);
          } else if constexpr (std::is_same_v<T, ast::MergeClause>) {
            ast::Pattern one;  // bind the single part through the pattern walk
            one.parts.push_back(std::move(c.pattern));
            // Every inline map is evaluated (for its nulls) before anything of the pattern is
            // bound: it sees the names before the MERGE only. A row MERGE creates shows its
            // names as CREATE binds them.
            const Scope before = scope;
            bind_pattern(one, scope, nullptr, false, Columns::AsMatched, Columns::AsCreated);
            bind_pattern_expressions(one, before);
            c.pattern = std::move(one.parts.front());
            if (c.on_create) bind_set(*c.on_create, scope);
            if (c.on_match) bind_set(*c.on_match, scope);
          } else if constexpr (std::is_same_v<T, ast::DeleteClause>) {
            for (ast::Expression& e : c.expressions) bind_expression(e, scope);
          } else if constexpr (std::is_same_v<T, ast::SetClause>) {
            bind_set(c, scope);
          } else if constexpr (std::is_same_v<T, ast::RemoveClause>) {
            for (ast::RemoveItem& item : c.items) {
              if (auto* p = std::get_if<ast::RemoveItem::Property>(&item.node)) {
                bind_expression(p->target, scope);
              } else if (auto* l = std::get_if<ast::RemoveItem::Labels>(&item.node)) {
                l->slot = scope.find(l->variable);
              }
            }
          } else if constexpr (std::is_same_v<T, ast::WithClause>) {
            bool aggregates = false;
            Scope out = bind_projection(c.projection, scope, aggregates);
            if (c.where_clause) {
              // The filter sees the projected names first; without grouping the input names
              // still hold their row's values underneath.
              Scope where_scope = aggregates ? out : layered(scope, out);
              bind_expression(*c.where_clause, where_scope);
            }
            scope = std::move(out);
          } else if constexpr (std::is_same_v<T, ast::ReturnClause>) {
            bool aggregates = false;
            Scope out = bind_projection(c.projection, scope, aggregates);
            // A RETURN is applied after the last clause; clauses written after it still see
            // the names before it.
            (void)out;
          } else if constexpr (std::is_same_v<T, ast::UnwindClause>) {
            bind_expression(c.expression, scope);
            c.slot = fresh();
            scope.bind(c.variable, c.slot);
          } else if constexpr (std::is_same_v<T, ast::ForeachClause>) {
            bind_foreach(c, scope);
          } else if constexpr (std::is_same_v<T, ast::CallClause>) {
            bind_call(c, scope);
          }
        },
        clause.node);
  }

  void bind_foreach(ast::ForeachClause& c, const Scope& scope) {
    // The body's rows are never shown: their names' order does not matter.
    ++nested_;
    struct Leave {
      int& nested;
      ~Leave() { --nested; }
    } leave{nested_};
    bind_expression(c.expression, scope);
    Scope inner = scope;
    c.slot = fresh();
    inner.bind(c.variable, c.slot);
    for (ast::UpdateClause& u : c.clauses) {
      std::visit(
          [&](auto& body) {
            using T = std::decay_t<decltype(body)>;
            ast::Clause wrapped{std::move(body)};
            if constexpr (std::is_same_v<T, ast::ForeachClause>) {
              bind_foreach(std::get<ast::ForeachClause>(wrapped.node), inner);
            } else {
              bind_clause(wrapped, inner);
            }
            body = std::move(std::get<T>(wrapped.node));
          },
          u.node);
    }
  }

  void bind_set(ast::SetClause& c, const Scope& scope) {
    for (ast::SetItem& item : c.items) {
      std::visit(
          [&](auto& i) {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, ast::SetItem::Property>) {
              bind_expression(i.target, scope);
              bind_expression(i.value, scope);
            } else if constexpr (std::is_same_v<T, ast::SetItem::Labels>) {
              i.slot = scope.find(i.variable);
            } else {
              i.slot = scope.find(i.variable);
              bind_expression(i.value, scope);
            }
          },
          item.node);
    }
  }

  void bind_call(ast::CallClause& c, Scope& scope) {
    c.standalone = scope.names.empty();
    for (ast::Expression& e : c.procedure.arguments) bind_expression(e, scope);
    if (!c.yield_items) {
      c.yield_items.emplace();
      c.yield_items->items.all = true;
    }
    ast::YieldClause& y = *c.yield_items;
    if (y.items.all) {
      reusable_ = false;
      // Without YIELD or with YIELD *, every output column of the procedure becomes a
      // variable: the names come from its signature.
      y.items.items.clear();
      for (std::string& name : procedure_outputs(c.procedure.qualified_name())) {
        y.items.items.push_back(ast::YieldItem{std::move(name), std::nullopt});
      }
    }
    for (ast::YieldItem& item : y.items.items) {
      item.slot = fresh();
      scope.bind(item.alias ? *item.alias : item.name, item.slot);
    }
    if (y.where_clause) bind_expression(*y.where_clause, scope);
  }

  static std::vector<std::string> procedure_outputs(const std::string& name) {
    std::vector<std::string> names;
    if (auto sig = ProcedureRegistry::builtin().signature(name)) {
      for (auto& out : sig->outputs) names.push_back(out.name);
    } else if (auto test = find_test_procedure(name)) {
      for (auto& out : test->outputs) names.push_back(out.name);
    }
    return names;
  }

  static Scope layered(const Scope& below, const Scope& above) {
    Scope s = below;
    for (const auto& e : above.names) s.names.push_back(e);
    return s;
  }

  // Binds the items of a WITH or RETURN against `scope` and returns the scope after it.
  Scope bind_projection(ast::Projection& p, const Scope& scope, bool& aggregates) {
    const bool star = p.star || p.items.all;
    if (star) {
      std::vector<ast::ProjectionItem> expanded;
      for (const auto& [name, slot] : scope.names) {
        ast::ProjectionItem item{ast::Variable{name}, std::nullopt, name};
        expanded.push_back(std::move(item));
      }
      for (ast::ProjectionItem& item : p.items.items) expanded.push_back(std::move(item));
      p.items.items = std::move(expanded);
      p.items.all = false;
      p.star = false;
      star_orders(p, scope);
    }
    Scope out;
    // `*` keeps each row's order of the names it projects.
    if (star) out.variants = scope.variants;
    aggregates = false;
    std::vector<std::string> grouping_names;
    for (ast::ProjectionItem& item : p.items.items) {
      bind_expression(item.expression, scope);
      const bool aggregate = contains_aggregate_call(item.expression);
      aggregates = aggregates || aggregate;
      std::string name = item.alias           ? *item.alias
                         : item.original_text ? *item.original_text
                                              : std::string();
      const auto* var = item.expression.get_if<ast::Variable>();
      bool identity = var != nullptr && var->slot != ast::kNoSlot && var->name == name;
      // A repeated column name: the later item's value wins, in the earlier position.
      Slot existing = out.find(name);
      if (identity && existing == ast::kNoSlot) {
        item.slot = var->slot;
      } else {
        item.slot = fresh();
      }
      out.bind(name, item.slot);
      if (!aggregate) grouping_names.push_back(std::move(name));
    }
    if (aggregates) {
      // Grouped rows show the grouping items first, then the aggregate items.
      std::stable_partition(out.names.begin(), out.names.end(), [&](const auto& entry) {
        return std::find(grouping_names.begin(), grouping_names.end(), entry.first) !=
               grouping_names.end();
      });
    }
    if (p.order_by) {
      Scope order_scope = layered(scope, out);
      for (ast::OrderItem& o : *p.order_by) bind_expression(o.expression, order_scope);
    }
    if (p.skip) bind_expression(*p.skip, Scope{});
    if (p.limit) bind_expression(*p.limit, Scope{});
    return out;
  }

  // Where the items `*` expanded to (the names of `scope`, in order) go in the rows whose order
  // differs.
  void star_orders(ast::Projection& p, const Scope& scope) {
    auto position = [&scope](const std::string& name) {
      uint32_t i = 0;
      while (i < scope.names.size() && scope.names[i].first != name) ++i;
      return i;
    };
    for (const Scope::Variant& v : scope.variants) {
      ast::Projection::ItemOrder order{v.bit, {}, {}};
      for (const std::string& name : v.other) {
        order.positions.push_back(position(name));
        order.items.push_back(order.positions.back());
      }
      if (std::find(order.items.begin(), order.items.end(), scope.names.size()) !=
          order.items.end())
        continue;  // not every name is shown
      std::sort(order.positions.begin(), order.positions.end());
      p.item_orders.push_back(std::move(order));
    }
    if (!p.item_orders.empty()) p.order_slot = order_slot_;
  }

  // ---- patterns ----

  // The order in which a clause's pattern adds its new names to the scope, and so the columns
  // of its rows.
  enum class Columns : uint8_t {
    AsMatched,  // each chain's elements in written order, then its path
    LeftOut,    // each chain's path, then its elements in written order
    AsCreated,  // as AsMatched, but each step's node before its relationship
  };

  // Gives every variable of a pattern that is matched its slot and `bound` flag; new names are
  // added to `scope` (and to `added`, when given, so the caller can drop them again). Each inline
  // property map sees the names bound before its element is matched (earlier path patterns,
  // earlier elements of its chain), not its own element's nor later ones, which would read as
  // unbound at that moment. The two ends of a shortest path are looked for before anything of it
  // is bound.
  void bind_matched_pattern(ast::Pattern& pattern, Scope& scope, std::vector<std::string>* added) {
    bind_pattern(pattern, scope, added, true, Columns::AsMatched);
  }

  // `with_properties`: binds the inline property maps in the element order above (CREATE: a
  // step's node, with its map, comes before its relationship). `other`: the order in which a
  // row may show a part's new names instead (OPTIONAL MATCH leaving it out, MERGE creating it).
  void bind_pattern(ast::Pattern& pattern, Scope& scope, std::vector<std::string>* added,
                    bool with_properties, Columns columns,
                    std::optional<Columns> other = std::nullopt) {
    auto bind_name = [&](const std::optional<std::string>& name, Slot& slot, bool& bound) {
      if (!name) return;
      Slot existing = scope.find(*name);
      if (existing != ast::kNoSlot) {
        slot = existing;
        bound = true;
      } else {
        slot = fresh();
        bound = false;
        if (added != nullptr) {
          scope.names.emplace_back(*name, slot);
          added->push_back(*name);
        } else {
          scope.bind(*name, slot);
        }
      }
    };
    for (ast::PatternPart& part : pattern.parts) {
      ast::PatternChain& chain = chain_of(part.element);
      const bool shortest = part.element.kind() != ast::PatternElement::Kind::Chain;
      if (with_properties && shortest) {
        bind_properties(chain.start.properties, scope);
        for (auto& [rel, node] : chain.chain) {
          bind_properties(rel.properties, scope);
          bind_properties(node.properties, scope);
        }
      }
      auto properties = [&, in_order = with_properties &&
                                       !shortest](std::optional<ast::Properties>& props) {
        if (in_order) bind_properties(props, scope);
      };
      const size_t part_begin = scope.names.size();
      properties(chain.start.properties);
      bind_name(chain.start.variable, chain.start.slot, chain.start.bound);
      for (auto& [rel, node] : chain.chain) {
        properties(rel.properties);
        // CREATE makes a step's node before its relationship; a shortest path finds its ends
        // before the relationships between them.
        if (columns == Columns::AsCreated || shortest) {
          properties(node.properties);
          bind_name(node.variable, node.slot, node.bound);
          bind_name(rel.variable, rel.slot, rel.bound);
        } else {
          bind_name(rel.variable, rel.slot, rel.bound);
          properties(node.properties);
          bind_name(node.variable, node.slot, node.bound);
        }
      }
      if (part.variable) {
        bool bound = false;
        bind_name(part.variable, part.slot, bound);
        if (bound) {
          // A path name is always a new binding of its own.
          part.slot = fresh();
          if (added != nullptr) {
            scope.names.emplace_back(*part.variable, part.slot);
            added->push_back(*part.variable);
          } else {
            scope.bind(*part.variable, part.slot);
          }
        }
      }
      if (other && *other != columns && added == nullptr)
        add_variant(part, *other, scope, part_begin);
    }
  }

  // Lets rows show the names the part added to `scope` (from `begin` on) in the order `other`
  // instead, when that order differs, through a bit of the rows' order slot.
  void add_variant(ast::PatternPart& part, Columns other, Scope& scope, size_t begin) {
    // Rows of nested queries and FOREACH bodies are never shown; a row has 64 bits.
    if (nested_ > 0 || order_bits_ == 64) return;
    std::vector<std::string> names;
    for (size_t i = begin; i < scope.names.size(); ++i) names.push_back(scope.names[i].first);
    std::vector<std::string> reordered = names;
    order_part_names(part, other, reordered);
    if (reordered == names) return;
    if (order_slot_ == ast::kNoSlot) order_slot_ = fresh();
    part.order_slot = order_slot_;
    part.order_bit = uint64_t(1) << order_bits_++;
    scope.variants.push_back(Scope::Variant{part.order_bit, std::move(reordered)});
  }

  // Puts the names a pattern part added in the order `columns` asks.
  static void order_part_names(const ast::PatternPart& part, Columns columns,
                               std::vector<std::string>& names) {
    const ast::PatternChain& chain = part.element.chain();
    std::vector<const std::string*> order;
    auto want = [&order](const std::optional<std::string>& name) {
      if (name) order.push_back(&*name);
    };
    if (columns == Columns::LeftOut) want(part.variable);
    want(chain.start.variable);
    for (const auto& [rel, node] : chain.chain) {
      if (columns == Columns::AsCreated) {
        want(node.variable);
        want(rel.variable);
      } else {
        want(rel.variable);
        want(node.variable);
      }
    }
    if (columns == Columns::AsCreated) want(part.variable);
    auto rank = [&order](const std::string& name) {
      size_t i = 0;
      while (i < order.size() && *order[i] != name) ++i;
      return i;
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  }

  void bind_pattern_expressions(ast::Pattern& pattern, const Scope& scope) {
    for (ast::PatternPart& part : pattern.parts) {
      ast::PatternChain& chain = chain_of(part.element);
      bind_properties(chain.start.properties, scope);
      for (auto& [rel, node] : chain.chain) {
        bind_properties(rel.properties, scope);
        bind_properties(node.properties, scope);
      }
    }
  }

  void bind_properties(std::optional<ast::Properties>& props, const Scope& scope) {
    if (!props) return;
    if (ast::ExpressionMap* m = std::get_if<ast::ExpressionMap>(&props->node)) {
      for (auto& entry : m->entries()) bind_expression(entry.second, scope);
    } else if (const std::string* name = props->parameter()) {
      props->parameter_slot = parameter_slot(*name);
    }
  }

  static ast::PatternChain& chain_of(ast::PatternElement& e) {
    ast::PatternElement* cur = &e;
    for (;;) {
      if (auto* c = std::get_if<ast::PatternChain>(&cur->node)) return *c;
      if (auto* s = std::get_if<ast::ShortestPath>(&cur->node)) {
        cur = s->element.get();
      } else {
        cur = std::get<ast::AllShortestPaths>(cur->node).element.get();
      }
    }
  }

  // ---- expressions ----

  // A unit of the expression walk: an expression to bind, a local name entering scope, or the
  // end of local names' scope.
  struct Task {
    enum class Kind : uint8_t { Bind, EnterLocal, EndScope } kind = Kind::Bind;
    ast::Expression* expression = nullptr;
    const std::string* name = nullptr;  // EnterLocal
    Slot slot = ast::kNoSlot;           // EnterLocal
    size_t scope_size = 0;              // EndScope: the scope size to return to
  };

  void bind_expression(ast::Expression& root, const Scope& outer) {
    Scope scope = outer;  // locals are pushed onto this copy
    std::vector<Task> stack;
    stack.push_back(Task{Task::Kind::Bind, &root});
    while (!stack.empty()) {
      Task task = stack.back();
      stack.pop_back();
      if (task.kind == Task::Kind::EnterLocal) {
        scope.names.emplace_back(*task.name, task.slot);
        continue;
      }
      if (task.kind == Task::Kind::EndScope) {
        scope.names.resize(task.scope_size);
        continue;
      }
      // Tasks run last-pushed first: children are pushed in reverse written order.
      auto push = [&](ast::Expression& child) { stack.push_back(Task{Task::Kind::Bind, &child}); };
      auto enter = [&](const std::string& name, Slot slot) {
        stack.push_back(Task{Task::Kind::EnterLocal, nullptr, &name, slot});
      };
      auto end_scope = [&](size_t size) {
        stack.push_back(Task{Task::Kind::EndScope, nullptr, nullptr, ast::kNoSlot, size});
      };
      ast::Expression& e = *task.expression;
      // `n.key` reads a binding named "n.key" when one is in scope (a column a projection named
      // after the text of its expression), before n itself.
      if (auto* access = e.get_if<ast::PropertyAccess>()) {
        if (const auto* target = access->target->get_if<ast::Variable>()) {
          std::string dotted = target->name + "." + access->key;
          const Slot s = scope.find(dotted);
          if (s != ast::kNoSlot) {
            e.node = ast::Variable{std::move(dotted), s};
            continue;
          }
        }
      }
      std::visit(
          [&](auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ast::Variable>) {
              n.slot = scope.find(n.name);
            } else if constexpr (std::is_same_v<T, ast::Parameter>) {
              n.slot = parameter_slot(n.name);
            } else if constexpr (std::is_same_v<T, ast::PropertyAccess> ||
                                 std::is_same_v<T, ast::LabelCheck>) {
              push(*n.target);
            } else if constexpr (std::is_same_v<T, ast::IndexAccess>) {
              push(*n.index);
              push(*n.target);
            } else if constexpr (std::is_same_v<T, ast::ListSlice>) {
              if (n.to) push(**n.to);
              if (n.from) push(**n.from);
              push(*n.target);
            } else if constexpr (std::is_same_v<T, ast::BinaryOp>) {
              if (n.op == ast::BinaryOperator::RegexMatch)
                n.regex = compile_constant_regex(*n.right);
              push(*n.right);
              push(*n.left);
            } else if constexpr (std::is_same_v<T, ast::UnaryOp>) {
              push(*n.operand);
            } else if constexpr (std::is_same_v<T, ast::FunctionCall>) {
              bind_function(n);
              for (auto it = n.arguments.rbegin(); it != n.arguments.rend(); ++it) push(*it);
            } else if constexpr (std::is_same_v<T, ast::ListExpression>) {
              for (auto it = n.items.rbegin(); it != n.items.rend(); ++it) push(*it);
            } else if constexpr (std::is_same_v<T, ast::MapExpression>) {
              auto& entries = n.entries.entries();
              for (auto it = entries.rbegin(); it != entries.rend(); ++it) push(it->second);
            } else if constexpr (std::is_same_v<T, ast::CaseExpression>) {
              if (n.default_) push(**n.default_);
              for (auto it = n.alternatives.rbegin(); it != n.alternatives.rend(); ++it) {
                push(it->second);
                push(it->first);
              }
              if (n.operand) push(**n.operand);
            } else if constexpr (std::is_same_v<T, ast::ListComprehension>) {
              // The list is read outside; the filter and projection see the variable.
              n.slot = fresh();
              end_scope(scope.names.size());
              if (n.projection) push(**n.projection);
              if (n.filter) push(**n.filter);
              enter(n.variable, n.slot);
              push(*n.list);
            } else if constexpr (std::is_same_v<T, ast::QuantifierExpression>) {
              n.slot = fresh();
              end_scope(scope.names.size());
              push(*n.condition);
              enter(n.variable, n.slot);
              push(*n.list);
            } else if constexpr (std::is_same_v<T, ast::ReduceExpression>) {
              n.accumulator_slot = fresh();
              n.variable_slot = fresh();
              end_scope(scope.names.size());
              push(*n.expression);
              enter(n.variable, n.variable_slot);
              enter(n.accumulator, n.accumulator_slot);
              push(*n.list);
              push(*n.init);
            } else if constexpr (std::is_same_v<T, ast::PatternComprehension>) {
              size_t before = scope.names.size();
              std::vector<std::string> added;
              bind_matched_pattern(n.pattern, scope, &added);
              if (n.variable) {
                n.slot = fresh();
                scope.names.emplace_back(*n.variable, n.slot);
                // The matcher binds a path through its part.
                if (!n.pattern.parts.empty() && !n.pattern.parts[0].variable) {
                  n.pattern.parts[0].variable = n.variable;
                  n.pattern.parts[0].slot = n.slot;
                }
              }
              end_scope(before);
              push(*n.projection);
              if (n.filter) push(**n.filter);
            } else if constexpr (std::is_same_v<T, ast::PatternPredicate>) {
              size_t before = scope.names.size();
              std::vector<std::string> added;
              bind_matched_pattern(n.pattern, scope, &added);
              scope.names.resize(before);
            } else if constexpr (std::is_same_v<T, ast::ExistsSubquery>) {
              bind_nested_query(*n.query, scope);
            } else if constexpr (std::is_same_v<T, ast::StringPredicate>) {
              push(*n.right);
              push(*n.left);
            } else if constexpr (std::is_same_v<T, ast::InPredicate>) {
              push(*n.list);
              push(*n.element);
            } else if constexpr (std::is_same_v<T, ast::NullPredicate>) {
              push(*n.operand);
            } else if constexpr (std::is_same_v<T, ast::Parenthesized>) {
              push(*n.inner);
            }
          },
          e.node);
    }
  }

  void bind_function(ast::FunctionCall& call) {
    if (call.namespace_.empty() && aggregate_kind(call.name)) {
      call.aggregate = true;
      return;
    }
    call.function = functions_.find(call.qualified_name());
  }

  const FunctionRegistry& functions_;
  bool reusable_ = true;
  Slot next_slot_ = 0;
  // The slot of the single query's rows that says which parts came in their other order, and
  // how many of its bits are taken.
  Slot order_slot_ = ast::kNoSlot;
  unsigned order_bits_ = 0;
  int nested_ = 0;  // inside an EXISTS subquery or a FOREACH body
  std::vector<std::string> parameter_names_;
  std::unordered_map<std::string, Slot> parameter_index_;
};

}  // namespace

bool contains_aggregate_call(const ast::Expression& root) {
  // The usual projection items, a variable, `v.key` or an aggregate call, are answered without a
  // search (this runs for every item each time a projection runs).
  switch (root.kind()) {
    case ast::Expression::Kind::Literal:
    case ast::Expression::Kind::Parameter:
    case ast::Expression::Kind::Variable:
      return false;
    case ast::Expression::Kind::CountAll:
      return true;
    case ast::Expression::Kind::PropertyAccess:
      if (root.get_if<ast::PropertyAccess>()->target->get_if<ast::Variable>()) return false;
      break;
    case ast::Expression::Kind::FunctionCall:
      if (root.get_if<ast::FunctionCall>()->aggregate) return true;
      break;
    default:
      break;
  }
  // Nested queries and pattern expressions aggregate on their own; everything else is searched.
  std::vector<const ast::Expression*> stack{&root};
  while (!stack.empty()) {
    const ast::Expression* e = stack.back();
    stack.pop_back();
    bool found = false;
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, ast::CountAll>) {
            found = true;
          } else if constexpr (std::is_same_v<T, ast::FunctionCall>) {
            if (n.aggregate) found = true;
            for (const auto& a : n.arguments) stack.push_back(&a);
          } else if constexpr (std::is_same_v<T, ast::PropertyAccess> ||
                               std::is_same_v<T, ast::LabelCheck>) {
            stack.push_back(n.target.get());
          } else if constexpr (std::is_same_v<T, ast::IndexAccess>) {
            stack.push_back(n.target.get());
            stack.push_back(n.index.get());
          } else if constexpr (std::is_same_v<T, ast::ListSlice>) {
            stack.push_back(n.target.get());
            if (n.from) stack.push_back(n.from->get());
            if (n.to) stack.push_back(n.to->get());
          } else if constexpr (std::is_same_v<T, ast::BinaryOp> ||
                               std::is_same_v<T, ast::StringPredicate>) {
            stack.push_back(n.left.get());
            stack.push_back(n.right.get());
          } else if constexpr (std::is_same_v<T, ast::UnaryOp> ||
                               std::is_same_v<T, ast::NullPredicate>) {
            stack.push_back(n.operand.get());
          } else if constexpr (std::is_same_v<T, ast::ListExpression>) {
            for (const auto& i : n.items) stack.push_back(&i);
          } else if constexpr (std::is_same_v<T, ast::MapExpression>) {
            for (const auto& entry : n.entries) stack.push_back(&entry.second);
          } else if constexpr (std::is_same_v<T, ast::CaseExpression>) {
            if (n.operand) stack.push_back(n.operand->get());
            for (const auto& [w, t] : n.alternatives) {
              stack.push_back(&w);
              stack.push_back(&t);
            }
            if (n.default_) stack.push_back(n.default_->get());
          } else if constexpr (std::is_same_v<T, ast::ListComprehension>) {
            stack.push_back(n.list.get());
            if (n.filter) stack.push_back(n.filter->get());
            if (n.projection) stack.push_back(n.projection->get());
          } else if constexpr (std::is_same_v<T, ast::InPredicate>) {
            stack.push_back(n.element.get());
            stack.push_back(n.list.get());
          } else if constexpr (std::is_same_v<T, ast::ReduceExpression>) {
            stack.push_back(n.init.get());
            stack.push_back(n.list.get());
            stack.push_back(n.expression.get());
          } else if constexpr (std::is_same_v<T, ast::QuantifierExpression>) {
            stack.push_back(n.list.get());
            stack.push_back(n.condition.get());
          } else if constexpr (std::is_same_v<T, ast::Parenthesized>) {
            stack.push_back(n.inner.get());
          }
        },
        e->node);
    if (found) return true;
  }
  return false;
}

bool bind_statement(ast::Statement& statement, const FunctionRegistry& functions) {
  if (auto* query = std::get_if<ast::Query>(&statement.node)) {
    Binder binder(functions);
    binder.bind_top_query(*query);
    return binder.reusable();
  }
  return true;
}

}  // namespace zub
