#include "graph/backends/adjacency/algorithms/components.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "graph/memory/page_block.h"
#include "result/interrupt.h"
#include "result/interruptible_fill.h"

namespace zub::adjacency {

ComponentResult connected_components(const AdjacencyGraph& graph) {
  const uint64_t n = graph.upper_node_bound();
  // Every edge stands in its source's out-list: joining the two ends of each gives the weak
  // components without reading in-lists. Each node points to a lower node of its set or to itself
  // (Rem's union-find with splicing), so a set's root is its lowest index: the numbering below
  // then needs no search.
  using Array = memory::PageVector<uint32_t>;  // see PageAllocator
  Array parent = interruptible_vector<uint32_t, memory::PageAllocator<uint32_t>>(n, 0);
  std::iota(parent.begin(), parent.end(), 0u);
  uint32_t* p = parent.data();
  auto unite = [p](uint32_t x, uint32_t y) {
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
  };
  // Polled per node and per entry (a subtraction each): a node's list may be millions long.
  StridedPoll poll;
  for (NodeIndex u = 0; u < n; ++u) {
    poll();
    if (!graph.has_node(u)) continue;
    for (const AdjacencyEntry& e : graph.out_entries(u)) {
      poll();
      unite(static_cast<uint32_t>(u), e.target);
    }
  }
  // Numbered by their lowest index, the order in which an ascending scan first meets them: a node
  // takes the number of the lower node it points to, numbered before it, or opens a component.
  ComponentResult result;
  interruptible_resize<std::optional<uint64_t>>(result.component, n, std::nullopt);
  Array number = interruptible_vector<uint32_t, memory::PageAllocator<uint32_t>>(n, 0);
  for (NodeIndex u = 0; u < n; ++u) {
    poll();
    if (!graph.has_node(u)) continue;
    if (p[u] == u) {
      number[u] = static_cast<uint32_t>(result.component_count++);
      result.component_sizes.push_back(0);
    } else {
      number[u] = number[p[u]];
    }
    result.component[u] = number[u];
    ++result.component_sizes[number[u]];
  }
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
