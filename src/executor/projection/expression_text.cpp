/*
 * Renders an expression as readable query text. Writer keeps a stack of pieces, each either
 * literal text or a sub-expression still to write. write() appends a leaf node straight to the
 * output. For other nodes it builds a Parts list and pushes it in reverse, so the first part is
 * popped and written next. Binary operands are bracketed by the precedence table. Constructs with
 * bodies, such as CASE, comprehensions and subqueries, appear as fixed short placeholders.
 */
#include "executor/projection/expression_text.h"

#include <string_view>
#include <vector>

#include "executor/functions/number_text.h"

namespace zub::projection {
namespace {

using ast::BinaryOperator;
using ast::Expression;

struct OperatorText {
  std::string_view text;
  // The text carries its own surrounding spaces, so the writer adds none.
  int precedence;  // higher binds tighter
};

// The binding order runs OR 1, XOR 2, AND 3, comparisons 4, + and - 5, *, / and % 6, then ^ 7.
OperatorText binary_text(BinaryOperator op) {
  switch (op) {
    case BinaryOperator::Add:
      return {" + ", 5};
    case BinaryOperator::Subtract:
      return {" - ", 5};
    case BinaryOperator::Multiply:
      return {" * ", 6};
    case BinaryOperator::Divide:
      return {" / ", 6};
    case BinaryOperator::Modulo:
      return {" % ", 6};
    case BinaryOperator::Power:
      return {" ^ ", 7};
    case BinaryOperator::Equal:
      return {" = ", 4};
    case BinaryOperator::NotEqual:
      return {" <> ", 4};
    case BinaryOperator::LessThan:
      return {" < ", 4};
    case BinaryOperator::LessThanOrEqual:
      return {" <= ", 4};
    case BinaryOperator::GreaterThan:
      return {" > ", 4};
    case BinaryOperator::GreaterThanOrEqual:
      return {" >= ", 4};
    case BinaryOperator::And:
      return {" AND ", 3};
    case BinaryOperator::Or:
      return {" OR ", 1};
    case BinaryOperator::Xor:
      return {" XOR ", 2};
    case BinaryOperator::RegexMatch:
      return {" =~ ", 4};
  }
  // Any operator without a case above is written as " ? " with precedence 0.
  return {" ? ", 0};
}

std::string_view unary_text(ast::UnaryOperator op) {
  switch (op) {
    case ast::UnaryOperator::Not:
      return "NOT ";
    case ast::UnaryOperator::Negate:
      // Signs attach to the operand with no space, while NOT is followed by one.
      return "-";
    case ast::UnaryOperator::Positive:
      return "+";
  }
  return "";
}

std::string_view string_operator_text(ast::StringOperator op) {
  switch (op) {
    case ast::StringOperator::StartsWith:
      return " STARTS WITH ";
    case ast::StringOperator::EndsWith:
      return " ENDS WITH ";
    case ast::StringOperator::Contains:
      return " CONTAINS ";
  }
  return "";
}

void append_literal(std::string& out, const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null:
      out += "null";
      return;
    case ValueKind::Boolean:
      out += v.as_bool() ? "true" : "false";
      return;
    case ValueKind::Integer:
      out += std::to_string(v.as_int());
      return;
    case ValueKind::Float:
      out += functions::float_to_plain_text(v.as_float());
      return;
    case ValueKind::String:
      out += '\'';
      out += v.as_string();
      out += '\'';
      return;
    default:  // a computed value standing in for an expression
      v.append_debug_text(out);
      return;
  }
}

// Text pieces and sub-expressions still to write, the next one on top: a chain of any length is
// written without recursion.
class Writer {
 public:
  std::string run(const Expression& root) {
    pending_.push_back({&root, {}});
    while (!pending_.empty()) {
      // The piece is copied before it is popped, because write() pushes new pieces onto the same
      // vector.
      const Piece p = pending_.back();
      pending_.pop_back();
      if (p.expression != nullptr) {
        write(*p.expression);
      } else {
        out_ += p.text;
      }
    }
    // The output is moved out, so one Writer renders one expression.
    return std::move(out_);
  }

 private:
  struct Piece {
    // A non-null expression means the node is to be written; otherwise text is appended as it is.
    const Expression* expression;
    // A view into a literal or into a string of the AST, so the expression must outlive the run.
    std::string_view text;
  };

  // Queues the parts of one node, in writing order.
  class Parts {
   public:
    Parts& operator<<(const Expression& e) {
      parts_.push_back({&e, {}});
      return *this;
    }
    Parts& operator<<(std::string_view text) {
      parts_.push_back({nullptr, text});
      return *this;
    }
    // Exact overloads: an Expression converts implicitly from almost anything.
    Parts& operator<<(const char* text) { return *this << std::string_view(text); }
    Parts& operator<<(const std::string& text) { return *this << std::string_view(text); }
    template <class Items, class Each>
    Parts& joined(const Items& items, std::string_view separator, Each&& each) {
      bool first = true;
      for (const auto& item : items) {
        // The separator goes between items only: no items write nothing, and one item writes no
        // separator.
        if (!first) *this << separator;
        first = false;
        each(*this, item);
      }
      return *this;
    }
    std::vector<Piece> parts_;
  };

