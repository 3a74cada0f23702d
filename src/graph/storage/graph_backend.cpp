/*
 * Default reads and writes a store may override: property lookups and scan ordering walk label
 * cursors, all_shortest_paths wraps shortest_path, and bulk creation loops over the single-item
 * calls. Index and constraint queries and changes report false, and the unique-constraint check
 * does nothing.
 */
#include "graph/storage/graph_backend.h"

#include <unordered_set>

#include "graph/storage/property_equality.h"

namespace zub {

std::vector<const GraphNode*> GraphReader::nodes_with_label(std::string_view label) const {
  std::vector<const GraphNode*> out;
  // Sized from label_count so the pushes below need not regrow while the count matches the cursor.
  out.reserve(label_count(label));
  auto cursor = label_cursor(label);
  while (const GraphNode* n = cursor->next()) out.push_back(n);
  return out;
}

void GraphReader::lookup_nodes_with_property(std::string_view label, std::string_view key,
                                             const Value& value, std::vector<const GraphNode*>& out,
                                             PropertyLookupMemo&) const {
  out.clear();
  // A value that can_equal_stored rejects returns an empty result without walking the label; the
  // memo goes unused by this scan.
  if (!storage::can_equal_stored(value)) return;
  auto cursor = label_cursor(label);
  while (const GraphNode* n = cursor->next()) {
    const PropertyValue* v = n->properties.find(key);
    if (v && storage::property_equals(*v, value)) out.push_back(n);
  }
}

void GraphReader::order_as_scanned(std::string_view label,
                                   std::vector<const GraphNode*>& nodes) const {
  if (nodes.size() < 2) return;
  // Each node found is erased, so the walk stops once every wanted node is placed; a node the
  // cursor never reaches is dropped. Example: {c, a} over a cursor a, b, c gives a, c and stops at
  // c.
  std::unordered_set<const GraphNode*> wanted(nodes.begin(), nodes.end());
  nodes.clear();
  auto cursor = label.empty() ? all_nodes() : label_cursor(label);
  while (const GraphNode* n = cursor->next()) {
    if (wanted.erase(n) == 0) continue;
    nodes.push_back(n);
    if (wanted.empty()) break;
  }
}

bool GraphReader::has_index(std::string_view, std::string_view) const {
  return false;
}

bool GraphReader::has_unique_constraint(std::string_view, std::string_view) const {
  return false;
}

std::vector<GraphPath> GraphReader::all_shortest_paths(NodeId start, NodeId end) const {
  std::vector<GraphPath> out;
  // Zero or one path, so ties beyond the first are never listed here.
  if (std::optional<GraphPath> p = shortest_path(start, end)) out.push_back(std::move(*p));
  return out;
}

NodeId GraphWriter::create_node_checked(std::vector<std::string> labels, PropertyMap properties) {
  // The check runs before the node exists, so a refusal leaves nothing created.
  check_unique_constraints(labels, properties);
  return create_node(std::move(labels), std::move(properties));
}

void GraphWriter::create_nodes(size_t count, FunctionRef<NodePayload(size_t)> payload,
                               FunctionRef<void(NodeId)> created) {
  for (size_t i = 0; i < count; ++i) {
    NodePayload p = payload(i);
    // Each payload is built and created before the next index is asked for, so `created` sees ids
    // in index order.
    created(create_node_checked(p.labels.vector(), std::move(p.properties)));
  }
}

void GraphWriter::create_relationships(std::span<const RelationshipEnds> ends,
                                       FunctionRef<RelationshipPayload(size_t)> payload,
                                       FunctionRef<void(RelationshipId)> created) {
  // ends[i] is paired with payload(i); the span's length sets the count.
  for (size_t i = 0; i < ends.size(); ++i) {
    RelationshipPayload p = payload(i);
    created(create_relationship(ends[i].start, ends[i].end, std::move(p.type),
                                std::move(p.properties)));
  }
}

bool GraphWriter::create_index(std::string_view, std::string_view) {
  return false;
}
bool GraphWriter::drop_index(std::string_view, std::string_view) {
  return false;
}
bool GraphWriter::create_unique_constraint(std::string_view, std::string_view) {
  return false;
}
bool GraphWriter::drop_unique_constraint(std::string_view, std::string_view) {
  return false;
}
void GraphWriter::check_unique_constraints(const std::vector<std::string>&,
                                           const PropertyMap&) const {}

}  // namespace zub
