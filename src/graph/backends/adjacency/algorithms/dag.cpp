#include "graph/backends/adjacency/algorithms/dag.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "result/interrupt.h"

namespace zub::adjacency {
namespace {

constexpr NodeIndex kNone = std::numeric_limits<NodeIndex>::max();

// Shared by both longest-path variants: relax edges in topological order with a strict test, so
// the first predecessor (in topological order) that reaches a best value keeps it.
template <typename Value, typename EdgeValue>
std::optional<std::pair<Value, std::vector<NodeIndex>>> longest_path(const AdjacencyGraph& graph,
                                                                     EdgeValue edge_value) {
  TopologicalSortResult topo = topological_sort(graph);
  if (!topo.succeeded() || topo.order.empty()) return std::nullopt;
  const size_t bound = graph.upper_node_bound();
  std::vector<Value> dist(bound, Value{});
  std::vector<NodeIndex> pred(bound, kNone);
  for (NodeIndex u : topo.order) {
    for (const AdjacencyEntry& e : graph.out_entries(u)) {
      Value candidate = dist[u] + edge_value(e);
      if (candidate > dist[e.target]) {
        dist[e.target] = candidate;
        pred[e.target] = u;
      }
    }
  }
  // Lowest index among the greatest values.
  NodeIndex end = kNone;
  for (NodeIndex u = 0; u < bound; ++u) {
    if (!graph.has_node(u)) continue;
    if (end == kNone || dist[u] > dist[end]) end = u;
  }
  std::vector<NodeIndex> path{end};
  if (dist[end] != Value{}) {
    // Each pred lies earlier in topological order, so the walk ends within node_count steps.
    while (pred[path.back()] != kNone) path.push_back(pred[path.back()]);
    std::reverse(path.begin(), path.end());
  }
  return std::make_pair(dist[end], std::move(path));
}

// Iterative Tarjan over the nodes whose `member` mark equals `tag`; returns the components.
class StrongComponents {
 public:
  StrongComponents(const std::vector<std::vector<NodeIndex>>& successors,
                   const std::vector<uint64_t>& member)
      : successors_(successors),
        member_(member),
        index_(successors.size(), kNone),
        low_(successors.size(), 0),
        on_stack_(successors.size(), 0) {}

  // `nodes` must all carry `tag`; components come with their members ascending.
  std::vector<std::vector<NodeIndex>> run(const std::vector<NodeIndex>& nodes, uint64_t tag) {
    std::vector<std::vector<NodeIndex>> components;
    for (NodeIndex root : nodes) index_[root] = kNone;
    for (NodeIndex root : nodes) {
      if (index_[root] != kNone) continue;
      struct Frame {
        NodeIndex node;
        size_t next;
      };
      std::vector<Frame> frames{{root, 0}};
      open(root);
      while (!frames.empty()) {
        poll_();
        Frame& frame = frames.back();
        const std::vector<NodeIndex>& succ = successors_[frame.node];
        if (frame.next < succ.size()) {
          NodeIndex w = succ[frame.next++];
          if (member_[w] != tag) continue;
          if (index_[w] == kNone) {
            open(w);
            frames.push_back({w, 0});
          } else if (on_stack_[w]) {
            low_[frame.node] = std::min(low_[frame.node], index_[w]);
          }
          continue;
        }
        NodeIndex v = frame.node;
        frames.pop_back();
        if (!frames.empty()) low_[frames.back().node] = std::min(low_[frames.back().node], low_[v]);
        if (low_[v] == index_[v]) {
          std::vector<NodeIndex> component;
          NodeIndex w;
          do {
            w = stack_.back();
            stack_.pop_back();
            on_stack_[w] = 0;
            component.push_back(w);
          } while (w != v);
          std::sort(component.begin(), component.end());
          components.push_back(std::move(component));
        }
      }
    }
    return components;
  }

 private:
  void open(NodeIndex v) {
    index_[v] = low_[v] = counter_++;
    stack_.push_back(v);
    on_stack_[v] = 1;
  }