  void queue(Parts& parts) {
    // Reversed, so the node's first part ends on top of the stack and is written first.
    pending_.insert(pending_.end(), parts.parts_.rbegin(), parts.parts_.rend());
  }

  // A binary operand is bracketed when it is itself an operator that binds less tightly.
  static void operand(Parts& parts, const Expression& e, int precedence) {
    const auto* inner = e.get_if<ast::BinaryOp>();
    // Only a lower-precedence operand gets brackets: in (a + b) * c, Add at 5 is below Multiply at
    // 6, while a * b + c needs none.
    if (inner != nullptr && binary_text(inner->op).precedence < precedence) {
      parts << "(" << e << ")";
    } else {
      parts << e;
    }
  }

  void write(const Expression& e) {
    Parts parts;
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          // Leaves append directly and queue no parts.
          if constexpr (std::is_same_v<T, ast::Literal>) {
            append_literal(out_, n.value);
          } else if constexpr (std::is_same_v<T, ast::Parameter>) {
            out_ += '$';
            out_ += n.name;
          } else if constexpr (std::is_same_v<T, ast::Variable>) {
            out_ += n.name;
          } else if constexpr (std::is_same_v<T, ast::PropertyAccess>) {
            const auto k = n.target->kind();
            // An index or slice target is bracketed so that the property key does not read as part
            // of the brackets.
            if (k == Expression::Kind::IndexAccess || k == Expression::Kind::ListSlice) {
              parts << "(" << *n.target << ")";
            } else {
              parts << *n.target;
            }
            parts << "." << n.key;
          } else if constexpr (std::is_same_v<T, ast::IndexAccess>) {
            parts << *n.target << "[" << *n.index << "]";
          } else if constexpr (std::is_same_v<T, ast::ListSlice>) {
            parts << *n.target << "[";
            if (n.from) parts << **n.from;
            parts << "..";
            if (n.to) parts << **n.to;
            parts << "]";
          } else if constexpr (std::is_same_v<T, ast::LabelCheck>) {
            parts << *n.target;
            for (const std::string& label : n.labels) parts << ":" << label;
          } else if constexpr (std::is_same_v<T, ast::BinaryOp>) {
            const OperatorText op = binary_text(n.op);
            operand(parts, *n.left, op.precedence);
            parts << op.text;
            operand(parts, *n.right, op.precedence);
          } else if constexpr (std::is_same_v<T, ast::UnaryOp>) {
            parts << unary_text(n.op) << *n.operand;
          } else if constexpr (std::is_same_v<T, ast::FunctionCall>) {
            // A DISTINCT call writes the keyword right after the opening bracket, before the first
            // argument.
            parts << n.name << (n.distinct ? "(DISTINCT " : "(");
            parts.joined(n.arguments, ", ", [](Parts& p, const Expression& a) { p << a; });
            parts << ")";
          } else if constexpr (std::is_same_v<T, ast::ListExpression>) {
            parts << "[";
            parts.joined(n.items, ", ", [](Parts& p, const Expression& a) { p << a; });
            parts << "]";
          } else if constexpr (std::is_same_v<T, ast::MapExpression>) {
            parts << "{";
            parts.joined(n.entries, ", ", [](Parts& p, const auto& entry) {
              // The key is written as stored, followed by ": " and the value's expression.
              p << entry.first << ": " << entry.second;
            });
            parts << "}";
          } else if constexpr (std::is_same_v<T, ast::CaseExpression>) {
            // Only the keyword is written, with no branches.
            out_ += "CASE";
          } else if constexpr (std::is_same_v<T, ast::ListComprehension> ||
                               std::is_same_v<T, ast::PatternComprehension>) {
            out_ += "[...]";
          } else if constexpr (std::is_same_v<T, ast::ExistsSubquery>) {
            out_ += "EXISTS {...}";
          } else if constexpr (std::is_same_v<T, ast::CountAll>) {
            out_ += "count(*)";
          } else if constexpr (std::is_same_v<T, ast::StringPredicate>) {
            parts << *n.left << string_operator_text(n.op) << *n.right;
          } else if constexpr (std::is_same_v<T, ast::InPredicate>) {
            parts << *n.element << " IN " << *n.list;
          } else if constexpr (std::is_same_v<T, ast::NullPredicate>) {
            parts << *n.operand << (n.is_null ? " IS NULL" : " IS NOT NULL");
          } else if constexpr (std::is_same_v<T, ast::ReduceExpression>) {
            out_ += "reduce(...)";
          } else if constexpr (std::is_same_v<T, ast::QuantifierExpression>) {
            out_ += "quantifier(...)";
          } else if constexpr (std::is_same_v<T, ast::PatternPredicate>) {
            out_ += "(pattern)";
          } else if constexpr (std::is_same_v<T, ast::Parenthesized>) {
            // An explicit bracket in the source is kept, whatever the precedence.
            parts << "(" << *n.inner << ")";
          }
        },
        e.node);
    // Called after the visit, so a leaf that filled nothing queues an empty list.
    queue(parts);
  }

  std::string out_;
  std::vector<Piece> pending_;
};

}  // namespace

std::string expression_text(const Expression& expression) {
  // A fresh Writer per call, since run() moves its output away.
  return Writer().run(expression);
}

}  // namespace zub::projection
