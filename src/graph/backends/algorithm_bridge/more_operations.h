// Bridge operations for distances, DAG structure, flows, colourings, matchings and communities.
#pragma once

#include <functional>
#include <map>

#include "graph/backends/algorithm_bridge/algorithm_bridge.h"

namespace zub::bridge {

using IdPair = std::pair<NodeId, NodeId>;
using PairValues = std::vector<std::pair<IdPair, double>>;         // ascending pair
using PairCounts = std::vector<std::pair<IdPair, uint64_t>>;       // ascending pair
using NodeCounts = std::vector<std::pair<NodeId, uint64_t>>;       // ascending id
using NestedDistances = std::vector<std::pair<NodeId, Scores>>;    // ascending source
using WeightedEdges = std::vector<std::tuple<NodeId, NodeId, double>>;
using IdPairs = std::vector<IdPair>;                               // ascending
struct LengthPath {
  uint64_t length = 0;
  IdPath path;
};
struct FlowResult {
  double value = 0.0;
  PairValues flows;
};
struct CommunityIds {
  Groups communities;  // members ascending, communities by lowest member, renumbered in that order
  NodeCounts node_to_community;
  double modularity = 0.0;
};
// Estimate of the remaining cost from a node id; may throw (the exception reaches the caller).
using IdHeuristic = std::function<double(NodeId)>;

std::optional<CostPath> astar_path(const Container& store, NodeId source, NodeId target,
                                   const IdHeuristic& heuristic);
std::optional<Scores> bellman_ford_distances(const Container& store, NodeId source);
PairValues floyd_warshall_distances(const Container& store);
NestedDistances all_pairs_distances(const Container& store);
WeightedEdges spanning_tree(const Container& store, bool maximum);
Groups find_cycles(const Container& store);
std::optional<LengthPath> dag_longest_path(const Container& store);
std::optional<CostPath> dag_longest_path_weighted(const Container& store);
IdPairs transitive_closure(const Container& store);
std::optional<FlowResult> max_flow(const Container& store, NodeId source, NodeId sink);
std::optional<double> min_cut_capacity(const Container& store, NodeId source, NodeId sink);
NodeCounts node_coloring(const Container& store);
PairCounts edge_coloring(const Container& store);
uint64_t chromatic_number(const Container& store);
IdPairs max_weight_matching(const Container& store);
IdPairs max_cardinality_matching(const Container& store);
CommunityIds louvain_communities(const Container& store, std::optional<double> resolution);
CommunityIds label_propagation_communities(const Container& store);
CommunityIds girvan_newman_communities(const Container& store, uint64_t k);

}  // namespace zub::bridge
