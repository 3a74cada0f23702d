// Clauses: MATCH, UNWIND, WITH, RETURN, CALL ... YIELD and the updating clauses.
#include <fmt/format.h>

#include "ast/builder/builder_internal.h"
#include "result/error.h"

namespace zub::ast::builder {
namespace {

// These are declared ahead because build_match calls build_hint, and build_call calls build_yield,
// before their definitions.
Clause build_match(const RuleToken& token);
Hint build_hint(const RuleToken& token);
YieldClause build_yield(const RuleToken& token);

// OPTIONAL only changes the wrapper: the same MatchClause is built and then placed in an
// OptionalMatchClause. Hints accumulate in written order. A later pattern child replaces an
// earlier one, and a missing pattern throws.
Clause build_match(const RuleToken& token) {
  std::optional<Pattern> pattern;
  MatchClause match;
  bool optional = false;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::OPTIONAL:
        optional = true;
        break;
      case Rule::pattern:
        pattern = build_pattern(child);
        break;
      case Rule::hint:
        match.hints.push_back(build_hint(child));
        break;
      case Rule::where_clause:
        if (std::optional<Expression> where = build_where(child))
          match.where_clause = std::move(where);
        break;
      default:
        break;
    }
  }
  if (!pattern) throw_missing("pattern");
  match.pattern = std::move(*pattern);
  if (optional) return Clause{OptionalMatchClause{std::move(match)}};
  return Clause{std::move(match)};
}

// The hint's kind is its first child that is not the USING keyword. Symbol children are collected
// in order, and the last property_key_name wins.
Hint build_hint(const RuleToken& token) {
  std::optional<RuleToken> kind;
  for (RuleToken child : token.children()) {
    if (child.rule() != Rule::USING) {
      kind = child;
      break;
    }
  }
  if (!kind) throw_missing("hint");
  std::vector<std::string> names;
  std::string property;
  for (RuleToken child : kind->children()) {
    if (child.rule() == Rule::symbol) names.push_back(symbol_name(child));
    if (child.rule() == Rule::property_key_name) property = symbol_name(child);
  }
  // The lambda returns a copy of the i-th symbol. It throws a missing "hint name" error instead of
  // reading past the end when the hint has too few symbols.
  auto name = [&](size_t i) {
    if (i >= names.size()) throw_missing("hint name");
    return names[i];
  };
  switch (kind->rule()) {
    // An index hint takes the first two symbols plus the property. A scan hint takes the first two
    // symbols. A join hint keeps every symbol.
    case Rule::index_hint:
      return Hint{Hint::UseIndex{name(0), name(1), property}};
    case Rule::scan_hint:
      return Hint{Hint::UseScan{name(0), name(1)}};
    case Rule::join_hint:
      return Hint{Hint::UseJoin{std::move(names)}};
    default:
      throw_unexpected("hint", kind->rule());
  }
}

// The projection is required. The WHERE is optional and stays nullopt when it is absent or empty.
Clause build_with(const RuleToken& token) {
  std::optional<Projection> projection;
  std::optional<Expression> where;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::projection_body) {
      projection = build_projection(child);
    } else if (child.rule() == Rule::where_clause) {
      if (std::optional<Expression> w = build_where(child)) where = std::move(w);
    }
  }
  if (!projection) throw_missing("projection");
  return Clause{WithClause{std::move(*projection), std::move(where)}};
}

Clause build_return(const RuleToken& token) {
  // find_inner looks only at direct children, so the projection_body must be a child of the return
  // token.
  std::optional<RuleToken> body = find_inner(token, Rule::projection_body);
  if (!body) throw_missing("projection_body");
  return Clause{ReturnClause{build_projection(*body)}};
}

// Both the list expression and the variable after AS are required. A later child of either kind
// replaces an earlier one.
Clause build_unwind(const RuleToken& token) {
  std::optional<Expression> expression;
  std::optional<std::string> variable;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::expression) {
      expression = build_expression(child);
    } else if (child.rule() == Rule::symbol) {
      variable = symbol_name(child);
    }
  }
  if (!expression) throw_missing("expression");
  if (!variable) throw_missing("variable");
  return Clause{UnwindClause{std::move(*expression), std::move(*variable)}};
}

