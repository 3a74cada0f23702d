// The tests a pattern element applies to a node or relationship: labels, types and inline
// property maps ({k: expr} or $param), against stored records or bound values.
#pragma once

#include <string_view>
#include <vector>

#include "ast/pattern.h"
#include "executor/context/query_context.h"
#include "executor/pattern_matcher/constant_entries.h"
#include "graph/storage/graph_records.h"
#include "result/value.h"

namespace zub::matching {

// Whether a stored property equals a query value; a Null query value equals nothing, so
// `{k: null}` matches no element.
bool property_equals(const Value& wanted, const PropertyValue* stored);
bool property_equals(const Value& wanted, const Value* stored);

// The map of a `$param` property constraint. A missing parameter is "Variable not found:
// parameter $name"; a value that is not a map is a type error.
const ValueMap& parameter_properties(const ast::Properties& properties, QueryContext& context);

// Whether `properties` (absent: true) holds for a stored record or a bound value. Inline entries
// are evaluated in written order against `row`, and the first mismatch stops the test, so later
// entries are not evaluated. With `constants`, the entries it keeps are taken from it.
bool stored_map_matches(const ast::Properties& properties, const PropertyMap& stored, Row& row,
                        QueryContext& context, ConstantEntries* constants = nullptr);
// (Most steps have no property map: their test is not a call per relationship.)
inline bool stored_properties_match(const ast::Properties* properties, const PropertyMap& stored,
                                    Row& row, QueryContext& context,
                                    ConstantEntries* constants = nullptr) {
  return properties == nullptr || stored_map_matches(*properties, stored, row, context, constants);
}
bool value_properties_match(const ast::Properties* properties, const ValueMap& values, Row& row,
                            QueryContext& context, ConstantEntries* constants = nullptr);

// Labels, then properties.
bool node_matches(const GraphNode& node, const ast::NodePattern& pattern, Row& row,
                  QueryContext& context, ConstantEntries* constants = nullptr);
// node_matches for a node that the store's property lookup under `label` (one of the pattern's
// labels) gave for the first entry of the pattern's property map: the label and that entry hold
// already and are not tested again.
bool node_matches_after_lookup(const GraphNode& node, const ast::NodePattern& pattern,
                               const std::string& label, Row& row, QueryContext& context,
                               ConstantEntries* constants = nullptr);
bool node_matches(const NodeValue& node, const ast::NodePattern& pattern, Row& row,
                  QueryContext& context, ConstantEntries* constants = nullptr);

inline bool type_matches(const ast::RelationshipPattern& pattern, std::string_view type) {
  if (pattern.types.empty()) return true;
  for (const std::string& t : pattern.types)
    if (t == type) return true;
  return false;
}

inline const ast::Properties* properties_of(const std::optional<ast::Properties>& p) {
  return p ? &*p : nullptr;
}

// Whether an expression of an inline map reads one of `slots` (a `$param` reads none).
bool map_reads(const std::optional<ast::Properties>& properties,
               const std::vector<ast::Slot>& slots);

// Type errors for a pattern variable bound to a value of the wrong kind.
[[noreturn]] void throw_wrong_kind(const std::optional<std::string>& variable,
                                   std::string_view wanted, const Value& got);

}  // namespace zub::matching
