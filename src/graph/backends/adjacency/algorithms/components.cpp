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
  constexpr uint64_t kUnvisited = UINT64_MAX;
  const uint64_t n = graph.upper_node_bound();
  std::vector<uint64_t> index(n, kUnvisited);
  std::vector<uint64_t> lowlink(n, 0);
  std::vector<uint8_t> on_stack(n, 0);
  std::vector<NodeIndex> stack;
  ComponentResult result;
  result.component.assign(n, std::nullopt);
  uint64_t next_index = 0;

  // One frame per node being visited: the node and how far through its out-list we are. This
  // replaces the recursive visit step for step, so the numbering is the recursive one.
  struct Frame {
    NodeIndex v;
    size_t position;
  };
  std::vector<Frame> frames;
  auto enter = [&](NodeIndex v) {
    index[v] = lowlink[v] = next_index++;
    stack.push_back(v);
    on_stack[v] = 1;
    frames.push_back({v, 0});
  };

  for (NodeIndex root = 0; root < n; ++root) {
    if (!graph.has_node(root) || index[root] != kUnvisited) continue;
    enter(root);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const NodeIndex v = frame.v;
      std::span<const AdjacencyEntry> out = graph.out_entries(v);
      if (frame.position < out.size()) {
        const NodeIndex w = out[frame.position++].target;
        if (index[w] == kUnvisited) {
          enter(w);  // `frame` may dangle from here on
        } else if (on_stack[w]) {
          lowlink[v] = std::min(lowlink[v], index[w]);
        }
        continue;
      }
      // v is finished: close its component if it is a root, then report to the caller frame.
      if (lowlink[v] == index[v]) {
        const uint64_t c = result.component_count++;
        NodeIndex w;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[w] = 0;
          result.component[w] = c;
        } while (w != v);
      }
      frames.pop_back();
      if (!frames.empty()) {
        const NodeIndex parent = frames.back().v;
        lowlink[parent] = std::min(lowlink[parent], lowlink[v]);
      }
    }
  }
  result.component_sizes.assign(result.component_count, 0);
  for (const auto& c : result.component) {
    if (c) ++result.component_sizes[*c];
  }
  return result;
}

}  // namespace zub::adjacency
