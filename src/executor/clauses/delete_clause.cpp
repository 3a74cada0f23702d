// DELETE and DETACH DELETE: every row's targets are gathered first (each entity once, in the order
// first named); then the relationships go, then the nodes. An entity created earlier in the same
// record and deleted here takes its creation back instead of counting as deleted.
#include <fmt/format.h>
#include <tsl/ordered_set.h>

#include <unordered_set>

#include "executor/clauses/clauses.h"
#include "executor/evaluator/evaluator.h"
#include "graph/storage/graph_backend.h"
#include "result/error.h"

namespace zub {

namespace {

void lower(uint64_t& counter) {
  if (counter > 0) --counter;
}

// Ids whose creation a clause takes back. Erasing from an insertion-ordered set shifts its tail,
// so many of them are taken out in one pass at the end.
class TakenBack {
 public:
  void add(uint64_t id) { ids_.insert(id); }
  bool contains(uint64_t id) const { return ids_.count(id) != 0; }
  void apply(ChangeSet<IdSet>& recorded) const {
    if (ids_.empty() || recorded.empty()) return;
    IdSet& set = recorded.set();
    if (ids_.size() < 16) {
      for (uint64_t id : ids_) set.erase(id);
      return;
    }
    IdSet kept;
    kept.reserve(set.size());
    for (uint64_t id : set) {
      if (!ids_.count(id)) kept.insert(id);
    }
    set = std::move(kept);
  }

 private:
  std::unordered_set<uint64_t> ids_;
};

// A relationship that left the store, by name or with its node.
void record_relationship_deleted(uint64_t id, MutationEffects& effects, TakenBack& taken_back) {
  if (effects.created_relationships.contains(id) && !taken_back.contains(id)) {
    taken_back.add(id);
    lower(effects.relationships_created);
  } else {
    ++effects.relationships_deleted;
    effects.deleted_relationships.insert(id);
  }
}

}  // namespace

std::vector<Row> execute_delete(const ast::DeleteClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects) {
  IdSet nodes;
  IdSet relationships;
  for (Row& row : rows) {
    for (const ast::Expression& expression : clause.expressions) {
      Value target = evaluate(expression, row, context);
      switch (target.kind()) {
        case ValueKind::Null:
          break;
        case ValueKind::Node:
          nodes.insert(target.as_node().id);
          break;
        case ValueKind::Relationship:
          relationships.insert(target.as_relationship().id);
          break;
        case ValueKind::Path: {
          const PathValue& path = target.as_path();
          for (const RelationshipRef& rel : path.relationships) relationships.insert(rel->id);
          for (const NodeRef& node : path.nodes) nodes.insert(node->id);
          break;
        }
        default:
          throw Error::DeleteError(fmt::format("Cannot delete {}", value_type_name(target)));
      }
    }
  }

  GraphBackend& graph = context.graph;
  TakenBack relationships_taken_back;
  TakenBack nodes_taken_back;
  for (uint64_t id : relationships) {
    graph.delete_relationship(id);
    record_relationship_deleted(id, effects, relationships_taken_back);
  }
  for (uint64_t id : nodes) {
    const bool created_here = effects.created_nodes.contains(id);
    if (!created_here) {
      if (const GraphNode* node = graph.get_node(id)) {
        for (const std::string& label : node->labels) effects.removed_label_names.insert(label);
      }
    }
    if (clause.detach) {
      // Each relationship that goes with the node counts once (a self-loop too).
      RemovedNode removed = graph.detach_delete_node(id);
      for (const RemovedRelationship& rel : removed.relationships) {
        record_relationship_deleted(rel.record.id, effects, relationships_taken_back);
      }
    } else {
      graph.delete_node(id);
    }
    if (created_here) {
      nodes_taken_back.add(id);
      lower(effects.nodes_created);
    } else {
      ++effects.nodes_deleted;
      effects.deleted_nodes.insert(id);
    }
  }
  relationships_taken_back.apply(effects.created_relationships);
  nodes_taken_back.apply(effects.created_nodes);
  return rows;
}

}  // namespace zub
