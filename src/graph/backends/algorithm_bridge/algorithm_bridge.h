// The algorithm bridge: each algorithm call on a stable-graph store copies the store's topology
// into a fresh AdjacencyGraph (dense view indexes in node slot order, one edge per relationship in
// slot order, the relationship property "weight" as edge weight when it is a number). The copy is
// a view for the operations of operations.h, which map results back to node ids. Nothing is kept
// between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "graph/backends/adjacency/graph.h"
#include "graph/storage/graph_records.h"
#include "graph/storage/stable_graph.h"

namespace zub::bridge {

using adjacency::NodeIndex;
using Container = storage::StableGraph<GraphNode, GraphEdge>;

// Edge weight of a relationship: its "weight" property when Integer or Float, else none.
std::optional<double> edge_weight(const GraphEdge& edge);

class AlgorithmBridge {
 public:
  explicit AlgorithmBridge(const Container& store);

  const adjacency::AdjacencyGraph& graph() const { return graph_; }
  uint64_t node_count() const { return index_to_id_.size(); }
  std::optional<NodeIndex> index_of(NodeId id) const;
  NodeId id_of(NodeIndex index) const;

 private:
  adjacency::AdjacencyGraph graph_;
  std::vector<NodeId> index_to_id_;
  std::unordered_map<NodeId, NodeIndex> id_to_index_;
};

}  // namespace zub::bridge
