#include "graph/backends/adjacency/algorithms/distance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graph/backends/adjacency/algorithms/heap.h"
#include "graph/backends/adjacency/algorithms/label_correcting.h"
#include "graph/backends/adjacency/algorithms/negative_cycles.h"
#include "result/interrupt.h"

namespace zub::adjacency {
namespace {

ShortestPathTree start_tree(const ShortestPathSearch& search) {
  const uint64_t n = search.graph->upper_node_bound();
  ShortestPathTree tree;
  tree.target = search.target;
  tree.source = search.source;
  tree.distances = DistanceColumn(n);
  if (search.track_predecessors) tree.predecessors = IndexColumn(n);
  tree.target_reached = !search.target.has_value();
  if (search.source < n) tree.distances.set(search.source, 0.0);
  return tree;
}

struct CostEntry {
  NodeIndex node;
  double cost;
};

// Smaller cost first; equal (or unordered) costs: larger index first.
struct CostThenLargerIndex {
  bool operator()(const CostEntry& a, const CostEntry& b) const {
    if (a.cost < b.cost) return true;
    if (b.cost < a.cost) return false;
    return a.node > b.node;
  }
};

// A NaN cost reaches nothing: as a label it could never be lowered, so it would hide every
// later route to the node.
bool reaches_unreached(const ShortestPathSearch& search, double cost) {
  return search.unreached_is_infinite ? cost < std::numeric_limits<double>::infinity()
                                      : !std::isnan(cost);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// The graph's relationships as the label-correcting search reads them; a path's second search
// leaves out the -inf weights.
template <bool kWithoutMinusInfinity>
struct GraphArcs {
  const AdjacencyGraph& graph;

  std::span<const AdjacencyEntry> out(uint32_t u) const { return graph.out_entries(u); }
  static bool skip(const AdjacencyEntry& e) {
    return kWithoutMinusInfinity && e.weight_or_one() == -kInf;
  }
  static double weight(const AdjacencyEntry& e) { return e.weight_or_one(); }
  static double exact(const AdjacencyEntry& e) { return e.weight_or_one(); }
};

// The search's tree as the result: a distance and a predecessor for each node in it.
// A search with a target answers for the target's path alone, so only that path is read back
// (the other entries stay as the search found them, as when Dijkstra's search stops early).
void read_tree(const LabelCorrecting& search, ShortestPathTree& tree) {
  const uint64_t n = tree.distances.size();
  double* const distances = tree.distances.data();
  uint32_t* const before = tree.predecessors.empty() ? nullptr : tree.predecessors.data();
  // u's entries; its parent, kNone for the source and for a node outside the tree.
  auto read = [&](uint32_t u) {
    if (!search.in_tree(u)) {
      distances[u] = DistanceMark::kAbsent;
      if (before) before[u] = IndexMark::kAbsent;
      return LabelCorrecting::kNone;
    }
    distances[u] = search.label(u);
    const uint32_t p = search.parent(u);
    if (before) before[u] = p == LabelCorrecting::kNone ? IndexMark::kAbsent : p;
    return p;
  };
  if (tree.target) {
    // Up the tree to the source; a path has fewer steps than the graph has nodes.
    uint32_t u = static_cast<uint32_t>(*tree.target);
    for (uint64_t steps = 0; steps < n && u != LabelCorrecting::kNone; ++steps) u = read(u);
    return;
  }
  for (uint64_t u = 0; u < n; ++u) read(static_cast<uint32_t>(u));
}

// The label-correcting road, for graphs with weights below 0. Its first search is that of the
// distance tables: only a cost below +inf reaches a node, so no label is NaN and none is +inf.
// A negative cycle it closes, or one among the nodes it left at -inf, ends it: then no distance
// is meaningful, and only the source keeps one.
//
// A path's search also crosses +inf weights, but adding +inf to a label of -inf gives NaN, so
// the least cost to a node is no guide to a route of cost +inf beyond it (0 to x directly, -inf
// through y: x ->(+inf) t costs +inf only from the first). When the target was not reached below
// +inf, a second search looks for such a route among the relationships that weigh more than -inf:
// there a sum can only fall to -inf by overflowing.
void label_correcting(const ShortestPathSearch& search, ShortestPathTree& tree) {
  const AdjacencyGraph& g = *search.graph;
  const uint64_t n = g.upper_node_bound();
  const uint32_t source = static_cast<uint32_t>(search.source);
  PartsOnTheirOwn looks(g);
  std::optional<LabelCorrecting> own;
  std::optional<LabelCorrecting>& kept = search.scratch ? *search.scratch : own;
  if (kept && kept->size() == n) {
    kept->clear();
  } else {
    kept.emplace(n);
  }
  LabelCorrecting& tables = *kept;
  if (tables.run(GraphArcs<false>{g}, source, Reach::below_infinity, looks) ||
      (!tables.minus_infinite_judged() && negative_cycle_among(g, tables.minus_infinite()))) {
    tree.distances.reset_all();
    tree.predecessors.reset_all();
    tree.distances.set(search.source, 0.0);
    tree.negative_cycle = true;
    tree.target_reached = !search.target.has_value();
    return;
  }
  const bool crossing = search.target && !search.unreached_is_infinite &&
                        !tables.in_tree(static_cast<uint32_t>(*search.target));
  std::optional<LabelCorrecting> path;
  if (crossing) {
    path.emplace(n);
    // A negative cycle only this search meets (rounding can hide one from the other) leaves the
    // target unreached.
    if (path->run(GraphArcs<true>{g}, source, Reach::not_nan, looks)) path.reset();
  }
  read_tree(path ? *path : tables, tree);
  tree.target_reached = !search.target || tree.distances[*search.target].has_value();
}

// Whether the rest of a search stopped at its target would have met a weight below 0: from the
// nodes it labelled but did not scan, along relationships it would follow (a NaN weight leads
// nowhere, nor does +inf for the distance tables). `seen` marks the scanned nodes.
bool negative_weight_ahead(const ShortestPathSearch& search, const ShortestPathTree& tree,
                           std::vector<uint8_t>& seen) {
  const AdjacencyGraph& g = *search.graph;
  std::vector<NodeIndex> stack;
  const double* const distances = tree.distances.data();
  for (NodeIndex u = 0; u < seen.size(); ++u) {
    if (!DistanceMark::absent(distances[u]) && !seen[u]) {
      seen[u] = 1;
      stack.push_back(u);
    }
  }
  while (!stack.empty()) {
    const NodeIndex u = stack.back();
    stack.pop_back();
    for (const AdjacencyEntry& e : g.out_entries(u)) {
      const double w = e.weight_or_one();
      if (w < 0) return true;
      if (!reaches_unreached(search, w) || seen[e.target]) continue;
      seen[e.target] = 1;
      stack.push_back(e.target);
    }
  }
  return false;
}

}  // namespace

ShortestPathTree bfs_shortest_paths(const ShortestPathSearch& search) {
  ShortestPathTree tree = start_tree(search);
  const AdjacencyGraph& g = *search.graph;
  std::vector<NodeIndex> queue;  // a vector with a read position: each index enters once
  queue.reserve(64);
  queue.push_back(search.source);
  for (size_t head = 0; head < queue.size(); ++head) {
    NodeIndex v = queue[head];
    if (search.target && v == *search.target) {
      tree.target_reached = true;
      break;
    }
    const double next = *tree.distances[v] + 1.0;
    for (const AdjacencyEntry& e : g.out_entries(v)) {
      if (tree.distances[e.target]) continue;
      tree.distances.set(e.target, next);
      if (search.track_predecessors) tree.predecessors.set(e.target, v);
      queue.push_back(e.target);
    }
  }
  return tree;
}

ShortestPathTree dijkstra_shortest_paths(const ShortestPathSearch& search) {
  ShortestPathTree tree = start_tree(search);
  const AdjacencyGraph& g = *search.graph;
  // A node is its own shortest path, even beside a negative cycle: the search settles it first.
  // Stopping at any other target is only sound when no weight the rest of the search would meet
  // is below 0, as it could make the target cheaper: on a graph with such a weight the search
  // looks ahead when it stops (below).
  const bool looks_ahead =
      search.target && *search.target != search.source && g.adjacencies_below_zero() != 0;
  std::vector<uint8_t> scanned(looks_ahead ? g.upper_node_bound() : 0);
  double* const distances = tree.distances.data();
  uint32_t* const before = search.track_predecessors ? tree.predecessors.data() : nullptr;
  BinaryHeap<CostEntry, CostThenLargerIndex> heap;
  heap.push({search.source, 0.0});
  while (auto popped = heap.pop()) {
    const auto [v, c] = *popped;
    if (!(c <= distances[v])) continue;  // outdated entry
    if (search.target && v == *search.target) {
      tree.target_reached = true;
      break;
    }
    if (looks_ahead) scanned[v] = 1;
    for (const AdjacencyEntry& e : g.out_entries(v)) {
      const double w = e.weight_or_one();
      if (w < 0) {
        label_correcting(search, tree);
        return tree;
      }
      const double nc = w + c;
      double& d = distances[e.target];
      if (DistanceMark::absent(d) ? !reaches_unreached(search, nc) : !(nc < d)) continue;
      d = nc;
      if (before) before[e.target] = static_cast<uint32_t>(v);
      heap.push({e.target, nc});
    }
  }
  // Looking ahead, rather than at the whole graph, keeps nodes the source cannot reach from
  // choosing the road.
  if (looks_ahead && tree.target_reached && negative_weight_ahead(search, tree, scanned))
    label_correcting(search, tree);
  return tree;
}

std::optional<std::vector<NodeIndex>> reconstruct_path(const ShortestPathTree& tree,
                                                       NodeIndex target) {
  if (!tree.target_reached || target >= tree.distances.size() || !tree.distances[target]) {
    return std::nullopt;
  }
  std::vector<NodeIndex> path{target};
  NodeIndex cur = target;
  // A path never repeats a node, so the walk is bounded even if the tree were malformed.
  const size_t limit = tree.distances.size();
  while (cur < tree.predecessors.size() && tree.predecessors[cur] && path.size() <= limit) {
    cur = *tree.predecessors[cur];
    path.push_back(cur);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace zub::adjacency
