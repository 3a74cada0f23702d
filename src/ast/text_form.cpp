/*
 * Renders syntax trees as nested record text. A variant is written as its name with the payload in
 * parentheses, a struct as `Name { field: value, ... }`, an optional as None or Some(...), and a
 * list in brackets. A private Writer appends to one string the caller owns. Each public
 * `text_form` overload makes a fresh string through `write`, runs one Writer method on it, and
 * returns the result. Expressions go through `expr`, which splits a spine chain into prefixes, one
 * leaf and suffixes, so a long flat chain is written by a loop. Children off the spine, and
 * patterns and clauses, are written by plain recursion over their fields.
 */
#include "ast/text_form.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "ast/expression_spine.h"
#include "result/value.h"

namespace zub::ast {
namespace {

// Each name table is indexed by the enumerator's value, so its order must match the enum
// declaration. A new enumerator needs its name at the same position.
const char* name_of(UnaryOperator op) {
  static constexpr const char* kNames[] = {"Not", "Negate", "Positive"};
  return kNames[static_cast<int>(op)];
}

const char* name_of(BinaryOperator op) {
  static constexpr const char* kNames[] = {
      "Add",   "Subtract", "Multiply", "Divide",          "Modulo",      "Power",
      "Equal", "NotEqual", "LessThan", "LessThanOrEqual", "GreaterThan", "GreaterThanOrEqual",
      "And",   "Or",       "Xor",      "RegexMatch"};
  return kNames[static_cast<int>(op)];
}

const char* name_of(StringOperator op) {
  static constexpr const char* kNames[] = {"StartsWith", "EndsWith", "Contains"};
  return kNames[static_cast<int>(op)];
}

const char* name_of(QuantifierKind k) {
  static constexpr const char* kNames[] = {"All", "Any", "None", "Single"};
  return kNames[static_cast<int>(k)];
}

const char* name_of(Direction d) {
  static constexpr const char* kNames[] = {"Outgoing", "Incoming", "Both"};
  return kNames[static_cast<int>(d)];
}

// With two directions, anything other than Ascending is written as Descending.
const char* name_of(SortDirection d) {
  return d == SortDirection::Ascending ? "Ascending" : "Descending";
}

// Writer holds only a reference to the output string, so that string must outlive it. `write`
// keeps both in one scope.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Strings and floats are written as in value debug texts, so a literal reads the same in both.
  void str(std::string_view s) { append_string_text(out_, s); }

  // Booleans are written in lower case, e.g. `distinct: false`.
  void boolean(bool b) { out_ += b ? "true" : "false"; }

