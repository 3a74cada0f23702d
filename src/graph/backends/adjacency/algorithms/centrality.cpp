#include "graph/backends/adjacency/algorithms/centrality.h"

#include <cmath>

#include "result/interrupt.h"

namespace zub::adjacency {
namespace {

// The out-list targets packed into one array (list order kept), so the many passes of
// betweenness, closeness and PageRank read contiguous memory.
struct PackedTargets {
  std::vector<uint64_t> offsets;  // upper_node_bound + 1 entries; free indexes have none
  std::vector<NodeIndex> targets;

  explicit PackedTargets(const AdjacencyGraph& graph) {
    const uint64_t n = graph.upper_node_bound();
    offsets.resize(n + 1);
    targets.reserve(graph.edge_count());
    for (NodeIndex u = 0; u < n; ++u) {
      offsets[u] = targets.size();
      if (!graph.has_node(u)) continue;
      for (const AdjacencyEntry& e : graph.out_entries(u)) targets.push_back(e.target);
    }
    offsets[n] = targets.size();
  }
  uint64_t degree(NodeIndex u) const { return offsets[u + 1] - offsets[u]; }
};

// PageRank's rounds gather rather than scatter: each node sums the shares of the sources of its
// in-edges, read in order from one array, instead of adding its own share to each target's
// total all over memory. Each in-list holds its sources in ascending order (a source once per
// edge), so every total adds the same terms in the same order as scattering along the out-lists
// by ascending source: the results are the same to the last bit.
struct PackedSources {
  std::vector<uint64_t> offsets;  // upper_node_bound + 1 entries
  std::vector<uint32_t> sources;  // node indexes stay below 2^32
  std::vector<uint64_t> out_degree;

  explicit PackedSources(const AdjacencyGraph& graph) {
    const uint64_t n = graph.upper_node_bound();
    offsets.assign(n + 1, 0);
    out_degree.assign(n, 0);
    for (NodeIndex u = 0; u < n; ++u) {
      if (!graph.has_node(u)) continue;
      const auto out = graph.out_entries(u);
      out_degree[u] = out.size();
      for (const AdjacencyEntry& e : out) ++offsets[e.target + 1];
    }
    for (uint64_t v = 0; v < n; ++v) offsets[v + 1] += offsets[v];
    sources.resize(offsets[n]);
    std::vector<uint64_t> at(offsets.begin(), offsets.end() - 1);
    for (NodeIndex u = 0; u < n; ++u) {
      if (out_degree[u] == 0) continue;
      for (const AdjacencyEntry& e : graph.out_entries(u))
        sources[at[e.target]++] = static_cast<uint32_t>(u);
    }
  }
};

}  // namespace

std::vector<double> degree_centrality(const AdjacencyGraph& graph, bool normalized) {
  const uint64_t n = graph.upper_node_bound();
  const uint64_t live = graph.node_count();
  const double divisor = (normalized && live >= 2) ? static_cast<double>(live - 1) : 1.0;
  std::vector<double> score(n, 0.0);
  for (NodeIndex u = 0; u < n; ++u) {
    if (graph.has_node(u)) score[u] = static_cast<double>(graph.out_entries(u).size()) / divisor;
  }
  return score;
}

std::vector<double> closeness_centrality(const AdjacencyGraph& graph, ClosenessOptions options) {
  const uint64_t n = graph.upper_node_bound();
  const double normaliser = static_cast<double>(graph.node_count()) - 1.0;
  const PackedTargets adj(graph);
  std::vector<double> score(n, 0.0);
  std::vector<int64_t> dist(n, -1);
  std::vector<NodeIndex> queue;
  queue.reserve(n);
  for (NodeIndex s = 0; s < n; ++s) {
    if (!graph.has_node(s)) continue;
    queue.clear();
    queue.push_back(s);
    dist[s] = 0;
    double total = 0.0;     // S: sum of hop distances
    double harmonic = 0.0;  // H: sum of 1/d over d > 0
    for (size_t head = 0; head < queue.size(); ++head) {
      poll_interrupt();
      const NodeIndex v = queue[head];
      for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k) {
        const NodeIndex w = adj.targets[k];
        if (dist[w] >= 0) continue;
        dist[w] = dist[v] + 1;
        total += static_cast<double>(dist[w]);
        harmonic += 1.0 / static_cast<double>(dist[w]);
        queue.push_back(w);
      }
    }
    for (NodeIndex v : queue) dist[v] = -1;
    const double others = static_cast<double>(queue.size() - 1);  // r - 1
    if (queue.size() < 2) continue;
    if (options.harmonic) {
      score[s] = options.normalized ? harmonic / normaliser : harmonic;
    } else if (options.normalized) {
      score[s] = (others / normaliser) * (others / total);
    } else {
      score[s] = others / total;
    }
  }
  return score;
}

