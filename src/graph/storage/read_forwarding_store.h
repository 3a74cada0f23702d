// ReadForwardingStore: a store that hands every read to another store, the base of a wrapper that
// acts on writes alone (the query's undo journal). Every virtual read of GraphReader is forwarded
// here, once, so a wrapper never falls back to a default where the store has a read of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "graph/storage/graph_backend.h"

namespace zub {

class ReadForwardingStore : public GraphBackend {
 public:
  explicit ReadForwardingStore(GraphBackend& store) : store_(store) {}
  ReadForwardingStore(const ReadForwardingStore&) = delete;
  ReadForwardingStore& operator=(const ReadForwardingStore&) = delete;

  GraphBackend& inner() { return store_; }

  const GraphNode* get_node(NodeId id) const final { return store_.get_node(id); }
  std::optional<RelationshipView> get_relationship(RelationshipId id) const final {
    return store_.get_relationship(id);
  }
  std::unique_ptr<NodeCursor> all_nodes() const final { return store_.all_nodes(); }
  std::unique_ptr<RelationshipCursor> all_relationships() const final {
    return store_.all_relationships();
  }
  bool walk_relationships(NodeId id, PathDirection direction,
                          RelationshipBatchVisitor visit) const final {
    return store_.walk_relationships(id, direction, visit);
  }
  uint64_t relationship_count(NodeId id) const final { return store_.relationship_count(id); }
  std::unique_ptr<NodeCursor> label_cursor(std::string_view label) const final {
    return store_.label_cursor(label);
  }
  uint64_t label_count(std::string_view label) const final { return store_.label_count(label); }
  void lookup_nodes_with_property(std::string_view label, std::string_view key, const Value& value,
                                  std::vector<const GraphNode*>& out,
                                  PropertyLookupMemo& memo) const final {
    store_.lookup_nodes_with_property(label, key, value, out, memo);
  }
  void order_as_scanned(std::string_view label, std::vector<const GraphNode*>& nodes) const final {
    store_.order_as_scanned(label, nodes);
  }
  bool has_index(std::string_view label, std::string_view key) const final {
    return store_.has_index(label, key);
  }
  bool has_unique_constraint(std::string_view label, std::string_view key) const final {
    return store_.has_unique_constraint(label, key);
  }
  std::optional<GraphPath> shortest_path(NodeId start, NodeId end) const final {
    return store_.shortest_path(start, end);
  }
  std::vector<GraphPath> all_shortest_paths(NodeId start, NodeId end) const final {
    return store_.all_shortest_paths(start, end);
  }
  std::vector<IdPath> shortest_paths(NodeId start, NodeId end, const PathFilter& filter,
                                     bool all) const final {
    return store_.shortest_paths(start, end, filter, all);
  }

 protected:
  GraphBackend& store_;
};

}  // namespace zub
