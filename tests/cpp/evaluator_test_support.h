// Helpers for the evaluator tests: build an expression from query text, give its variables,
// parameters and calls what binding gives them, and evaluate it over one row.
//
//   EvalHarness h;
//   h.var("n", Value::integer(7));            // a row variable
//   h.param("p", Value::string("x"));         // a query parameter
//   EXPECT_EQ(h.show("n + 1"), "8");          // compact display of the result
//   EXPECT_EQ(h.show("$missing"), "!Variable not found: parameter $missing");   // error text
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ast/builder/builder.h"
#include "executor/evaluator/evaluator.h"
#include "executor/evaluator/operators.h"
#include "executor/functions/registry.h"
#include "graph/storage/property_graph.h"
#include "grammar/parser.h"
#include "procedures/procedure_registry.h"
#include "result/error.h"
#include "result/value.h"

namespace zub::evaluator_testing {

// The expression written after RETURN in `RETURN <text>`.
inline ast::Expression parse_expression(const std::string& text) {
  std::vector<ast::Statement> statements = ast::build_script(grammar::parse("RETURN " + text));
  ast::Query& query = std::get<ast::Query>(statements.at(0).node);
  ast::Clause& clause = query.parts.at(0).clauses.at(0);
  return std::move(std::get<ast::ReturnClause>(clause.node).projection.items.items.at(0).expression);
}

// Compact display: null, true, 1, 1.5, 'a', [1, 'a'], {a: 1}; other kinds by their text form.
inline std::string show(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null:
      return "null";
    case ValueKind::Boolean:
      return v.as_bool() ? "true" : "false";
    case ValueKind::Integer:
      return std::to_string(v.as_int());
    case ValueKind::Float:
      return float_text(v.as_float());
    case ValueKind::String:
      return "'" + v.as_string() + "'";
    case ValueKind::List: {
      std::string out = "[";
      for (size_t i = 0; i < v.as_list().size(); ++i) {
        if (i > 0) out += ", ";
        out += show(v.as_list()[i]);
      }
      return out + "]";
    }
    case ValueKind::Map: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, value] : v.as_map()) {
        if (!first) out += ", ";
        first = false;
        out += key + ": " + show(value);
      }
      return out + "}";
    }
    case ValueKind::Date:
      return "date " + v.as_date().fmt();
    case ValueKind::Time:
      return "time " + v.as_time().fmt();
    case ValueKind::LocalTime:
      return "localtime " + v.as_local_time().fmt();
    case ValueKind::DateTime:
      return "datetime " + v.as_datetime().fmt();
    case ValueKind::LocalDateTime:
      return "localdatetime " + v.as_local_datetime().fmt();
    case ValueKind::Duration: {
      const DurationValue& d = v.as_duration();
      return "duration(" + std::to_string(d.months) + "M " + std::to_string(d.days) + "D " +
             std::to_string(d.seconds) + "s " + std::to_string(d.nanos) + "ns)";
    }
    case ValueKind::ExtendedDate:
      return "extended " + v.as_extended_date().fmt();
    default:
      return v.debug_text();
  }
}

class EvalHarness {
 public:
  EvalHarness() = default;

  PropertyGraph& graph() { return graph_; }

  // Binds a row variable (later bindings of a name replace earlier ones).
  void var(const std::string& name, Value value) {
    auto [it, added] = variables_.try_emplace(name, variables_.size());
    if (!added) values_[it->second] = std::move(value);
    if (added) values_.push_back(std::move(value));
  }
  void param(const std::string& name, Value value) { params_.insert_or_assign(name, std::move(value)); }

  // A stored node with its value bound to `name`; returns its id.
  uint64_t node(const std::string& name, std::vector<std::string> labels, PropertyMap props) {
    const NodeId id = graph_.create_node(std::move(labels), std::move(props));
    var(name, Value::node(to_node_value(*graph_.get_node(id))));
    return id;
  }

  // Builds, binds and evaluates; throws what evaluation throws.
  Value eval(const std::string& text) {
    ast::Expression e = parse_expression(text);
    return eval_tree(e);
  }
  Value eval_tree(ast::Expression& e) {
    Scope scope(variables_);
    parameter_names_.clear();
    bind(e, scope);
    Row row = values_;
    row.resize(scope.width, Value());
    QueryContext context(graph_, FunctionRegistry::builtin(), ProcedureRegistry::builtin());
    for (const std::string& name : parameter_names_) context.parameters.push_back(params_.find(name));
    context.parameter_map = &params_;
    Value out = evaluate(e, row, context);
    // The row's own variables are untouched by the evaluation.
    for (size_t i = 0; i < values_.size(); ++i) {
      EXPECT_EQ(row[i].debug_text(), values_[i].debug_text());
    }
    return out;
  }

  // The display of the result, or "!" followed by the error message.
  std::string show(const std::string& text) {
    try {
      return evaluator_testing::show(eval(text));
    } catch (const Error& e) {
      return "!" + e.message();
    }
  }

