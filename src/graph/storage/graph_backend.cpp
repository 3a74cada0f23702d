#include "graph/storage/graph_backend.h"

#include "graph/storage/property_equality.h"

namespace zub {

namespace {

// Walks a list read through the allocating interface; the fallback for stores without a walk of
// their own.
bool visit_all(const std::vector<RelationshipView>& rels, RelationshipVisitor visit) {
  for (const RelationshipView& r : rels)
    if (!visit(r)) return false;
  return true;
}

class NodeListCursor final : public NodeCursor {
 public:
  explicit NodeListCursor(std::vector<const GraphNode*> nodes) : nodes_(std::move(nodes)) {}
  const GraphNode* next() override { return at_ < nodes_.size() ? nodes_[at_++] : nullptr; }

 private:
  std::vector<const GraphNode*> nodes_;
  size_t at_ = 0;
};

}  // namespace

bool GraphBackend::for_each_outgoing(NodeId id, RelationshipVisitor visit) const {
  return visit_all(outgoing_relationships(id), visit);
}
bool GraphBackend::for_each_incoming(NodeId id, RelationshipVisitor visit) const {
  return visit_all(incoming_relationships(id), visit);
}
bool GraphBackend::for_each_relationship(NodeId id, RelationshipVisitor visit) const {
  return visit_all(node_relationships(id), visit);
}

void GraphBackend::append_outgoing(NodeId id, std::vector<RelationshipView>& out) const {
  for_each_outgoing(id, [&](const RelationshipView& r) {
    out.push_back(r);
    return true;
  });
}
void GraphBackend::append_incoming(NodeId id, std::vector<RelationshipView>& out) const {
  for_each_incoming(id, [&](const RelationshipView& r) {
    out.push_back(r);
    return true;
  });
}

std::unique_ptr<NodeCursor> GraphBackend::label_cursor(std::string_view label) const {
  return std::make_unique<NodeListCursor>(nodes_with_label(label));
}

uint64_t GraphBackend::label_count(std::string_view label) const {
  return nodes_with_label(label).size();
}

void GraphBackend::nodes_with_property_into(std::string_view label, std::string_view key,
                                            const Value& value,
                                            std::vector<const GraphNode*>& out) const {
  out.clear();
  if (!storage::can_equal_stored(value)) return;
  auto cursor = label_cursor(label);
  while (const GraphNode* n = cursor->next()) {
    const PropertyValue* v = n->properties.find(key);
    if (v && storage::property_equals(*v, value)) out.push_back(n);
  }
}

std::vector<GraphPath> GraphBackend::all_shortest_paths(NodeId start, NodeId end) const {
  std::vector<GraphPath> out;
  if (std::optional<GraphPath> p = shortest_path(start, end)) out.push_back(std::move(*p));
  return out;
}

NodeId GraphBackend::create_node_checked(std::vector<std::string> labels, PropertyMap properties) {
  check_unique_constraints(labels, properties);
  return create_node(std::move(labels), std::move(properties));
}

void GraphBackend::create_nodes(size_t count, FunctionRef<NodePayload(size_t)> payload,
                                FunctionRef<void(NodeId)> created) {
  for (size_t i = 0; i < count; ++i) {
    NodePayload p = payload(i);
    created(create_node_checked(p.labels.vector(), std::move(p.properties)));
  }
}

void GraphBackend::create_relationships(std::span<const RelationshipEnds> ends,
                                        FunctionRef<RelationshipPayload(size_t)> payload,
                                        FunctionRef<void(RelationshipId)> created) {
  for (size_t i = 0; i < ends.size(); ++i) {
    RelationshipPayload p = payload(i);
    created(create_relationship(ends[i].start, ends[i].end, std::move(p.type),
                                std::move(p.properties)));
  }
}

std::optional<RemovedProperty> GraphBackend::take_node_property(NodeId id, std::string_view key) {
  const GraphNode* n = get_node(id);
  const size_t position = n ? n->properties.position(key) : 0;
  std::optional<PropertyValue> old = remove_node_property(id, key);
  if (!old) return std::nullopt;
  return RemovedProperty{std::move(*old), position};
}

std::optional<RemovedProperty> GraphBackend::take_relationship_property(RelationshipId id,
                                                                        std::string_view key) {
  std::optional<RelationshipView> r = get_relationship(id);
  const size_t position = r ? (*r)->properties.position(key) : 0;
  std::optional<PropertyValue> old = remove_relationship_property(id, key);
  if (!old) return std::nullopt;
  return RemovedProperty{std::move(*old), position};
}

std::optional<size_t> GraphBackend::take_label(NodeId id, std::string_view label) {
  const GraphNode* n = get_node(id);
  const size_t position = n ? n->label_position(label) : 0;
  if (!remove_label(id, label)) return std::nullopt;
  return position;
}

bool GraphBackend::create_index(std::string_view, std::string_view) {
  return false;
}
bool GraphBackend::drop_index(std::string_view, std::string_view) {
  return false;
}
bool GraphBackend::create_unique_constraint(std::string_view, std::string_view) {
  return false;
}
bool GraphBackend::drop_unique_constraint(std::string_view, std::string_view) {
  return false;
}
bool GraphBackend::has_index(std::string_view, std::string_view) const {
  return false;
}
bool GraphBackend::has_unique_constraint(std::string_view, std::string_view) const {
  return false;
}
void GraphBackend::check_unique_constraints(const std::vector<std::string>&,
                                            const PropertyMap&) const {}

}  // namespace zub