  const std::vector<std::vector<NodeIndex>>& successors_;
  const std::vector<uint64_t>& member_;
  std::vector<NodeIndex> index_;
  std::vector<NodeIndex> low_;
  std::vector<uint8_t> on_stack_;
  std::vector<NodeIndex> stack_;
  NodeIndex counter_ = 0;
  StridedPoll poll_;
};

}  // namespace

TopologicalSortResult topological_sort(const AdjacencyGraph& graph) {
  const size_t bound = graph.upper_node_bound();
  std::vector<uint64_t> in_degree(bound, 0);
  auto walk = graph.edges();
  while (auto e = walk.next()) ++in_degree[e->target];

  TopologicalSortResult result;
  std::vector<NodeIndex> queue;  // order of leaving == order of joining, so a vector serves
  for (NodeIndex u = 0; u < bound; ++u) {
    if (graph.has_node(u) && in_degree[u] == 0) queue.push_back(u);
  }
  std::vector<NodeIndex> targets;
  for (size_t head = 0; head < queue.size(); ++head) {
    NodeIndex u = queue[head];
    targets.clear();
    for (const AdjacencyEntry& e : graph.out_entries(u)) targets.push_back(e.target);
    std::sort(targets.begin(), targets.end());
    for (NodeIndex t : targets) {
      if (--in_degree[t] == 0) queue.push_back(t);
    }
  }
  if (queue.size() == graph.node_count()) {
    result.order = std::move(queue);
  } else {
    for (NodeIndex u = 0; u < bound; ++u) {
      if (graph.has_node(u) && in_degree[u] > 0) result.left_over.push_back(u);
    }
  }
  return result;
}

std::optional<LongestPath> dag_longest_path(const AdjacencyGraph& graph) {
  auto found = longest_path<uint64_t>(graph, [](const AdjacencyEntry&) { return uint64_t{1}; });
  if (!found) return std::nullopt;
  return LongestPath{found->first, std::move(found->second)};
}

std::optional<WeightedLongestPath> dag_longest_path_weighted(const AdjacencyGraph& graph) {
  auto found =
      longest_path<double>(graph, [](const AdjacencyEntry& e) { return e.weight_or_one(); });
  if (!found) return std::nullopt;
  return WeightedLongestPath{found->first, std::move(found->second)};
}

std::vector<std::pair<NodeIndex, NodeIndex>> transitive_closure(const AdjacencyGraph& graph) {
  const size_t bound = graph.upper_node_bound();
  std::vector<uint64_t> seen(bound, 0);  // stamp: s + 1 when reached from s
  std::vector<NodeIndex> queue;
  std::vector<std::pair<NodeIndex, NodeIndex>> pairs;
  for (NodeIndex s = 0; s < bound; ++s) {
    if (!graph.has_node(s)) continue;
    const uint64_t stamp = s + 1;
    queue.assign(1, s);
    seen[s] = stamp;
    const size_t first = pairs.size();
    for (size_t head = 0; head < queue.size(); ++head) {
      for (const AdjacencyEntry& e : graph.out_entries(queue[head])) {
        if (seen[e.target] == stamp) continue;
        seen[e.target] = stamp;
        queue.push_back(e.target);
        pairs.emplace_back(s, e.target);
      }
    }
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(first), pairs.end());
  }
  return pairs;
}

