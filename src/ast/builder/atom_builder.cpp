// Atoms: CASE, count(*), comprehensions, quantifiers, reduce, EXISTS, parentheses, variables and
// function invocations.
#include "ast/builder/builder_internal.h"

namespace zub::ast::builder {
namespace {

// Walks the CASE token's children in written order. An expression that comes before any
// alternative or ELSE is the operand of a simple CASE (`CASE x WHEN 1 THEN ...`). Every
// expression, alternative and ELSE clears at_start, so only the first of them can become the
// operand, and an expression child after that is ignored.
[[gnu::noinline]] Expression build_case(const RuleToken& token) {
  CaseExpression c;
  bool at_start = true;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::expression:
        if (at_start) c.operand = Box<Expression>(build_expression(child));
        at_start = false;
        break;
      case Rule::case_alternatives: {
        std::vector<RuleToken> parts;
        for (RuleToken part : child.children()) {
          if (part.rule() == Rule::expression) parts.push_back(part);
        }
        // Only the first two expression children count, as WHEN and THEN. An alternative with
        // fewer than two adds nothing.
        if (parts.size() >= 2) {
          Expression when = build_expression(parts[0]);
          Expression then = build_expression(parts[1]);
          c.alternatives.emplace_back(std::move(when), std::move(then));
        }
        at_start = false;
        break;
      }
      case Rule::else_clause:
        // An ELSE token without an inner expression leaves default_ unset, the same as no ELSE at
        // all.
        if (std::optional<RuleToken> e = find_inner(child, Rule::expression)) {
          c.default_ = Box<Expression>(build_expression(*e));
        }
        at_start = false;
        break;
      default:
        break;
    }
  }
  return Expression(std::move(c));
}

// symbol IN expression (WHERE expression)?
struct Filter {
  // Each part is optional, so the builders that use a filter can tell which parts were written and
  // throw for the ones they require.
  std::optional<std::string> variable;
  std::optional<Expression> list;
  std::optional<Expression> condition;
};

// The first expression child is the list and any later one the condition. For `x IN [1, 2] WHERE x
// > 1` this gives variable x, list [1, 2] and condition x > 1. A later symbol replaces the
// variable, and a third expression replaces the condition.
Filter build_filter(const RuleToken& token) {
  Filter f;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::symbol) {
      f.variable = symbol_name(child);
    } else if (child.rule() == Rule::expression) {
      if (!f.list) {
        f.list = build_expression(child);
      } else {
        f.condition = build_expression(child);
      }
    }
  }
  return f;
}

// The WHERE of a comprehension sits inside the filter_expression child. An expression child of
// this token itself is the projection after `|`. Filter and projection stay nullopt when they are
// not written; variable and list are required.
[[gnu::noinline]] Expression build_list_comprehension(const RuleToken& token) {
  Filter f;
  std::optional<Expression> projection;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::filter_expression) {
      f = build_filter(child);
    } else if (child.rule() == Rule::expression) {
      projection = build_expression(child);
    }
  }
  if (!f.variable) throw_missing("variable");
  if (!f.list) throw_missing("list");
  ListComprehension lc{std::move(*f.variable), std::move(*f.list), std::nullopt, std::nullopt};
  if (f.condition) lc.filter = Box<Expression>(std::move(*f.condition));
  if (projection) lc.projection = Box<Expression>(std::move(*projection));
  return Expression(std::move(lc));
}

// The variable is optional and is passed on as written or as nullopt. The pattern and the
// projection are required.
[[gnu::noinline]] Expression build_pattern_comprehension(const RuleToken& token) {
  std::optional<std::string> variable;
  std::optional<Pattern> pattern;
  std::optional<Expression> filter;
  std::optional<Expression> projection;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::symbol:
        variable = symbol_name(child);
        break;
      case Rule::relationships_pattern:
        // The relationships_pattern is built the same way as a pattern predicate atom.
        pattern = build_pattern_predicate(child);
        break;
      case Rule::where_clause:
        // A WHERE without an expression leaves the filter unset.
        if (std::optional<Expression> w = build_where(child)) filter = std::move(w);
        break;
      case Rule::expression:
        projection = build_expression(child);
        break;
      default:
        break;
    }
  }
  if (!pattern) throw_missing("pattern");
  if (!projection) throw_missing("projection");
  PatternComprehension pc{std::move(variable), std::move(*pattern), std::nullopt,
                          std::move(*projection)};
  if (filter) pc.filter = Box<Expression>(std::move(*filter));
  return Expression(std::move(pc));
}

// `kind` is the default chosen by build_atom from the rule. A keyword child (ALL, ANY, NONE,
// SINGLE) overrides it, and this is what decides the kind of a generic `quantifier` token.
// Variable, list and condition are all required.
[[gnu::noinline]] Expression build_quantifier(const RuleToken& token, QuantifierKind kind) {
  Filter f;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::ALL:
        kind = QuantifierKind::All;
        break;
      case Rule::ANY_KW:
        kind = QuantifierKind::Any;
        break;
      case Rule::NONE:
        kind = QuantifierKind::None;
        break;
      case Rule::SINGLE:
        kind = QuantifierKind::Single;
        break;
      case Rule::filter_expression:
        f = build_filter(child);
        break;
      default:
        break;
    }
  }
  if (!f.variable) throw_missing("variable");
  if (!f.list) throw_missing("list");
  if (!f.condition) throw_missing("condition");
  return QuantifierExpression{kind, std::move(*f.variable), std::move(*f.list),
                              std::move(*f.condition)};
}

