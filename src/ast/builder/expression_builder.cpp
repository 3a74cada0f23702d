// The operator ladder (OR down to the unary signs and predicates), postfix operators and the
// expressions inside index brackets.
#include <fmt/format.h>

#include <limits>

#include "ast/builder/builder_internal.h"
#include "result/error.h"

namespace zub::ast {
namespace builder {
namespace {

// Folds every operand from the left, so a OR b OR c becomes (a OR b) OR c. Children that
// is_operand_pair rejects are passed over without being built. A level with no operand throws.
// build_expression also sends power_expression here, so power chains fold the same way.
[[gnu::noinline]] Expression build_logical_chain(const RuleToken& token, BinaryOperator op) {
  std::optional<Expression> result;
  for (RuleToken child : token.children()) {
    if (!is_operand_pair(child)) continue;
    Expression operand = build_expression(child);
    // The first operand is taken as it is; each later one becomes the right side of a new BinaryOp
    // whose left side is the tree built so far.
    result = result ? Expression(BinaryOp{std::move(*result), op, std::move(operand)})
                    : std::move(operand);
  }
  if (!result) throw_missing("expression");
  return std::move(*result);
}

// Counts the NOT keywords and wraps the operand once per keyword, with no cancelling: NOT NOT x
// stays Not(Not(x)). If several non-NOT children occur, the last one built is the operand.
[[gnu::noinline]] Expression build_not(const RuleToken& token) {
  size_t nots = 0;
  std::optional<Expression> operand;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::NOT) {
      ++nots;
    } else {
      operand = build_expression(child);
    }
  }
  if (!operand) throw_missing("expression");
  Expression result = std::move(*operand);
  for (size_t i = 0; i < nots; ++i) result = UnaryOp{UnaryOperator::Not, std::move(result)};
  return result;
}

// Whitespace is trimmed first because the operator token's text may carry blanks around the
// symbol. Any text other than the six operators throws UnexpectedRule.
BinaryOperator comparison_operator(std::string_view text) {
  text = trim_whitespace(text);
  if (text == "=") return BinaryOperator::Equal;
  if (text == "<>") return BinaryOperator::NotEqual;
  if (text == "<") return BinaryOperator::LessThan;
  if (text == "<=") return BinaryOperator::LessThanOrEqual;
  if (text == ">") return BinaryOperator::GreaterThan;
  if (text == ">=") return BinaryOperator::GreaterThanOrEqual;
  throw ParseError::UnexpectedRule("comparison operator", std::string(text));
}

// a < b <= c becomes (a < b) AND (b <= c); a middle operand appears twice, as two copies.
[[gnu::noinline]] Expression build_comparison(const RuleToken& token) {
  std::vector<Expression> operands;
  std::vector<BinaryOperator> ops;
  // Per operand, the bytes of text its tree stands for: its own text and the copies made inside.
  std::vector<size_t> weights;
  // The counter in build_limits() is shared by the whole build, so copies made by comparison
  // chains nested inside operands are charged against the same copy_limit.
  BuildLimits& limits = build_limits();
  // The weight is the operand's own text length plus the copy bytes that building it added. An
  // operand "x" with no inner chain weighs 1; a 10-byte operand whose inner chain charged 4 bytes
  // weighs 14.
  auto add_operand = [&](const RuleToken& operand) {
    const size_t before = limits.copied;
    operands.push_back(build_expression(operand));
    weights.push_back(operand.text().size() + (limits.copied - before));
  };
  // The first child is the leading operand. Each partial_comparison_expression after it carries
  // one operator and its right operand, so ops[k] sits between operands[k] and operands[k+1].
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::partial_comparison_expression) {
      std::optional<BinaryOperator> op;
      std::optional<RuleToken> right;
      for (RuleToken part : child.children()) {
        if (part.rule() == Rule::comparison_operator) {
          op = comparison_operator(part.text());
        } else {
          right = part;
        }
      }
      // A partial comparison that lacks either its operator or its right side cannot be placed in
      // the chain.
      if (!op || !right) throw_missing("comparison operand");
      ops.push_back(*op);
      add_operand(*right);
    } else {
      add_operand(child);
    }
  }
  if (operands.empty()) throw_missing("expression");
  // With no operator, the level is just its operand, returned unchanged and without any charge.
  if (ops.empty()) return std::move(operands[0]);
  if (ops.size() + 1 != operands.size()) throw_missing("comparison operand");
  // Only the middle operands, indices 1 to ops.size()-1, get copied, and they are charged before
  // any copy is made: for a < b <= c < d the charge is weights[1] + weights[2]. Because the charge
  // goes into the shared counter, an enclosing chain sees these copies through its own add_operand
  // difference. Copies inside a copied operand are therefore counted again.
  for (size_t k = 1; k < ops.size(); ++k) {
    limits.copied += weights[k];
    if (limits.copied > limits.copy_limit) {
      throw_build_limit(token, fmt::format("comparison chains nested too deeply (the copies of "
                                           "their middle operands exceed {} bytes of query text)",
                                           limits.copy_limit));
    }
  }
  std::optional<Expression> result;
  // Folds into a left-leaning AND: a < b <= c < d gives ((a < b) AND (b <= c)) AND (c < d).
  for (size_t k = 0; k < ops.size(); ++k) {
    // Operand k+1 is the right side here and the left side of the next comparison: the first use
    // takes a copy, the last use takes the tree itself.
    Expression left = std::move(operands[k]);
    // Operands 1 to ops.size()-1 are copied here and then moved on the next turn as a left side.
    // The final operand is only ever a right side, so it is moved.
    Expression right =
        k + 1 < ops.size() ? Expression(operands[k + 1]) : std::move(operands[k + 1]);
    Expression comparison = BinaryOp{std::move(left), ops[k], std::move(right)};
    result =
        result
            ? Expression(BinaryOp{std::move(*result), BinaryOperator::And, std::move(comparison)})
            : std::move(comparison);
  }
  return std::move(*result);
}

