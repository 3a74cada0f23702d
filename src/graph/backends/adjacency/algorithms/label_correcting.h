// LabelCorrecting: the shortest-path search for weights below zero. Labels are lowered in queue
// order (Bellman-Ford's relaxation), and the shortest-path tree is kept as a thread in preorder,
// with each node's depth, so that lowering a label takes the node's subtree out of the tree at
// once (subtree disassembly): the nodes below it hold labels that are now too high, so they are
// not scanned until a lower or equal label puts them back.
//
// This keeps every node in the tree at exactly the float sum, in path order, of the weights along
// its tree path (a label is set from its parent's current label, and a parent that changes sheds
// its children). Paths read from the tree are therefore simple and cost what their labels say.
//
// A label that would make a node its own ancestor closes a cycle. Whether that cycle is negative
// is judged by its own total (cycle_total_is_negative), never by the labels: when it is, the
// search stops and reports it; when it is not, rounding alone made the way round look cheaper
// (5 + 1e20 - 1e20 is 0, below 5), and the label is refused. Labels that rounding misleads that
// way can also hide a negative cycle through the same nodes by another way (at -1e17, weights 1
// and 7 both vanish), so the caller is then asked for a second look at the node (and says whether
// it found a negative cycle there). A cycle shows as the scanning node turning up in the subtree
// that the lower label takes out; a refused label puts back what the walk took, so a refusal costs
// the walk to the scanning node, and only graphs that rounding misleads pay it.
//
// Cycles whose nodes all stand at -inf are invisible here (-inf plus anything below +inf is not
// below -inf); the caller looks for them among minus_infinite().
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "graph/backends/adjacency/algorithms/negative_cycles.h"
#include "graph/backends/adjacency/graph.h"
#include "result/interrupt.h"

namespace zub::adjacency {

// Which costs reach a node that has no label yet.
enum class Reach : uint8_t {
  below_infinity,  // less than +inf (distance tables: an +inf or NaN weight leads nowhere)
  not_nan,         // any cost but NaN (a path's search crosses +inf weights)
};

class LabelCorrecting {
 public:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  // Nodes 0 .. size - 1, all without a label.
  explicit LabelCorrecting(uint64_t size) : node_(size), state_(size, 0), queue_(size) {}

  // Runs from `source`, whose label is 0. `arcs.out(u)` gives u's entries, of which those
  // `arcs.skip(entry)` holds are left out; `arcs.weight(entry)` is what labels add (a scaled copy
  // of the weight, or the weight) and `arcs.exact(entry)` what cycle totals read.
  // `second_look(t)` is called where a lower label for t was refused as a rounding artefact, and
  // returns whether a negative cycle lies there after all. True when a cycle of negative total
  // was found.
  template <class Arcs, class SecondLook>
  bool run(const Arcs& arcs, uint32_t source, Reach reach, SecondLook&& second_look);

  // After run: whether u has a label in the tree, the label, and its parent (kNone for the
  // source). A node can end outside the tree only when a lowered parent can no longer reach it
  // (-inf + inf is NaN).
  bool in_tree(uint32_t u) const { return state_[u] & kInTree; }
  double label(uint32_t u) const { return node_[u].label; }
  uint32_t parent(uint32_t u) const { return node_[u].parent; }
  // Nodes whose label fell to -inf, each once.
  const std::vector<uint32_t>& minus_infinite() const { return minus_infinite_; }

  // Clears the labels of `nodes` (and what run kept besides), for another run over other nodes.
  template <class Nodes>
  void reset(const Nodes& nodes) {
    for (uint32_t u : nodes) {
      node_[u].label = std::numeric_limits<double>::infinity();
      state_[u] = 0;
    }
    minus_infinite_.clear();
  }

 private:
  static constexpr uint8_t kInTree = 1;
  static constexpr uint8_t kQueued = 2;
  static constexpr uint8_t kLabelled = 4;

  // A node's place in the tree. next/prev thread the tree's nodes in preorder, as a ring through
  // the source (depth 0), so a subtree is its root and the run of nodes deeper than it after it.
  struct TreeNode {
    double label = std::numeric_limits<double>::infinity();  // +inf: none yet, on either road
    uint32_t parent = kNone;
    uint32_t next = kNone;
    uint32_t prev = kNone;
    uint32_t depth = 0;
  };

