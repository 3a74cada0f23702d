// Greedy node and edge colourings and the chromatic-number estimate over an AdjacencyGraph.
// Colours count from 0; a node's neighbours are its out- and in-neighbours, so node colourings are
// proper on the graph with directions ignored. Results are keyed and ordered by index.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

// (index, colour) per live index, ascending. Flat, so that a result of millions is made and freed
// at once, not node by node.
using NodeColoring = std::vector<std::pair<NodeIndex, uint64_t>>;
// ((source, target), colour) per ordered pair, ascending; parallel edges share one pair.
using EdgeColoring = std::vector<std::pair<std::pair<NodeIndex, NodeIndex>, uint64_t>>;

// Node order of greedy_coloring: 0 index order, 1 largest out-list first, 2 (and any other value)
// smallest-last.
using ColoringStrategy = uint8_t;

// Live indexes ascending, each taking the smallest colour unused by its coloured neighbours.
NodeColoring node_coloring(const AdjacencyGraph& graph);

// Greedy colouring in the strategy's node order. Smallest-last removes, one at a time, the node
// with the fewest out-entries into the remaining nodes (lowest index on ties) and colours in the
// reverse of that removal order.
NodeColoring greedy_coloring(const AdjacencyGraph& graph, ColoringStrategy strategy);

// Edges in walk order; an edge takes the smallest colour not used at either end. A pair's later
// parallel edge replaces the colour of an earlier one.
EdgeColoring edge_coloring(const AdjacencyGraph& graph);

// The fewest colours among the three greedy strategies; 0 for a graph without nodes.
uint64_t chromatic_number(const AdjacencyGraph& graph);

}  // namespace zub::adjacency