// Every child except the IN keyword is built. A single operand means no IN was written, and that
// operand is returned as is. Otherwise the first operand is the element and the second is the
// list.
[[gnu::noinline]] Expression build_in(const RuleToken& token) {
  std::vector<Expression> operands;
  for (RuleToken child : token.children()) {
    if (child.rule() != Rule::IN) operands.push_back(build_expression(child));
  }
  if (operands.empty()) throw_missing("expression");
  if (operands.size() == 1) return std::move(operands[0]);
  return InPredicate{std::move(operands[0]), std::move(operands[1])};
}

// Tells operator tokens from operand tokens for both arithmetic folds; nullopt marks a child to be
// built as an operand.
std::optional<BinaryOperator> arithmetic_operator(Rule rule) {
  switch (rule) {
    case Rule::PLUS:
      return BinaryOperator::Add;
    case Rule::MINUS:
      return BinaryOperator::Subtract;
    case Rule::MULT:
      return BinaryOperator::Multiply;
    case Rule::DIV:
      return BinaryOperator::Divide;
    case Rule::MOD:
      return BinaryOperator::Modulo;
    default:
      return std::nullopt;
  }
}

// operand (operator operand)*, folded from the left; the operator comes from the token's rule.
template <class BuildOperand>
[[gnu::noinline]] Expression build_arithmetic_chain(const RuleToken& token,
                                                    BuildOperand&& build_operand) {
  std::optional<Expression> result;
  // pending holds the last operator seen, and have_pending says whether one arrived since the
  // previous operand; Add is only a placeholder. For a - b + c: result is a, MINUS is pending, b
  // gives (a - b), PLUS is pending, and c gives ((a - b) + c).
  BinaryOperator pending = BinaryOperator::Add;
  bool have_pending = false;
  for (RuleToken child : token.children()) {
    if (std::optional<BinaryOperator> op = arithmetic_operator(child.rule())) {
      pending = *op;
      have_pending = true;
      continue;
    }
    Expression operand = build_operand(child);
    if (!result) {
      result = std::move(operand);
    } else {
      // Two operands with no operator between them are refused. When several operators come in a
      // row, only the last one is kept.
      if (!have_pending) throw_missing("operator");
      result = BinaryOp{std::move(*result), pending, std::move(operand)};
      have_pending = false;
    }
  }
  if (!result) throw_missing("expression");
  return std::move(*result);
}