  template <class I>
  void integer(I v) {
    // 24 bytes cover the longest 64-bit decimal, -9223372036854775808, which is 20 characters.
    // `r.ptr` marks the end of the digits written.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  void floating(double d) { append_float_text(out_, d); }

  // Example: the integer 42 becomes "Integer(42)", and inside an expression `leaf` wraps it as
  // "Literal(Integer(42))". Null is written bare.
  void literal(const Literal& l) {
    const Value& v = l.value;
    switch (v.kind()) {
      case ValueKind::Null:
        out_ += "Null";
        // Returns before the closing parenthesis because no opening one was written for Null.
        return;
      case ValueKind::Boolean:
        out_ += "Boolean(";
        boolean(v.as_bool());
        break;
      case ValueKind::Integer:
        out_ += "Integer(";
        integer(v.as_int());
        break;
      case ValueKind::Float:
        out_ += "Float(";
        floating(v.as_float());
        break;
      case ValueKind::String:
        out_ += "String(";
        str(v.as_string());
        break;
      // No opening parenthesis is written in this branch, so it also returns before the closing
      // one.
      default:
        // Only computed values reach here; their debug text identifies them.
        v.append_debug_text(out_);
        return;
    }
    out_ += ')';
  }

  // Items are separated by ", ". Example: three items give "[x, y, z]", and none gives "[]".
  template <class T, class F>
  void list(const std::vector<T>& xs, F&& each) {
    out_ += '[';
    for (size_t i = 0; i < xs.size(); ++i) {
      if (i) out_ += ", ";
      each(xs[i]);
    }
    out_ += ']';
  }

  void strings(const std::vector<std::string>& xs) {
    list(xs, [&](const std::string& s) { str(s); });
  }

  void expressions(const std::vector<Expression>& xs) {
    list(xs, [&](const Expression& e) { expr(e); });
  }

  // Example: an absent value gives "None", and a present one named x gives "Some(x)".
  template <class T, class F>
  void optional(const std::optional<T>& x, F&& each) {
    if (!x) {
      out_ += "None";
      return;
    }
    out_ += "Some(";
    each(*x);
    out_ += ')';
  }

  void opt_str(const std::optional<std::string>& s) {
    optional(s, [&](const std::string& v) { str(v); });
  }

  void opt_expr(const std::optional<Expression>& e) {
    optional(e, [&](const Expression& v) { expr(v); });
  }

  // The box is dereferenced, so the expression itself is written, not the box.
  void opt_box(const std::optional<Box<Expression>>& e) {
    optional(e, [&](const Box<Expression>& v) { expr(*v); });
  }

  // Entries are written in insertion order. Keys go through `str` like any other string, and
  // values go through `expr`, e.g. "{k: Literal(Integer(1))}" with the key in `str`'s form.
  void map(const ExpressionMap& m) {
    out_ += '{';
    bool first = true;
    for (const auto& [key, value] : m) {
      if (!first) out_ += ", ";
      first = false;
      str(key);
      out_ += ": ";
      expr(value);
    }
    out_ += '}';
  }

  // Every field but the first is preceded by ", ". Callers pass `first` for the opening field so a
  // record reads "{ a: x, b: y }".
  void field(const char* name, bool first = false) {
    if (!first) out_ += ", ";
    out_ += name;
    out_ += ": ";
  }

  // ---- expressions ----

  // Chains along the spine are written with a loop: every spine node's text is a prefix, the
  // child's text, then a suffix.
  void expr(const Expression& e) {
    // Example: `1 + 2 + 3` is BinaryOp(BinaryOp(1, Add, 2), Add, 3). `spine` holds the outer node
    // then the inner one, and `bottom` is Literal 1. Prefixes go outer first
    // ("BinaryOp(BinaryOp("), then the leaf, then suffixes inner first. This yields
    // "BinaryOp(BinaryOp(Literal(Integer(1)), Add, Literal(Integer(2))), Add,
    // Literal(Integer(3)))".
    std::vector<const Expression*> spine;
    const Expression* bottom = &e;
    // A spine node whose child box is empty stops the walk and becomes the bottom. `leaf` handles
    // it through its last branch.
    while (const Box<Expression>* child = detail::spine_child(bottom->node)) {
      spine.push_back(bottom);
      bottom = child->get();
    }
    for (const Expression* s : spine) prefix(*s);
    leaf(*bottom);
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) suffix(**it);
  }

