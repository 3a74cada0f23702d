/*
 * Reads stored nodes and relationships by id into new shared values, throwing a not-found error
 * when the id is absent from the store.
 */
#include "executor/context/stored_entities.h"

#include <memory>

#include "graph/storage/graph_backend.h"
#include "graph/storage/graph_records.h"
#include "result/error.h"

namespace zub {

NodeRef StoredEntities::read_node(uint64_t id) const {
  const GraphNode* node = graph_.get_node(id);
  if (node == nullptr) throw Error::NodeNotFound(id);
  // Each call allocates a fresh copy, so two reads of one id share nothing.
  return std::make_shared<const NodeValue>(to_node_value(*node));
}

RelationshipRef StoredEntities::read_relationship(uint64_t id) const {
  const std::optional<RelationshipView> rel = graph_.get_relationship(id);
  if (!rel) throw Error::RelationshipNotFound(id);
  return std::make_shared<const RelationshipValue>(to_relationship_value(*rel));
}

}  // namespace zub
