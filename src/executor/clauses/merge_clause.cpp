// MERGE: row by row against the live store, the pattern part is matched, or else created; ON MATCH
// runs on each matched row, ON CREATE on the created one. A named part binds the path that was
// matched or created.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "executor/clauses/clause_support.h"
#include "executor/clauses/clauses.h"
#include "executor/context/row_order.h"
#include "executor/evaluator/evaluator.h"
#include "executor/pattern_matcher/matcher.h"
#include "executor/pattern_matcher/start_label.h"
#include "graph/storage/graph_backend.h"
#include "graph/storage/property_equality.h"
#include "result/error.h"

namespace zub {
namespace clauses {

namespace {

// The evaluated inline properties of one node or relationship pattern, in written order.
using PropertyValues = std::vector<std::pair<const std::string*, Value>>;

// Evaluates a pattern's inline map, refusing null values: a null could never be matched again,
// so every run would create anew.
void evaluate_refusing_nulls(const std::optional<ast::Properties>& properties, Row& row,
                             QueryContext& context, const char* message, PropertyValues& out) {
  out.clear();
  if (!properties) return;
  auto add = [&](const std::string& key, Value value) {
    if (value.is_null()) throw Error::ConstraintViolation(fmt::format(fmt::runtime(message), key));
    out.emplace_back(&key, std::move(value));
  };
  if (const ast::ExpressionMap* map = properties->map()) {
    for (const auto& [key, expression] : *map) add(key, evaluate(expression, row, context));
    return;
  }
  const ast::Slot slot = properties->parameter_slot;
  const Value* value = slot < context.parameters.size() ? context.parameters[slot] : nullptr;
  const std::string& name = *properties->parameter();
  if (!value) throw Error::VariableNotFound("parameter $" + name);
  if (!value->is_map()) {
    throw Error::Type(fmt::format("Property map parameter ${} must be a MAP, got {}", name,
                                  value_type_name(*value)));
  }
  for (const auto& [key, v] : value->as_map()) add(key, v);
}

// Checks every inline map of the part; leaves the start node's values in `start`.
void refuse_null_values(const ast::PatternPart& part, Row& row, QueryContext& context,
                        PropertyValues& start) {
  start.clear();
  if (part.element.kind() != ast::PatternElement::Kind::Chain) return;
  const auto& chain = std::get<ast::PatternChain>(part.element.node);
  evaluate_refusing_nulls(chain.start.properties, row, context,
                          "Semantic error: Cannot merge node with null property value for key '{}'",
                          start);
  PropertyValues scratch;
  for (const auto& [rel, node] : chain.chain) {
    evaluate_refusing_nulls(
        rel.properties, row, context,
        "Semantic error: Cannot merge relationship with null property value for key '{}'", scratch);
    evaluate_refusing_nulls(node.properties, row, context,
                            "Cannot merge node with null property value for key '{}'", scratch);
  }
}

// `MERGE (n:Label {key: value, ...})`: a lone node with a label and properties is looked up through
// the store's property lookup, which an index or unique constraint serves, instead of a scan.
bool is_lone_keyed_node(const ast::PatternPart& part) {
  if (part.element.kind() != ast::PatternElement::Kind::Chain) return false;
  const auto& chain = std::get<ast::PatternChain>(part.element.node);
  return chain.chain.empty() && !chain.start.bound && !chain.start.labels.empty() &&
         chain.start.properties;
}

// The nodes that have the pattern's labels and properties, in the order a label scan gives.
void find_lone_nodes(const ast::NodePattern& pattern, const PropertyValues& properties,
                     const GraphBackend& graph, std::vector<const GraphNode*>& found) {
  found.clear();
  // Candidates under one label (see start_label); every label is then checked.
  std::vector<const GraphNode*> candidates;
  if (properties.empty()) {
    candidates = graph.nodes_with_label(matching::start_label(graph, pattern.labels));
  } else {
    const std::string& key = *properties.front().first;
    candidates = graph.nodes_with_property(matching::start_label(graph, pattern.labels, &key), key,
                                           properties.front().second);
  }
  for (const GraphNode* node : candidates) {
    bool fits = true;
    for (size_t i = 0; i < pattern.labels.size() && fits; ++i) {
      fits = node->has_label(pattern.labels[i]);
    }
    for (size_t i = 1; i < properties.size() && fits; ++i) {
      const PropertyValue* stored = node->properties.find(*properties[i].first);
      fits = stored && storage::property_equals(*stored, properties[i].second);
    }
    if (fits) found.push_back(node);
  }
}

// Appends a row for every found node: copies of `row`, the last one `row` itself.
void bind_lone_nodes(const ast::PatternPart& part, const std::vector<const GraphNode*>& found,
                     Row& row, std::vector<Row>& out) {
  const ast::NodePattern& pattern = std::get<ast::PatternChain>(part.element.node).start;
  for (size_t i = 0; i < found.size(); ++i) {
    Row& matched = i + 1 == found.size() ? out.emplace_back(std::move(row)) : out.emplace_back(row);
    Value value = Value::node(to_node_value(*found[i]));
    if (part.slot != ast::kNoSlot) {
      PathValue path;
      path.nodes.push_back(value.node_ref());
      matched[part.slot] = Value::path(std::move(path));
    }
    if (pattern.slot != ast::kNoSlot) matched[pattern.slot] = std::move(value);
  }
}

}  // namespace

}  // namespace clauses

std::vector<Row> execute_merge(const ast::MergeClause& clause, std::vector<Row> rows,
                               QueryContext& context, MutationEffects& effects) {
  using namespace clauses;
  std::vector<Row> out;
  if (rows.empty()) return out;
  out.reserve(rows.size());
  ast::Pattern pattern;
  if (!is_lone_keyed_node(clause.pattern)) pattern.parts.push_back(clause.pattern);
  const bool lone_node = is_lone_keyed_node(clause.pattern);
  FreshEntities fresh;
  PropertyValues start_properties;
  std::vector<const GraphNode*> found;
  // A matcher per row, as the store may change between rows; the search is laid out once.
  KeptSearch search;
  for (Row& row : rows) {
    fresh.refresh(row, context.graph);
    refuse_null_values(clause.pattern, row, context, start_properties);
    const size_t before = out.size();
    if (lone_node) {
      find_lone_nodes(std::get<ast::PatternChain>(clause.pattern.element.node).start,
                      start_properties, context.graph, found);
      // The row is taken over by its last match; it is only needed again when nothing matched.
      bind_lone_nodes(clause.pattern, found, row, out);
    } else {
      match_pattern(
          pattern, row, context,
          [&](Row& matched) {
            out.push_back(matched);
            return true;
          },
          false, &search);
    }
    if (out.size() == before) {
      check_creatable(clause.pattern, CreatingClause::Merge);
      create_part(clause.pattern, row, context, effects);
      // A created part shows its names as CREATE binds them.
      if (clause.pattern.order_bit != 0)
        mark_row_order(row, clause.pattern.order_slot, clause.pattern.order_bit);
      if (clause.on_create) set_row(clause.on_create->items, row, context, effects, fresh);
      out.push_back(std::move(row));
    } else if (clause.on_match) {
      for (size_t i = before; i < out.size(); ++i) {
        set_row(clause.on_match->items, out[i], context, effects, fresh);
      }
    }
  }
  if (!fresh.empty()) {
    for (Row& row : out) fresh.refresh(row, context.graph);
  }
  effects.finish();
  return out;
}

}  // namespace zub