// The YIELD is optional and is passed as nullopt when it is not written.
Clause build_call(const RuleToken& token) {
  std::optional<ProcedureCall> procedure;
  std::optional<YieldClause> yield;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::procedure_call) {
      procedure = build_procedure_call(child);
    } else if (child.rule() == Rule::yield_clause) {
      yield = build_yield(child);
    }
  }
  if (!procedure) throw_missing("procedure");
  return Clause{CallClause{std::move(*procedure), std::move(yield)}};
}

// The clause starts as "all", so a YIELD token without yield_items stays all. A yield_items child
// whose trimmed text is `*` also means all. Otherwise each yield_item's first symbol is the name
// and its second the alias: `YIELD a AS b, c` gives {a, b} and {c, no alias}.
YieldClause build_yield(const RuleToken& token) {
  YieldClause yield;
  yield.items.all = true;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::yield_items) {
      // clear() keeps a second yield_items child from appending to the items of an earlier one.
      yield.items.items.clear();
      yield.items.all = trim_whitespace(child.text()) == "*";
      if (yield.items.all) continue;
      for (RuleToken item : child.children()) {
        if (item.rule() != Rule::yield_item) continue;
        YieldItem built;
        bool have_name = false;
        for (RuleToken part : item.children()) {
          if (part.rule() != Rule::symbol) continue;
          if (!have_name) {
            built.name = symbol_name(part);
            have_name = true;
          } else {
            built.alias = symbol_name(part);
          }
        }
        yield.items.items.push_back(std::move(built));
      }
    } else if (child.rule() == Rule::where_clause) {
      if (std::optional<Expression> w = build_where(child)) yield.where_clause = std::move(w);
    }
  }
  return yield;
}

// The variable and the value of a `symbol` set item: "=" replaces all properties, "+=" merges.
SetItem build_symbol_set_item(const RuleToken& item, const RuleToken& symbol,
                              const RuleToken& second) {
  // A labels second part makes `SET n:A:B`. Otherwise the operator is read from the source text
  // between the end of the symbol and the start of the value. With blanks and comments stripped, "
  // += " becomes "+=", which merges; any other text, such as "=", replaces all properties.
  std::string variable = symbol_name(symbol);
  if (second.rule() == Rule::node_labels) {
    return SetItem{SetItem::Labels{std::move(variable), build_node_labels(second)}};
  }
  Expression value = build_expression(second);
  std::string_view source = item.source();
  std::string op = strip_blanks(source.substr(symbol.end(), second.start() - symbol.end()));
  if (op == "+=") return SetItem{SetItem::MergeProperties{std::move(variable), std::move(value)}};
  return SetItem{SetItem::AllProperties{std::move(variable), std::move(value)}};
}

// A written target.key, split into the owned target and the key.
std::pair<Expression, std::string> build_property_target(const RuleToken& property_expr) {
  // The whole written `target.key` is built as an expression, and its outermost node must be a
  // PropertyAccess, otherwise a ParseError is thrown. The target is taken out of its box and the
  // key moved out, so the built expression is not used afterwards.
  Expression built = build_expression(property_expr);
  PropertyAccess* access = built.get_if<PropertyAccess>();
  if (access == nullptr) throw ParseError::UnexpectedRule("property access", "expression");
  Expression target = std::move(*access->target.release_owned());
  return {std::move(target), std::move(access->key)};
}

}  // namespace