// Johnson's circuit search: each strongly connected region is searched from its lowest index,
// which is then removed and the rest split into strong components again, so every cycle is found
// once, from its lowest index. The depth-first search and the unblocking use explicit stacks.
std::vector<std::vector<NodeIndex>> find_cycles(const AdjacencyGraph& graph) {
  const size_t bound = graph.upper_node_bound();
  // Distinct targets in out-list order: parallel edges would only repeat cycles.
  std::vector<std::vector<NodeIndex>> successors(bound);
  std::vector<uint8_t> self_loop(bound, 0);
  {
    std::vector<NodeIndex> last_seen(bound, kNone);
    for (NodeIndex u : graph.node_indices()) {
      for (const AdjacencyEntry& e : graph.out_entries(u)) {
        if (last_seen[e.target] == u) continue;
        last_seen[e.target] = u;
        successors[u].push_back(e.target);
        if (e.target == u) self_loop[u] = 1;
      }
    }
  }

  std::vector<uint64_t> member(bound, 0);  // tag of the region a node currently belongs to
  uint64_t next_tag = 1;
  StrongComponents scc(successors, member);
  std::vector<std::vector<NodeIndex>> work;  // regions that may hold a cycle
  auto push_regions = [&](const std::vector<NodeIndex>& nodes) {
    const uint64_t tag = next_tag++;
    for (NodeIndex v : nodes) member[v] = tag;
    for (auto& region : scc.run(nodes, tag)) {
      if (region.size() > 1 || self_loop[region[0]]) work.push_back(std::move(region));
    }
  };
  push_regions(graph.node_indices());

  std::vector<std::pair<NodeIndex, std::vector<NodeIndex>>> found;  // (start, cycle)
  std::vector<uint8_t> blocked(bound, 0);
  std::vector<std::vector<NodeIndex>> block_map(bound);
  std::vector<NodeIndex> path;
  std::vector<size_t> next;     // per path position: next successor to try
  std::vector<uint8_t> closed;  // per path position: a cycle was found below it
  std::vector<NodeIndex> unblock_stack;
  StridedPoll poll;  // the cycles, and so the search, can grow exponentially

  auto unblock = [&](NodeIndex u) {
    unblock_stack.assign(1, u);
    while (!unblock_stack.empty()) {
      poll();
      NodeIndex x = unblock_stack.back();
      unblock_stack.pop_back();
      if (!blocked[x]) continue;
      blocked[x] = 0;
      for (NodeIndex w : block_map[x]) unblock_stack.push_back(w);
      block_map[x].clear();
    }
  };

  while (!work.empty()) {
    std::vector<NodeIndex> region = std::move(work.back());
    work.pop_back();
    const uint64_t tag = next_tag++;
    for (NodeIndex v : region) {
      member[v] = tag;
      blocked[v] = 0;
      block_map[v].clear();
    }
    const NodeIndex start = region[0];

    path.assign(1, start);
    next.assign(1, 0);
    closed.assign(1, 0);
    blocked[start] = 1;
    while (!path.empty()) {
      poll();
      NodeIndex v = path.back();
      const std::vector<NodeIndex>& succ = successors[v];
      bool descended = false;
      while (next.back() < succ.size()) {
        NodeIndex w = succ[next.back()++];
        if (member[w] != tag) continue;
        if (w == start) {
          poll(path.size());
          std::vector<NodeIndex> cycle = path;
          cycle.push_back(start);
          found.emplace_back(start, std::move(cycle));
          closed.back() = 1;
        } else if (!blocked[w]) {
          path.push_back(w);
          next.push_back(0);
          closed.push_back(0);
          blocked[w] = 1;
          descended = true;
          break;
        }
      }
      if (descended) continue;
      const bool v_closed = closed.back();
      path.pop_back();
      next.pop_back();
      closed.pop_back();
      if (v_closed) {
        if (!closed.empty()) closed.back() = 1;
        unblock(v);
      } else {
        for (NodeIndex w : succ) {
          if (member[w] == tag) block_map[w].push_back(v);
        }
      }
    }

    // Cycles through `start` are done; the rest of the region may still hold others.
    std::vector<NodeIndex> rest(region.begin() + 1, region.end());
    member[start] = 0;
    if (!rest.empty()) push_regions(rest);
  }

  // Regions were handled in stack order; group the cycles by start, keeping each search's order.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<NodeIndex>> cycles;
  cycles.reserve(found.size());
  for (auto& [start, cycle] : found) cycles.push_back(std::move(cycle));
  return cycles;
}

}  // namespace zub::adjacency
