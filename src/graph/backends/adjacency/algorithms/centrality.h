// Node centralities: degree, closeness, betweenness and PageRank. Each follows out-lists only,
// ignores weights and returns one score per index (upper_node_bound entries). Free indexes score
// 0.0 and every normalisation counts live nodes, so deleting a node never shifts the others'
// scores.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/backends/adjacency/algorithms/source_lists.h"
#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

struct ClosenessOptions {
  bool normalized = true;
  bool harmonic = false;
};

struct PageRankParams {
  double damping = 0.85;
  double tolerance = 1e-9;
  uint64_t max_iter = 100;
};

// Out-degree (each entry counts: self-loops and parallel edges too), divided by N - 1 when
// normalized and N >= 2 live nodes.
std::vector<double> degree_centrality(const AdjacencyGraph& graph, bool normalized);

// Classic form: (r - 1) / S over the r nodes reached (the node itself included) at total hop
// distance S, scaled by (r - 1) / (N - 1) when normalized. Harmonic: sum of 1/d, over N - 1 when
// normalized. 0.0 for a node that reaches no other.
std::vector<double> closeness_centrality(const AdjacencyGraph& graph, ClosenessOptions options);

// Brandes over hop distances; parallel entries count as separate paths. Not halved; divided by
// (N - 1)(N - 2) when normalized and N > 2.
std::vector<double> betweenness_centrality(const AdjacencyGraph& graph, bool normalized);

// Power iteration from 1/N; stops once the total change of an iteration is below the tolerance.
// Rank held by a node without out-entries is passed to nobody. Empty when there is no node.
std::vector<double> pagerank(const AdjacencyGraph& graph, const PageRankParams& params);
// The same on a graph's in-lists by source, laid out beforehand, when every index below
// in.nodes() is live.
std::vector<double> pagerank(const SourceLists& in, const PageRankParams& params);

}  // namespace zub::adjacency