// Only `clause` children are read, and the clauses keep their written order. The first child of
// each clause decides its kind, and an unknown kind throws.
SingleQuery build_single_query(const RuleToken& token) {
  SingleQuery query;
  for (RuleToken child : token.children()) {
    if (child.rule() != Rule::clause) continue;
    RuleToken c = first_child(child);
    switch (c.rule()) {
      case Rule::match_clause:
        query.clauses.push_back(build_match(c));
        break;
      case Rule::unwind_clause:
        query.clauses.push_back(build_unwind(c));
        break;
      case Rule::merge_clause:
        query.clauses.push_back(Clause{build_merge_clause(c)});
        break;
      case Rule::create_clause:
        query.clauses.push_back(Clause{build_create_clause(c)});
        break;
      case Rule::set_clause:
        query.clauses.push_back(Clause{build_set_clause(c)});
        break;
      case Rule::delete_clause:
        query.clauses.push_back(Clause{build_delete_clause(c)});
        break;
      case Rule::remove_clause:
        query.clauses.push_back(Clause{build_remove_clause(c)});
        break;
      case Rule::foreach_clause:
        query.clauses.push_back(Clause{build_foreach_clause(c)});
        break;
      case Rule::with_clause:
        query.clauses.push_back(build_with(c));
        break;
      case Rule::return_clause:
        query.clauses.push_back(build_return(c));
        break;
      case Rule::call_clause:
        query.clauses.push_back(build_call(c));
        break;
      default:
        throw_unexpected("clause", c.rule());
    }
  }
  return query;
}

// Names, namespaces and arguments are read the same way as in build_function_invocation, but there
// is no DISTINCT.
ProcedureCall build_procedure_call(const RuleToken& token) {
  ProcedureCall call;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::procedure_name) {
      for (RuleToken part : child.children()) {
        if (part.rule() == Rule::symbol) {
          call.name = symbol_name(part);
        } else if (part.rule() == Rule::namespace_) {
          for (RuleToken ns : part.children()) call.namespace_.push_back(symbol_name(ns));
        }
      }
    } else if (child.rule() == Rule::expression) {
      call.arguments.push_back(build_expression(child));
    }
  }
  return call;
}

// An empty WHERE yields nullopt, and callers then leave their condition unset.
std::optional<Expression> build_where(const RuleToken& where_clause) {
  if (std::optional<RuleToken> e = find_inner(where_clause, Rule::expression)) {
    return build_expression(*e);
  }
  return std::nullopt;
}

// ---- updating clauses ----

CreateClause build_create_clause(const RuleToken& token) {
  // Only a direct pattern child is looked for, and its absence throws.
  std::optional<RuleToken> pattern = find_inner(token, Rule::pattern);
  if (!pattern) throw_missing("pattern");
  return CreateClause{build_pattern(*pattern)};
}

// Each merge_action child adds its SET items to ON CREATE or ON MATCH. `create` starts false, so
// an action that has neither keyword goes to ON MATCH. For `ON CREATE SET a.x = 1 ON CREATE SET
// a.y = 2`, on_create ends up holding both items. An action without a set_clause adds nothing.
MergeClause build_merge_clause(const RuleToken& token) {
  std::optional<PatternPart> part;
  std::optional<SetClause> on_create;
  std::optional<SetClause> on_match;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::pattern_part) {
      part = build_pattern_part(child);
    } else if (child.rule() == Rule::merge_action) {
      bool create = false;
      std::optional<SetClause> items;
      for (RuleToken a : child.children()) {
        if (a.rule() == Rule::MATCH) create = false;
        if (a.rule() == Rule::CREATE) create = true;
        if (a.rule() == Rule::set_clause) items = build_set_clause(a);
      }
      if (!items) continue;
      // Actions of one kind accumulate in written order, so none of their items is lost.
      std::optional<SetClause>& target = create ? on_create : on_match;
      if (!target) {
        target = std::move(items);
      } else {
        for (SetItem& item : items->items) target->items.push_back(std::move(item));
      }
    }
  }
  if (!part) throw_missing("pattern");
  return MergeClause{std::move(*part), std::move(on_create), std::move(on_match)};
}

// Each set_item's first two children decide its form: a property_expr gives `n.k = v`, and a
// symbol gives labels, `=` or `+=`. Fewer than two children throws a missing error.
SetClause build_set_clause(const RuleToken& token) {
  SetClause clause;
  for (RuleToken item : token.children()) {
    if (item.rule() != Rule::set_item) continue;
    RuleTokens parts = item.children();
    std::optional<RuleToken> first = parts.next();
    std::optional<RuleToken> second = parts.next();
    if (!first || !second) throw_missing("set item parts");
    if (first->rule() == Rule::property_expr) {
      auto [target, key] = build_property_target(*first);
      Expression value = build_expression(*second);
      clause.items.push_back(
          SetItem{SetItem::Property{std::move(target), std::move(key), std::move(value)}});
    } else if (first->rule() == Rule::symbol) {
      clause.items.push_back(build_symbol_set_item(item, *first, *second));
    } else {
      throw_unexpected("property or symbol", first->rule());
    }
  }
  return clause;
}