  // Writes the text that comes before the spine child. Only UnaryOp has a field ahead of its
  // operand: its operator, e.g. "UnaryOp(Not, ". Other variants write nothing here.
  void prefix(const Expression& e) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, BinaryOp>) {
            out_ += "BinaryOp(";
          } else if constexpr (std::is_same_v<T, StringPredicate>) {
            out_ += "StringPredicate(";
          } else if constexpr (std::is_same_v<T, UnaryOp>) {
            out_ += "UnaryOp(";
            out_ += name_of(n.op);
            out_ += ", ";
          } else if constexpr (std::is_same_v<T, NullPredicate>) {
            out_ += "NullPredicate(";
          } else if constexpr (std::is_same_v<T, PropertyAccess>) {
            out_ += "PropertyAccess(";
          } else if constexpr (std::is_same_v<T, IndexAccess>) {
            out_ += "IndexAccess(";
          } else if constexpr (std::is_same_v<T, ListSlice>) {
            out_ += "ListSlice(";
          } else if constexpr (std::is_same_v<T, LabelCheck>) {
            out_ += "LabelCheck(";
          } else if constexpr (std::is_same_v<T, InPredicate>) {
            out_ += "InPredicate(";
          } else if constexpr (std::is_same_v<T, Parenthesized>) {
            out_ += "Parenthesized(";
          }
        },
        e.node);
  }

  // Writes the fields after the spine child, then closes the record. UnaryOp and Parenthesized
  // have no trailing fields and get only ')'.
  void suffix(const Expression& e) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, BinaryOp> || std::is_same_v<T, StringPredicate>) {
            out_ += ", ";
            out_ += name_of(n.op);
            out_ += ", ";
            // A right operand is written by a recursive `expr` call, which walks that operand's
            // own spine with its loop.
            expr(*n.right);
          } else if constexpr (std::is_same_v<T, NullPredicate>) {
            out_ += ", ";
            boolean(n.is_null);
          } else if constexpr (std::is_same_v<T, PropertyAccess>) {
            out_ += ", ";
            str(n.key);
          } else if constexpr (std::is_same_v<T, IndexAccess>) {
            out_ += ", ";
            expr(*n.index);
          } else if constexpr (std::is_same_v<T, ListSlice>) {
            out_ += ", ";
            opt_box(n.from);
            out_ += ", ";
            opt_box(n.to);
          } else if constexpr (std::is_same_v<T, LabelCheck>) {
            out_ += ", ";
            strings(n.labels);
          } else if constexpr (std::is_same_v<T, InPredicate>) {
            out_ += ", ";
            expr(*n.list);
          }
          out_ += ')';
        },
        e.node);
  }

  // A node without a spine child.
  void leaf(const Expression& e) {
    // Handles every variant that has no spine child. Their sub-expressions are written by
    // recursive `expr` calls in field order.
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, Literal>) {
            out_ += "Literal(";
            literal(n);
            out_ += ')';
          } else if constexpr (std::is_same_v<T, Parameter>) {
            out_ += "Parameter(";
            str(n.name);
            out_ += ')';
          } else if constexpr (std::is_same_v<T, Variable>) {
            out_ += "Variable(";
            str(n.name);
            out_ += ')';
          } else if constexpr (std::is_same_v<T, FunctionCall>) {
            // Only the written parts of the call appear. The bound `function` and the `aggregate`
            // flag are not part of the text.
            out_ += "FunctionCall(FunctionCall { ";
            field("namespace", true);
            strings(n.namespace_);
            field("name");
            str(n.name);
            field("arguments");
            expressions(n.arguments);
            field("distinct");
            boolean(n.distinct);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, ListExpression>) {
            out_ += "List(";
            expressions(n.items);
            out_ += ')';
          } else if constexpr (std::is_same_v<T, MapExpression>) {
            out_ += "Map(";
            map(n.entries);
            out_ += ')';
          } else if constexpr (std::is_same_v<T, CaseExpression>) {
            out_ += "Case(CaseExpression { ";
            field("operand", true);
            opt_box(n.operand);
            field("alternatives");
            list(n.alternatives, [&](const std::pair<Expression, Expression>& alt) {
              out_ += '(';
              expr(alt.first);
              out_ += ", ";
              expr(alt.second);
              out_ += ')';
            });
            field("default");
            opt_box(n.default_);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, ListComprehension>) {
            out_ += "ListComprehension(ListComprehension { ";
            field("variable", true);
            str(n.variable);
            field("list");
            expr(*n.list);
            field("filter");
            opt_box(n.filter);
            field("projection");
            opt_box(n.projection);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, PatternComprehension>) {
            out_ += "PatternComprehension(PatternComprehension { ";
            field("variable", true);
            opt_str(n.variable);
            field("pattern");
            pattern(n.pattern);
            field("filter");
            opt_box(n.filter);
            field("projection");
            expr(*n.projection);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, ExistsSubquery>) {
            out_ += "ExistsSubquery(";
            query(*n.query);
            out_ += ')';
          } else if constexpr (std::is_same_v<T, CountAll>) {
            // CountAll has no payload and is written bare, without parentheses.
            out_ += "CountAll";
          } else if constexpr (std::is_same_v<T, ReduceExpression>) {
            out_ += "Reduce(ReduceExpression { ";
            field("accumulator", true);
            str(n.accumulator);
            field("init");
            expr(*n.init);
            field("variable");
            str(n.variable);
            field("list");
            expr(*n.list);
            field("expression");
            expr(*n.expression);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, QuantifierExpression>) {
            out_ += "Quantifier(QuantifierExpression { ";
            field("quantifier", true);
            out_ += name_of(n.quantifier);
            field("variable");
            str(n.variable);
            field("list");
            expr(*n.list);
            field("condition");
            expr(*n.condition);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, PatternPredicate>) {
            out_ += "PatternPredicate(";
            pattern(n.pattern);
            out_ += ')';
          } else {
            // A spine node whose child was moved away; write what is left.
            prefix(e);
            suffix(e);
          }
        },
        e.node);
  }

  // ---- patterns ----

  void properties(const std::optional<Properties>& p) {
    // Properties hold either a map or a parameter name, so when `map()` is null, `parameter()` is
    // the one set.
    optional(p, [&](const Properties& props) {
      if (const ExpressionMap* m = props.map()) {
        out_ += "Map(";
        map(*m);
      } else {
        out_ += "Parameter(";
        str(*props.parameter());
      }
      out_ += ')';
    });
  }

  // The binder's `slot` and `bound` are not written, so the text depends only on what the pattern
  // says.
  void node_pattern(const NodePattern& n) {
    out_ += "NodePattern { ";
    field("variable", true);
    opt_str(n.variable);
    field("labels");
    strings(n.labels);
    field("properties");
    properties(n.properties);
    out_ += " }";
  }

  void relationship_pattern(const RelationshipPattern& r) {
    out_ += "RelationshipPattern { ";
    field("variable", true);
    opt_str(r.variable);
    field("types");
    strings(r.types);
    field("length");
    // Example: a length with min 2 and no max gives "RelationshipLength { min: Some(2), max: None,
    // min_explicit: ... }". An absent length, meaning one hop, gives "None".
    optional(r.length, [&](const RelationshipLength& len) {
      out_ += "RelationshipLength { ";
      field("min", true);
      optional(len.min, [&](uint32_t v) { integer(v); });
      field("max");
      optional(len.max, [&](uint32_t v) { integer(v); });
      field("min_explicit");
      boolean(len.min_explicit);
      out_ += " }";
    });
    field("properties");
    properties(r.properties);
    field("direction");
    // Direction is always written, including the default Both. `slot` and `bound` are left out.
    out_ += name_of(r.direction);
    out_ += " }";
  }

  // Each wrapper adds one layer of text before recursing into its element. Example: a shortest
  // path around a chain gives "ShortestPath(Chain(PatternChain { ... }))".
  void pattern_element(const PatternElement& e) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, PatternChain>) {
            out_ += "Chain(PatternChain { ";
            field("start", true);
            node_pattern(n.start);
            field("chain");
            list(n.chain, [&](const std::pair<RelationshipPattern, NodePattern>& step) {
              out_ += '(';
              relationship_pattern(step.first);
              out_ += ", ";
              node_pattern(step.second);
              out_ += ')';
            });
            out_ += " })";
          } else {
            // Both wrapper alternatives hold `element`, so one branch serves them and chooses the
            // name by type.
            out_ += std::is_same_v<T, ShortestPath> ? "ShortestPath(" : "AllShortestPaths(";
            pattern_element(*n.element);
            out_ += ')';
          }
        },
        e.node);
  }

  // Only the path variable and element are written. `slot`, `order_slot` and `order_bit` are not.
  void pattern_part(const PatternPart& p) {
    out_ += "PatternPart { ";
    field("variable", true);
    opt_str(p.variable);
    field("element");
    pattern_element(p.element);
    out_ += " }";
  }

  void pattern(const Pattern& p) {
    out_ += "Pattern { ";
    field("parts", true);
    list(p.parts, [&](const PatternPart& part) { pattern_part(part); });
    out_ += " }";
  }

  // ---- clauses ----

  void projection(const Projection& p) {
    out_ += "Projection { ";
    field("distinct", true);
    boolean(p.distinct);
    field("items");
    // A projection of all names writes "All" in place of the item list. Otherwise the items appear
    // as "Explicit([...])", each with its alias and original text as optionals.
    if (p.items.all) {
      out_ += "All";
    } else {
      out_ += "Explicit(";
      list(p.items.items, [&](const ProjectionItem& item) {
        out_ += "ProjectionItem { ";
        field("expression", true);
        expr(item.expression);
        field("alias");
        opt_str(item.alias);
        field("original_text");
        opt_str(item.original_text);
        out_ += " }";
      });
      out_ += ')';
    }
    field("star");
    boolean(p.star);
    field("order_by");
    // `order_by` is optional, so an absent ORDER BY writes "None" rather than an empty list.
    optional(p.order_by, [&](const std::vector<OrderItem>& items) {
      list(items, [&](const OrderItem& item) {
        out_ += "OrderItem { ";
        field("expression", true);
        expr(item.expression);
        field("direction");
        out_ += name_of(item.direction);
        out_ += " }";
      });
    });
    field("skip");
    opt_expr(p.skip);
    field("limit");
    opt_expr(p.limit);
    out_ += " }";
  }

  // Shared by the Match and OptionalMatch clauses; only the outer variant name tells them apart.
  void match_clause(const MatchClause& m) {
    out_ += "MatchClause { ";
    field("pattern", true);
    pattern(m.pattern);
    field("where_clause");
    opt_expr(m.where_clause);
    field("hints");
    list(m.hints, [&](const Hint& h) {
      std::visit(
          [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            // Index hints write variable, label and property; scan hints write variable and label.
            // Any other hint is written as UseJoin with its variable list.
            if constexpr (std::is_same_v<T, Hint::UseIndex>) {
              out_ += "UseIndex(";
              str(n.variable);
              out_ += ", ";
              str(n.label);
              out_ += ", ";
              str(n.property);
            } else if constexpr (std::is_same_v<T, Hint::UseScan>) {
              out_ += "UseScan(";
              str(n.variable);
              out_ += ", ";
              str(n.label);
            } else {
              out_ += "UseJoin(";
              strings(n.variables);
            }
            out_ += ')';
          },
          h.node);
    });
    out_ += " }";
  }

  void set_clause(const SetClause& s) {
    out_ += "SetClause { ";
    field("items", true);
    list(s.items, [&](const SetItem& item) {
      std::visit(
          [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            // A property item writes its target, key and value. AllProperties and MergeProperties
            // share one branch because both have `variable` and `value`; only the name differs.
            // Any other item is written as Labels.
            if constexpr (std::is_same_v<T, SetItem::Property>) {
              out_ += "Property(";
              expr(n.target);
              out_ += ", ";
              str(n.key);
              out_ += ", ";
              expr(n.value);
            } else if constexpr (std::is_same_v<T, SetItem::AllProperties> ||
                                 std::is_same_v<T, SetItem::MergeProperties>) {
              out_ +=
                  std::is_same_v<T, SetItem::AllProperties> ? "AllProperties(" : "MergeProperties(";
              str(n.variable);
              out_ += ", ";
              expr(n.value);
            } else {
              out_ += "Labels(";
              str(n.variable);
              out_ += ", ";
              strings(n.labels);
            }
            out_ += ')';
          },
          item.node);
    });
    out_ += " }";
  }

  void remove_clause(const RemoveClause& r) {
    out_ += "RemoveClause { ";
    field("items", true);
    list(r.items, [&](const RemoveItem& item) {
      // A property removal writes target and key; any other item is read as a label removal.
      if (const auto* p = std::get_if<RemoveItem::Property>(&item.node)) {
        out_ += "Property(";
        expr(p->target);
        out_ += ", ";
        str(p->key);
      } else {
        const auto& l = std::get<RemoveItem::Labels>(item.node);
        out_ += "Labels(";
        str(l.variable);
        out_ += ", ";
        strings(l.labels);
      }
      out_ += ')';
    });
    out_ += " }";
  }

  // The records shared by Clause and UpdateClause, each wrapped in its variant name.
  void clause_record(const CreateClause& c) {
    out_ += "Create(CreateClause { ";
    field("pattern", true);
    pattern(c.pattern);
    out_ += " })";
  }
  void clause_record(const MergeClause& m) {
    out_ += "Merge(MergeClause { ";
    field("pattern", true);
    // MERGE holds a single PatternPart rather than a whole Pattern, so the part is written
    // directly.
    pattern_part(m.pattern);
    field("on_create");
    // `set_clause` is written bare here, without the "Set(" wrapper that `clause_record` adds for
    // a standalone SET.
    optional(m.on_create, [&](const SetClause& s) { set_clause(s); });
    field("on_match");
    optional(m.on_match, [&](const SetClause& s) { set_clause(s); });
    out_ += " })";
  }
  void clause_record(const DeleteClause& d) {
    out_ += "Delete(DeleteClause { ";
    field("expressions", true);
    expressions(d.expressions);
    field("detach");
    boolean(d.detach);
    out_ += " })";
  }
  void clause_record(const SetClause& s) {
    out_ += "Set(";
    set_clause(s);
    out_ += ')';
  }
  void clause_record(const RemoveClause& r) {
    out_ += "Remove(";
    remove_clause(r);
    out_ += ')';
  }
  void clause_record(const ForeachClause& f) {
    out_ += "Foreach(ForeachClause { ";
    field("variable", true);
    str(f.variable);
    field("expression");
    expr(f.expression);
    field("clauses");
    // Nested update clauses recurse through `update_clause`, so FOREACH inside FOREACH nests its
    // text the same way.
    list(f.clauses, [&](const UpdateClause& c) { update_clause(c); });
    out_ += " })";
  }

  void update_clause(const UpdateClause& c) {
    // The overload is chosen by the alternative's type, so every UpdateClause alternative needs a
    // `clause_record` overload for this to compile.
    std::visit([&](const auto& n) { clause_record(n); }, c.node);
  }

  void clause(const Clause& c) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, MatchClause>) {
            out_ += "Match(";
            match_clause(n);
            out_ += ')';
          } else if constexpr (std::is_same_v<T, OptionalMatchClause>) {
            out_ += "OptionalMatch(";
            match_clause(n);
            out_ += ')';
          } else if constexpr (std::is_same_v<T, WithClause>) {
            out_ += "With(WithClause { ";
            field("projection", true);
            projection(n.projection);
            field("where_clause");
            opt_expr(n.where_clause);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, ReturnClause>) {
            out_ += "Return(ReturnClause { ";
            field("projection", true);
            projection(n.projection);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, UnwindClause>) {
            out_ += "Unwind(UnwindClause { ";
            field("expression", true);
            expr(n.expression);
            field("variable");
            str(n.variable);
            out_ += " })";
          } else if constexpr (std::is_same_v<T, CallClause>) {
            out_ += "Call(CallClause { ";
            field("procedure", true);
            // The procedure call is written inline as its own record, not through `expressions`'
            // caller, with namespace, name and arguments.
            out_ += "ProcedureCall { ";
            field("namespace", true);
            strings(n.procedure.namespace_);
            field("name");
            str(n.procedure.name);
            field("arguments");
            expressions(n.procedure.arguments);
            out_ += " }";
            field("yield_items");
            optional(n.yield_items, [&](const YieldClause& y) {
              out_ += "YieldClause { ";
              field("items", true);
              // As with projections, a YIELD of all columns writes "All", and an explicit list
              // writes "Explicit([...])".
              if (y.items.all) {
                out_ += "All";
              } else {
                out_ += "Explicit(";
                list(y.items.items, [&](const YieldItem& item) {
                  out_ += "YieldItem { ";
                  field("name", true);
                  str(item.name);
                  field("alias");
                  opt_str(item.alias);
                  out_ += " }";
                });
                out_ += ')';
              }
              field("where_clause");
              opt_expr(y.where_clause);
              out_ += " }";
            });
            out_ += " })";
          } else {
            // The remaining Clause alternatives are the shared update kinds, written the same way
            // as inside an UpdateClause.
            clause_record(n);
          }
        },
        c.node);
  }

  void single_query(const SingleQuery& q) {
    out_ += "SingleQuery { ";
    field("clauses", true);
    list(q.clauses, [&](const Clause& c) { clause(c); });
    out_ += " }";
  }

  // Only the parts and `union_all` are written. The binder's `parameter_names` and each part's
  // `frame_width` do not appear.
  void query(const Query& q) {
    out_ += "Query { ";
    field("parts", true);
    list(q.parts, [&](const SingleQuery& p) { single_query(p); });
    field("union_all");
    boolean(q.union_all);
    out_ += " }";
  }

 private:
  std::string& out_;
};