// Symbols and expressions are collected separately, each in written order. `reduce(acc = 0, x IN l
// | acc + x)` gives names acc, x and expressions 0, l, acc + x, which are passed as acc, 0, x, l,
// acc + x. Extra parts beyond these are ignored.
[[gnu::noinline]] Expression build_reduce(const RuleToken& token) {
  std::vector<std::string> names;
  std::vector<Expression> expressions;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::symbol) {
      names.push_back(symbol_name(child));
    } else if (child.rule() == Rule::expression) {
      expressions.push_back(build_expression(child));
    }
  }
  if (names.size() < 2 || expressions.size() < 3) throw_missing("reduce parts");
  return ReduceExpression{std::move(names[0]), std::move(expressions[0]), std::move(names[1]),
                          std::move(expressions[1]), std::move(expressions[2])};
}

// EXISTS { query } or EXISTS { pattern WHERE ... }, the latter as MATCH pattern WHERE ... RETURN *.
[[gnu::noinline]] Expression build_exists(const RuleToken& token) {
  std::optional<Pattern> pattern;
  std::optional<Expression> where;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::regular_query:
        // A full subquery returns at once, and the children after it are not read.
        return ExistsSubquery{build_regular_query(child)};
      case Rule::pattern:
        pattern = build_pattern(child);
        break;
      case Rule::where_clause:
        if (std::optional<Expression> w = build_where(child)) where = std::move(w);
        break;
      default:
        break;
    }
  }
  if (!pattern) throw_missing("exists subquery content");
  // Setting both `all` and `star` gives the `RETURN *` that ends the wrapped query.
  Projection all;
  all.items.all = true;
  all.star = true;
  SingleQuery single;
  // The hints of the synthesized MATCH are left empty.
  single.clauses.push_back(Clause{MatchClause{std::move(*pattern), std::move(where), {}}});
  single.clauses.push_back(Clause{ReturnClause{std::move(all)}});
  Query query;
  query.parts.push_back(std::move(single));
  return ExistsSubquery{std::move(query)};
}

// The Parenthesized node is kept around the inner expression instead of being unwrapped.
[[gnu::noinline]] Expression build_parenthesized(const RuleToken& token) {
  return Parenthesized{build_expression(first_child(token))};
}

}  // namespace

// Each kind is built out of line: nested parentheses recurse through here, and this frame stays
// small instead of holding the temporaries of every kind.
Expression build_atom(const RuleToken& token) {
  // first_child throws a ParseError when the atom token has no child.
  RuleToken child = first_child(token);
  switch (child.rule()) {
    case Rule::literal:
      return build_literal(child);
    case Rule::parameter:
      return Parameter{build_parameter(child)};
    case Rule::case_expression:
      return build_case(child);
    case Rule::count_all:
      return CountAll{};
    case Rule::list_comprehension:
      return build_list_comprehension(child);
    case Rule::pattern_comprehension:
      return build_pattern_comprehension(child);
    case Rule::quantifier:
      // A generic quantifier starts as All and takes its real kind from the keyword child in
      // build_quantifier.
      return build_quantifier(child, QuantifierKind::All);
    case Rule::all_expression:
      return build_quantifier(child, QuantifierKind::All);
    case Rule::any_expression:
      return build_quantifier(child, QuantifierKind::Any);
    case Rule::none_expression:
      return build_quantifier(child, QuantifierKind::None);
    case Rule::single_expression:
      return build_quantifier(child, QuantifierKind::Single);
    case Rule::reduce_expression:
      return build_reduce(child);
    case Rule::relationships_pattern:
      return PatternPredicate{build_pattern_predicate(child)};
    case Rule::function_invocation:
      return build_function_invocation(child);
    case Rule::existential_subquery:
      return build_exists(child);
    case Rule::parenthesized_expression:
      return build_parenthesized(child);
    case Rule::variable:
      return Variable{symbol_name(child)};
    default:
      // throw_unexpected never returns, so no value is returned after the switch.
      throw_unexpected("atom", child.rule());
  }
}

// The last symbol in function_name becomes the name. Every child of a namespace_ part is added to
// the namespace in order. DISTINCT sets a flag, and each expression child becomes an argument in
// written order.
Expression build_function_invocation(const RuleToken& token) {
  FunctionCall call;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::function_name:
        for (RuleToken part : child.children()) {
          if (part.rule() == Rule::symbol) {
            call.name = symbol_name(part);
          } else if (part.rule() == Rule::namespace_) {
            for (RuleToken ns : part.children()) call.namespace_.push_back(symbol_name(ns));
          }
        }
        break;
      case Rule::DISTINCT:
        call.distinct = true;
        break;
      case Rule::expression:
        call.arguments.push_back(build_expression(child));
        break;
      default:
        break;
    }
  }
  return call;
}

}  // namespace zub::ast::builder
