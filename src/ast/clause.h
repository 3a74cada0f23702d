// Clauses, projections and procedure calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/expression.h"
#include "ast/pattern.h"

namespace zub::ast {

// ---- projections (WITH and RETURN) ---------------------------------------------------------

struct ProjectionItem {
  Expression expression;
  std::optional<std::string> alias;
  // The expression as written, trimmed; the column name when there is no alias.
  std::optional<std::string> original_text;
  Slot slot = kNoSlot;  // where the projected value goes in the output row
};

// `All` for a bare "*", otherwise `Explicit` with the listed items.
struct ProjectionItems {
  bool all = false;
  std::vector<ProjectionItem> items;  // empty when `all`
};

enum class SortDirection : uint8_t { Ascending, Descending };

struct OrderItem {
  Expression expression;
  SortDirection direction = SortDirection::Ascending;
};

struct Projection {
  bool distinct = false;
  ProjectionItems items;
  // True when the item list began with "*": every variable in scope is projected, followed by
  // the explicit items, if any (RETURN *, x).
  bool star = false;
  std::optional<std::vector<OrderItem>> order_by;
  std::optional<Expression> skip;
  std::optional<Expression> limit;
  // Names of `*` whose order depends on the row (executor/binder): a row whose slot `order_slot`
  // carries `bit` shows `items[k]` at item position `positions[k]` (positions ascending).
  struct ItemOrder {
    uint64_t bit = 0;
    std::vector<uint32_t> positions;
    std::vector<uint32_t> items;
  };
  Slot order_slot = kNoSlot;
  std::vector<ItemOrder> item_orders;
};

// ---- procedure calls -----------------------------------------------------------------------

struct ProcedureCall {
  std::vector<std::string> namespace_;
  std::string name;
  std::vector<Expression> arguments;

  // The dotted full name, letter case as written.
  std::string qualified_name() const;
};

struct YieldItem {
  std::string name;
  std::optional<std::string> alias;
  Slot slot = kNoSlot;
};

// `All` for YIELD *, otherwise `Explicit` with the listed items.
struct YieldItems {
  bool all = false;
  std::vector<YieldItem> items;  // empty when `all`
};

struct YieldClause {
  YieldItems items;
  std::optional<Expression> where_clause;
};

// ---- clause records ------------------------------------------------------------------------

struct Hint {
  struct UseIndex {
    std::string variable;
    std::string label;
    std::string property;
  };
  struct UseScan {
    std::string variable;
    std::string label;
  };
  struct UseJoin {
    std::vector<std::string> variables;
  };
  std::variant<UseIndex, UseScan, UseJoin> node;
};

struct MatchClause {
  Pattern pattern;
  std::optional<Expression> where_clause;
  std::vector<Hint> hints;
};

// OPTIONAL MATCH carries the same record; a type of its own tells the two apart in `Clause`.
struct OptionalMatchClause : MatchClause {};

struct CreateClause {
  Pattern pattern;
};

struct SetItem {
  struct Property {  // target.key = value
    Expression target;
    std::string key;
    Expression value;
  };
  struct AllProperties {  // v = value
    std::string variable;
    Expression value;
    Slot slot = kNoSlot;
  };
  struct MergeProperties {  // v += value
    std::string variable;
    Expression value;
    Slot slot = kNoSlot;
  };
  struct Labels {  // v:L1:L2
    std::string variable;
    std::vector<std::string> labels;
    Slot slot = kNoSlot;
  };
  std::variant<Property, AllProperties, MergeProperties, Labels> node;
};

struct SetClause {
  std::vector<SetItem> items;
};

struct RemoveItem {
  struct Property {  // target.key
    Expression target;
    std::string key;
  };
  struct Labels {  // v:L1:L2
    std::string variable;
    std::vector<std::string> labels;
    Slot slot = kNoSlot;
  };
  std::variant<Property, Labels> node;
};

struct RemoveClause {
  std::vector<RemoveItem> items;
};

struct MergeClause {
  PatternPart pattern;
  std::optional<SetClause> on_create;
  std::optional<SetClause> on_match;
};

struct DeleteClause {
  std::vector<Expression> expressions;
  bool detach = false;
};

struct WithClause {
  Projection projection;
  std::optional<Expression> where_clause;
};

struct ReturnClause {
  Projection projection;
};

struct UnwindClause {
  Expression expression;
  std::string variable;
  Slot slot = kNoSlot;
};

struct UpdateClause;

struct ForeachClause {
  std::string variable;
  Expression expression;
  std::vector<UpdateClause> clauses;
  Slot slot = kNoSlot;
};

struct CallClause {
  ProcedureCall procedure;
  std::optional<YieldClause> yield_items;
  // Set by the binder when no variable is in scope before the CALL (it receives the query's start
  // row): a call without arguments may then take them from the parameters of the same names.
  bool standalone = false;
};

// A clause of a FOREACH body.
struct UpdateClause {
  enum class Kind : uint8_t { Create, Merge, Set, Delete, Remove, Foreach };
  std::variant<CreateClause, MergeClause, SetClause, DeleteClause, RemoveClause, ForeachClause>
      node;

  Kind kind() const { return static_cast<Kind>(node.index()); }
};

struct Clause {
  enum class Kind : uint8_t {
    Match,
    OptionalMatch,
    Create,
    Merge,
    Delete,
    Set,
    Remove,
    With,
    Return,
    Unwind,
    Foreach,
    Call,
  };
  std::variant<MatchClause, OptionalMatchClause, CreateClause, MergeClause, DeleteClause, SetClause,
               RemoveClause, WithClause, ReturnClause, UnwindClause, ForeachClause, CallClause>
      node;

  Kind kind() const { return static_cast<Kind>(node.index()); }
};

}  // namespace zub::ast
