// Test harness for the pattern matcher: a small graph, patterns parsed from MATCH text with
// their variables given slots as the binder gives them, and matches rendered as short texts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ast/builder/builder.h"
#include "executor/functions/registry.h"
#include "executor/pattern_matcher/matcher.h"
#include "grammar/parser.h"
#include "graph/storage/property_graph.h"
#include "procedures/procedure_registry.h"
#include "result/error.h"

namespace zub::matcher_test {

// Later entries with a repeated key overwrite earlier ones, since each entry goes through
// insert_or_assign.
inline PropertyMap props(std::initializer_list<std::pair<const char*, PropertyValue>> entries) {
  PropertyMap m;
  for (const auto& [k, v] : entries) m.insert_or_assign(k, v);
  return m;
}

inline PropertyValue str(const char* s) { return PropertyValue::string(s); }

// Slots for the variables of one MATCH pattern: input variables first (bound), then the names
// of the pattern in written order; an element is bound when its name already has a slot.
class PatternBinding {
 public:
  // Parses the text as a script and takes the first clause of the first statement, which must be
  // MATCH or OPTIONAL MATCH; otherwise std::get throws. Slots are then handed out as the pattern
  // is walked, so they depend on the order of the inputs and of the written elements.
  PatternBinding(const std::string& match_text, const std::vector<std::string>& inputs,
                 const std::vector<std::string>& parameters = {}) {
    std::vector<ast::Statement> statements = ast::build_script(grammar::parse(match_text));
    auto& query = std::get<ast::Query>(statements.at(0).node);
    const ast::Clause& clause = query.parts.at(0).clauses.at(0);
    if (const auto* m = std::get_if<ast::MatchClause>(&clause.node)) {
      pattern = m->pattern;
    } else {
      pattern = std::get<ast::OptionalMatchClause>(clause.node).pattern;
    }
    parameter_names = parameters;
    // Inputs get slots 0..k-1 in the order given, so every pattern element named like an input is
    // marked bound.
    for (const std::string& name : inputs) slot_of(name);
    for (ast::PatternPart& part : pattern.parts) {
      // The path variable takes its slot before the chain's elements, so in "p = (a)-->(b)" with
      // no inputs p is 0, a is 1, b is 2.
      if (part.variable) part.slot = slot_of(*part.variable);
      ast::PatternChain& chain = chain_of(part.element);
      bind_node(chain.start);
      for (auto& [rel, node] : chain.chain) {
        bind_element(rel);
        bind_node(node);
      }
    }
  }

  // A new name gets the next index, names.size(), and is appended to names; a name already seen
  // returns its old slot, so slots and names stay in step.
  ast::Slot slot_of(const std::string& name) {
    auto [it, fresh] = slots.try_emplace(name, static_cast<ast::Slot>(names.size()));
    if (fresh) names.push_back(name);
    return it->second;
  }

  ast::Pattern pattern;
  std::map<std::string, ast::Slot> slots;
  std::vector<std::string> names;
  std::vector<std::string> parameter_names;

 private:
  // Unwraps shortestPath and allShortestPaths, down to the plain chain they hold.
  static ast::PatternChain& chain_of(ast::PatternElement& e) {
    if (auto* c = std::get_if<ast::PatternChain>(&e.node)) return *c;
    if (auto* s = std::get_if<ast::ShortestPath>(&e.node)) return chain_of(*s->element);
    return chain_of(*std::get<ast::AllShortestPaths>(e.node).element);
  }

  template <class Element>
  void bind_element(Element& e) {
    // The property map is bound before the element's own variable, so a map can read only names
    // given slots earlier in the walk.
    if (e.properties) bind_properties(*e.properties);
    if (!e.variable) return;
    // bound is read before slot_of registers the name, so the first occurrence of a name is
    // unbound and later ones are bound; in "(x)-[*]->(x)" only the second x is bound.
    e.bound = slots.count(*e.variable) > 0;
    e.slot = slot_of(*e.variable);
  }
  void bind_node(ast::NodePattern& n) { bind_element(n); }

  void bind_properties(ast::Properties& p) {
    // A whole map given as a parameter, as in {$p}, takes one parameter slot and no entry slots.
    if (const std::string* name = p.parameter()) {
      p.parameter_slot = parameter_slot(*name);
      return;
    }
    // Only entries that are a bare variable or parameter get slots here; any other expression is
    // left as parsed.
    for (auto& [key, expression] : std::get<ast::ExpressionMap>(p.node).entries()) {
      if (auto* v = expression.template get_if<ast::Variable>()) {
        auto it = slots.find(v->name);
        // A variable not seen so far gets kNoSlot rather than a new slot.
        v->slot = it == slots.end() ? ast::kNoSlot : it->second;
      } else if (auto* q = expression.template get_if<ast::Parameter>()) {
        q->slot = parameter_slot(q->name);
      }
    }
  }

