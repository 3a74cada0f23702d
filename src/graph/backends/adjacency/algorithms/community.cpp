#include "graph/backends/adjacency/algorithms/community.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "result/interrupt.h"
#include "result/interruptible_fill.h"
#include "result/interruptible_sort.h"

namespace zub::adjacency {
namespace {

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

// Modularity with communities given per index (kNone: no community), numbers below `count`.
double dense_modularity(const AdjacencyGraph& graph, const std::vector<uint64_t>& community,
                        size_t count) {
  const uint64_t edges = graph.edge_count();
  if (edges == 0 || graph.upper_node_bound() == 0) return 0.0;
  // Arrays of millions are made in polled blocks: touching fresh memory is slow on some machines.
  std::vector<double> inside = interruptible_vector(count, 0.0);
  std::vector<double> out_sum = interruptible_vector(count, 0.0);
  std::vector<double> in_sum = interruptible_vector(count, 0.0);
  StridedPoll poll;
  for (NodeIndex u : graph.node_indices()) {
    uint64_t c = community[u];
    if (c == kNone) continue;
    auto out = graph.out_entries(u);
    poll(1 + out.size());
    out_sum[c] += static_cast<double>(out.size());
    in_sum[c] += static_cast<double>(graph.in_entries(u).size());
    for (const AdjacencyEntry& e : out) {
      if (community[e.target] == c) inside[c] += 1.0;
    }
  }
  const double m = static_cast<double>(edges);
  double total = 0.0;
  for (size_t c = 0; c < count; ++c) total += inside[c] / m - out_sum[c] * in_sum[c] / (m * m);
  return total;
}

// Builds the result from labels per index (kNone: no label).
CommunityResult result_from_dense_labels(const AdjacencyGraph& graph,
                                         const std::vector<uint64_t>& labels) {
  CommunityResult result;
  std::vector<uint64_t> number = interruptible_vector(graph.upper_node_bound(), kNone);
  std::unordered_map<uint64_t, uint64_t> number_of_label;
  StridedPoll poll;
  for (NodeIndex u : graph.node_indices()) {
    poll(4);  // a hash lookup and a tree insertion
    if (labels[u] == kNone) continue;
    auto [it, added] = number_of_label.try_emplace(labels[u], result.communities.size());
    if (added) result.communities.emplace_back();
    number[u] = it->second;
    result.communities[it->second].push_back(u);
    result.node_to_community.emplace_hint(result.node_to_community.end(), u, it->second);
  }
  result.modularity = dense_modularity(graph, number, result.communities.size());
  return result;
}

// One level of Louvain: nodes 0..n-1 with a symmetric neighbour list (self excluded) whose weight
// is the weight of the edges between the two nodes in either direction, and out- and in-strengths
// (self-loops included).
struct LevelGraph {
  std::vector<size_t> offset;  // n + 1
  std::vector<uint32_t> neighbour;
  std::vector<double> weight;
  std::vector<double> out_degree;
  std::vector<double> in_degree;

  size_t size() const { return out_degree.size(); }
};

// Sums weights per community over a node's neighbours, resetting only what it touched.
class CommunityAccumulator {
 public:
  explicit CommunityAccumulator(size_t n)
      : sum_(interruptible_vector(n, 0.0)), mark_(interruptible_vector<uint8_t>(n, 0)) {}
  void add(uint32_t c, double w) {
    if (!mark_[c]) {
      mark_[c] = 1;
      touched_.push_back(c);
    }
    sum_[c] += w;
  }
  // Adds the weight of each of node i's neighbours in `g` to the neighbour's community. Through
  // local pointers: a store to mark_ may alias any vector's fields, which would be loaded again.
  void add_neighbours(const uint32_t* community, const LevelGraph& g, size_t i) {
    const uint32_t* neighbour = g.neighbour.data();
    const double* weight = g.weight.data();
    double* sum = sum_.data();
    uint8_t* mark = mark_.data();
    for (size_t p = g.offset[i], end = g.offset[i + 1]; p < end; ++p) {
      const uint32_t c = community[neighbour[p]];
      if (!mark[c]) {
        mark[c] = 1;
        touched_.push_back(c);
      }
      sum[c] += weight[p];
    }
  }
  double sum(uint32_t c) const { return sum_[c]; }
  const std::vector<uint32_t>& touched() const { return touched_; }
  void clear() {
    for (uint32_t c : touched_) {
      sum_[c] = 0.0;
      mark_[c] = 0;
    }
    touched_.clear();
  }

