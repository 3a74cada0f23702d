#include "graph/backends/adjacency/algorithms/distance.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "graph/backends/adjacency/algorithms/heap.h"

namespace zub::adjacency {
namespace {

ShortestPathTree start_tree(const ShortestPathSearch& search) {
  const uint64_t n = search.graph->upper_node_bound();
  ShortestPathTree tree;
  tree.target = search.target;
  tree.source = search.source;
  tree.distances.assign(n, std::nullopt);
  if (search.track_predecessors) tree.predecessors.assign(n, std::nullopt);
  tree.target_reached = !search.target.has_value();
  if (search.source < n) tree.distances[search.source] = 0.0;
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

bool reaches_unreached(const ShortestPathSearch& search, double cost) {
  return !search.unreached_is_infinite || cost < std::numeric_limits<double>::infinity();
}

// Label-correcting search (queue order, Bellman-Ford bound) for graphs with negative weights.
// A path that needs as many edges as there are live nodes repeats a node, and it only got
// there by a strict improvement, so a negative cycle is reachable.
void label_correcting(const ShortestPathSearch& search, ShortestPathTree& tree) {
  const AdjacencyGraph& g = *search.graph;
  const uint64_t n = g.upper_node_bound();
  std::fill(tree.distances.begin(), tree.distances.end(), std::nullopt);
  if (!tree.predecessors.empty())
    std::fill(tree.predecessors.begin(), tree.predecessors.end(), std::nullopt);
  std::vector<uint64_t> hops(n, 0);
  std::vector<uint8_t> queued(n, 0);
  std::deque<NodeIndex> queue;
  tree.distances[search.source] = 0.0;
  queue.push_back(search.source);
  queued[search.source] = 1;
  const uint64_t live = g.node_count();
  while (!queue.empty()) {
    NodeIndex v = queue.front();
    queue.pop_front();
    queued[v] = 0;
    const double c = *tree.distances[v];
    for (const AdjacencyEntry& e : g.out_entries(v)) {
      const double nc = e.weight_or_one() + c;
      std::optional<double>& d = tree.distances[e.target];
      if (d ? !(nc < *d) : !reaches_unreached(search, nc)) continue;
      d = nc;
      hops[e.target] = hops[v] + 1;
      if (!tree.predecessors.empty()) tree.predecessors[e.target] = v;
      if (hops[e.target] >= live) {
        std::fill(tree.distances.begin(), tree.distances.end(), std::nullopt);
        if (!tree.predecessors.empty()) {
          std::fill(tree.predecessors.begin(), tree.predecessors.end(), std::nullopt);
        }
        tree.distances[search.source] = 0.0;
        tree.negative_cycle = true;
        tree.target_reached = !search.target.has_value();
        return;
      }
      if (!queued[e.target]) {
        queued[e.target] = 1;
        queue.push_back(e.target);
      }
    }
  }
  tree.target_reached = !search.target || tree.distances[*search.target].has_value();
}

bool has_negative_weight(const AdjacencyGraph& g) {
  for (NodeIndex u = 0; u < g.upper_node_bound(); ++u) {
    for (const AdjacencyEntry& e : g.out_entries(u)) {
      if (e.weight_or_one() < 0) return true;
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
      tree.distances[e.target] = next;
      if (search.track_predecessors) tree.predecessors[e.target] = v;
      queue.push_back(e.target);
    }
  }
  return tree;
}

ShortestPathTree dijkstra_shortest_paths(const ShortestPathSearch& search) {
  ShortestPathTree tree = start_tree(search);
  const AdjacencyGraph& g = *search.graph;
  // Stopping at the target is only sound when no later edge can make it cheaper: with a
  // negative weight anywhere, the target could be popped before its shortest route is seen.
  // (Without a target the search meets every reachable edge and switches over by itself.)
  if (search.target && *search.target != search.source && has_negative_weight(g)) {
    label_correcting(search, tree);
    return tree;
  }
  BinaryHeap<CostEntry, CostThenLargerIndex> heap;
  heap.push({search.source, 0.0});
  while (auto popped = heap.pop()) {
    const auto [v, c] = *popped;
    if (!(c <= *tree.distances[v])) continue;  // outdated entry
    if (search.target && v == *search.target) {
      tree.target_reached = true;
      break;
    }
    for (const AdjacencyEntry& e : g.out_entries(v)) {
      const double w = e.weight_or_one();
      if (w < 0) {
        label_correcting(search, tree);
        return tree;
      }
      const double nc = w + c;
      std::optional<double>& d = tree.distances[e.target];
      if (d ? !(nc < *d) : !reaches_unreached(search, nc)) continue;
      d = nc;
      if (search.track_predecessors) tree.predecessors[e.target] = v;
      heap.push({e.target, nc});
    }
  }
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