  // Linear search in first-seen order; a new name is appended, so names passed to the constructor
  // keep the lowest indices.
  ast::Slot parameter_slot(const std::string& name) {
    for (size_t i = 0; i < parameter_names.size(); ++i)
      if (parameter_names[i] == name) return static_cast<ast::Slot>(i);
    parameter_names.push_back(name);
    return static_cast<ast::Slot>(parameter_names.size() - 1);
  }
};

// Nodes and relationships print as their `name` property; lists and paths as their parts.
inline std::string show(const Value& v) {
  // Falls back to the prefix and id, such as "node7", when there is no string name property.
  auto name_of = [](const ValueMap& properties, uint64_t id, const char* prefix) {
    if (const Value* n = properties.find("name"); n && n->is_string()) return n->as_string();
    return prefix + std::to_string(id);
  };
  if (v.is_null()) return "null";
  if (v.is_node()) return name_of(v.as_node().properties, v.as_node().id, "node");
  if (v.is_relationship())
    return name_of(v.as_relationship().properties, v.as_relationship().id, "rel");
  if (v.is_list()) {
    std::string out = "[";
    for (size_t i = 0; i < v.as_list().size(); ++i)
      out += (i ? "," : "") + show(v.as_list()[i]);
    return out + "]";
  }
  if (v.is_path()) {
    const PathValue& p = v.as_path();
    std::string out;
    for (size_t i = 0; i < p.nodes.size(); ++i) {
      // Nodes and relationships alternate: nodes A, B with relationship r1 give "A-r1-B"; a path
      // of one node prints just that node.
      out += show(Value::node(p.nodes[i]));
      if (i < p.relationships.size()) out += "-" + show(Value::relationship(p.relationships[i])) + "-";
    }
    return out;
  }
  // Other values use their debug text, such as "Integer(1)".
  return v.debug_text();
}

// A store, a query context over it, and matching with inputs given by name.
class MatcherFixture : public ::testing::Test {
 protected:
  // graph is declared before context, so it is constructed before the context that is built over
  // it.
  MatcherFixture() : context(graph, FunctionRegistry::builtin(), ProcedureRegistry::builtin()) {}

  NodeId node(std::vector<std::string> labels, PropertyMap properties) {
    return graph.create_node(std::move(labels), std::move(properties));
  }
  NodeId named(const char* name, std::vector<std::string> labels = {}) {
    return node(std::move(labels), props({{"name", str(name)}}));
  }
  RelationshipId rel(NodeId a, NodeId b, const char* type, const char* name,
                     PropertyMap properties = {}) {
    // The given name overrides any "name" already in properties.
    properties.insert_or_assign("name", str(name));
    return graph.create_relationship(a, b, type, std::move(properties));
  }
  Value node_value(NodeId id) { return Value::node(to_node_value(*graph.get_node(id))); }
  Value rel_value(RelationshipId id) {
    return Value::relationship(to_relationship_value(*graph.get_relationship(id)));
  }

  // Every match of `pattern_text` (the text after MATCH), each rendered as "a=x b=y ..." over
  // `columns` (default: the pattern's own variables).
  std::vector<std::string> match(const std::string& pattern_text,
                                 std::vector<std::pair<std::string, Value>> inputs = {},
                                 bool optional = false, std::vector<std::string> columns = {}) {
    std::vector<std::string> input_names;
    for (const auto& [name, value] : inputs) input_names.push_back(name);
    // " RETURN 1" makes the text a whole query; the fixture's parameter_names are passed so their
    // slots come first.
    PatternBinding binding((optional ? "OPTIONAL MATCH " : "MATCH ") + pattern_text + " RETURN 1",
                           input_names, parameter_names);
    Row row(binding.names.size());
    for (const auto& [name, value] : inputs) row[binding.slots.at(name)] = value;
    // Rebuilt on each call: one pointer per parameter slot into the parameters map, or nullptr for
    // a name with no value.
    context.parameters.clear();
    for (const std::string& p : binding.parameter_names) {
      auto it = parameters.find(p);
      context.parameters.push_back(it == parameters.end() ? nullptr : &it->second);
    }
    // By default the columns are the pattern's own names in slot order, leaving out the inputs.
    if (columns.empty())
      for (const std::string& n : binding.names)
        if (std::find(input_names.begin(), input_names.end(), n) == input_names.end())
          columns.push_back(n);
    std::vector<std::string> out;
    match_pattern(
        binding.pattern, row, context,
        [&](Row& matched) {
          std::string text;
          for (const std::string& c : columns)
            text += (text.empty() ? "" : " ") + c + "=" + show(matched[binding.slots.at(c)]);
          out.push_back(text);
          return true;
        },
        optional);
    return out;
  }

  // The text of the error the match raises ("" when it raises none).
  std::string match_error(const std::string& pattern_text,
                          std::vector<std::pair<std::string, Value>> inputs = {}) {
    // Only Error is caught; any other exception passes through to the test.
    try {
      match(pattern_text, std::move(inputs));
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  PropertyGraph graph;
  QueryContext context;
  // Values by name, looked up afresh on each match call.
  std::map<std::string, Value> parameters;
  // Parameter names whose slots are fixed ahead of the ones a pattern adds.
  std::vector<std::string> parameter_names;
};

}  // namespace zub::matcher_test
