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
// A node whose label falls to -inf needs no queue: every arc below +inf out of it gives -inf, so
// everything it reaches that way falls with it, at once. The search follows those arcs depth
// first from the node that fell, and finds the strongly connected parts among the nodes at -inf
// on the way (Tarjan's algorithm, one root per fall), in the same single pass. Their cycles are
// invisible to labels (-inf plus anything below +inf is not below -inf), so each part that holds
// a cycle is handed to the caller, who judges its cycles by their own totals. A part on no cycle
// costs nothing more, so a region at -inf without cycles costs one pass over its arcs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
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
  explicit LabelCorrecting(uint64_t size)
      : label_(size, std::numeric_limits<double>::infinity()),
        node_(new TreeNode[size]),
        state_(size, 0),
        queue_(new uint32_t[std::bit_ceil(size + 1)]),
        capacity_(std::bit_ceil(size + 1)) {}

  // Runs from `source`, whose label is 0. `arcs.out(u)` gives u's entries, of which those
  // `arcs.skip(entry)` holds are left out; `arcs.weight(entry)` is what labels add (a scaled copy
  // of the weight, or the weight) and `arcs.exact(entry)` what cycle totals read.
  // `looks.near(t)` is called where a lower label for t was refused as a rounding artefact, and
  // returns whether a negative cycle lies there after all; `looks.part(nodes)` is called for each
  // strongly connected part among the nodes at -inf that holds a cycle, and returns whether one
  // of its cycles is negative. True when a cycle of negative total was found.
  template <class Arcs, class Looks>
  bool run(const Arcs& arcs, uint32_t source, Reach reach, Looks& looks);

  // After run: whether u has a label in the tree, the label, and its parent (kNone for the
  // source). A node can end outside the tree only when a lowered parent can no longer reach it
  // (-inf + inf is NaN).
  bool in_tree(uint32_t u) const { return state_[u] & kInTree; }
  double label(uint32_t u) const { return label_[u]; }
  uint32_t parent(uint32_t u) const { return node_[u].parent; }
  // Nodes whose label fell to -inf, each once.
  const std::vector<uint32_t>& minus_infinite() const { return minus_infinite_; }
  // Whether run judged every cycle among minus_infinite() itself. Not when it refused a label of
  // -inf (an overflow that a cycle's own total undoes): a node it kept finite could fall later,
  // and the arc to it would be missing from the parts. Then the caller looks at them again.
  bool minus_infinite_judged() const { return parts_whole_; }

  // The number of nodes.
  uint64_t size() const { return label_.size(); }

  // Clears the labels of `nodes` (and what run kept besides), for another run over other nodes.
  template <class Nodes>
  void reset(const Nodes& nodes) {
    for (uint32_t u : nodes) {
      label_[u] = std::numeric_limits<double>::infinity();
      state_[u] = 0;
    }
    forget_run();
  }
  // Clears every label, for another run over any nodes.
  void clear() {
    std::fill(label_.begin(), label_.end(), std::numeric_limits<double>::infinity());
    std::fill(state_.begin(), state_.end(), 0);
    forget_run();
  }

 private:
  // What a run kept besides the labels and marks.
  void forget_run() {
    minus_infinite_.clear();
    low_.clear();
    open_.clear();
    frames_.clear();
    put_back_.clear();
    parts_whole_ = true;
  }

  using Marks = uint8_t;
  static constexpr Marks kInTree = 1;
  static constexpr Marks kQueued = 2;
  static constexpr Marks kLabelled = 4;
  // At -inf: its children may have left the tree with it, so a scan must put them back.
  static constexpr Marks kRescan = 8;
  static constexpr Marks kLooped = 16;  // at -inf, with an arc below +inf to itself
  static constexpr Marks kFallen = 32;  // at -inf
  static constexpr Marks kOpen = 64;    // at -inf, in a part the walk has not closed yet

  // A node's place in the tree. next/prev thread the tree's nodes in preorder, as a ring through
  // the source (depth 0), so a subtree is its root and the run of nodes deeper than it after it.
  // Set whenever a node enters the tree and read only while it is there, so the array starts
  // unwritten: a search touches the room of the nodes it reaches.
  struct TreeNode {
    uint32_t parent;
    uint32_t next;
    uint32_t prev;
    uint32_t depth;
  };

  // A node at -inf whose arcs are being followed, its place, and how many of them were.
  struct Frame {
    uint32_t node;
    uint32_t place;
    uint32_t done;  // an out-list holds fewer than 2^31 entries
  };

  // Takes t and its subtree out of the thread, the nodes below t out of the tree, and returns
  // true; unless v is t or lies in t's subtree (t's lower label would close a cycle): then it
  // leaves the tree as it was and returns false.
  bool take_out_subtree(uint32_t t, uint32_t v);
  // Hangs t below v, right after v in the thread.
  void hang_below(uint32_t t, uint32_t v) {
    link_below(node_.get(), t, v, node_[v].depth + 1);
    state_[t] |= kInTree;
  }
  // hang_below in `tree` (node_'s nodes), t's marks left to the caller; `depth` is v's plus one
  // (which a scan reads once for all the labels it gives).
  static void link_below(TreeNode* tree, uint32_t t, uint32_t v, uint32_t depth);
  // Whether the cycle t .. v -> t (the tree path from t down to v, then an arc back to t) is
  // negative, read with the lightest of any parallel arcs: the most negative cycle through these
  // nodes in this order.
  template <class Arcs>
  bool cycle_is_negative(const Arcs& arcs, uint32_t t, uint32_t v);
  // A lower label for t from v closes a cycle: true when it is negative (or the second look finds
  // one); otherwise the label is refused.
  template <class Arcs, class Looks>
  bool closes_negative_cycle(const Arcs& arcs, uint32_t t, uint32_t v, Looks& looks);
  // t, below v, falls to -inf with everything it reaches along arcs below +inf; the parts among
  // them that hold a cycle go to looks.part. True when a negative cycle was found.
  template <class Arcs, class Looks>
  bool fall(const Arcs& arcs, uint32_t t, uint32_t v, Looks& looks);
  // Puts t, labelled but out of the tree, back below v at its label, to be scanned again; true
  // when it must be queued for that.
  bool put_back(uint32_t t, uint32_t v);

  // Apart from the tree: most arcs only compare a label, so labels alone share the cache.
  std::vector<double> label_;  // +inf: none yet
  std::unique_ptr<TreeNode[]> node_;
  std::vector<Marks> state_;  // kInTree, kQueued, ...; small, so it stays in a near cache
  // A ring: a node is queued at most once, so it is never full and empty is both ends alike. Its
  // size is a power of two, so an end wraps with a mask.
  std::unique_ptr<uint32_t[]> queue_;
  uint64_t capacity_;
  std::vector<uint32_t> put_back_;  // nodes a fall put back, for run to queue
  // The nodes at -inf in the order the depth-first walks entered them: a node's place in it is
  // its number in Tarjan's algorithm.
  std::vector<uint32_t> minus_infinite_;
  // Per node, its place in minus_infinite_; made at the first fall, set as a node falls and read
  // only while its part is open (kOpen), so no run clears it.
  std::vector<uint32_t> place_;
  std::vector<uint32_t> low_;   // per place: Tarjan's low link, read while its part is open
  std::vector<uint32_t> open_;  // places whose part is not done yet, in order
  std::vector<Frame> frames_;   // the depth-first walk's path
  bool parts_whole_ = true;
  std::vector<double> cycle_;
  StridedPoll poll_;
};

