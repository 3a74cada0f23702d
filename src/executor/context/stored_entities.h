// The source of the nodes and relationships a statement that changes nothing hands on by id.
//
// While nothing writes, a stored record stays as it was when the match found it, so a value
// that holds only the id reads the same record later as it would have copied then. The matcher
// binds such values when the statement reads only (QueryContext::stored_entities); the evaluator
// reads their properties and labels straight from the store, and the statement reads the rest of
// each one that leaves it in a row (Value::read_stored).
#pragma once

#include "result/value.h"

namespace zub {

class GraphBackend;

class StoredEntities final : public EntitySource {
 public:
  explicit StoredEntities(const GraphBackend& graph) : graph_(graph) {}

  NodeRef read_node(uint64_t id) const override;
  RelationshipRef read_relationship(uint64_t id) const override;

 private:
  const GraphBackend& graph_;
};

}  // namespace zub