// Every child of expression_list is built as an expression, and DETACH sets the flag. A DELETE
// with no expression_list gives an empty expression list.
DeleteClause build_delete_clause(const RuleToken& token) {
  DeleteClause clause;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::DETACH) {
      clause.detach = true;
    } else if (child.rule() == Rule::expression_list) {
      for (RuleToken e : child.children()) clause.expressions.push_back(build_expression(e));
    }
  }
  return clause;
}

// A property item needs only the property_expr. A symbol item must be followed by node_labels,
// otherwise a missing "labels" error is thrown.
RemoveClause build_remove_clause(const RuleToken& token) {
  RemoveClause clause;
  for (RuleToken item : token.children()) {
    if (item.rule() != Rule::remove_item) continue;
    RuleTokens parts = item.children();
    std::optional<RuleToken> first = parts.next();
    if (!first) throw_missing("remove item");
    if (first->rule() == Rule::property_expr) {
      auto [target, key] = build_property_target(*first);
      clause.items.push_back(RemoveItem{RemoveItem::Property{std::move(target), std::move(key)}});
    } else if (first->rule() == Rule::symbol) {
      std::optional<RuleToken> labels = parts.next();
      if (!labels || labels->rule() != Rule::node_labels) throw_missing("labels");
      clause.items.push_back(
          RemoveItem{RemoveItem::Labels{symbol_name(*first), build_node_labels(*labels)}});
    } else {
      throw_unexpected("property or symbol", first->rule());
    }
  }
  return clause;
}

ForeachClause build_foreach_clause(const RuleToken& token) {
  // Level counts this FOREACH in the thread's build limits and undoes the count on every exit,
  // including a throw. Without it, a refused build would leave the depth raised for the thread's
  // next build.
  struct Level {
    size_t& depth;
    explicit Level(size_t& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(build_limits().foreach_depth);
  // The check comes after the increment, so 32 nested FOREACH clauses are accepted and the 33rd is
  // refused.
  if (level.depth > kMaxForeachNesting) {
    throw_build_limit(
        token, fmt::format("FOREACH nested too deeply (more than {} levels)", kMaxForeachNesting));
  }
  std::optional<std::string> variable;
  std::optional<Expression> expression;
  std::vector<UpdateClause> body;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::symbol:
        // Only the first symbol child is taken as the loop variable.
        if (!variable) variable = symbol_name(child);
        break;
      case Rule::expression:
        expression = build_expression(child);
        break;
      case Rule::update_clause: {
        RuleToken c = first_child(child);
        switch (c.rule()) {
          case Rule::create_clause:
            body.push_back(UpdateClause{build_create_clause(c)});
            break;
          case Rule::merge_clause:
            body.push_back(UpdateClause{build_merge_clause(c)});
            break;
          case Rule::set_clause:
            body.push_back(UpdateClause{build_set_clause(c)});
            break;
          case Rule::delete_clause:
            body.push_back(UpdateClause{build_delete_clause(c)});
            break;
          case Rule::remove_clause:
            body.push_back(UpdateClause{build_remove_clause(c)});
            break;
          case Rule::foreach_clause:
            // A nested FOREACH recurses through here and raises the depth once more.
            body.push_back(UpdateClause{build_foreach_clause(c)});
            break;
          default:
            throw_unexpected("update clause", c.rule());
        }
        break;
      }
      default:
        break;
    }
  }
  if (!variable) throw_missing("variable");
  if (!expression) throw_missing("expression");
  return ForeachClause{std::move(*variable), std::move(*expression), std::move(body)};
}

}  // namespace zub::ast::builder
