// Helpers for the evaluator tests: build an expression from query text, bind it as part of a
// query whose earlier clauses introduce the row's variables, and evaluate it over one row.
//
//   EvalHarness h;
//   h.var("n", Value::integer(7));            // a row variable
//   h.param("p", Value::string("x"));         // a query parameter
//   EXPECT_EQ(h.show("n + 1"), "8");          // compact display of the result
//   EXPECT_EQ(h.show("$missing"), "!Variable not found: parameter $missing");   // error text
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ast/builder/builder.h"
#include "executor/binder/binder.h"
#include "executor/evaluator/evaluator.h"
#include "executor/evaluator/operators.h"
#include "executor/functions/registry.h"
#include "executor/runner/statement_runner.h"
#include "grammar/parser.h"
#include "graph/storage/property_graph.h"
#include "procedures/procedure_registry.h"
#include "result/error.h"
#include "result/value.h"

namespace zub::evaluator_testing {

// The expression written after RETURN in `RETURN <text>`.
inline ast::Expression parse_expression(const std::string& text) {
  std::vector<ast::Statement> statements = ast::build_script(grammar::parse("RETURN " + text));
  ast::Query& query = std::get<ast::Query>(statements.at(0).node);
  ast::Clause& clause = query.parts.at(0).clauses.at(0);
  return std::move(
      std::get<ast::ReturnClause>(clause.node).projection.items.items.at(0).expression);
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

  // Binds a row variable (a later binding of a name replaces the earlier one).
  void var(const std::string& name, Value value) {
    for (auto& [n, v] : variables_) {
      if (n == name) {
        v = std::move(value);
        return;
      }
    }
    variables_.emplace_back(name, std::move(value));
  }
  void param(const std::string& name, Value value) {
    params_.insert_or_assign(name, std::move(value));
  }

  // A stored node with its value bound to `name`; returns its id.
  uint64_t node(const std::string& name, std::vector<std::string> labels, PropertyMap props) {
    const NodeId id = graph_.create_node(std::move(labels), std::move(props));
    var(name, Value::node(to_node_value(*graph_.get_node(id))));
    return id;
  }

  // Builds, binds and evaluates; throws what evaluation throws.
  Value eval(const std::string& text) {
    ast::Statement statement = statement_for(text);
    return run(statement);
  }
  // The same for a tree built by hand.
  Value eval_tree(ast::Expression& e) {
    ast::Statement statement = statement_for("0");
    std::swap(returned(statement), e);
    Value out = run(statement);
    std::swap(returned(statement), e);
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
  // `UNWIND [null] AS v ...` for each variable, then `RETURN <text>`: binding gives the variables
  // their slots as a query would.
  ast::Statement statement_for(const std::string& text) {
    std::string query;
    for (const auto& [name, value] : variables_) query += "UNWIND [null] AS " + name + " ";
    query += "RETURN " + text;
    std::vector<ast::Statement> statements = ast::build_script(grammar::parse(query));
    return std::move(statements.at(0));
  }
  static ast::SingleQuery& part(ast::Statement& s) {
    return std::get<ast::Query>(s.node).parts.at(0);
  }
  static ast::Expression& returned(ast::Statement& s) {
    return std::get<ast::ReturnClause>(part(s).clauses.back().node)
        .projection.items.items.at(0)
        .expression;
  }

  Value run(ast::Statement& statement) {
    bind_statement(statement, FunctionRegistry::builtin());
    ast::SingleQuery& single = part(statement);
    Row row(single.frame_width);
    std::vector<ast::Slot> slots;
    for (size_t i = 0; i < variables_.size(); ++i) {
      slots.push_back(std::get<ast::UnwindClause>(single.clauses[i].node).slot);
      row.at(slots.back()) = variables_[i].second;
    }
    QueryContext context(graph_, FunctionRegistry::builtin(), ProcedureRegistry::builtin());
    ExistsRunner subqueries;
    context.subqueries = &subqueries;
    const auto& names = std::get<ast::Query>(statement.node).parameter_names;
    for (const std::string& name : names) context.parameters.push_back(params_.find(name));
    context.parameter_names = &names;
    context.parameter_map = &params_;
    Value out = evaluate(returned(statement), row, context);
    // The row's own variables are untouched by the evaluation.
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(row[slots[i]].debug_text(), variables_[i].second.debug_text());
    }
    return out;
  }

  PropertyGraph graph_;
  std::vector<std::pair<std::string, Value>> variables_;
  ValueMap params_;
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
