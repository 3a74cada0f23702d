// Single-source searches that build a shortest-path tree: breadth-first (hop counts) and
// Dijkstra (weights; an absent weight costs 1.0), plus reading a path back out of the tree.
// Both follow out-lists only and never change the graph.
#pragma once

#include <optional>
#include <vector>

#include "graph/backends/adjacency/algorithms/node_column.h"
#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

class LabelCorrecting;

struct ShortestPathSearch {
  // Stop once it is taken from the frontier; then the tree answers for its path alone (other
  // entries hold whatever the search had reached).
  std::optional<NodeIndex> target;
  const AdjacencyGraph* graph = nullptr;
  NodeIndex source = 0;  // a live index
  bool track_predecessors = false;
  // An unreached node's distance reads as +inf, so only a cost below +inf reaches it: an edge of
  // weight NaN or +inf then leads nowhere (distance tables). Otherwise any cost but NaN reaches
  // an unreached node, an infinite one included (a path's own search).
  bool unreached_is_infinite = false;
  // Where the label-correcting road keeps its arrays, for a caller that runs many searches over
  // one graph (all pairs): made at the first search that needs it and cleared for each next one,
  // instead of made anew each time. None: each search makes its own.
  std::optional<LabelCorrecting>* scratch = nullptr;
};

struct ShortestPathTree {
  std::optional<NodeIndex> target;
  DistanceColumn distances;  // per index; none where not reached
  IndexColumn predecessors;  // per index, or empty when not tracked
  NodeIndex source = 0;
  bool target_reached = false;  // also true when no target was given
  // A cycle of negative total weight is reachable from the source: no distance is meaningful, so
  // only the source keeps one.
  bool negative_cycle = false;
};

ShortestPathTree bfs_shortest_paths(const ShortestPathSearch& search);

// Frontier order: smaller cost first, on equal cost the larger index. With non-negative weights
// each node is settled once and the search stops when the target is popped. A weight below 0
// that the search meets, or that lies ahead of it when it stops at the target, sends it down the
// label-correcting road instead (label_correcting.h), which gives exact distances and, when a
// cycle of negative total weight is reachable (-inf counts, whether a weight or an overflowing
// sum), stops and reports it. Either way every path read from the tree is simple and its weights
// add up, in path order, to its distance, and nodes the source cannot reach change nothing.
// A path's own search (unreached_is_infinite false) reaches a target that no route reaches below
// +inf by a route of cost +inf, when one crosses no -inf weight.
ShortestPathTree dijkstra_shortest_paths(const ShortestPathSearch& search);

// The path source..target through the predecessors, or none when the target was not reached.
std::optional<std::vector<NodeIndex>> reconstruct_path(const ShortestPathTree& tree,
                                                       NodeIndex target);

}  // namespace zub::adjacency