// The text of the number literal the operand consists of, when the operand is that literal
// alone (no postfix operator, no predicate).
std::optional<std::string_view> bare_number_literal_text(const RuleToken& operand) {
  // Descends through the four wrapper rules while only_child yields a child. Any other rule, or a
  // wrapper for which only_child gives nothing, means the operand is more than the bare literal.
  RuleToken t = operand;
  while (true) {
    switch (t.rule()) {
      case Rule::number_literal:
        return t.text();
      case Rule::string_list_null_predicate_expression:
      case Rule::property_or_labels_expression:
      case Rule::atom:
      case Rule::literal: {
        std::optional<RuleToken> child = only_child(t);
        if (!child) return std::nullopt;
        t = *child;
        break;
      }
      default:
        return std::nullopt;
    }
  }
}

// Only a is lowered, so b must be given in lowercase: "0X8000000000000000" matches
// "0x8000000000000000", but an uppercase letter in b never matches.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Signs are gathered left to right and applied from the last one, so the sign nearest the operand
// is innermost: -+x becomes Negate(Positive(x)).
[[gnu::noinline]] Expression build_unary(const RuleToken& token) {
  std::vector<UnaryOperator> signs;
  std::optional<RuleToken> operand;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::PLUS) {
      signs.push_back(UnaryOperator::Positive);
    } else if (child.rule() == Rule::MINUS) {
      signs.push_back(UnaryOperator::Negate);
    } else {
      operand = child;
    }
  }
  if (!operand) throw_missing("expression");
  // -9223372036854775808 can only be written with a sign: one minus before the bare literal of
  // 2^63 is the minimum integer.
  if (signs.size() == 1 && signs[0] == UnaryOperator::Negate) {
    // Only a single minus in front of a bare literal qualifies; "- -9223372036854775808" or a
    // literal with a postfix goes the normal path. The check must come before building, since
    // parse_integer_literal throws IntegerOverflow for the unsigned literal 2^63.
    if (std::optional<std::string_view> text = bare_number_literal_text(*operand)) {
      if (*text == "9223372036854775808" || equals_ignoring_case(*text, "0x8000000000000000") ||
          equals_ignoring_case(*text, "0o1000000000000000000000")) {
        return Literal::integer(std::numeric_limits<int64_t>::min());
      }
    }
  }
  // Every other case builds the operand first and then wraps it in the signs.
  Expression result = build_expression(*operand);
  for (auto it = signs.rbegin(); it != signs.rend(); ++it) result = UnaryOp{*it, std::move(result)};
  return result;
}

