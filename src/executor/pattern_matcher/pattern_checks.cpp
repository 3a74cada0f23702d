/*
 * Tests whether a stored node record or a bound node value satisfies a node pattern: every label
 * must be present, then each property entry must compare equal. A property constraint is either an
 * inline map, whose expressions are evaluated against the row or taken from `constants`, or a
 * `$param` map read from the context's parameters. Both kinds go through the one properties_match
 * template, which is given a key lookup over a stored PropertyMap or a ValueMap. map_reads answers
 * whether an inline map's expressions read any of the given slots.
 */
#include "executor/pattern_matcher/pattern_checks.h"

#include <fmt/format.h>

#include <algorithm>

#include "ast/expression_children.h"
#include "executor/evaluator/evaluator.h"
#include "graph/storage/property_equality.h"
#include "result/error.h"

namespace zub::matching {

bool property_equals(const Value& wanted, const PropertyValue* stored) {
  // The store's lookups answer with the same equality, so a lookup and this test agree.
  return stored != nullptr && storage::property_equals(*stored, wanted);
}

bool property_equals(const Value& wanted, const Value* stored) {
  // A null on either side fails, so this overload agrees with the stored-record one in that `{k:
  // null}` matches nothing.
  if (wanted.is_null() || stored == nullptr || stored->is_null()) return false;
  return wanted.eq(*stored);
}

const ValueMap& parameter_properties(const ast::Properties& properties, QueryContext& context) {
  const std::string& name = *properties.parameter();
  // A slot past the end of the parameter list is treated like an absent parameter and raises the
  // same not-found error.
  const Value* value = properties.parameter_slot < context.parameters.size()
                           ? context.parameters[properties.parameter_slot]
                           : nullptr;
  if (value == nullptr) throw Error::VariableNotFound("parameter $" + name);
  if (!value->is_map())
    throw Error::Type(
        fmt::format("Property map ${} must be a map, got {}", name, value_type_name(*value)));
  return value->as_map();
}

// `from`: the entries before it are known to hold.
template <class Lookup>
bool properties_match(const ast::Properties* properties, Lookup&& lookup, Row& row,
                      QueryContext& context, ConstantEntries* constants, size_t from = 0) {
  if (properties == nullptr) return true;
  if (const ast::ExpressionMap* map = properties->map()) {
    const auto& entries = map->entries();
    for (size_t i = from; i < entries.size(); ++i) {
      const auto& [key, expression] = entries[i];
      // A parameter or literal is compared where it stands, not copied for every candidate.
      Value scratch;
      const Value& wanted = constants ? constants->value(i, expression, row, context, scratch)
                                      : evaluate_ref(expression, row, context, scratch);
      if (!property_equals(wanted, lookup(key))) return false;
    }
    return true;
  }
  size_t i = 0;
  // The count advances for every entry, so entries are skipped by their position in the map's
  // iteration order: with `from` = 1, the first entry is taken as holding and only the rest are
  // compared.
  for (const auto& [key, wanted] : parameter_properties(*properties, context))
    if (i++ >= from && !property_equals(wanted, lookup(key))) return false;
  return true;
}

bool stored_map_matches(const ast::Properties& properties, const PropertyMap& stored, Row& row,
                        QueryContext& context, ConstantEntries* constants) {
  return properties_match(
      &properties, [&](std::string_view key) { return stored.find(key); }, row, context, constants);
}

bool value_properties_match(const ast::Properties* properties, const ValueMap& values, Row& row,
                            QueryContext& context, ConstantEntries* constants) {
  return properties_match(
      properties, [&](std::string_view key) { return values.find(key); }, row, context, constants);
}

bool node_matches(const GraphNode& node, const ast::NodePattern& pattern, Row& row,
                  QueryContext& context, ConstantEntries* constants) {
  for (const std::string& label : pattern.labels)
    if (!node.has_label(label)) return false;
  return stored_properties_match(properties_of(pattern.properties), node.properties, row, context,
                                 constants);
}

bool node_matches_after_lookup(const GraphNode& node, const ast::NodePattern& pattern,
                               const std::string& label, Row& row, QueryContext& context,
                               ConstantEntries* constants) {
  // Addresses are compared, not strings, so only the very element of pattern.labels that was
  // passed in is skipped; `label` must be that element, and a repeated label is still tested.
  for (const std::string& l : pattern.labels)
    if (&l != &label && !node.has_label(l)) return false;
  // Starting at 1 skips the first property entry, which the store's lookup already matched.
  return properties_match(
      properties_of(pattern.properties),
      [&](std::string_view key) { return node.properties.find(key); }, row, context, constants, 1);
}

bool node_matches(const NodeValue& node, const ast::NodePattern& pattern, Row& row,
                  QueryContext& context, ConstantEntries* constants) {
  for (const std::string& label : pattern.labels) {
    bool found = false;
    // Each pattern label needs a match somewhere in the value's label list; the first one missing
    // rejects the node.
    for (const std::string& l : node.labels)
      if (l == label) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return value_properties_match(properties_of(pattern.properties), node.properties, row, context,
                                constants);
}

void throw_wrong_kind(const std::optional<std::string>& variable, std::string_view wanted,
                      const Value& got) {
  throw Error::Type(fmt::format("Pattern variable {} must be bound to {}, got {}",
                                variable ? *variable : std::string("?"), wanted,
                                value_type_name(got)));
}

bool map_reads(const std::optional<ast::Properties>& properties,
               const std::vector<ast::Slot>& slots) {
  const ast::ExpressionMap* map = properties ? properties->map() : nullptr;
  // A `$param` map has no expressions to read, so it answers false, as does an empty slot list.
  if (map == nullptr || slots.empty()) return false;
  std::vector<const ast::Expression*> pending;
  for (const auto& entry : *map) pending.push_back(&entry.second);
  // Walks the expression tree with an explicit stack and stops at the first variable found in
  // `slots`; a variable's own children are not pushed.
  while (!pending.empty()) {
    const ast::Expression& e = *pending.back();
    pending.pop_back();
    if (const auto* v = e.get_if<ast::Variable>()) {
      if (std::find(slots.begin(), slots.end(), v->slot) != slots.end()) return true;
      continue;
    }
    ast::for_each_child(e, [&](const ast::Expression& child) { pending.push_back(&child); });
  }
  return false;
}

}  // namespace zub::matching
