#include "graph/backends/adjacency/algorithms/components.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "graph/memory/page_block.h"
#include "result/interrupt.h"
#include "result/interruptible_fill.h"

namespace zub::adjacency {

LowestRootSets::LowestRootSets(uint64_t n) : block_(n * sizeof(uint32_t)), n_(n) {
  parent_ = reinterpret_cast<uint32_t*>(block_.data());
  StridedPoll poll;
  polled_for(0, n, poll, [&](uint64_t u) { parent_[u] = static_cast<uint32_t>(u); });
}

ComponentResult connected_components(const AdjacencyGraph& graph) {
  const uint64_t n = graph.upper_node_bound();
  // Every edge stands in its source's out-list: joining the two ends of each gives the weak
  // components without reading in-lists.
  LowestRootSets sets(n);
  StridedPoll poll;
  polled_for(0, n, poll, [&](NodeIndex u) {
    if (!graph.has_node(u)) return;
    const auto out = graph.out_entries(u);
    poll(out.size());  // a node's list may be millions long
    for (const AdjacencyEntry& e : out) sets.unite(static_cast<uint32_t>(u), e.target);
  });
  auto free = [&](uint64_t u) { return !graph.has_node(u); };
  ComponentResult result;
  result.component_count = sets.number(free);
  interruptible_resize<std::optional<uint64_t>>(result.component, n, std::nullopt);
  interruptible_resize<uint64_t>(result.component_sizes, result.component_count, 0);
  polled_for(0, n, poll, [&](NodeIndex u) {
    if (free(u)) return;
    const uint32_t c = sets.number_of(static_cast<uint32_t>(u));
    result.component[u] = c;
    ++result.component_sizes[c];
  });
  return result;
}

ComponentResult strongly_connected_components(const AdjacencyGraph& graph) {
  constexpr uint64_t kNone = UINT64_MAX;
  const uint64_t n = graph.upper_node_bound();
  // Millions of nodes take a good part of a second: the arrays are made in polled blocks and the
  // search polls per node entered, weighed by its out-list.
  std::vector<uint64_t> index = interruptible_vector(n, kNone);
  std::vector<uint64_t> lowlink = interruptible_vector<uint64_t>(n, 0);
  // A visited node is on the Tarjan stack exactly while it has no component yet.
  std::vector<uint64_t> component = interruptible_vector(n, kNone);
  StridedPoll poll;
  std::vector<NodeIndex> stack;
  uint64_t next_index = 0;
  uint64_t next_component = 0;

  // One frame per node being visited: the node and the rest of its out-list. This replaces the
  // recursive visit step for step, so the numbering is the recursive one.
  struct Frame {
    NodeIndex v;
    const AdjacencyEntry* next;
    const AdjacencyEntry* end;
  };
  std::vector<Frame> frames;
  // Both can grow to every node: reserved, so that no growth copies tens of megabytes into fresh
  // memory between two polls.
  stack.reserve(n);
  frames.reserve(n);
  auto enter = [&](NodeIndex v) {
    index[v] = lowlink[v] = next_index++;
    stack.push_back(v);
    std::span<const AdjacencyEntry> out = graph.out_entries(v);
    // Each entry reads a node's index far away in memory; the node is pushed, framed and later
    // popped.
    poll(4 + 2 * out.size());
    frames.push_back({v, out.data(), out.data() + out.size()});
  };

  for (NodeIndex root = 0; root < n; ++root) {
    if (!graph.has_node(root) || index[root] != kNone) continue;
    enter(root);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const NodeIndex v = frame.v;
      bool descended = false;
      while (frame.next != frame.end) {
        const NodeIndex w = (frame.next++)->target;
        if (index[w] == kNone) {
          enter(w);  // `frame` may dangle from here on
          descended = true;
          break;
        }
        if (component[w] == kNone) lowlink[v] = std::min(lowlink[v], index[w]);
      }
      if (descended) continue;
      // v is finished: close its component if it is a root, then report to the caller frame.
      if (lowlink[v] == index[v]) {
        NodeIndex w;
        do {
          poll();  // a component of millions is closed at once
          w = stack.back();
          stack.pop_back();
          component[w] = next_component;
        } while (w != v);
        ++next_component;
      }
      frames.pop_back();
      if (!frames.empty()) {
        const NodeIndex parent = frames.back().v;
        lowlink[parent] = std::min(lowlink[parent], lowlink[v]);
      }
    }
  }

  ComponentResult result;
  result.component_count = next_component;
  interruptible_resize(result.component, n);
  interruptible_resize<uint64_t>(result.component_sizes, next_component, 0);
  polled_for(0, n, poll, [&](NodeIndex u) {
    if (component[u] == kNone) return;
    result.component[u] = component[u];
    ++result.component_sizes[component[u]];
  });
  return result;
}

}  // namespace zub::adjacency
