#include "graph/backends/adjacency/algorithms/coloring.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_map>
#include <vector>

#include "base/hash_mix.h"
#include "result/interrupt.h"
#include "result/interruptible_fill.h"
#include "result/interruptible_sort.h"

namespace zub::adjacency {
namespace {

constexpr uint64_t kUncoloured = std::numeric_limits<uint64_t>::max();

// Hands out the smallest colour missing from a gathered set. Only colours below the number of
// gathered ones can matter, so a stamp array of that size replaces a hash set.
class ColourPicker {
 public:
  void start(size_t limit) {
    ++stamp_;
    limit_ = limit;
    if (seen_.size() < limit + 1) seen_.resize(limit + 1, 0);
  }
  void add(uint64_t colour) {
    if (colour != kUncoloured && colour <= limit_) seen_[colour] = stamp_;
  }
  uint64_t smallest_free() const {
    uint64_t c = 0;
    while (seen_[c] == stamp_) ++c;
    return c;
  }

 private:
  std::vector<uint64_t> seen_;
  uint64_t stamp_ = 0;
  size_t limit_ = 0;
};

// Millions of nodes take a good part of a second: every loop polls per node, weighed by the
// entries it reads, and the per-node arrays are made in polled blocks.
NodeColoring colour_in_order(const AdjacencyGraph& graph, const std::vector<NodeIndex>& order) {
  std::vector<uint64_t> colour = interruptible_vector(graph.upper_node_bound(), kUncoloured);
  ColourPicker picker;
  StridedPoll poll;
  for (NodeIndex v : order) {
    auto out = graph.out_entries(v);
    auto in = graph.in_entries(v);
    const size_t gathered = out.size() + in.size();
    poll(1 + gathered);
    picker.start(gathered);
    for (const AdjacencyEntry& e : out) picker.add(colour[e.target]);
    for (const AdjacencyEntry& e : in) picker.add(colour[e.target]);
    colour[v] = picker.smallest_free();
  }
  const std::vector<NodeIndex> nodes = graph.node_indices();
  NodeColoring result;
  result.reserve(nodes.size());
  polled_for(0, nodes.size(), poll,
             [&](size_t i) { result.emplace_back(nodes[i], colour[nodes[i]]); });
  return result;
}

std::vector<NodeIndex> largest_first_order(const AdjacencyGraph& graph) {
  std::vector<NodeIndex> order = graph.node_indices();
  interruptible_stable_sort(order.begin(), order.end(), [&](NodeIndex a, NodeIndex b) {
    return graph.out_entries(a).size() > graph.out_entries(b).size();
  });
  return order;
}

// Counts are out-entries into the remaining nodes; removing x lowers the count of every remaining
// source of an edge into x. A lazy min-heap on (count, index) picks the lowest index among equal
// counts.
std::vector<NodeIndex> smallest_last_order(const AdjacencyGraph& graph) {
  const size_t bound = graph.upper_node_bound();
  std::vector<uint64_t> count = interruptible_vector<uint64_t>(bound, 0);
  std::vector<uint8_t> removed = interruptible_vector<uint8_t>(bound, 0);
  using Item = std::pair<uint64_t, NodeIndex>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  StridedPoll poll;  // a heap operation weighs some tens of units
  for (NodeIndex v : graph.node_indices()) {
    poll(32);
    count[v] = graph.out_entries(v).size();
    heap.emplace(count[v], v);
  }
  std::vector<NodeIndex> removal;
  removal.reserve(bound);
  while (!heap.empty()) {
    poll(32);
    auto [c, x] = heap.top();
    heap.pop();
    if (removed[x] || c != count[x]) continue;
    removed[x] = 1;
    removal.push_back(x);
    const auto in = graph.in_entries(x);
    poll(32 * in.size());
    for (const AdjacencyEntry& e : in) {
      NodeIndex s = e.target;
      if (removed[s]) continue;
      --count[s];
      heap.emplace(count[s], s);
    }
  }
  std::reverse(removal.begin(), removal.end());
  return removal;
}

uint64_t colours_used(const NodeColoring& coloring) {
  uint64_t highest = 0;
  for (const auto& [node, colour] : coloring) highest = std::max(highest, colour);
  return coloring.empty() ? 0 : highest + 1;
}

struct PairHash {
  size_t operator()(const std::pair<NodeIndex, NodeIndex>& p) const {
    return static_cast<size_t>(storage::mix64(p.first * 0x9E3779B97F4A7C15ull ^ p.second));
  }
};

}  // namespace

NodeColoring node_coloring(const AdjacencyGraph& graph) {
  return colour_in_order(graph, graph.node_indices());
}

NodeColoring greedy_coloring(const AdjacencyGraph& graph, ColoringStrategy strategy) {
  switch (strategy) {
    case 0:
      return colour_in_order(graph, graph.node_indices());
    case 1:
      return colour_in_order(graph, largest_first_order(graph));
    default:
      return colour_in_order(graph, smallest_last_order(graph));
  }
}

uint64_t chromatic_number(const AdjacencyGraph& graph) {
  if (graph.node_count() == 0) return 0;
  uint64_t best = kUncoloured;
  for (ColoringStrategy s : {0, 1, 2})
    best = std::min(best, colours_used(greedy_coloring(graph, s)));
  return best;
}

EdgeColoring edge_coloring(const AdjacencyGraph& graph) {
  const size_t bound = graph.upper_node_bound();
  // Every list entry gets the id of its ordered pair, so colours are looked up by position.
  std::unordered_map<std::pair<NodeIndex, NodeIndex>, size_t, PairHash> pair_id;
  std::vector<std::pair<NodeIndex, NodeIndex>> pairs;
  std::vector<std::vector<size_t>> out_pair = interruptible_vector<std::vector<size_t>>(bound);
  std::vector<std::vector<size_t>> in_pair = interruptible_vector<std::vector<size_t>>(bound);
  const std::vector<NodeIndex> nodes = graph.node_indices();
  StridedPoll poll;  // each edge reads both ends' lists: a hub's edges take long
  for (NodeIndex u : nodes) {
    // A hash lookup per entry.
    poll(1 + 8 * graph.out_entries(u).size());
    for (const AdjacencyEntry& e : graph.out_entries(u)) {
      auto [it, added] = pair_id.try_emplace({u, e.target}, pairs.size());
      if (added) pairs.emplace_back(u, e.target);
      out_pair[u].push_back(it->second);
    }
  }
  for (NodeIndex v : nodes) {
    poll(1 + 8 * graph.in_entries(v).size());
    for (const AdjacencyEntry& e : graph.in_entries(v)) {
      in_pair[v].push_back(pair_id.at({e.target, v}));
    }
  }

  std::vector<uint64_t> colour = interruptible_vector(pairs.size(), kUncoloured);
  ColourPicker picker;
  auto gather = [&](NodeIndex x) {
    for (size_t p : out_pair[x]) picker.add(colour[p]);
    for (size_t p : in_pair[x]) picker.add(colour[p]);
  };
  for (NodeIndex u : nodes) {
    const auto out = graph.out_entries(u);
    for (size_t i = 0; i < out.size(); ++i) {
      NodeIndex v = out[i].target;
      const size_t gathered =
          out_pair[u].size() + in_pair[u].size() + out_pair[v].size() + in_pair[v].size();
      poll(gathered);
      picker.start(gathered);
      gather(u);
      gather(v);
      colour[out_pair[u][i]] = picker.smallest_free();
    }
  }

  std::vector<size_t> order = interruptible_vector<size_t>(pairs.size(), 0);
  polled_for(0, order.size(), poll, [&](size_t p) { order[p] = p; });
  // Pairs are distinct, so a stable sort orders them as any sort would.
  interruptible_stable_sort(order.begin(), order.end(),
                            [&](size_t a, size_t b) { return pairs[a] < pairs[b]; });
  EdgeColoring result;
  result.reserve(order.size());
  polled_for(0, order.size(), poll,
             [&](size_t i) { result.emplace_back(pairs[order[i]], colour[order[i]]); });
  return result;
}

}  // namespace zub::adjacency