// The non-predicate child is the left operand. When there is no predicate_expression child, the
// level is just that operand.
[[gnu::noinline]] Expression build_predicate(const RuleToken& token) {
  std::optional<Expression> left;
  std::optional<RuleToken> predicate;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::predicate_expression) {
      predicate = child;
    } else {
      left = build_expression(child);
    }
  }
  if (!left) throw_missing("expression");
  if (!predicate) return std::move(*left);
  RuleToken kind = first_child(*predicate);
  if (kind.rule() == Rule::null_predicate) {
    // IS NULL and IS NOT NULL differ only by a NOT somewhere inside the null predicate; finding
    // one makes is_null false.
    bool is_null = !find_inner(kind, Rule::NOT).has_value();
    return NullPredicate{std::move(*left), is_null};
  }
  if (kind.rule() != Rule::string_predicate) throw_unexpected("predicate", kind.rule());
  std::optional<StringOperator> string_op;
  bool regex = false;
  std::optional<Expression> right;
  // Keyword children set the kind of test, and WITH is passed over. Every other child is built as
  // the right operand, and the last one built wins.
  for (RuleToken child : kind.children()) {
    switch (child.rule()) {
      case Rule::STARTS:
        string_op = StringOperator::StartsWith;
        break;
      case Rule::ENDS:
        string_op = StringOperator::EndsWith;
        break;
      case Rule::CONTAINS:
        string_op = StringOperator::Contains;
        break;
      case Rule::REGEX_MATCH:
        regex = true;
        break;
      case Rule::WITH_KW:
        break;
      default:
        right = build_expression(child);
    }
  }
  if (!right) throw_missing("predicate expression");
  // The regex case is checked before the string operator, so it needs none. It becomes a plain
  // BinaryOp rather than a StringPredicate.
  if (regex) return BinaryOp{std::move(*left), BinaryOperator::RegexMatch, std::move(*right)};
  if (!string_op) throw_missing("predicate operator");
  return StringPredicate{std::move(*left), *string_op, std::move(*right)};
}

// Builds an atom followed by property lookups, each wrapping the tree so far: a.b.c becomes
// PropertyAccess(PropertyAccess(a, b), c). A lookup before any atom throws, and other children are
// ignored.
[[gnu::noinline]] Expression build_property_expr(const RuleToken& token) {
  std::optional<Expression> result;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::atom) {
      result = build_atom(child);
    } else if (child.rule() == Rule::property_lookup) {
      if (!result) throw_missing("atom");
      result = PropertyAccess{std::move(*result), symbol_name(first_child(child))};
    }
  }
  if (!result) throw_missing("atom");
  return std::move(*result);
}

// ---- brackets ----

Expression build_bracket_atom(const RuleToken& token) {
  // Inside brackets only these atom kinds are accepted. A parenthesized expression is the way back
  // to a full expression, kept in a Parenthesized node.
  RuleToken child = first_child(token);
  switch (child.rule()) {
    case Rule::literal:
      return build_literal(child);
    case Rule::parameter:
      return Parameter{build_parameter(child)};
    case Rule::function_invocation:
      return build_function_invocation(child);
    case Rule::parenthesized_expression:
      return Parenthesized{build_expression(first_child(child))};
    case Rule::variable:
      return Variable{symbol_name(child)};
    default:
      throw_unexpected("bracket_atom", child.rule());
  }
}

// A MINUS child marks the atom for a single Negate; children other than MINUS and bracket_atom are
// ignored.
Expression build_bracket_unary(const RuleToken& token) {
  bool negate = false;
  std::optional<Expression> atom;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::MINUS) {
      negate = true;
    } else if (child.rule() == Rule::bracket_atom) {
      atom = build_bracket_atom(child);
    }
  }
  if (!atom) throw_missing("bracket_atom");
  if (negate) return UnaryOp{UnaryOperator::Negate, std::move(*atom)};
  return std::move(*atom);
}

bool is_multiplicative(BinaryOperator op) {
  return op == BinaryOperator::Multiply || op == BinaryOperator::Divide ||
         op == BinaryOperator::Modulo;
}