 private:
  struct Scope {
    explicit Scope(const std::map<std::string, size_t>& vars) {
      for (const auto& [name, slot] : vars) names.emplace_back(name, static_cast<ast::Slot>(slot));
      width = static_cast<ast::Slot>(vars.size());
    }
    std::vector<std::pair<std::string, ast::Slot>> names;  // innermost last
    ast::Slot width = 0;
    ast::Slot lookup(const std::string& name) const {
      for (size_t i = names.size(); i-- > 0;) {
        if (names[i].first == name) return names[i].second;
      }
      return ast::kNoSlot;
    }
    ast::Slot open(const std::string& name) {
      names.emplace_back(name, width);
      return width++;
    }
    void close(size_t count) { names.resize(names.size() - count); }
  };

  static bool is_aggregate(const std::string& name) {
    static const char* kNames[] = {"count", "sum", "avg", "min", "max", "collect", "stdev",
                                   "stdevp", "percentilecont", "percentiledisc"};
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* n : kNames) {
      if (lower == n) return true;
    }
    return false;
  }

  ast::Slot parameter_slot(const std::string& name) {
    for (size_t i = 0; i < parameter_names_.size(); ++i) {
      if (parameter_names_[i] == name) return static_cast<ast::Slot>(i);
    }
    parameter_names_.push_back(name);
    return static_cast<ast::Slot>(parameter_names_.size() - 1);
  }

  // What the binder does, for the expression kinds these tests use (recursive: test trees are
  // shallow).
  void bind(ast::Expression& e, Scope& scope) {
    std::visit([&](auto& n) { bind_node(n, scope); }, e.node);
  }
  void bind_node(ast::Literal&, Scope&) {}
  void bind_node(ast::CountAll&, Scope&) {}
  void bind_node(ast::Parameter& p, Scope&) { p.slot = parameter_slot(p.name); }
  void bind_node(ast::Variable& v, Scope& scope) { v.slot = scope.lookup(v.name); }
  void bind_node(ast::PropertyAccess& p, Scope& s) { bind(*p.target, s); }
  void bind_node(ast::IndexAccess& p, Scope& s) {
    bind(*p.target, s);
    bind(*p.index, s);
  }
  void bind_node(ast::ListSlice& p, Scope& s) {
    bind(*p.target, s);
    if (p.from) bind(**p.from, s);
    if (p.to) bind(**p.to, s);
  }
  void bind_node(ast::LabelCheck& p, Scope& s) { bind(*p.target, s); }
  void bind_node(ast::BinaryOp& p, Scope& s) {
    bind(*p.left, s);
    bind(*p.right, s);
  }
  void bind_node(ast::UnaryOp& p, Scope& s) { bind(*p.operand, s); }
  void bind_node(ast::FunctionCall& c, Scope& s) {
    for (auto& a : c.arguments) bind(a, s);
    c.aggregate = is_aggregate(c.qualified_name());
    if (!c.aggregate) c.function = FunctionRegistry::builtin().find(c.qualified_name());
  }
  void bind_node(ast::ListExpression& l, Scope& s) {
    for (auto& i : l.items) bind(i, s);
  }
  void bind_node(ast::MapExpression& m, Scope& s) {
    for (auto& [k, v] : m.entries.entries()) bind(v, s);
  }
  void bind_node(ast::CaseExpression& c, Scope& s) {
    if (c.operand) bind(**c.operand, s);
    for (auto& [w, t] : c.alternatives) {
      bind(w, s);
      bind(t, s);
    }
    if (c.default_) bind(**c.default_, s);
  }
  void bind_node(ast::ListComprehension& c, Scope& s) {
    bind(*c.list, s);
    c.slot = s.open(c.variable);
    if (c.filter) bind(**c.filter, s);
    if (c.projection) bind(**c.projection, s);
    s.close(1);
  }
  void bind_node(ast::PatternComprehension&, Scope&) {}
  void bind_node(ast::ExistsSubquery&, Scope&) {}
  void bind_node(ast::PatternPredicate&, Scope&) {}
  void bind_node(ast::StringPredicate& p, Scope& s) {
    bind(*p.left, s);
    bind(*p.right, s);
  }
  void bind_node(ast::InPredicate& p, Scope& s) {
    bind(*p.element, s);
    bind(*p.list, s);
  }
  void bind_node(ast::NullPredicate& p, Scope& s) { bind(*p.operand, s); }
  void bind_node(ast::ReduceExpression& r, Scope& s) {
    bind(*r.list, s);
    bind(*r.init, s);
    r.accumulator_slot = s.open(r.accumulator);
    r.variable_slot = s.open(r.variable);
    bind(*r.expression, s);
    s.close(2);
  }
  void bind_node(ast::QuantifierExpression& q, Scope& s) {
    bind(*q.list, s);
    q.slot = s.open(q.variable);
    bind(*q.condition, s);
    s.close(1);
  }
  void bind_node(ast::Parenthesized& p, Scope& s) { bind(*p.inner, s); }

  PropertyGraph graph_;
  std::map<std::string, size_t> variables_;
  Row values_;
  ValueMap params_;
  std::vector<std::string> parameter_names_;
};

// One row of a case table: an expression and its expected display ("!" + message for errors).
struct EvalCase {
  const char* expression;
  const char* expected;
};

inline std::ostream& operator<<(std::ostream& os, const EvalCase& c) {
  return os << c.expression;
}

}  // namespace zub::evaluator_testing
