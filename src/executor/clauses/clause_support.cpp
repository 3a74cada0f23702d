/*
 * Builds the property maps of patterns, creates the nodes and relationships of CREATE and MERGE
 * pattern parts, and keeps the entity values in rows current after writes. create_part walks a
 * chain from left to right, letting resolve_node bind or create each node and linking consecutive
 * node ids with a new relationship, while every change is recorded in MutationEffects. A PartMemo
 * made for a part carries interned keys and label state from row to row. FreshEntities queues the
 * ids of changed entities, rebuilds them from the graph on the next refresh, and then swaps the
 * outdated values held in a row for the new ones.
 */
#include "executor/clauses/clause_support.h"

#include <fmt/format.h>

#include <memory>
#include <utility>
#include <variant>

#include "executor/evaluator/evaluator.h"
#include "graph/storage/graph_backend.h"
#include "result/error.h"

namespace zub::clauses {

// A literal map is evaluated entry by entry. A `$param` map is looked up by its slot and copied
// key by key.
PropertyMap evaluate_property_map(const std::optional<ast::Properties>& properties, Row& row,
                                  QueryContext& context, const std::vector<storage::Name>& keys) {
  PropertyMap out;
  if (!properties) return out;
  if (const ast::ExpressionMap* map = properties->map()) {
    out.reserve(map->size());
    Value scratch;
    const auto& entries = map->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      // A lent value (row.name) is converted straight from where it lies.
      PropertyValue value =
          value_to_property(evaluate_ref(entries[i].second, row, context, scratch));
      // The memo's keys match the map's entries one to one and in order, so keys[i] names entry i.
      // With no memo, the entry's own key is used.
      if (keys.empty()) {
        out.append_unique(entries[i].first, std::move(value));
      } else {
        out.append_unique(keys[i], std::move(value));
      }
      // The scratch value is cleared before the next entry, so nothing one entry left in it
      // reaches the next.
      scratch = Value();
    }
    return out;
  }
  const std::string& name = *properties->parameter();
  // A slot past the end and a null entry both count as an absent parameter.
  const Value* value = properties->parameter_slot < context.parameters.size()
                           ? context.parameters[properties->parameter_slot]
                           : nullptr;
  if (!value) throw Error::VariableNotFound("parameter $" + name);
  if (!value->is_map()) {
    throw Error::Type(fmt::format("Property map parameter ${} must be a MAP, got {}", name,
                                  value_type_name(*value)));
  }
  out.reserve(value->as_map().size());
  for (const auto& [key, v] : value->as_map()) out.append_unique(key, value_to_property(v));
  return out;
}

// A copy of the stored record in a new shared value, or null when the id no longer names a node.
NodeRef fresh_node(const GraphBackend& graph, uint64_t id) {
  const GraphNode* node = graph.get_node(id);
  if (!node) return nullptr;
  return std::make_shared<const NodeValue>(to_node_value(*node));
}

RelationshipRef fresh_relationship(const GraphBackend& graph, uint64_t id) {
  std::optional<RelationshipView> rel = graph.get_relationship(id);
  if (!rel) return nullptr;
  return std::make_shared<const RelationshipValue>(to_relationship_value(*rel));
}

// Only a plain chain gets past the switch. Each of its steps is then checked.
void check_creatable(const ast::PatternPart& part, CreatingClause clause) {
  const char* name = clause == CreatingClause::Create ? "CREATE" : "MERGE";
  switch (part.element.kind()) {
    case ast::PatternElement::Kind::Chain:
      break;
    case ast::PatternElement::Kind::ShortestPath:
      throw Error::InvalidArgument(fmt::format("{} cannot create a shortestPath pattern", name));
    case ast::PatternElement::Kind::AllShortestPaths:
      throw Error::InvalidArgument(
          fmt::format("{} cannot create an allShortestPaths pattern", name));
  }
  for (const auto& step : std::get<ast::PatternChain>(part.element.node).chain) {
    const ast::RelationshipPattern& rel = step.first;
    if (rel.length) {
      throw Error::InvalidArgument(
          fmt::format("{} cannot create a variable-length relationship", name));
    }
    // Zero types is accepted: create_part then uses the type RELATED.
    if (rel.types.size() > 1) {
      throw Error::InvalidArgument(fmt::format(
          "{} needs at most one type to create a relationship, got {}", name, rel.types.size()));
    }
    // An undirected relationship is refused only for CREATE. MERGE gets through this check.
    if (clause == CreatingClause::Create && rel.direction == ast::Direction::Both) {
      throw Error::InvalidArgument(
          "CREATE needs a direction for every relationship: (a)-[:R]->(b) or (a)<-[:R]-(b)");
    }
  }
}