// The operators inside brackets share one token level; "*", "/" and "%" still bind tighter than
// "+" and "-", as everywhere else, and each level folds from the left.
Expression build_bracket_expression(const RuleToken& token) {
  // sum holds the additive part folded so far, sum_op the operator that will join it to the
  // current term, and term the running product. For 1 + 2 * 3 - 4: term starts as 1; at 2, '+'
  // moves 1 into sum; '*' makes term (2 * 3); at 4, '-' makes sum (1 + (2 * 3)) and 4 starts a new
  // term. The end gives ((1 + (2 * 3)) - 4).
  std::optional<Expression> sum;
  BinaryOperator sum_op = BinaryOperator::Add;
  std::optional<Expression> term;
  BinaryOperator pending = BinaryOperator::Add;
  bool have_pending = false;
  for (RuleToken child : token.children()) {
    if (std::optional<BinaryOperator> op = arithmetic_operator(child.rule())) {
      pending = *op;
      have_pending = true;
      continue;
    }
    Expression operand = build_bracket_unary(child);
    if (!term) {
      term = std::move(operand);
      continue;
    }
    // Two operands without an operator between them are refused. When several operators come in a
    // row, the last one is used.
    if (!have_pending) throw_missing("operator");
    have_pending = false;
    if (is_multiplicative(pending)) {
      term = BinaryOp{std::move(*term), pending, std::move(operand)};
    } else {
      // An additive operator closes the term. The term joins sum under the previous sum_op, or
      // becomes sum if there is none yet, and the new operator waits for the next term.
      sum =
          sum ? Expression(BinaryOp{std::move(*sum), sum_op, std::move(*term)}) : std::move(*term);
      sum_op = pending;
      term = std::move(operand);
    }
  }
  if (!term) throw_missing("expression");
  // With no additive operator, the whole bracket expression is the single term.
  if (!sum) return std::move(*term);
  return BinaryOp{std::move(*sum), sum_op, std::move(*term)};
}

// One postfix operation waiting to be applied to the atom.
struct PostfixOp {
  // Decides which of the other fields apply when the op is replayed on the atom.
  enum Kind { Property, Index, Slice } kind;
  // The property name; only Property uses it.
  std::string key;
  // The index for Index, where it is always set; for Slice, the lower bound, absent when open.
  std::optional<Expression> first;
  // The upper bound, used only by Slice and absent when open.
  std::optional<Expression> second;
};

// The bounds are the bracket_expression children. Two bounds give from and to, none gives a slice
// open on both sides, and a single bound is placed by its position.
PostfixOp build_slice(const RuleToken& token) {
  std::vector<RuleToken> bounds;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::bracket_expression) bounds.push_back(child);
  }
  PostfixOp op{PostfixOp::Slice, {}, std::nullopt, std::nullopt};
  if (bounds.size() >= 2) {
    op.first = build_bracket_expression(bounds[0]);
    op.second = build_bracket_expression(bounds[1]);
  } else if (bounds.size() == 1) {
    // The token begins with its first bound or with "..": a bound that does not start the token
    // follows the "..".
    Expression bound = build_bracket_expression(bounds[0]);
    // In [..3] the bound starts after the token start and becomes the upper bound; in [2..] it
    // starts with the token and becomes the lower bound.
    if (bounds[0].start() > token.start()) {
      op.second = std::move(bound);
    } else {
      op.first = std::move(bound);
    }
  }
  return op;
}

}  // namespace