inline bool LabelCorrecting::take_out_subtree(uint32_t t, uint32_t v) {
  if (t == v) return false;
  // In locals: a mark's store (a character type) would otherwise have the arrays' addresses
  // loaded again at every step.
  TreeNode* const tree = node_.get();
  Marks* const marks = state_.data();
  const uint32_t top = tree[t].depth;
  uint32_t after = tree[t].next;
  uint64_t walked = 0;  // a subtree holds fewer nodes than the graph: polled after the walk
  while (tree[after].depth > top && after != t) {
    ++walked;
    if (after == v) {
      for (uint32_t x = tree[t].next; x != v; x = tree[x].next) marks[x] |= kInTree;
      poll_(walked);
      return false;
    }
    marks[after] &= static_cast<Marks>(~kInTree);  // left in the queue: skipped there
    after = tree[after].next;
  }
  poll_(walked);
  const uint32_t before = tree[t].prev;
  tree[before].next = after;
  tree[after].prev = before;
  return true;
}

inline void LabelCorrecting::link_below(TreeNode* tree, uint32_t t, uint32_t v, uint32_t depth) {
  TreeNode& parent = tree[v];
  const uint32_t next = parent.next;
  tree[t] = TreeNode{v, next, v, depth};
  tree[next].prev = t;
  parent.next = t;
}

