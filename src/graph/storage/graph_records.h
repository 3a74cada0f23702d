// The records a store keeps and hands out: GraphNode, GraphEdge, GraphPath, and the conversions
// that turn them into query values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/interned.h"
#include "result/property_value.h"
#include "result/value.h"

namespace zub {

using NodeId = uint64_t;
using RelationshipId = uint64_t;

// A stored node. Labels keep the order in which they were first added (a label occurs once), so
// every listing of them is reproducible. The label list is shared by every record that carries the
// same labels, and reads like a std::vector<std::string>.
struct GraphNode {
  NodeId id = 0;
  storage::LabelList labels;
  PropertyMap properties;

  bool has_label(std::string_view label) const;
  // Position of the label in `labels`, or labels.size() when absent.
  size_t label_position(std::string_view label) const;
};

// A stored relationship. Its endpoints are kept by the store beside the record. The type name is
// shared by every record of the type, and reads like a std::string.
struct GraphEdge {
  RelationshipId id = 0;
  storage::Name rel_type;
  PropertyMap properties;
};

// A path found by a search: copies of the records, start node first; relationship i leads from
// node i to node i + 1 along its own direction.
struct GraphPath {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> relationships;

  explicit GraphPath(GraphNode start) { nodes.push_back(std::move(start)); }
  void push(GraphEdge rel, GraphNode node) {
    relationships.push_back(std::move(rel));
    nodes.push_back(std::move(node));
  }
};

// A stored relationship lent by a store together with its endpoints. Valid until the next change
// to the store.
struct RelationshipView {
  const GraphEdge* edge = nullptr;
  NodeId start = 0;
  NodeId end = 0;

  const GraphEdge* operator->() const { return edge; }
  const GraphEdge& operator*() const { return *edge; }
};

// A property or label taken off a record, with the position it had (for putting it back).
struct RemovedProperty {
  PropertyValue value;
  size_t position = 0;
};

// Query values built from stored records: full copies, detached from the store.
NodeValue to_node_value(const GraphNode& node);
RelationshipValue to_relationship_value(const GraphEdge& edge, NodeId start, NodeId end);
inline RelationshipValue to_relationship_value(const RelationshipView& rel) {
  return to_relationship_value(*rel.edge, rel.start, rel.end);
}
// Endpoints come from the path itself: relationship i runs from node i to node i + 1.
PathValue to_path_value(const GraphPath& path);

}  // namespace zub