// Gathers the atom, the postfix operations and the labels first. It then replays the operations on
// the atom in written order and puts the label check outermost: a.b[0]:L becomes
// LabelCheck(IndexAccess(PropertyAccess(a, b), 0), [L]). A later node_labels child replaces an
// earlier one, and unknown children are ignored.
Expression build_postfix_expression(const RuleToken& token) {
  std::optional<Expression> atom;
  std::vector<PostfixOp> ops;
  std::vector<std::string> labels;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::atom:
        atom = build_atom(child);
        break;
      case Rule::property_lookup:
        ops.push_back(PostfixOp{PostfixOp::Property, symbol_name(first_child(child)), std::nullopt,
                                std::nullopt});
        break;
      case Rule::bracket_access: {
        // The bracket access holds its contents two levels down: a slice_expression for a range,
        // or an index expression otherwise.
        RuleToken contents = first_child(first_child(child));
        if (contents.rule() == Rule::slice_expression) {
          ops.push_back(build_slice(contents));
        } else {
          ops.push_back(
              PostfixOp{PostfixOp::Index, {}, build_bracket_expression(contents), std::nullopt});
        }
        break;
      }
      case Rule::node_labels:
        labels = build_node_labels(child);
        break;
      default:
        break;
    }
  }
  if (!atom) throw_missing("atom");
  Expression result = std::move(*atom);
  // Each op's fields are moved out as it is applied; the list is not read again.
  for (PostfixOp& op : ops) {
    switch (op.kind) {
      case PostfixOp::Property:
        result = PropertyAccess{std::move(result), std::move(op.key)};
        break;
      case PostfixOp::Index:
        result = IndexAccess{std::move(result), std::move(*op.first)};
        break;
      case PostfixOp::Slice: {
        ListSlice slice{std::move(result), std::nullopt, std::nullopt};
        if (op.first) slice.from = Box<Expression>(std::move(*op.first));
        if (op.second) slice.to = Box<Expression>(std::move(*op.second));
        result = std::move(slice);
        break;
      }
    }
  }
  if (!labels.empty()) result = LabelCheck{std::move(result), std::move(labels)};
  return result;
}

}  // namespace builder

// The entry point for every expression level. It first walks down levels that are only a single
// operand, then hands the remaining token to the builder for its rule.
Expression build_expression(const grammar::RuleToken& token_in) {
  using namespace builder;
  RuleToken token = token_in;
  // A level holding a single operand and no operator is that operand: descend without
  // recursing, which keeps the builder's stack shallow and fast. The level builders are out of
  // line so that this frame, on the road of every nesting level, stays small.
  while (true) {
    switch (token.rule()) {
      case Rule::expression:
      case Rule::or_expression:
      case Rule::xor_expression:
      case Rule::and_expression:
      case Rule::not_expression:
      case Rule::comparison_expression:
      case Rule::in_expression:
      case Rule::add_subtract_expression:
      case Rule::multiply_divide_expression:
      case Rule::power_expression:
      case Rule::unary_expression:
      case Rule::string_list_null_predicate_expression:
      case Rule::property_or_labels_expression:
        // For example, an expression over an or_expression over further single-child levels down
        // to a lone atom reaches the atom in this loop and makes one call to build_atom.
        if (std::optional<RuleToken> child = only_child(token)) {
          token = *child;
          continue;
        }
        break;
      default:
        break;
    }
    break;
  }
  switch (token.rule()) {
    case Rule::expression:
      // An expression token with more than one child is built from its first child.
      return build_expression(first_child(token));
    case Rule::or_expression:
      return build_logical_chain(token, BinaryOperator::Or);
    case Rule::xor_expression:
      return build_logical_chain(token, BinaryOperator::Xor);
    case Rule::and_expression:
      return build_logical_chain(token, BinaryOperator::And);
    case Rule::not_expression:
      return build_not(token);
    case Rule::comparison_expression:
      return build_comparison(token);
    case Rule::in_expression:
      return build_in(token);
    case Rule::add_subtract_expression:
    case Rule::multiply_divide_expression:
      // Both levels share one left fold, and each operand goes back through build_expression.
      return build_arithmetic_chain(token, [](const RuleToken& t) { return build_expression(t); });
    case Rule::power_expression:
      // Power chains go through the same left fold as the logical chains.
      return build_logical_chain(token, BinaryOperator::Power);
    case Rule::unary_expression:
      return build_unary(token);
    case Rule::string_list_null_predicate_expression:
      return build_predicate(token);
    case Rule::property_or_labels_expression:
      return build_postfix_expression(token);
    case Rule::atom:
      return build_atom(token);
    case Rule::property_expr:
      return build_property_expr(token);
    default:
      throw_unexpected("expression", token.rule());
  }
}

}  // namespace zub::ast
