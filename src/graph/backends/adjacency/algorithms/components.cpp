#include "graph/backends/adjacency/algorithms/components.h"

#include <algorithm>

namespace zub::adjacency {

ComponentResult connected_components(const AdjacencyGraph& graph) {
  const uint64_t n = graph.upper_node_bound();
  ComponentResult result;
  result.component.assign(n, std::nullopt);
  std::vector<NodeIndex> queue;
  for (NodeIndex start = 0; start < n; ++start) {
    if (!graph.has_node(start) || result.component[start]) continue;
    const uint64_t c = result.component_count++;
    result.component[start] = c;
    queue.clear();
    queue.push_back(start);
    for (size_t head = 0; head < queue.size(); ++head) {
      const NodeIndex u = queue[head];
      for (auto list : {graph.out_entries(u), graph.in_entries(u)}) {
        for (const AdjacencyEntry& e : list) {
          if (result.component[e.target]) continue;
          result.component[e.target] = c;
          queue.push_back(e.target);
        }
      }
    }
    result.component_sizes.push_back(queue.size());
  }
  return result;
}

ComponentResult strongly_connected_components(const AdjacencyGraph& graph) {
  constexpr uint64_t kNone = UINT64_MAX;
  const uint64_t n = graph.upper_node_bound();
  std::vector<uint64_t> index(n, kNone);
  std::vector<uint64_t> lowlink(n, 0);
  // A visited node is on the Tarjan stack exactly while it has no component yet.
  std::vector<uint64_t> component(n, kNone);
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
  auto enter = [&](NodeIndex v) {
    index[v] = lowlink[v] = next_index++;
    stack.push_back(v);
    std::span<const AdjacencyEntry> out = graph.out_entries(v);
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
  result.component.assign(n, std::nullopt);
  result.component_sizes.assign(next_component, 0);
  for (NodeIndex u = 0; u < n; ++u) {
    if (component[u] == kNone) continue;
    result.component[u] = component[u];
    ++result.component_sizes[component[u]];
  }
  return result;
}

}  // namespace zub::adjacency