inline bool LabelCorrecting::put_back(uint32_t t, uint32_t v) {
  hang_below(t, v);
  if (label_[t] == -std::numeric_limits<double>::infinity()) state_[t] |= kRescan;
  return !(state_[t] & kQueued);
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

template <class Arcs, class Looks>
bool LabelCorrecting::closes_negative_cycle(const Arcs& arcs, uint32_t t, uint32_t v,
                                            Looks& looks) {
  return cycle_is_negative(arcs, t, v) || looks.near(t);
}

template <class Arcs, class Looks>
bool LabelCorrecting::fall(const Arcs& arcs, uint32_t t, uint32_t v, Looks& looks) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (place_.empty()) place_.assign(label_.size(), kNone);
  auto enter = [&](uint32_t u, uint32_t below) {
    label_[u] = -kInf;
    link_below(node_.get(), u, below, node_[below].depth + 1);
    state_[u] |= kInTree | kLabelled | kFallen | kOpen;
    const uint32_t place = static_cast<uint32_t>(minus_infinite_.size());
    place_[u] = place;
    minus_infinite_.push_back(u);
    low_.push_back(place);
    open_.push_back(place);
    frames_.push_back({u, place, 0});
  };
  enter(t, v);
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    const uint32_t u = frame.node;
    const uint32_t here = frame.place;
    const std::span<const AdjacencyEntry> out = arcs.out(u);
    bool descended = false;
    while (frame.done < out.size()) {
      const AdjacencyEntry& e = out[frame.done++];
      if (arcs.skip(e) || !(arcs.weight(e) < kInf)) continue;  // -inf + (+inf or NaN) is NaN
      const uint32_t x = e.target;
      const Marks was = state_[x];
      if (was & kFallen) {
        // Most arcs end here, at a node whose part is closed: its marks alone say so.
        if (!(was & kInTree) && put_back(x, u)) {
          state_[x] |= kQueued;  // once, however often the walk puts it back
          put_back_.push_back(x);
        }
        if (was & kOpen) {
          if (x == u) state_[u] |= kLooped;
          const uint32_t there = place_[x];
          if (there < low_[here]) low_[here] = there;
        }
        continue;
      }
      if ((was & kInTree) && !take_out_subtree(x, u)) {
        // -inf from a finite label by overflow, undone by the cycle's own total: x stays, and
        // the parts found from here on may lack the arc to it.
        parts_whole_ = false;
        if (closes_negative_cycle(arcs, x, u, looks)) return true;
        continue;
      }
      enter(x, u);  // `frame` may dangle from here on
      descended = true;
      break;
    }
    if (descended) continue;
    frames_.pop_back();
    if (low_[here] == here) {
      // u roots a part: the open places from its own on. A single node lies on a cycle only
      // through an arc to itself.
      // Places enter open_ in increasing order, and the part is the run from here to the end
      // (most often here alone): found from the end, at the cost of the part.
      uint64_t first = open_.size() - 1;
      while (open_[first] != here) --first;
      const uint64_t size = open_.size() - first;
      poll_(size);
      if (size > 1 || (state_[u] & kLooped)) {
        std::vector<uint32_t> nodes;
        nodes.reserve(size);
        for (uint64_t k = first; k < open_.size(); ++k) nodes.push_back(minus_infinite_[open_[k]]);
        if (looks.part(std::span<const uint32_t>(nodes))) return true;
      }
      for (uint64_t k = first; k < open_.size(); ++k)
        state_[minus_infinite_[open_[k]]] &= static_cast<Marks>(~kOpen);
      open_.resize(first);
    } else {
      const uint32_t up = frames_.back().place;  // a root has low == place: frames remain
      if (low_[here] < low_[up]) low_[up] = low_[here];
    }
  }
  return false;
}

