#include "graph/backends/adjacency/algorithms/centrality.h"

#include <algorithm>
#include <cmath>

#include "graph/memory/page_block.h"
#include "result/interrupt.h"
#include "result/interruptible_fill.h"

namespace zub::adjacency {
namespace {

// The loops over nodes poll once per block of this many, weighed by the nodes and the entries
// they read: a poll per node would cost as much as the node's own work on sparse graphs.
constexpr uint64_t kNodesPerPoll = 256;

// The out-list targets packed into one array (list order kept), so the many passes of
// betweenness, closeness and PageRank read contiguous memory.
struct PackedTargets {
  memory::PageVector<uint64_t> offsets;  // upper_node_bound + 1 entries; free indexes have none
  memory::PageVector<NodeIndex> targets;

  explicit PackedTargets(const AdjacencyGraph& graph) {
    const uint64_t n = graph.upper_node_bound();
    interruptible_resize<uint64_t>(offsets, n + 1, 0);
    targets.reserve(graph.edge_count());
    StridedPoll poll;
    for (NodeIndex block = 0; block < n; block += kNodesPerPoll) {
      const NodeIndex end = std::min<NodeIndex>(n, block + kNodesPerPoll);
      const size_t before = targets.size();
      for (NodeIndex u = block; u < end; ++u) {
        offsets[u] = targets.size();
        if (!graph.has_node(u)) continue;
        for (const AdjacencyEntry& e : graph.out_entries(u)) targets.push_back(e.target);
      }
      poll(end - block + targets.size() - before);
    }
    offsets[n] = targets.size();
  }
  uint64_t degree(NodeIndex u) const { return offsets[u + 1] - offsets[u]; }
};

// PageRank's rounds read the nodes in blocks of this many, each polled once.
constexpr uint64_t kNodesPerRound = 1024;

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
  std::vector<double> score = interruptible_vector(n, 0.0);
  std::vector<int64_t> dist = interruptible_vector<int64_t>(n, -1);
  std::vector<NodeIndex> queue;
  queue.reserve(n);
  StridedPoll poll;
  for (NodeIndex s = 0; s < n; ++s) {
    if (!graph.has_node(s)) continue;
    queue.clear();
    queue.push_back(s);
    dist[s] = 0;
    double total = 0.0;     // S: sum of hop distances
    double harmonic = 0.0;  // H: sum of 1/d over d > 0
    // The queue grows as it is read: polled per node (a subtraction), weighed by its entries.
    for (size_t head = 0; head < queue.size(); ++head) {
      const NodeIndex v = queue[head];
      const uint64_t first = adj.offsets[v], last = adj.offsets[v + 1];
      poll(1 + last - first);
      for (uint64_t k = first; k < last; ++k) {
        const NodeIndex w = adj.targets[k];
        if (dist[w] >= 0) continue;
        dist[w] = dist[v] + 1;
        total += static_cast<double>(dist[w]);
        harmonic += 1.0 / static_cast<double>(dist[w]);
        queue.push_back(w);
      }
    }
    polled_for(0, queue.size(), poll, [&](size_t j) { dist[queue[j]] = -1; });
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
  std::vector<double> score = interruptible_vector(n, 0.0);
  StridedPoll poll;

  // Predecessor lists live in one array: P[w] can hold at most one slot per entry into w.
  std::vector<uint64_t> pred_begin = interruptible_vector<uint64_t>(n + 1, 0);
  polled_for(0, adj.targets.size(), poll, [&](size_t j) { ++pred_begin[adj.targets[j] + 1]; });
  for (uint64_t i = 0; i < n; ++i) pred_begin[i + 1] += pred_begin[i];
  std::vector<NodeIndex> preds = interruptible_vector<NodeIndex>(adj.targets.size(), 0);
  std::vector<uint64_t> pred_count = interruptible_vector<uint64_t>(n, 0);

  std::vector<int64_t> dist = interruptible_vector<int64_t>(n, -1);
  std::vector<double> sigma = interruptible_vector(n, 0.0);
  std::vector<double> delta = interruptible_vector(n, 0.0);
  // Queue order, which is also the stack's push order; a search's nodes are order[0, reached).
  std::vector<NodeIndex> order = interruptible_vector<NodeIndex>(n, 0);

  for (NodeIndex s = 0; s < n; ++s) {
    if (!graph.has_node(s)) continue;
    order[0] = s;
    size_t reached = 1;
    dist[s] = 0;
    sigma[s] = 1.0;
    // The queue grows as it is read: polled per node (a subtraction), weighed by its entries,
    // each of which touches two or three arrays.
    for (size_t head = 0; head < reached; ++head) {
      const NodeIndex v = order[head];
      const int64_t next = dist[v] + 1;
      const uint64_t first = adj.offsets[v], last = adj.offsets[v + 1];
      poll(2 * (1 + last - first));
      for (uint64_t k = first; k < last; ++k) {
        const NodeIndex w = adj.targets[k];
        if (dist[w] < 0) {
          dist[w] = next;
          order[reached++] = w;
        }
        if (dist[w] == next) {
          sigma[w] += sigma[v];
          preds[pred_begin[w] + pred_count[w]++] = v;
        }
      }
    }
    for (size_t i = reached; i > 0;) {
      const size_t stop = i > kNodesPerPoll ? i - kNodesPerPoll : 0;
      uint64_t entries = i - stop;
      while (i > stop) {
        const NodeIndex w = order[--i];
        const double coefficient = delta[w] + 1.0;
        const uint64_t first = pred_begin[w], last = first + pred_count[w];
        entries += last - first;
        for (uint64_t k = first; k < last; ++k) {
          const NodeIndex v = preds[k];
          delta[v] += coefficient * (sigma[v] / sigma[w]);
        }
        if (w != s) score[w] += delta[w];
      }
      poll(2 * entries);
    }
    polled_for(
        0, reached, poll,
        [&](size_t j) {
          const NodeIndex v = order[j];
          dist[v] = -1;
          sigma[v] = 0.0;
          delta[v] = 0.0;
          pred_count[v] = 0;
        },
        4);
  }

  const uint64_t live = graph.node_count();
  if (normalized && live > 2) {
    const double scale = static_cast<double>((live - 1) * (live - 2));
    for (double& x : score) x /= scale;
  }
  return score;
}

namespace {

// One round's work on the nodes [begin, end): each live node's rank becomes its base plus the
// shares of its sources, added in list order, and its share of the next round is made. Returns
// `diff` with the nodes' changes added in ascending order. A function of its own, so the arrays
// it reads stay in registers across the inner loop. With kFetchAhead, the share an entry
// kReadAhead places further on reads is fetched first: on large graphs the shares do not fit the
// nearer caches, and the entries of short lists gather from all over them.
template <bool kFetchAhead, class Live>
[[gnu::noinline]] double pagerank_round(NodeIndex begin, NodeIndex end, const Live& live,
                                        const uint64_t* offsets, const uint32_t* sources,
                                        const uint32_t* out_degree, const double* share,
                                        double* rank, double* next_share, double base,
                                        double damping, double diff) {
  for (NodeIndex u = begin; u < end; ++u) {
    if (!live(u)) continue;
    double sum = base;
    const uint64_t last = offsets[u + 1];
    for (uint64_t k = offsets[u]; k < last; ++k) {
      if constexpr (kFetchAhead) __builtin_prefetch(share + sources[k + SourceLists::kReadAhead]);
      sum += share[sources[k]];
    }
    diff += std::fabs(rank[u] - sum);
    rank[u] = sum;
    const uint32_t deg = out_degree[u];
    if (deg != 0) next_share[u] = (sum * damping) / static_cast<double>(deg);
  }
  return diff;
}

// From this many nodes on (4 MB of shares) the rounds fetch shares ahead.
constexpr uint64_t kFetchAheadNodes = uint64_t{1} << 19;

// The rounds over in-lists by source; live(u) tells whether index u is a node. Each rank is
// replaced in place once its change is known: the rounds gather shares, never ranks.
template <class Live>
std::vector<double> pagerank_rounds(const SourceLists& in, uint64_t live_count, const Live& live,
                                    const PageRankParams& params) {
  const uint64_t n = in.nodes();
  const double count = static_cast<double>(live_count);
  const uint64_t* offsets = in.offsets();
  const uint32_t* sources = in.sources();
  const uint32_t* out_degree = in.out_degree();

  // The ranks, and the shares of this round and the next, made as each rank is known; written
  // in full here, so their pages are not cleared first.
  memory::BlockLayout layout;
  for (int i = 0; i < 3; ++i) layout.reserve<double>(n);
  const memory::PageBlock block(layout.bytes());
  double* rank = layout.take<double>(block, n);
  double* share = layout.take<double>(block, n);
  double* next_share = layout.take<double>(block, n);
  const double damping = params.damping;
  StridedPoll poll;
  // Free indexes keep 0.0 in every vector; so do the shares of nodes without out-entries.
  polled_for(0, n, poll, [&](NodeIndex u) {
    const bool is_live = live(u);
    rank[u] = is_live ? 1.0 / count : 0.0;
    share[u] = next_share[u] = 0.0;
    if (is_live && out_degree[u] != 0)
      share[u] = (rank[u] * damping) / static_cast<double>(out_degree[u]);
  });
  const double base = (1.0 - damping) / count;
  const bool fetch_ahead = n >= kFetchAheadNodes;
  for (uint64_t iter = 0; iter < params.max_iter; ++iter) {
    double diff = 0.0;
    // Ascending index order throughout: the total change adds the nodes' changes in the order of
    // one sum over all nodes.
    for (NodeIndex block_start = 0; block_start < n; block_start += kNodesPerRound) {
      const NodeIndex end = std::min<NodeIndex>(n, block_start + kNodesPerRound);
      poll(end - block_start + offsets[end] - offsets[block_start]);
      diff = fetch_ahead
                 ? pagerank_round<true>(block_start, end, live, offsets, sources, out_degree, share,
                                        rank, next_share, base, damping, diff)
                 : pagerank_round<false>(block_start, end, live, offsets, sources, out_degree,
                                         share, rank, next_share, base, damping, diff);
    }
    std::swap(share, next_share);
    if (diff < params.tolerance) break;
  }
  return std::vector<double>(rank, rank + n);
}

}  // namespace

std::vector<double> pagerank(const AdjacencyGraph& graph, const PageRankParams& params) {
  const uint64_t live_count = graph.node_count();
  if (live_count == 0) return {};
  const SourceLists in(graph);
  // A graph without free indexes (every copy of a store) tests none.
  if (live_count == graph.upper_node_bound())
    return pagerank_rounds(
        in, live_count, [](NodeIndex) { return true; }, params);
  return pagerank_rounds(
      in, live_count, [&](NodeIndex u) { return graph.has_node(u); }, params);
}

std::vector<double> pagerank(const SourceLists& in, const PageRankParams& params) {
  if (in.nodes() == 0) return {};
  return pagerank_rounds(
      in, in.nodes(), [](NodeIndex) { return true; }, params);
}

}  // namespace zub::adjacency
