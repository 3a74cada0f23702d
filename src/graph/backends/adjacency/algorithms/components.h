// Component numberings of the live indexes: weakly connected components (edge direction
// ignored) and strongly connected components (Tarjan).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/graph.h"
#include "graph/memory/page_block.h"
#include "result/interrupt.h"
#include "result/interruptible_fill.h"

namespace zub::adjacency {

// Rem's union-find with splicing over the indexes 0 .. n - 1: every index points to a lower
// index of its set or to itself, so a set's root is its lowest index and numbering the sets in
// the order of their lowest indexes is one ascending pass without searches. No set sizes are
// kept. The array lies in a block of its own, written in full when made.
class LowestRootSets {
 public:
  explicit LowestRootSets(uint64_t n);

  // Joins the sets of x and y.
  void unite(uint32_t x, uint32_t y) {
    uint32_t* p = parent_;
    while (p[x] != p[y]) {
      if (p[x] < p[y]) std::swap(x, y);
      // p[x] > p[y]: x's set hangs below y's parent, or x climbs on, splicing as it goes.
      if (p[x] == x) {
        p[x] = p[y];
        return;
      }
      const uint32_t up = p[x];
      p[x] = p[y];
      x = up;
    }
  }

  // Numbers the sets from 0 in the order of their lowest indexes, skipping the indexes for which
  // `skip` holds (each in a set of its own), and returns how many there are; number_of(u) then
  // gives u's. Polls as it goes; unite may not be called afterwards.
  template <class Skip>
  uint64_t number(const Skip& skip);
  uint32_t number_of(uint32_t u) const { return parent_[u]; }

 private:
  memory::PageBlock block_;
  uint32_t* parent_ = nullptr;
  uint64_t n_ = 0;
};

template <class Skip>
uint64_t LowestRootSets::number(const Skip& skip) {
  // In place: a node's parent, a lower index, already holds its number when the node is reached.
  uint32_t* p = parent_;
  uint32_t count = 0;
  StridedPoll poll;
  polled_for(0, n_, poll, [&](uint64_t u) {
    if (skip(u)) return;
    p[u] = p[u] == u ? count++ : p[p[u]];
  });
  return count;
}

struct ComponentResult {
  std::vector<std::optional<uint64_t>> component;  // per index; none for free indexes
  std::vector<uint64_t> component_sizes;           // members per component number
  uint64_t component_count = 0;
};

// Weakly connected components, numbered in order of their lowest index: edges join their ends
// whichever way they point. Reads out-lists only (in an undirected graph they hold every edge).
ComponentResult connected_components(const AdjacencyGraph& graph);

// Tarjan's algorithm with an explicit stack (no recursion, whatever the path length); components
// are numbered in the order they complete, roots tried in ascending index order.
ComponentResult strongly_connected_components(const AdjacencyGraph& graph);

// Tarjan's algorithm one root at a time, along the out-entries that `follows(entry)` accepts:
// visit(root) numbers, in the order they complete, the strongly connected parts that root
// reaches and no earlier visit numbered, and shows each part's members to `on_part` as it
// completes. Its stacks are explicit, so no path length makes it recurse; the arrays cover every
// index, made when the first visit needs them.
template <class Follows, class OnPart>
class StrongParts {
 public:
  static constexpr uint64_t kNone = UINT64_MAX;

  StrongParts(const AdjacencyGraph& graph, Follows follows, OnPart on_part)
      : graph_(graph), follows_(std::move(follows)), on_part_(std::move(on_part)) {}

  // root's part, numbering it and those it reaches first if no earlier visit did.
  uint64_t visit(NodeIndex root);
  // u's part; kNone until a visit reached u.
  uint64_t part_of(NodeIndex u) const { return part_.empty() ? kNone : part_[u]; }
  uint64_t part_count() const { return parts_; }

 private:
  // One frame per node being visited: the node and the rest of its out-list. This replaces the
  // recursive visit step for step, so the numbering is the recursive one.
  struct Frame {
    NodeIndex v;
    const AdjacencyEntry* next;
    const AdjacencyEntry* end;
  };

  void enter(NodeIndex v);

  const AdjacencyGraph& graph_;
  Follows follows_;
  OnPart on_part_;
  std::vector<uint64_t> order_;  // the order of entry; kNone: not entered
  std::vector<uint64_t> low_;
  std::vector<uint64_t> part_;  // kNone while on the stack
  std::vector<NodeIndex> stack_;
  std::vector<Frame> frames_;
  uint64_t entered_ = 0;
  uint64_t parts_ = 0;
  StridedPoll poll_;
};

template <class Follows, class OnPart>
void StrongParts<Follows, OnPart>::enter(NodeIndex v) {
  order_[v] = low_[v] = entered_++;
  stack_.push_back(v);
  std::span<const AdjacencyEntry> out = graph_.out_entries(v);
  // Each entry reads a node's order far away in memory; the node is pushed, framed and later
  // popped.
  poll_(4 + 2 * out.size());
  frames_.push_back({v, out.data(), out.data() + out.size()});
}

template <class Follows, class OnPart>
uint64_t StrongParts<Follows, OnPart>::visit(NodeIndex root) {
  if (part_.empty()) {
    // Millions of nodes take a good part of a second: the arrays are made in polled blocks.
    const uint64_t n = graph_.upper_node_bound();
    interruptible_resize(order_, n, kNone);
    interruptible_resize<uint64_t>(low_, n, 0);
    interruptible_resize(part_, n, kNone);
    // Both can grow to every node: reserved, so that no growth copies tens of megabytes into
    // fresh memory between two polls.
    stack_.reserve(n);
    frames_.reserve(n);
  }
  if (order_[root] != kNone) return part_[root];
  enter(root);
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    const NodeIndex v = frame.v;
    bool descended = false;
    while (frame.next != frame.end) {
      const AdjacencyEntry& e = *frame.next++;
      if (!follows_(e)) continue;
      const NodeIndex w = e.target;
      if (order_[w] == kNone) {
        enter(w);  // `frame` may dangle from here on
        descended = true;
        break;
      }
      if (part_[w] == kNone) low_[v] = std::min(low_[v], order_[w]);
    }
    if (descended) continue;
    // v is finished: close its part if it is a root, then report to the caller frame.
    if (low_[v] == order_[v]) {
      const auto first = std::find(stack_.rbegin(), stack_.rend(), v).base() - 1;
      poll_(static_cast<uint64_t>(stack_.end() - first));  // a part of millions closes at once
      for (auto w = first; w != stack_.end(); ++w) part_[*w] = parts_;
      on_part_(std::span<const NodeIndex>(&*first, static_cast<size_t>(stack_.end() - first)));
      stack_.erase(first, stack_.end());
      ++parts_;
    }
    frames_.pop_back();
    if (!frames_.empty()) {
      const NodeIndex parent = frames_.back().v;
      low_[parent] = std::min(low_[parent], low_[v]);
    }
  }
  return part_[root];
}

}  // namespace zub::adjacency