 private:
  std::vector<double> sum_;
  std::vector<uint8_t> mark_;
  std::vector<uint32_t> touched_;
};

// Local moves on one level; returns whether any node moved. `community` holds the result.
bool local_moves(const LevelGraph& g, double m, double resolution, uint64_t max_passes,
                 std::vector<uint32_t>& community) {
  const size_t n = g.size();
  interruptible_resize(community, n);
  std::vector<double> out_total = interruptible_vector(n, 0.0);
  std::vector<double> in_total = interruptible_vector(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    community[i] = static_cast<uint32_t>(i);
    out_total[i] = g.out_degree[i];
    in_total[i] = g.in_degree[i];
  }
  CommunityAccumulator acc(n);
  // A pass over millions of nodes takes a good part of a second: polled per block of nodes,
  // weighed by their neighbours (the communities weighed are as many at most).
  constexpr size_t kNodesPerPoll = 256;
  StridedPoll poll;
  bool moved_any = false;
  for (uint64_t pass = 0; pass < max_passes; ++pass) {
    bool moved = false;
    double improvement = 0.0;
    for (size_t block = 0; block < n; block += kNodesPerPoll) {
      const size_t block_end = std::min(n, block + kNodesPerPoll);
      poll(block_end - block + 2 * (g.offset[block_end] - g.offset[block]));
      for (size_t i = block; i < block_end; ++i) {
        const uint32_t c = community[i];
        const double k_out = g.out_degree[i], k_in = g.in_degree[i];
        out_total[c] -= k_out;
        in_total[c] -= k_in;
        acc.add_neighbours(community.data(), g, i);
        auto gain = [&](uint32_t d) {
          return acc.sum(d) - resolution * (k_out * in_total[d] + k_in * out_total[d]) / m;
        };
        const double stay = gain(c);
        uint32_t best = c;
        double best_gain = stay;
        for (uint32_t d : acc.touched()) {
          if (d == c) continue;
          double g_d = gain(d);
          if (g_d > best_gain || (g_d == best_gain && best != c && d < best)) {
            best = d;
            best_gain = g_d;
          }
        }
        acc.clear();
        out_total[best] += k_out;
        in_total[best] += k_in;
        if (best != c) {
          community[i] = best;
          moved = true;
          improvement += best_gain - stay;
        }
      }
    }
    moved_any = moved_any || moved;
    // A sweep that gains next to nothing ends the level, as it would only shuffle nodes between
    // near-equal choices.
    if (!moved || improvement / m < 1e-7) break;
  }
  return moved_any;
}

// Renumbers `community` densely (first appearance, nodes ascending) and builds the level graph
// whose nodes are the communities.
LevelGraph aggregate(const LevelGraph& g, std::vector<uint32_t>& community) {
  const size_t n = g.size();
  StridedPoll poll;
  std::vector<uint32_t> renumber = interruptible_vector(n, std::numeric_limits<uint32_t>::max());
  uint32_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    poll();
    uint32_t& r = renumber[community[i]];
    if (r == std::numeric_limits<uint32_t>::max()) r = count++;
    community[i] = r;
  }
  // Members of each community, by counting sort.
  std::vector<size_t> start = interruptible_vector<size_t>(count + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    poll();
    ++start[community[i] + 1];
  }
  for (size_t c = 0; c < count; ++c) start[c + 1] += start[c];
  std::vector<uint32_t> members = interruptible_vector<uint32_t>(n, 0);
  {
    std::vector<size_t> fill = interruptible_vector<size_t>(count, 0);
    for (size_t c = 0; c < count; ++c) fill[c] = start[c];
    for (size_t i = 0; i < n; ++i) {
      poll();
      members[fill[community[i]]++] = static_cast<uint32_t>(i);
    }
  }

