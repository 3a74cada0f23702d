// The algorithm bridge: each algorithm call copies a store's topology into a fresh AdjacencyGraph
// (dense view indexes in node slot order, one edge per relationship in slot order, the
// relationship property "weight" as edge weight when it is a number), runs one native algorithm
// on the copy and maps the result back to node ids. Nothing is kept between calls.
//
// Results list nodes by ascending id, groups by their lowest member, so no output depends on
// hashing or on where a deleted node's slot was reused.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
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
  // Both ids as view indexes, looked up in order; none at the first id that is not a node.
  std::optional<std::pair<NodeIndex, NodeIndex>> indexes_of(NodeId first, NodeId second) const;
  NodeId id_of(NodeIndex index) const;
  std::vector<NodeId> ids_of(const std::vector<NodeIndex>& indexes) const;

 private:
  adjacency::AdjacencyGraph graph_;
  std::vector<NodeId> index_to_id_;
  std::unordered_map<NodeId, NodeIndex> id_to_index_;
};

// ---- results in node ids ----

using Scores = std::vector<std::pair<NodeId, double>>;  // ascending id, one per node
using IdPath = std::vector<NodeId>;
struct CostPath {
  double cost = 0.0;
  IdPath path;
};
using Groups = std::vector<std::vector<NodeId>>;  // members ascending, groups by lowest member

// Either an order of all nodes, or (on a cycle) the nodes that could not be placed, ascending.
struct TopologicalOrder {
  bool acyclic = true;
  std::vector<NodeId> nodes;
};

// ---- operations ----

Scores degree_centrality(const Container& store);
Scores betweenness_centrality(const Container& store, bool normalized);
Scores closeness_centrality(const Container& store, bool normalized);
Scores pagerank(const Container& store, double damping, uint64_t max_iter);
std::optional<IdPath> bfs_path(const Container& store, NodeId source, NodeId target);
std::optional<CostPath> dijkstra_path(const Container& store, NodeId source, NodeId target);
TopologicalOrder topological_sort(const Container& store);
bool is_dag(const Container& store);
Groups connected_components(const Container& store);
Groups strongly_connected_components(const Container& store);

}  // namespace zub::bridge
