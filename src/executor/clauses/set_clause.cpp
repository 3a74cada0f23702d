// SET: each row's items are evaluated and applied in turn, so a later row (or a later item of the
// same row) reads what an earlier one wrote: `SET n.c = n.c + 1` over two rows bound to one node
// adds 2. The store keeps indexes and unique constraints current on every write.
#include <fmt/format.h>

#include <utility>
#include <vector>

#include "executor/clauses/clause_support.h"
#include "executor/clauses/clauses.h"
#include "executor/evaluator/evaluator.h"
#include "graph/storage/graph_backend.h"
#include "result/error.h"
#include "result/interrupt.h"

namespace zub {
namespace clauses {

namespace {

// Nodes, relationships, paths and maps cannot be a property value written with `n.k = v`,
// neither directly nor inside a list.
void ensure_storable(const Value& value) {
  auto refuse = [](const Value& v) {
    switch (v.kind()) {
      case ValueKind::Map:
        throw Error::Type("Cannot store map as property value");
      case ValueKind::Node:
      case ValueKind::Relationship:
      case ValueKind::Path:
        throw Error::Type(fmt::format("Cannot store {} as property value", value_type_name(v)));
      default:
        break;
    }
  };
  if (!value.is_list()) {
    refuse(value);
    return;
  }
  // Lists nest without limit: walk them with a stack of the lists entered, each with its next
  // element, elements in order. A parameter list may hold millions: polled per element.
  std::vector<std::pair<const ValueList*, size_t>> stack{{&value.as_list(), 0}};
  StridedPoll poll;
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next == list->size()) {
      stack.pop_back();
      continue;
    }
    const Value& v = (*list)[next++];
    poll();
    if (v.is_list()) {
      stack.emplace_back(&v.as_list(), 0);
    } else {
      refuse(v);
    }
  }
}

// The properties of a map, node or relationship value; null for any other value.
const ValueMap* source_properties(const Value& value) {
  if (value.is_map()) return &value.as_map();
  if (value.is_node()) return &value.as_node().properties;
  if (value.is_relationship()) return &value.as_relationship().properties;
  return nullptr;
}

void set_property(const ast::SetItem::Property& item, Row& row, QueryContext& context,
                  MutationEffects& effects, FreshEntities& fresh) {
  Value target = evaluate(item.target, row, context);
  // A lent value (a parameter) is stored from where it lies: no copy of its millions of items.
  Value scratch;
  const Value& value = evaluate_ref(item.value, row, context, scratch);
  ensure_storable(value);
  if (target.is_node()) {
    const uint64_t id = target.as_node().id;
    context.graph.set_node_property(id, item.key, value_to_property(value));
    effects.node_property_changes.insert({id, item.key});
    fresh.node_changed(id);
  } else if (target.is_relationship()) {
    const uint64_t id = target.as_relationship().id;
    context.graph.set_relationship_property(id, item.key, value_to_property(value));
    effects.relationship_property_changes.insert({id, item.key});
    fresh.relationship_changed(id);
  }
}

// The store operations that write a node's or a relationship's properties.
struct PropertyWrites {
  bool (*exists)(const GraphBackend&, uint64_t);
  PropertyMap (GraphBackend::*replace)(uint64_t, PropertyMap);
  std::optional<PropertyValue> (GraphBackend::*set)(uint64_t, std::string, PropertyValue);
};

constexpr PropertyWrites kNodeWrites{
    [](const GraphBackend& g, uint64_t id) { return g.get_node(id) != nullptr; },
    &GraphBackend::replace_node_properties, &GraphBackend::set_node_property};
constexpr PropertyWrites kRelationshipWrites{
    [](const GraphBackend& g, uint64_t id) { return g.get_relationship(id).has_value(); },
    &GraphBackend::replace_relationship_properties, &GraphBackend::set_relationship_property};

void write_properties(const PropertyWrites& writes, uint64_t id, const ValueMap& map, bool replace,
                      GraphBackend& graph, ChangeSet<IdKeySet>& changes,
                      ChangeSet<IdKeySet>& removals) {
  if (!replace) {
    for (const auto& [key, value] : map) {
      (graph.*writes.set)(id, key, value_to_property(value));
      changes.insert({id, key});
    }
    return;
  }
  // An entity gone from the store is passed over.
  if (!writes.exists(graph, id)) return;
  PropertyMap properties;
  properties.reserve(map.size());
  for (const auto& [key, value] : map) properties.append_unique(key, value_to_property(value));
  PropertyMap old = (graph.*writes.replace)(id, std::move(properties));
  // Every key the record had is taken off, also those the map puts back: the map's order
  // replaces the old one, so the log removes them all before it sets the new map in order.
  for (const auto& [key, value] : old) {
    if (!map.contains(key)) changes.insert({id, key});
    removals.insert({id, key});
  }
  for (const auto& [key, value] : map) changes.insert({id, key});
}

// `v = source` (replace) and `v += source` (merge).
void set_properties(const ast::Expression& expression, ast::Slot slot, bool replace, Row& row,
                    QueryContext& context, MutationEffects& effects, FreshEntities& fresh) {
  Value source = evaluate(expression, row, context);
  const ValueMap* map = source_properties(source);
  if (!map || slot == ast::kNoSlot) return;
  const Value& target = row[slot];
  if (target.is_node()) {
    const uint64_t id = target.as_node().id;
    write_properties(kNodeWrites, id, *map, replace, context.graph, effects.node_property_changes,
                     effects.node_property_removals);
    fresh.node_changed(id);
  } else if (target.is_relationship()) {
    const uint64_t id = target.as_relationship().id;
    write_properties(kRelationshipWrites, id, *map, replace, context.graph,
                     effects.relationship_property_changes, effects.relationship_property_removals);
    fresh.relationship_changed(id);
  }
}

void set_labels(const ast::SetItem::Labels& item, Row& row, QueryContext& context,
                MutationEffects& effects, FreshEntities& fresh) {
  if (item.slot == ast::kNoSlot || !row[item.slot].is_node()) return;
  const uint64_t id = row[item.slot].as_node().id;
  for (const std::string& label : item.labels) {
    effects.added_label_names.insert(label);
    effects.added_labels.insert({id, label});
    context.graph.add_label(id, label);
  }
  fresh.node_changed(id);
}

}  // namespace