  LevelGraph next;
  next.offset.assign(1, 0);
  interruptible_resize(next.out_degree, count, 0.0);
  interruptible_resize(next.in_degree, count, 0.0);
  CommunityAccumulator acc(count);
  for (uint32_t c = 0; c < count; ++c) {
    poll(1 + start[c + 1] - start[c]);
    for (size_t k = start[c]; k < start[c + 1]; ++k) {
      uint32_t i = members[k];
      next.out_degree[c] += g.out_degree[i];
      next.in_degree[c] += g.in_degree[i];
      for (size_t p = g.offset[i]; p < g.offset[i + 1]; ++p) {
        uint32_t d = community[g.neighbour[p]];
        if (d != c) acc.add(d, g.weight[p]);
      }
    }
    for (uint32_t d : acc.touched()) {
      next.neighbour.push_back(d);
      next.weight.push_back(acc.sum(d));
    }
    acc.clear();
    next.offset.push_back(next.neighbour.size());
  }
  return next;
}

// The first level: live indexes by rank, each edge end weighing its edge's weight (absent: 1.0).
// When some weight is negative, NaN or infinite, or every weight is 0, every edge weighs 1.0: one
// such weight would make every strength and total meaningless.
LevelGraph first_level(const AdjacencyGraph& graph, const std::vector<NodeIndex>& nodes) {
  std::vector<uint32_t> rank = interruptible_vector<uint32_t>(graph.upper_node_bound(), 0);
  for (size_t r = 0; r < nodes.size(); ++r) rank[nodes[r]] = static_cast<uint32_t>(r);
  LevelGraph level;
  level.offset.reserve(nodes.size() + 1);
  level.offset.push_back(0);
  level.neighbour.reserve(2 * graph.edge_count());
  level.weight.reserve(2 * graph.edge_count());
  level.out_degree.reserve(nodes.size());
  level.in_degree.reserve(nodes.size());
  double largest = 0.0;
  bool unreadable = false;  // a weight negative, NaN or infinite
  StridedPoll poll;
  for (NodeIndex u : nodes) {
    const auto out = graph.out_entries(u);
    const auto in = graph.in_entries(u);
    poll(1 + out.size() + in.size());
    double out_strength = 0.0, in_strength = 0.0;
    for (const AdjacencyEntry& e : out) {
      const double w = e.weight_or_one();
      unreadable |= !(w >= 0.0 && w <= std::numeric_limits<double>::max());
      largest = std::max(largest, w);
      out_strength += w;
      if (e.target == u) continue;
      level.neighbour.push_back(rank[e.target]);
      level.weight.push_back(w);
    }
    for (const AdjacencyEntry& e : in) {
      const double w = e.weight_or_one();
      in_strength += w;
      if (e.target == u) continue;
      level.neighbour.push_back(rank[e.target]);
      level.weight.push_back(w);
    }
    level.out_degree.push_back(out_strength);
    level.in_degree.push_back(in_strength);
    level.offset.push_back(level.neighbour.size());
  }
  // Strengths again, from the edges' weights as `weight` turns them.
  auto restrengthen = [&](auto weight) {
    for (size_t r = 0; r < nodes.size(); ++r) {
      const auto out = graph.out_entries(nodes[r]);
      const auto in = graph.in_entries(nodes[r]);
      poll(1 + out.size() + in.size());
      double out_strength = 0.0, in_strength = 0.0;
      for (const AdjacencyEntry& e : out) out_strength += weight(e);
      for (const AdjacencyEntry& e : in) in_strength += weight(e);
      level.out_degree[r] = out_strength;
      level.in_degree[r] = in_strength;
    }
  };
  if (unreadable || largest == 0.0) {
    std::fill(level.weight.begin(), level.weight.end(), 1.0);
    restrengthen([](const AdjacencyEntry&) { return 1.0; });
  } else if (largest < 0x1p-200 || largest > 0x1p200) {
    // Scaled by the power of two that brings the largest weight into [0.5, 1): exact, so every
    // comparison stays as it was, while sums of weights and products of strengths no longer
    // overflow or vanish. Two factors, as one overflows for a largest weight near the smallest
    // doubles.
    int exponent = 0;
    std::frexp(largest, &exponent);
    const double a = std::ldexp(1.0, -exponent / 2), b = std::ldexp(1.0, -exponent + exponent / 2);
    for (double& w : level.weight) {
      poll();
      w = w * a * b;
    }
    restrengthen([a, b](const AdjacencyEntry& e) { return e.weight_or_one() * a * b; });
  }
  return level;
}

}  // namespace

double modularity(const AdjacencyGraph& graph,
                  const std::map<NodeIndex, uint64_t>& node_to_community) {
  std::vector<uint64_t> community(graph.upper_node_bound(), kNone);
  std::unordered_map<uint64_t, uint64_t> dense;
  for (const auto& [node, c] : node_to_community) {
    if (!graph.has_node(node)) continue;
    community[node] = dense.try_emplace(c, dense.size()).first->second;
  }
  return dense_modularity(graph, community, dense.size());
}