namespace {

// The empty key list passed when there is no memo, which makes evaluate_property_map use each
// entry's own key.
const std::vector<storage::Name> kNoKeys;

// The id of the node a pattern element stands for in `row`, creating the node when the element's
// variable is not bound yet. Appends the node to `path` when one is being built.
uint64_t resolve_node(const ast::NodePattern& pattern, Row& row, QueryContext& context,
                      MutationEffects& effects, PathValue* path, PartMemo* memo, size_t element) {
  // A bound node is not created. Its slot must hold a node, which is appended to the path and
  // whose id is returned.
  if (pattern.bound && pattern.slot != ast::kNoSlot) {
    const Value& bound = row[pattern.slot];
    if (!bound.is_node()) {
      throw Error::Type(fmt::format("Cannot create with variable '{}': expected NODE, got {}",
                                    pattern.variable ? *pattern.variable : std::string(),
                                    value_type_name(bound)));
    }
    if (path) path->nodes.push_back(bound.node_ref());
    return bound.node_id();
  }
  GraphBackend& graph = context.graph;
  PropertyMap properties =
      evaluate_property_map(pattern.properties, row, context, memo ? memo->keys(element) : kNoKeys);
  // Labels no node carried before; a label written twice is new once.
  if (!memo || !memo->labels_in_use(element)) {
    for (size_t i = 0; i < pattern.labels.size(); ++i) {
      const std::string& label = pattern.labels[i];
      if (graph.label_count(label) != 0) continue;
      bool repeated = false;
      for (size_t j = 0; j < i && !repeated; ++j) repeated = pattern.labels[j] == label;
      if (!repeated) effects.added_label_names.insert(label);
    }
  }
  const bool has_properties = !properties.empty();
  const NodeId id = graph.create_node_checked(pattern.labels, std::move(properties));
  // The node now carries these labels, so later rows skip the label check.
  if (memo) memo->set_labels_in_use(element);
  ++effects.nodes_created;
  effects.created_nodes.insert(id);
  // The record is read back only when something needs it: a variable held by id does not.
  const EntitySource* by_id = path ? nullptr : context.stored_entities;
  if (by_id != nullptr && pattern.slot != ast::kNoSlot)
    row[pattern.slot] = Value::stored_node(id, *by_id);
  const bool bind = (pattern.slot != ast::kNoSlot && by_id == nullptr) || path;
  // No properties to record and no value to bind: the record is not read back.
  if (!has_properties && !bind) return id;
  const GraphNode* stored = graph.get_node(id);
  for (const auto& [key, value] : stored->properties) {
    if (!value.is_null()) effects.node_property_changes.insert({id, key});
  }
  if (bind) {
    auto value = std::make_shared<const NodeValue>(to_node_value(*stored));
    if (path) path->nodes.push_back(value);
    if (pattern.slot != ast::kNoSlot) row[pattern.slot] = Value::node(std::move(value));
  }
  return id;
}

}  // namespace

// There is one element per node and per relationship. Two steps give 5 elements: 0, then 1 and 2,
// then 3 and 4. Only literal maps record keys.
PartMemo::PartMemo(const ast::PatternPart& part) {
  const auto& chain = std::get<ast::PatternChain>(part.element.node);
  elements_.resize(1 + 2 * chain.chain.size());
  auto note = [&](size_t element, const std::optional<ast::Properties>& properties) {
    const ast::ExpressionMap* map = properties ? properties->map() : nullptr;
    if (map == nullptr) return;
    std::vector<storage::Name>& keys = elements_[element].keys;
    keys.reserve(map->size());
    for (const auto& entry : *map) keys.emplace_back(entry.first);
  };
  note(0, chain.start.properties);
  for (size_t i = 0; i < chain.chain.size(); ++i) {
    note(2 * i + 1, chain.chain[i].first.properties);
    note(2 * i + 2, chain.chain[i].second.properties);
  }
}

