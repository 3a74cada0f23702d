// REMOVE: every row is read first; the named properties and labels are then removed once each,
// in the order first named, and the rows come back with the changed entities read again.
#include <tsl/ordered_set.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "executor/clauses/clause_support.h"
#include "executor/clauses/clauses.h"
#include "executor/evaluator/evaluator.h"
#include "graph/storage/graph_backend.h"

namespace zub {

std::vector<Row> execute_remove(const ast::RemoveClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects) {
  IdKeySet node_properties;
  IdKeySet relationship_properties;
  IdKeySet labels;
  for (Row& row : rows) {
    for (const ast::RemoveItem& item : clause.items) {
      if (const auto* property = std::get_if<ast::RemoveItem::Property>(&item.node)) {
        Value target = evaluate(property->target, row, context);
        if (target.is_node()) {
          node_properties.insert({target.as_node().id, property->key});
        } else if (target.is_relationship()) {
          relationship_properties.insert({target.as_relationship().id, property->key});
        }
      } else {
        const auto& label_item = std::get<ast::RemoveItem::Labels>(item.node);
        if (label_item.slot == ast::kNoSlot || !row[label_item.slot].is_node()) continue;
        const uint64_t id = row[label_item.slot].as_node().id;
        for (const std::string& label : label_item.labels) labels.insert({id, label});
      }
    }
  }

  GraphBackend& graph = context.graph;
  clauses::FreshEntities fresh;
  for (const auto& [id, key] : node_properties) {
    if (graph.remove_node_property(id, key)) {
      effects.node_property_changes.insert({id, key});
      effects.node_property_removals.insert({id, key});
      fresh.node_changed(id);
    }
  }
  for (const auto& [id, key] : relationship_properties) {
    if (graph.remove_relationship_property(id, key)) {
      effects.relationship_property_changes.insert({id, key});
      effects.relationship_property_removals.insert({id, key});
      fresh.relationship_changed(id);
    }
  }
  for (const auto& [id, label] : labels) {
    if (graph.remove_label(id, label)) {
      effects.removed_label_names.insert(label);
      effects.removed_labels.insert({id, label});
      fresh.node_changed(id);
    }
  }
  if (!fresh.empty()) {
    for (Row& row : rows) fresh.refresh(row, graph);
  }
  return rows;
}

}  // namespace zub