CommunityResult community_result_from_labels(const AdjacencyGraph& graph,
                                             const std::map<NodeIndex, uint64_t>& labels) {
  std::vector<uint64_t> dense(graph.upper_node_bound(), kNone);
  for (const auto& [node, label] : labels) {
    if (graph.has_node(node)) dense[node] = label;
  }
  return result_from_dense_labels(graph, dense);
}

CommunityResult louvain(const AdjacencyGraph& graph, std::optional<double> resolution,
                        uint64_t max_passes) {
  const double gamma = resolution.value_or(1.0);
  const std::vector<NodeIndex> nodes = graph.node_indices();
  const size_t bound = graph.upper_node_bound();
  std::vector<uint64_t> labels = interruptible_vector(bound, kNone);
  if (graph.edge_count() == 0) {
    for (size_t r = 0; r < nodes.size(); ++r) labels[nodes[r]] = r;
    CommunityResult result = result_from_dense_labels(graph, labels);
    result.modularity = 0.0;
    return result;
  }

  LevelGraph level = first_level(graph, nodes);
  double m = 0.0;
  for (double k : level.out_degree) m += k;

  StridedPoll poll;
  std::vector<uint32_t> of_node =
      interruptible_vector<uint32_t>(nodes.size(), 0);  // rank -> node of the current level
  for (size_t r = 0; r < nodes.size(); ++r) of_node[r] = static_cast<uint32_t>(r);
  std::vector<uint32_t> community;
  while (local_moves(level, m, gamma, max_passes, community)) {
    LevelGraph next = aggregate(level, community);
    for (uint32_t& x : of_node) {
      poll();
      x = community[x];
    }
    const bool shrank = next.size() < level.size();
    level = std::move(next);
    if (!shrank) break;
  }
  for (size_t r = 0; r < nodes.size(); ++r) labels[nodes[r]] = of_node[r];
  return result_from_dense_labels(graph, labels);
}