  // Takes t and its subtree out of the thread, the nodes below t out of the tree, and returns
  // true; unless v is t or lies in t's subtree (t's lower label would close a cycle): then it
  // leaves the tree as it was and returns false.
  bool take_out_subtree(uint32_t t, uint32_t v);
  // Hangs t below v, right after v in the thread.
  void hang_below(uint32_t t, uint32_t v);
  // Whether the cycle t .. v -> t (the tree path from t down to v, then an arc back to t) is
  // negative, read with the lightest of any parallel arcs: the most negative cycle through these
  // nodes in this order.
  template <class Arcs>
  bool cycle_is_negative(const Arcs& arcs, uint32_t t, uint32_t v);

  std::vector<TreeNode> node_;
  std::vector<uint8_t> state_;   // kInTree, kQueued, kLabelled; small, so it stays in a near cache
  std::vector<uint32_t> queue_;  // a ring: a node is queued at most once
  std::vector<uint32_t> minus_infinite_;
  std::vector<double> cycle_;
  StridedPoll poll_;
};

inline bool LabelCorrecting::take_out_subtree(uint32_t t, uint32_t v) {
  if (t == v) return false;
  const uint32_t top = node_[t].depth;
  uint32_t after = node_[t].next;
  while (node_[after].depth > top && after != t) {
    poll_();
    if (after == v) {
      for (uint32_t x = node_[t].next; x != v; x = node_[x].next) state_[x] |= kInTree;
      return false;
    }
    state_[after] &= static_cast<uint8_t>(~kInTree);  // left in the queue: skipped there
    after = node_[after].next;
  }
  const uint32_t before = node_[t].prev;
  node_[before].next = after;
  node_[after].prev = before;
  return true;
}

inline void LabelCorrecting::hang_below(uint32_t t, uint32_t v) {
  TreeNode& child = node_[t];
  TreeNode& parent = node_[v];
  child.parent = v;
  child.depth = parent.depth + 1;
  child.prev = v;
  child.next = parent.next;
  node_[parent.next].prev = t;
  parent.next = t;
  state_[t] |= kInTree;
}

template <class Arcs>
bool LabelCorrecting::cycle_is_negative(const Arcs& arcs, uint32_t t, uint32_t v) {
  auto lightest = [&](uint32_t from, uint32_t to) {
    double weight = std::numeric_limits<double>::infinity();
    for (const AdjacencyEntry& e : arcs.out(from)) {
      if (!arcs.skip(e) && e.target == to && arcs.exact(e) < weight) weight = arcs.exact(e);
    }
    return weight;
  };
  cycle_.assign(1, lightest(v, t));
  for (uint32_t x = v; x != t; x = node_[x].parent) cycle_.push_back(lightest(node_[x].parent, x));
  return cycle_total_is_negative(cycle_);
}

template <class Arcs, class SecondLook>
bool LabelCorrecting::run(const Arcs& arcs, uint32_t source, Reach reach,
                          SecondLook&& second_look) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const uint64_t capacity = queue_.size();
  uint64_t head = 0;
  uint64_t count = 0;
  auto push = [&](uint32_t u) {
    state_[u] |= kQueued;
    queue_[(head + count++) % capacity] = u;
  };
  node_[source] = TreeNode{0.0, kNone, source, source, 0};
  state_[source] = kInTree | kLabelled;
  push(source);
  bool negative = false;
  while (count > 0 && !negative) {
    const uint32_t v = queue_[head];
    head = head + 1 == capacity ? 0 : head + 1;
    --count;
    uint8_t& state = state_[v];
    state &= static_cast<uint8_t>(~kQueued);
    if (!(state & kInTree)) continue;  // taken out of the tree since it was queued
    const double c = node_[v].label;
    for (const AdjacencyEntry& e : arcs.out(v)) {
      if (arcs.skip(e)) continue;
      const uint32_t t = e.target;
      const double nc = c + arcs.weight(e);
      double& d = node_[t].label;  // +inf without a label
      if (!(nc <= d)) [[likely]]
        continue;  // NaN too
      const uint8_t was = state_[t];
      if (nc == d) {
        if (was & kInTree) continue;
        // Without a label, +inf reaches the node only on a path's search. With one, the node was
        // taken out of the tree and comes back at an equal label: rounding or -inf can keep a
        // lowered parent's sum where it was.
        if (!(was & kLabelled) && reach == Reach::below_infinity) continue;
      } else if ((was & kInTree) && !take_out_subtree(t, v)) {
        // A cycle of total 0 or more: the lower label is refused.
        negative = cycle_is_negative(arcs, t, v) || second_look(t);
        if (negative) break;
        continue;
      }
      if (nc == -kInf && d != -kInf) [[unlikely]]
        minus_infinite_.push_back(t);
      d = nc;
      hang_below(t, v);
      state_[t] |= kLabelled;
      if (!(was & kQueued)) push(t);
    }
  }
  return negative;
}

}  // namespace zub::adjacency
