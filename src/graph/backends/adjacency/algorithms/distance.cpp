#include "graph/backends/adjacency/algorithms/distance.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "graph/backends/adjacency/algorithms/heap.h"
#include "graph/backends/adjacency/algorithms/negative_cycles.h"
#include "result/interrupt.h"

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

// A NaN cost reaches nothing: as a label it could never be lowered, so it would hide every
// later route to the node.
bool reaches_unreached(const ShortestPathSearch& search, double cost) {
  return search.unreached_is_infinite ? cost < std::numeric_limits<double>::infinity()
                                      : !std::isnan(cost);
}

constexpr NodeIndex kNoPredecessor = std::numeric_limits<NodeIndex>::max();
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// Where a node's label came from on the label-correcting road: the node before it and the number
// of relationships of the walk that brought it. Kept side by side, as every new label writes both;
// the distances stay in the tree, which every relaxation reads.
struct Step {
  NodeIndex predecessor = kNoPredecessor;  // none for the source and unlabelled nodes
  uint64_t hops = 0;
};

enum class Cycles { none, negative, not_negative };

// The lightest relationship from u to v: a cycle through these is at least as negative as any
// other through the same nodes, so its total tells whether one of them is negative.
double lightest_weight(const AdjacencyGraph& g, NodeIndex u, NodeIndex v) {
  double lightest = std::numeric_limits<double>::infinity();
  for (const AdjacencyEntry& e : g.out_entries(u)) {
    if (e.target == v && e.weight_or_one() < lightest) lightest = e.weight_or_one();
  }
  return lightest;
}

// Whether the predecessors may loop, and what the nodes at -inf are: one pass over the labels.
// A label set from its predecessor's current label has one hop more than it, so a loop of
// predecessors (whose hops cannot rise all the way round) has a node whose hops are off: the
// "suspects". Labels that stayed while their predecessor fell (only rounding or -inf allow it)
// are among them.
struct LabelScan {
  std::vector<NodeIndex> suspects;
  std::vector<NodeIndex> at_minus_infinity;
};

LabelScan scan_labels(const ShortestPathTree& tree, const std::vector<Step>& steps) {
  LabelScan scan;
  // Plain pointers: the pushes below could otherwise make the compiler reload the vectors.
  const std::optional<double>* distances = tree.distances.data();
  const Step* step = steps.data();
  const uint64_t n = steps.size();
  for (NodeIndex u = 0; u < n; ++u) {
    if (!distances[u]) continue;
    if (*distances[u] == kMinusInf) [[unlikely]]
      scan.at_minus_infinity.push_back(u);
    const NodeIndex p = step[u].predecessor;
    if (p != kNoPredecessor && step[p].hops + 1 != step[u].hops) [[unlikely]]
      scan.suspects.push_back(u);
  }
  return scan;
}

// The cycles of the predecessor graph (each labelled node points at its predecessor) through
// the suspects: negative when one of them adds up to less than zero, else not_negative when
// there is one at all.
Cycles predecessor_cycles(const AdjacencyGraph& g, const std::vector<Step>& steps,
                          const std::vector<NodeIndex>& suspects, std::vector<double>& weights) {
  if (suspects.empty()) return Cycles::none;
  enum : uint8_t { kUnseen, kOnWalk, kDone };
  std::vector<uint8_t> state(steps.size(), kUnseen);
  Cycles found = Cycles::none;
  for (NodeIndex start : suspects) {
    if (state[start] != kUnseen) continue;
    NodeIndex end = start;  // walk up to the first node seen before, or past the source
    while (end != kNoPredecessor && state[end] == kUnseen) {
      state[end] = kOnWalk;
      end = steps[end].predecessor;
    }
    if (end != kNoPredecessor && state[end] == kOnWalk) {  // the walk closed on itself at end
      weights.clear();
      NodeIndex y = end;
      do {
        weights.push_back(lightest_weight(g, steps[y].predecessor, y));
        state[y] = kDone;
        y = steps[y].predecessor;
      } while (y != end);
      if (cycle_total_is_negative(weights)) return Cycles::negative;
      found = Cycles::not_negative;
    }
    for (NodeIndex y = start; y != kNoPredecessor && state[y] == kOnWalk; y = steps[y].predecessor)
      state[y] = kDone;
  }
  return found;
}

// Whether labelling t through v (by weight w) would close a cycle of predecessors, t being v or
// one of its ancestors; `weights` gets the cycle's weights. Costs the depth of v.
Cycles closed_cycle(const std::vector<Step>& steps, const std::vector<double>& via_weight,
                    NodeIndex t, NodeIndex v, double w, std::vector<double>& weights) {
  weights.assign(1, w);
  for (NodeIndex x = v; x != kNoPredecessor; x = steps[x].predecessor) {
    if (x == t) return cycle_total_is_negative(weights) ? Cycles::negative : Cycles::not_negative;
    weights.push_back(via_weight[x]);
  }
  return Cycles::none;
}

enum class Outcome { settled, negative_cycle, artefact };

