// Expressions of the query language.
//
// Flat operator chains (1 + 1 + ... + 1, NOT NOT ... x, n.a.b.c...) build trees as deep as the
// chain is long, although the text nests only once. Copying and destroying an Expression
// therefore walk such chains with a loop rather than by recursion, so that no input the parser
// accepts can exhaust the stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/binding.h"
#include "ast/box.h"
#include "ast/literal.h"
#include "ast/pattern.h"

namespace zub::ast {

struct Expression;
struct Query;

enum class UnaryOperator : uint8_t { Not, Negate, Positive };

enum class BinaryOperator : uint8_t {
  Add,
  Subtract,
  Multiply,
  Divide,
  Modulo,
  Power,
  Equal,
  NotEqual,
  LessThan,
  LessThanOrEqual,
  GreaterThan,
  GreaterThanOrEqual,
  And,
  Or,
  Xor,
  RegexMatch,
};

enum class StringOperator : uint8_t { StartsWith, EndsWith, Contains };

enum class QuantifierKind : uint8_t { All, Any, None, Single };

struct Parameter {
  std::string name;  // without the "$"
  Slot slot = kNoSlot;  // index into the query's parameter table
};

struct Variable {
  std::string name;
  // kNoSlot when the name is not in scope: reading it is "Variable not found".
  Slot slot = kNoSlot;
};

struct PropertyAccess {
  Box<Expression> target;
  std::string key;
};

struct IndexAccess {
  Box<Expression> target;
  Box<Expression> index;
};

struct ListSlice {
  Box<Expression> target;
  std::optional<Box<Expression>> from;
  std::optional<Box<Expression>> to;
};

struct LabelCheck {
  Box<Expression> target;
  std::vector<std::string> labels;
};

struct BinaryOp {
  Box<Expression> left;
  BinaryOperator op;
  Box<Expression> right;
  // For =~ with a constant pattern that compiles: the compiled pattern.
  std::shared_ptr<const re2::RE2> regex = nullptr;
};

struct UnaryOp {
  UnaryOperator op;
  Box<Expression> operand;
};

struct FunctionCall {
  std::vector<std::string> namespace_;  // the dotted prefix of the name
  std::string name;
  std::vector<Expression> arguments;
  bool distinct = false;

  // The dotted full name, letter case as written.
  std::string qualified_name() const;

  // The function, when the name is known; an unknown name raises when the call is evaluated.
  BoundFunction function = nullptr;
  bool aggregate = false;  // one of the aggregate functions
};

struct ListExpression {
  std::vector<Expression> items;
};

struct MapExpression {
  ExpressionMap entries;
};

struct CaseExpression {
  std::optional<Box<Expression>> operand;                       // present for CASE x WHEN ...
  std::vector<std::pair<Expression, Expression>> alternatives;  // (WHEN, THEN)
  std::optional<Box<Expression>> default_;                      // ELSE
};

struct ListComprehension {
  std::string variable;
  Box<Expression> list;
  std::optional<Box<Expression>> filter;
  std::optional<Box<Expression>> projection;
  Slot slot = kNoSlot;
};

struct PatternComprehension {
  std::optional<std::string> variable;
  Pattern pattern;
  std::optional<Box<Expression>> filter;
  Box<Expression> projection;
  Slot slot = kNoSlot;  // of the path variable
};

struct ExistsSubquery {
  Box<Query> query;
};

struct CountAll {};

struct StringPredicate {
  Box<Expression> left;
  StringOperator op;
  Box<Expression> right;
};

struct InPredicate {
  Box<Expression> element;
  Box<Expression> list;
};

struct NullPredicate {
  Box<Expression> operand;
  bool is_null;  // false for IS NOT NULL
};

struct ReduceExpression {
  std::string accumulator;
  Box<Expression> init;
  std::string variable;
  Box<Expression> list;
  Box<Expression> expression;
  Slot accumulator_slot = kNoSlot;
  Slot variable_slot = kNoSlot;
};

struct QuantifierExpression {
  QuantifierKind quantifier;
  std::string variable;
  Box<Expression> list;
  Box<Expression> condition;
  Slot slot = kNoSlot;
};

struct PatternPredicate {
  Pattern pattern;
};

struct Parenthesized {
  Box<Expression> inner;
};

struct Expression {
  // The variants, in this order; `kind()` names the active one.
  enum class Kind : uint8_t {
    Literal,
    Parameter,
    Variable,
    PropertyAccess,
    IndexAccess,
    ListSlice,
    LabelCheck,
    BinaryOp,
    UnaryOp,
    FunctionCall,
    List,
    Map,
    Case,
    ListComprehension,
    PatternComprehension,
    ExistsSubquery,
    CountAll,
    StringPredicate,
    InPredicate,
    NullPredicate,
    Reduce,
    Quantifier,
    PatternPredicate,
    Parenthesized,
  };

  using Node =
      std::variant<Literal, Parameter, Variable, PropertyAccess, IndexAccess, ListSlice, LabelCheck,
                   BinaryOp, UnaryOp, FunctionCall, ListExpression, MapExpression, CaseExpression,
                   ListComprehension, PatternComprehension, ExistsSubquery, CountAll,
                   StringPredicate, InPredicate, NullPredicate, ReduceExpression,
                   QuantifierExpression, PatternPredicate, Parenthesized>;

  Node node;

  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Expression>>>
  Expression(T&& alternative)  // NOLINT: implicit, so a variant converts to an Expression
      : node(std::forward<T>(alternative)) {}

  Expression(const Expression& other);
  Expression(Expression&& other) noexcept = default;
  Expression& operator=(const Expression& other);
  Expression& operator=(Expression&& other) noexcept = default;
  ~Expression();

  Kind kind() const { return static_cast<Kind>(node.index()); }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&node);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&node);
  }
};

}  // namespace zub::ast
