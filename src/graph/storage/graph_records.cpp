/*
 * Answers label lookups on a stored node by a linear scan, and turns stored records into query
 * values detached from the store. Node and relationship conversions share one property-map copier.
 * Path conversion builds every node value, then every relationship value with its endpoints taken
 * from neighbouring nodes, each wrapped in a shared pointer to const.
 */
#include "graph/storage/graph_records.h"

#include <memory>

namespace zub {

bool GraphNode::has_label(std::string_view label) const {
  return label_position(label) != labels.size();
}

// Absence is reported as labels.size(), which has_label compares against; e.g. for labels [A, B],
// looking up C gives 2.
size_t GraphNode::label_position(std::string_view label) const {
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == label) return i;
  return labels.size();
}

namespace {

ValueMap to_value_map(const PropertyMap& props) {
  ValueMap out;
  out.reserve(props.size());
  for (const auto& [key, value] : props) out.append_unique(key, value_from_property(value));
  return out;
}

}  // namespace

NodeValue to_node_value(const GraphNode& node) {
  NodeValue v;
  v.id = node.id;
  v.labels = node.labels.vector();
  v.properties = to_value_map(node.properties);
  return v;
}

RelationshipValue to_relationship_value(const GraphEdge& edge, NodeId start, NodeId end) {
  RelationshipValue v;
  v.id = edge.id;
  v.rel_type = edge.rel_type.str();
  v.start_node_id = start;
  v.end_node_id = end;
  v.properties = to_value_map(edge.properties);
  return v;
}

PathValue to_path_value(const GraphPath& path) {
  PathValue v;
  v.nodes.reserve(path.nodes.size());
  for (const GraphNode& n : path.nodes)
    v.nodes.push_back(std::make_shared<const NodeValue>(to_node_value(n)));
  v.relationships.reserve(path.relationships.size());
  for (size_t i = 0; i < path.relationships.size(); ++i) {
    v.relationships.push_back(std::make_shared<const RelationshipValue>(
        to_relationship_value(path.relationships[i], path.nodes[i].id, path.nodes[i + 1].id)));
  }
  return v;
}

}  // namespace zub