Outcome verdict(Cycles found) {
  return found == Cycles::negative ? Outcome::negative_cycle : Outcome::artefact;
}

// Label-correcting search (queue order) for graphs with negative weights. It gives exact
// distances and reports a cycle of negative total weight reachable from the source:
// - A label that came by a walk of as many relationships as there are labelled nodes came round
//   a cycle, lower than it left. The predecessors then show the cycle, sooner or later (they are
//   looked at again only after as many more such labels as there are labelled nodes).
// - A cycle whose nodes all stand at -inf is invisible to relaxation; it is looked for at the
//   end among the nodes at -inf.
// Rounding can also bring a label round a cycle of non-negative total (5 + 1e20 - 1e20 is 0).
// That leaves a loop among the predecessors, which the look at the end finds and reports as an
// artefact; the careful road then runs instead: it checks every new label for a loop it would
// close, refuses it when the cycle is not negative, and so keeps every path simple. It costs a
// walk up the predecessors per label, which only such graphs pay.
template <bool careful>
Outcome relax_labels(const ShortestPathSearch& search, ShortestPathTree& tree) {
  const AdjacencyGraph& g = *search.graph;
  const uint64_t n = g.upper_node_bound();
  std::fill(tree.distances.begin(), tree.distances.end(), std::nullopt);
  std::vector<Step> steps(n);
  std::vector<double> via_weight(careful ? n : 0);  // the weight each label came by
  std::vector<uint8_t> queued(n, 0);
  std::vector<double> cycle;
  std::deque<NodeIndex> queue;
  tree.distances[search.source] = 0.0;
  queue.push_back(search.source);
  queued[search.source] = 1;
  uint64_t labelled = 1;
  uint64_t long_walks = 0;  // labels that came by a walk repeating a node
  uint64_t next_look = 0;   // long_walks at which the predecessors are looked at again
  StridedPoll poll;
  while (!queue.empty()) {
    NodeIndex v = queue.front();
    queue.pop_front();
    queued[v] = 0;
    const double c = *tree.distances[v];
    const uint64_t hops = steps[v].hops + 1;
    for (const AdjacencyEntry& e : g.out_entries(v)) {  // a poll per node, in out_entries
      const double w = e.weight_or_one();
      const double nc = w + c;
      const NodeIndex t = e.target;
      std::optional<double>& d = tree.distances[t];
      if (d ? !(nc < *d) : !reaches_unreached(search, nc)) continue;
      if constexpr (careful) {
        if (d) {
          const Cycles closed = closed_cycle(steps, via_weight, t, v, w, cycle);
          poll(cycle.size());
          if (closed == Cycles::negative) return Outcome::negative_cycle;
          if (closed == Cycles::not_negative) continue;
        }
        via_weight[t] = w;
      }
      labelled += d ? 0 : 1;  // no branch: whether a label is new follows no pattern
      d = nc;
      steps[t] = {v, hops};
      if (hops >= labelled) [[unlikely]] {
        // Careful labels keep the predecessors a tree, so a walk this long went round a cycle
        // that kept lowering it.
        if constexpr (careful) return Outcome::negative_cycle;
        if (long_walks++ == next_look) {
          const Cycles cycles =
              predecessor_cycles(g, steps, scan_labels(tree, steps).suspects, cycle);
          if (cycles != Cycles::none) return verdict(cycles);
          next_look = long_walks + labelled;  // not n: unreached nodes must change nothing
        }
      }
      if (!queued[t]) {
        queued[t] = 1;
        queue.push_back(t);
      }
    }
  }
  const LabelScan scan = scan_labels(tree, steps);
  if constexpr (!careful) {
    const Cycles cycles = predecessor_cycles(g, steps, scan.suspects, cycle);
    if (cycles != Cycles::none) return verdict(cycles);
  }
  if (negative_cycle_at_minus_infinity(g, scan.at_minus_infinity)) return Outcome::negative_cycle;
  if (!tree.predecessors.empty()) {
    for (NodeIndex u = 0; u < n; ++u) {
      if (steps[u].predecessor != kNoPredecessor) tree.predecessors[u] = steps[u].predecessor;
    }
  }
  return Outcome::settled;
}

// When a negative cycle is reachable no distance is meaningful: only the source keeps one.
void label_correcting(const ShortestPathSearch& search, ShortestPathTree& tree) {
  if (!tree.predecessors.empty())
    std::fill(tree.predecessors.begin(), tree.predecessors.end(), std::nullopt);
  Outcome outcome = relax_labels<false>(search, tree);
  if (outcome == Outcome::artefact) outcome = relax_labels<true>(search, tree);
  if (outcome == Outcome::negative_cycle) {
    std::fill(tree.distances.begin(), tree.distances.end(), std::nullopt);
    if (!tree.predecessors.empty())
      std::fill(tree.predecessors.begin(), tree.predecessors.end(), std::nullopt);
    tree.distances[search.source] = 0.0;
    tree.negative_cycle = true;
    tree.target_reached = !search.target.has_value();
    return;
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