void apply_set_item(const ast::SetItem& item, Row& row, QueryContext& context,
                    MutationEffects& effects, FreshEntities& fresh) {
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, ast::SetItem::Property>) {
          set_property(node, row, context, effects, fresh);
        } else if constexpr (std::is_same_v<T, ast::SetItem::AllProperties>) {
          set_properties(node.value, node.slot, true, row, context, effects, fresh);
        } else if constexpr (std::is_same_v<T, ast::SetItem::MergeProperties>) {
          set_properties(node.value, node.slot, false, row, context, effects, fresh);
        } else {
          set_labels(node, row, context, effects, fresh);
        }
      },
      item.node);
}

void set_row(const std::vector<ast::SetItem>& items, Row& row, QueryContext& context,
             MutationEffects& effects, FreshEntities& fresh) {
  // An earlier row may have changed an entity this row holds.
  fresh.refresh(row, context.graph);
  for (const ast::SetItem& item : items) {
    apply_set_item(item, row, context, effects, fresh);
    fresh.refresh(row, context.graph);
  }
}

}  // namespace clauses

std::vector<Row> execute_set(const ast::SetClause& clause, std::vector<Row> rows,
                             QueryContext& context, MutationEffects& effects) {
  clauses::FreshEntities fresh;
  for (Row& row : rows) clauses::set_row(clause.items, row, context, effects, fresh);
  // Rows done before a later row changed the same entity show its final state too.
  if (!fresh.empty()) {
    for (Row& row : rows) fresh.refresh(row, context.graph);
  }
  effects.finish();
  return rows;
}

}  // namespace zub
