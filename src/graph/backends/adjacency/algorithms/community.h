// Community detection over an AdjacencyGraph: modularity, Louvain, label propagation and
// Girvan–Newman. All read the graph only and answer in internal indexes.
//
// Results are deterministic: communities are numbered in the order of their lowest member, and
// each member list is ascending. Only Louvain reads edge weights; elsewhere parallel edges count
// once each.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

struct CommunityResult {
  std::vector<std::vector<NodeIndex>> communities;  // number p -> members, ascending
  std::map<NodeIndex, uint64_t> node_to_community;
  double modularity = 0.0;  // of the whole graph under node_to_community
};

// Directed modularity: (1/m) * sum over communities c of (L_c - K_out(c) * K_in(c) / m), with m
// the number of edges, L_c the edges inside c and K the out- and in-degree sums of c's members.
// Nodes without an entry take no part; 0.0 for a graph without edges.
double modularity(const AdjacencyGraph& graph,
                  const std::map<NodeIndex, uint64_t>& node_to_community);

// Numbers the labels in the order of first appearance over live indexes ascending, so communities
// come in the order of their lowest member. Entries for indexes that are not live are ignored.
CommunityResult community_result_from_labels(const AdjacencyGraph& graph,
                                             const std::map<NodeIndex, uint64_t>& labels);

// Two-phase Louvain on the weighted directed modularity: local moves (nodes ascending; a node
// moves only for a strictly better gain; equal gains go to the lowest community), then each
// community becomes one node of a smaller graph whose edges sum the weights between communities,
// until a level moves nothing. `resolution` (absent: 1.0) weighs the null model:
// gain = k_i,C - resolution * (k_out(i) * K_in(C) + k_in(i) * K_out(C)) / m, where k_i,C sums the
// weights of the edges between i and C, k_out/k_in and K_out/K_in are out-/in-strengths and m is
// the total weight. An absent weight reads 1.0; when some weight is negative, NaN or infinite, or
// the total is 0, every edge weighs 1.0. The reported modularity is modularity() above, which
// reads no weights. `max_passes` caps the local-move sweeps of each level. Without edges every
// node is alone.
CommunityResult louvain(const AdjacencyGraph& graph, std::optional<double> resolution,
                        uint64_t max_passes);

// Each node takes the smallest of the most frequent labels among its out- and in-neighbours,
// nodes ascending, changes visible at once; at most `max_iter` sweeps, stopping after a sweep
// that changed nothing. A graph without nodes has no communities.
CommunityResult label_propagation(const AdjacencyGraph& graph, uint64_t max_iter);

// Takes out the (source, target) pair of highest edge betweenness (directions ignored for paths,
// path counts in floating point, lowest pair on ties) until the graph has at least k connected
// components; k above the node count ends with every node alone.
CommunityResult girvan_newman(const AdjacencyGraph& graph, uint64_t k);

}  // namespace zub::adjacency