void create_part(const ast::PatternPart& part, Row& row, QueryContext& context,
                 MutationEffects& effects, PartMemo* memo) {
  const auto& chain = std::get<ast::PatternChain>(part.element.node);
  GraphBackend& graph = context.graph;
  std::optional<PathValue> path;
  // A path is built only when the part names a path variable.
  if (part.slot != ast::kNoSlot) path.emplace();
  PathValue* path_out = path ? &*path : nullptr;

  uint64_t previous = resolve_node(chain.start, row, context, effects, path_out, memo, 0);
  size_t element = 0;
  for (const auto& [rel, node] : chain.chain) {
    // The relationship's map comes before its far node exists, as written.
    PropertyMap properties = evaluate_property_map(rel.properties, row, context,
                                                   memo ? memo->keys(element + 1) : kNoKeys);
    // The step's relationship used element + 1. Moving on by 2 reaches its far node, so step 0
    // uses 1 and 2.
    element += 2;
    const uint64_t current = resolve_node(node, row, context, effects, path_out, memo, element);
    // Only Incoming swaps the ends. Outgoing, and the undirected steps MERGE lets through, run
    // from previous to current.
    const bool incoming = rel.direction == ast::Direction::Incoming;
    const uint64_t from = incoming ? current : previous;
    const uint64_t to = incoming ? previous : current;
    std::string type = rel.types.empty() ? std::string("RELATED") : rel.types.front();
    const bool has_properties = !properties.empty();
    const RelationshipId id =
        graph.create_relationship(from, to, std::move(type), std::move(properties));
    ++effects.relationships_created;
    effects.created_relationships.insert(id);
    // The far node becomes the near node of the next step.
    previous = current;
    const EntitySource* by_id = path_out ? nullptr : context.stored_entities;
    if (by_id != nullptr && rel.slot != ast::kNoSlot)
      row[rel.slot] = Value::stored_relationship(id, *by_id);
    const bool bind = (rel.slot != ast::kNoSlot && by_id == nullptr) || path_out;
    if (!has_properties && !bind) continue;
    std::optional<RelationshipView> stored = graph.get_relationship(id);
    for (const auto& [key, value] : stored->edge->properties) {
      if (!value.is_null()) effects.relationship_property_changes.insert({id, key});
    }
    if (bind) {
      auto value = std::make_shared<const RelationshipValue>(to_relationship_value(*stored));
      if (path_out) path_out->relationships.push_back(value);
      if (rel.slot != ast::kNoSlot) row[rel.slot] = Value::relationship(std::move(value));
    }
  }
  // The path is bound only once every step has added its node and relationship.
  if (path) row[part.slot] = Value::path(std::move(*path));
}

// ---- fresh entity values ----------------------------------------------------------------------

void FreshEntities::node_changed(uint64_t id) {
  // A new entry, or one holding a value, is reset to null and queued. An entry that is already
  // null is queued already, so it is not queued twice.
  auto [it, inserted] = nodes_.try_emplace(id);
  if (inserted || it->second) {
    it->second.reset();
    stale_nodes_.push_back(id);
  }
}

void FreshEntities::relationship_changed(uint64_t id) {
  auto [it, inserted] = relationships_.try_emplace(id);
  if (inserted || it->second) {
    it->second.reset();
    stale_relationships_.push_back(id);
  }
}

namespace {

// Replaces each stale entry by the entity's fresh value, or drops it when the entity is gone.
template <class Ref, class Read>
void rebuild_entries(std::unordered_map<uint64_t, Ref>& entries, std::vector<uint64_t>& stale,
                     Read read) {
  for (uint64_t id : stale) {
    if (Ref ref = read(id)) {
      entries[id] = std::move(ref);
    } else {
      // A deleted entity loses its entry, so refresh leaves the values that rows hold for it as
      // they are.
      entries.erase(id);
    }
  }
  stale.clear();
}

}  // namespace

void FreshEntities::rebuild(const GraphBackend& graph) {
  rebuild_entries(nodes_, stale_nodes_, [&](uint64_t id) { return fresh_node(graph, id); });
  rebuild_entries(relationships_, stale_relationships_,
                  [&](uint64_t id) { return fresh_relationship(graph, id); });
}

void FreshEntities::refresh(Row& row, const GraphBackend& graph) {
  if (empty()) return;
  // Entities are read back only when some are queued, and once for every row refreshed after that.
  if (!stale_nodes_.empty() || !stale_relationships_.empty()) rebuild(graph);
  for (Value& value : row) {
    if (value.is_node()) {
      auto it = nodes_.find(value.as_node().id);
      // A slot is rewritten only when it holds a value other than the fresh one.
      if (it != nodes_.end() && it->second != value.node_ref()) value = Value::node(it->second);
    } else if (value.is_relationship()) {
      auto it = relationships_.find(value.as_relationship().id);
      if (it != relationships_.end() && it->second != value.relationship_ref()) {
        value = Value::relationship(it->second);
      }
    }
  }
}

}  // namespace zub::clauses
