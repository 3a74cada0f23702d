// Component numberings of the live indexes: weakly connected components (edge direction
// ignored) and strongly connected components (Tarjan).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/graph.h"
#include "graph/memory/page_block.h"
#include "result/interrupt.h"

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

}  // namespace zub::adjacency