std::vector<double> betweenness_centrality(const AdjacencyGraph& graph, bool normalized) {
  const uint64_t n = graph.upper_node_bound();
  const PackedTargets adj(graph);
  std::vector<double> score(n, 0.0);

  // Predecessor lists live in one array: P[w] can hold at most one slot per entry into w.
  std::vector<uint64_t> pred_begin(n + 1, 0);
  for (NodeIndex w : adj.targets) ++pred_begin[w + 1];
  for (uint64_t i = 0; i < n; ++i) pred_begin[i + 1] += pred_begin[i];
  std::vector<NodeIndex> preds(adj.targets.size());
  std::vector<uint64_t> pred_count(n, 0);

  std::vector<int64_t> dist(n, -1);
  std::vector<double> sigma(n, 0.0);
  std::vector<double> delta(n, 0.0);
  std::vector<NodeIndex> order;  // queue order, which is also the stack's push order
  order.reserve(n);

  for (NodeIndex s = 0; s < n; ++s) {
    if (!graph.has_node(s)) continue;
    order.clear();
    order.push_back(s);
    dist[s] = 0;
    sigma[s] = 1.0;
    for (size_t head = 0; head < order.size(); ++head) {
      poll_interrupt();
      const NodeIndex v = order[head];
      const int64_t next = dist[v] + 1;
      for (uint64_t k = adj.offsets[v]; k < adj.offsets[v + 1]; ++k) {
        const NodeIndex w = adj.targets[k];
        if (dist[w] < 0) {
          dist[w] = next;
          order.push_back(w);
        }
        if (dist[w] == next) {
          sigma[w] += sigma[v];
          preds[pred_begin[w] + pred_count[w]++] = v;
        }
      }
    }
    for (size_t i = order.size(); i-- > 0;) {
      const NodeIndex w = order[i];
      const double coefficient = delta[w] + 1.0;
      for (uint64_t k = pred_begin[w]; k < pred_begin[w] + pred_count[w]; ++k) {
        const NodeIndex v = preds[k];
        delta[v] += coefficient * (sigma[v] / sigma[w]);
      }
      if (w != s) score[w] += delta[w];
    }
    for (NodeIndex v : order) {
      dist[v] = -1;
      sigma[v] = 0.0;
      delta[v] = 0.0;
      pred_count[v] = 0;
    }
  }

  const uint64_t live = graph.node_count();
  if (normalized && live > 2) {
    const double scale = static_cast<double>((live - 1) * (live - 2));
    for (double& x : score) x /= scale;
  }
  return score;
}

std::vector<double> pagerank(const AdjacencyGraph& graph, const PageRankParams& params) {
  const uint64_t live_count = graph.node_count();
  if (live_count == 0) return {};
  const uint64_t n = graph.upper_node_bound();
  const double count = static_cast<double>(live_count);
  const std::vector<NodeIndex> live = graph.node_indices();
  const PackedSources in(graph);

  std::vector<double> rank(n, 0.0);
  std::vector<double> next(n, 0.0);
  std::vector<double> share(n, 0.0);
  for (NodeIndex u : live) rank[u] = 1.0 / count;
  const double base = (1.0 - params.damping) / count;
  for (uint64_t iter = 0; iter < params.max_iter; ++iter) {
    for (NodeIndex j : live) {
      const uint64_t deg = in.out_degree[j];
      if (deg != 0) share[j] = (rank[j] * params.damping) / static_cast<double>(deg);
    }
    for (NodeIndex u : live) {
      poll_interrupt();
      double sum = base;
      for (uint64_t k = in.offsets[u]; k < in.offsets[u + 1]; ++k) sum += share[in.sources[k]];
      next[u] = sum;
    }
    double diff = 0.0;
    for (NodeIndex u : live) diff += std::fabs(rank[u] - next[u]);
    rank.swap(next);
    if (diff < params.tolerance) break;
  }
  return rank;
}

}  // namespace zub::adjacency