CommunityResult label_propagation(const AdjacencyGraph& graph, uint64_t max_iter) {
  const size_t bound = graph.upper_node_bound();
  const std::vector<NodeIndex> nodes = graph.node_indices();
  std::vector<uint64_t> label = interruptible_vector(bound, kNone);
  for (NodeIndex u : nodes) label[u] = u;
  std::vector<uint64_t> count = interruptible_vector<uint64_t>(bound, 0);
  std::vector<uint64_t> touched;
  StridedPoll poll;
  for (uint64_t sweep = 0; sweep < max_iter && !nodes.empty(); ++sweep) {
    bool changed = false;
    for (NodeIndex u : nodes) {
      poll(1 + 2 * (graph.out_entries(u).size() + graph.in_entries(u).size()));
      auto tally = [&](const AdjacencyEntry& e) {
        uint64_t l = label[e.target];
        if (count[l]++ == 0) touched.push_back(l);
      };
      for (const AdjacencyEntry& e : graph.out_entries(u)) tally(e);
      for (const AdjacencyEntry& e : graph.in_entries(u)) tally(e);
      if (touched.empty()) continue;
      uint64_t best = kNone, best_count = 0;
      for (uint64_t l : touched) {
        if (count[l] > best_count || (count[l] == best_count && l < best)) {
          best = l;
          best_count = count[l];
        }
        count[l] = 0;
      }
      touched.clear();
      if (best != label[u]) {
        label[u] = best;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return result_from_dense_labels(graph, label);
}

CommunityResult girvan_newman(const AdjacencyGraph& graph, uint64_t k) {
  const size_t bound = graph.upper_node_bound();
  const std::vector<NodeIndex> nodes = graph.node_indices();

  // Ordered pairs (parallel edges share one), ascending; every list entry knows its pair id.
  // Searches over millions of nodes run for seconds: every loop polls per node, weighed by the
  // entries it reads.
  StridedPoll poll;
  std::vector<std::pair<NodeIndex, NodeIndex>> pairs;
  pairs.reserve(graph.edge_count());  // no copy of all of them into fresh memory as it grows
  for (NodeIndex u : nodes) {
    const auto out = graph.out_entries(u);
    poll(1 + out.size());
    for (const AdjacencyEntry& e : out) pairs.emplace_back(u, e.target);
  }
  interruptible_stable_sort(pairs.begin(), pairs.end(), std::less<>());
  pairs.erase(interruptible_unique(pairs.begin(), pairs.end()), pairs.end());
  auto find_pair = [&](NodeIndex a, NodeIndex b) -> size_t {
    auto it = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(a, b));
    return it != pairs.end() && *it == std::make_pair(a, b)
               ? static_cast<size_t>(it - pairs.begin())
               : kNone;
  };
  // Per node: its out-entries (pair (u, t)) then its in-entries (pair (t, u)), each with the pair
  // a path step u -> t credits: (u, t) when that pair exists and remains, else (t, u).
  struct Step {
    NodeIndex to;
    size_t pair;     // the pair this entry belongs to
    size_t reverse;  // (u, t) for an in-entry, when such a pair exists; else kNone
  };
  std::vector<std::vector<Step>> steps = interruptible_vector<std::vector<Step>>(bound);
  for (NodeIndex u : nodes) {
    // Two binary searches of the pairs per entry.
    poll(1 + 16 * (graph.out_entries(u).size() + graph.in_entries(u).size()));
    for (const AdjacencyEntry& e : graph.out_entries(u)) {
      steps[u].push_back({e.target, find_pair(u, e.target), kNone});
    }
    for (const AdjacencyEntry& e : graph.in_entries(u)) {
      steps[u].push_back({e.target, find_pair(e.target, u), find_pair(u, e.target)});
    }
  }
  std::vector<uint8_t> remaining = interruptible_vector<uint8_t>(pairs.size(), 1);
  size_t remaining_count = pairs.size();

  std::vector<uint64_t> component = interruptible_vector(bound, kNone);
  std::vector<NodeIndex> queue;
  std::vector<double> betweenness = interruptible_vector(pairs.size(), 0.0);
  std::vector<int64_t> distance = interruptible_vector<int64_t>(bound, -1);
  std::vector<double> paths = interruptible_vector(bound, 0.0);
  std::vector<double> dependency = interruptible_vector(bound, 0.0);
  std::vector<std::vector<std::pair<NodeIndex, size_t>>> preds =
      interruptible_vector<std::vector<std::pair<NodeIndex, size_t>>>(bound);

  for (;;) {
    // Connected components over the remaining pairs, directions ignored.
    std::fill(component.begin(), component.end(), kNone);
    uint64_t components = 0;
    for (NodeIndex s : nodes) {
      if (component[s] != kNone) continue;
      component[s] = components;
      queue.assign(1, s);
      for (size_t head = 0; head < queue.size(); ++head) {
        poll(1 + steps[queue[head]].size());
        for (const Step& st : steps[queue[head]]) {
          if (component[st.to] != kNone || !remaining[st.pair]) continue;
          component[st.to] = components;
          queue.push_back(st.to);
        }
      }
      ++components;
    }
    if (components >= k || remaining_count == 0) break;

    // Edge betweenness of the remaining pairs: every live index is a source, nothing halved.
    std::fill(betweenness.begin(), betweenness.end(), 0.0);
    for (NodeIndex s : nodes) {
      distance[s] = 0;
      paths[s] = 1.0;
      queue.assign(1, s);
      for (size_t head = 0; head < queue.size(); ++head) {
        NodeIndex v = queue[head];
        poll(1 + steps[v].size());
        const int64_t d = distance[v];
        for (const Step& st : steps[v]) {
          if (!remaining[st.pair]) continue;
          NodeIndex w = st.to;
          if (distance[w] < 0) {
            distance[w] = d + 1;
            queue.push_back(w);
          }
          if (distance[w] == d + 1) {
            paths[w] += paths[v];
            size_t credit = st.reverse != kNone && remaining[st.reverse] ? st.reverse : st.pair;
            preds[w].emplace_back(v, credit);
          }
        }
      }
      for (size_t i = queue.size(); i-- > 0;) {
        NodeIndex w = queue[i];
        poll(1 + preds[w].size());
        for (const auto& [v, credit] : preds[w]) {
          double c = (paths[v] / paths[w]) * (dependency[w] + 1.0);
          dependency[v] += c;
          betweenness[credit] += c;
        }
      }
      for (NodeIndex v : queue) {
        poll();
        distance[v] = -1;
        paths[v] = 0.0;
        dependency[v] = 0.0;
        preds[v].clear();
      }
    }
    size_t chosen = kNone;
    poll(pairs.size());
    for (size_t p = 0; p < pairs.size(); ++p) {
      if (remaining[p] && (chosen == kNone || betweenness[p] > betweenness[chosen])) chosen = p;
    }
    remaining[chosen] = 0;
    --remaining_count;
  }
  return result_from_dense_labels(graph, component);
}

}  // namespace zub::adjacency