// Each call starts from an empty string, so the text holds only what `f` writes. The Writer's
// reference stays valid until the string is returned.
template <class F>
std::string write(F&& f) {
  std::string out;
  Writer w(out);
  f(w);
  return out;
}

}  // namespace

// Each overload writes one kind of tree root, so any subtree can be rendered on its own, e.g. a
// single expression as "Variable(...)".
std::string text_form(const Expression& e) {
  return write([&](Writer& w) { w.expr(e); });
}
std::string text_form(const Literal& l) {
  return write([&](Writer& w) { w.literal(l); });
}
std::string text_form(const Pattern& p) {
  return write([&](Writer& w) { w.pattern(p); });
}
std::string text_form(const PatternPart& p) {
  return write([&](Writer& w) { w.pattern_part(p); });
}
std::string text_form(const PatternElement& p) {
  return write([&](Writer& w) { w.pattern_element(p); });
}
std::string text_form(const NodePattern& p) {
  return write([&](Writer& w) { w.node_pattern(p); });
}
std::string text_form(const RelationshipPattern& p) {
  return write([&](Writer& w) { w.relationship_pattern(p); });
}
std::string text_form(const Projection& p) {
  return write([&](Writer& w) { w.projection(p); });
}
std::string text_form(const Clause& c) {
  return write([&](Writer& w) { w.clause(c); });
}
std::string text_form(const UpdateClause& c) {
  return write([&](Writer& w) { w.update_clause(c); });
}
std::string text_form(const SingleQuery& q) {
  return write([&](Writer& w) { w.single_query(q); });
}
std::string text_form(const Query& q) {
  return write([&](Writer& w) { w.query(q); });
}

}  // namespace zub::ast