template <class Arcs, class Looks>
bool LabelCorrecting::run(const Arcs& arcs, uint32_t source, Reach reach, Looks& looks) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Kept here rather than in members: the compiler then holds them in registers, which it cannot
  // across the byte stores to state_.
  const uint64_t mask = capacity_ - 1;
  uint64_t head = 0;
  uint64_t tail = 0;
  // The arrays never move during a run. Held here, their addresses stay in registers; read from
  // the members, they would be loaded again after every store of a mark (a character type, which
  // may alias anything).
  double* const label = label_.data();
  Marks* const marks = state_.data();
  uint32_t* const ring = queue_.get();
  TreeNode* const tree = node_.get();
  auto push = [&](uint32_t u) {
    marks[u] |= kQueued;
    ring[tail] = u;
    tail = (tail + 1) & mask;
  };
  frames_.clear();  // what a run that found a negative cycle left
  open_.clear();
  put_back_.clear();
  label_[source] = 0.0;
  node_[source] = TreeNode{kNone, source, source, 0};
  state_[source] = kInTree | kLabelled;
  push(source);
  while (head != tail) {
    const uint32_t v = ring[head];
    head = (head + 1) & mask;
    const Marks state = marks[v];
    marks[v] = state & static_cast<Marks>(~kQueued);
    if ((state & (kInTree | kFallen)) != kInTree) [[unlikely]] {
      if (!(state & kInTree)) continue;  // taken out of the tree since it was queued
      // At -inf: its fall followed its arcs already; again only when its children may have
      // left with it.
      if (!(state & kRescan)) continue;
      marks[v] &= static_cast<Marks>(~(kQueued | kRescan));
    }
    const double c = label[v];
    // v stays in the tree, at its depth, while it is scanned: a lower label that would take it
    // out closes a cycle through it, and a fall hangs what it takes below v.
    const uint32_t below = tree[v].depth + 1;
    const std::span<const AdjacencyEntry> out = arcs.out(v);
    // The next node's list is fetched while this one is scanned: on a graph larger than the
    // caches, the scan would otherwise start by waiting for it.
    if (head != tail) __builtin_prefetch(arcs.out(ring[head]).data());
    // The arcs in blocks of 64. First, without a branch (whether an arc gives a label no higher
    // than its target's follows no pattern, so a branch would often be mispredicted), which arcs
    // of the block do; then those arcs, in order. Labels only fall, so an arc that gave none at
    // the start of the scan gives none later in it either: the outcome is the same as taking
    // every arc in turn.
    constexpr uint64_t kBlock = 64;
    for (uint64_t from = 0; from < out.size(); from += kBlock) {
      const uint64_t to = std::min<uint64_t>(out.size(), from + kBlock);
      uint64_t candidates = 0;  // bit i - from: arc i
      for (uint64_t i = from; i < to; ++i) {
        const AdjacencyEntry& e = out[i];
        const bool lower = (c + arcs.weight(e) <= label[e.target]) & !arcs.skip(e);  // NaN: none
        candidates |= static_cast<uint64_t>(lower) << (i - from);
      }
      for (; candidates != 0; candidates &= candidates - 1) {
        const AdjacencyEntry& e = out[from + static_cast<uint64_t>(std::countr_zero(candidates))];
        const uint32_t t = e.target;
        const double nc = c + arcs.weight(e);
        double& d = label[t];      // +inf without a label
        if (!(nc <= d)) continue;  // lowered by an arc before it in this scan
        const Marks was = marks[t];
        if (!(nc < d)) [[unlikely]] {  // equal
          if (was & kInTree) continue;
          // Without a label, +inf reaches the node only on a path's search. With one, the node was
          // taken out of the tree and comes back at an equal label: rounding or -inf can keep a
          // lowered parent's sum where it was.
          if (!(was & kLabelled)) {
            if (reach == Reach::below_infinity) continue;
            d = nc;
            marks[t] |= kLabelled;
          }
          if (put_back(t, v)) push(t);
          continue;
        }
        if ((was & kInTree) && !take_out_subtree(t, v)) {
          // A cycle of total 0 or more: the lower label is refused. At -inf, as in fall.
          if (nc == -kInf) parts_whole_ = false;
          if (closes_negative_cycle(arcs, t, v, looks)) return true;
          continue;
        }
        if (nc < -std::numeric_limits<double>::max()) [[unlikely]] {  // -inf
          if (fall(arcs, t, v, looks)) return true;
          for (uint32_t u : put_back_) push(u);
          put_back_.clear();
          continue;
        }
        d = nc;
        link_below(tree, t, v, below);
        marks[t] = was | kInTree | kLabelled | kQueued;  // one store for the three marks
        // Queued unless it is already, without a branch: whether it is follows no pattern. A node
        // that is leaves its entry past the tail, where the next one overwrites it.
        ring[tail] = t;
        tail = (tail + ((was & kQueued) ? 0 : 1)) & mask;
      }
    }
  }
  return false;
}

}  // namespace zub::adjacency
