#include "graph/backends/adjacency/algorithms/flow.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "result/interrupt.h"
#include "result/interruptible_fill.h"
#include "result/interruptible_sort.h"

namespace zub::adjacency {
namespace {

constexpr size_t kNoArc = std::numeric_limits<size_t>::max();

// An edge carries flow by its weight (1.0 when absent) only when that is above 0: one of weight 0,
// negative or NaN adds nothing to its pair's capacity, so it never cancels a parallel edge, nor to
// a cut it crosses.
bool carries_flow(double weight) {
  return weight > 0.0;
}

// The residual network: one pair of opposite arcs (2p, 2p + 1) per unordered pair of distinct
// nodes joined by any edge; arc 2p runs from the lower to the higher index. Flow is kept
// skew-symmetric: flow(2p + 1) == -flow(2p).
struct ResidualNetwork {
  std::vector<NodeIndex> head;    // per arc
  std::vector<double> capacity;   // per arc
  std::vector<double> flow;       // per arc
  std::vector<size_t> first_arc;  // per node, into `arcs` (CSR)
  std::vector<size_t> arcs;       // arc ids leaving each node, by ascending head

  double residual(size_t arc) const { return capacity[arc] - flow[arc]; }
};

ResidualNetwork build_network(const AdjacencyGraph& graph) {
  struct Item {
    NodeIndex low, high;
    double forward, backward;
  };
  // Reserved, so that no growth copies hundreds of megabytes between two polls.
  std::vector<Item> items;
  items.reserve(graph.edge_count());
  auto walk = graph.edges();
  while (auto e = walk.next()) {
    if (e->source == e->target) continue;  // a self-loop never lies on an augmenting path
    const double w = e->weight.value_or(1.0);
    if (!carries_flow(w)) continue;
    if (e->source < e->target) {
      items.push_back({e->source, e->target, w, 0.0});
    } else {
      items.push_back({e->target, e->source, 0.0, w});
    }
  }
  // Stable, so parallel capacities add up in walk order.
  interruptible_stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.low != b.low ? a.low < b.low : a.high < b.high;
  });

  // Millions of edges take a good part of a second: every pass polls per pair or per block of
  // nodes, and the arrays are made in polled blocks.
  StridedPoll poll;
  ResidualNetwork net;
  const size_t bound = graph.upper_node_bound();
  std::vector<size_t> degree = interruptible_vector<size_t>(bound + 1, 0);
  std::vector<std::pair<NodeIndex, NodeIndex>> ends;  // per pair
  ends.reserve(items.size());
  net.head.reserve(2 * items.size());
  net.capacity.reserve(2 * items.size());
  for (size_t i = 0; i < items.size();) {
    size_t j = i;
    double forward = 0.0, backward = 0.0;
    for (; j < items.size() && items[j].low == items[i].low && items[j].high == items[i].high;
         ++j) {
      forward += items[j].forward;
      backward += items[j].backward;
    }
    net.head.push_back(items[i].high);
    net.capacity.push_back(forward);
    net.head.push_back(items[i].low);
    net.capacity.push_back(backward);
    ends.emplace_back(items[i].low, items[i].high);
    ++degree[items[i].low];
    ++degree[items[i].high];
    poll(4 * (j - i));
    i = j;
  }
  interruptible_resize(net.flow, net.head.size(), 0.0);
  interruptible_resize<size_t>(net.first_arc, bound + 1, 0);
  polled_for(0, bound, poll,
             [&](size_t v) { net.first_arc[v + 1] = net.first_arc[v] + degree[v]; });
  interruptible_resize<size_t>(net.arcs, net.first_arc[bound], 0);
  std::vector<size_t> fill = interruptible_vector<size_t>(bound, 0);
  polled_for(0, bound, poll, [&](size_t v) { fill[v] = net.first_arc[v]; });
  // Pairs are sorted by (low, high): a node's arcs towards lower nodes all come before those
  // towards higher ones, each group ascending, so every list ends up sorted by head.
  polled_for(
      0, ends.size(), poll,
      [&](size_t p) {
        net.arcs[fill[ends[p].first]++] = 2 * p;
        net.arcs[fill[ends[p].second]++] = 2 * p + 1;
      },
      4);
  return net;
}

// The breadth-first walk over the arcs that still have residual capacity, arcs of a node in list
// order: the augmenting-path search of each Edmonds–Karp round, and the search for the source
// side of a minimum cut. Its arrays serve every walk of one call.
class ResidualSearch {
 public:
  explicit ResidualSearch(size_t bound)
      : parent_arc_(interruptible_vector(bound, kNoArc)),
        seen_(interruptible_vector<uint64_t>(bound, 0)),
        queue_(interruptible_vector<NodeIndex>(bound, 0)) {}

  // Walks from `source`, stopping as soon as `sink` is reached (never when `sink` is no index
  // of the network); true when it was reached.
  bool walk(const ResidualNetwork& net, NodeIndex source, NodeIndex sink) {
    // In locals: a store into `seen` could otherwise be the stamp's for all the compiler knows,
    // and every step would load them again.
    const uint64_t stamp = ++stamp_;
    uint64_t* seen = seen_.data();
    size_t* parent_arc = parent_arc_.data();
    // A node enters a walk's queue once at most: filled by index, which keeps the walk's
    // variables in registers.
    NodeIndex* queue = queue_.data();
    queue[0] = source;
    size_t tail = 1;
    seen[source] = stamp;
    // Rounds times nodes: the walks are what takes long. Polled per queue node (a subtraction),
    // weighed by its arcs.
    for (size_t head = 0; head < tail; ++head) {
      const NodeIndex u = queue[head];
      const size_t first = net.first_arc[u], last = net.first_arc[u + 1];
      poll_(1 + last - first);
      for (size_t i = first; i < last; ++i) {
        const size_t arc = net.arcs[i];
        const NodeIndex v = net.head[arc];
        if (seen[v] == stamp || !(net.residual(arc) > 0.0)) continue;
        seen[v] = stamp;
        parent_arc[v] = arc;
        if (v == sink) return true;
        queue[tail++] = v;
      }
    }
    return false;
  }

  // Whether the last walk reached v, and the arc it came by (for a node it reached, not its start).
  bool reached(NodeIndex v) const { return seen_[v] == stamp_; }
  size_t arc_into(NodeIndex v) const { return parent_arc_[v]; }

 private:
  std::vector<size_t> parent_arc_;
  std::vector<uint64_t> seen_;
  std::vector<NodeIndex> queue_;
  uint64_t stamp_ = 0;
  StridedPoll poll_;
};

// Runs Edmonds–Karp on `net` with the walks of `search`; returns the total flow.
double run_edmonds_karp(ResidualNetwork& net, ResidualSearch& search, NodeIndex source,
                        NodeIndex sink) {
  if (source == sink) return 0.0;
  double total = 0.0;
  while (search.walk(net, source, sink)) {
    double bottleneck = std::numeric_limits<double>::infinity();
    for (NodeIndex v = sink; v != source; v = net.head[search.arc_into(v) ^ 1]) {
      bottleneck = std::min(bottleneck, net.residual(search.arc_into(v)));
    }
    for (NodeIndex v = sink; v != source; v = net.head[search.arc_into(v) ^ 1]) {
      const size_t arc = search.arc_into(v);
      net.flow[arc] += bottleneck;
      net.flow[arc ^ 1] = -net.flow[arc];
    }
    total += bottleneck;
    // A path of unbounded capacity: the flow is infinite and further rounds would only turn the
    // arithmetic into NaN.
    if (bottleneck == std::numeric_limits<double>::infinity()) return total;
  }
  return total;
}

bool valid_terminals(const AdjacencyGraph& graph, NodeIndex source, NodeIndex sink) {
  return graph.has_node(source) && graph.has_node(sink);
}

}  // namespace

MaxFlowResult max_flow(const AdjacencyGraph& graph, NodeIndex source, NodeIndex sink) {
  MaxFlowResult result;
  if (!valid_terminals(graph, source, sink)) return result;
  ResidualNetwork net = build_network(graph);
  ResidualSearch search(graph.upper_node_bound());
  result.max_flow = run_edmonds_karp(net, search, source, sink);
  StridedPoll poll;
  polled_for(0, net.head.size() / 2, poll, [&](size_t pair) {
    const size_t arc = 2 * pair;
    double f = net.flow[arc];
    NodeIndex low = net.head[arc + 1], high = net.head[arc];
    if (f > 0.0) result.edge_flows.push_back({low, high, f});
    if (f < 0.0) result.edge_flows.push_back({high, low, -f});
  });
  // One flow per pair of nodes at most, so the stable sort orders them as any sort would.
  interruptible_stable_sort(
      result.edge_flows.begin(), result.edge_flows.end(), [](const EdgeFlow& a, const EdgeFlow& b) {
        return a.source != b.source ? a.source < b.source : a.target < b.target;
      });
  return result;
}

MinCutResult min_cut_capacity(const AdjacencyGraph& graph, NodeIndex source, NodeIndex sink) {
  MinCutResult result;
  if (!valid_terminals(graph, source, sink)) return result;
  ResidualNetwork net = build_network(graph);
  ResidualSearch search(graph.upper_node_bound());
  const bool unbounded =
      run_edmonds_karp(net, search, source, sink) == std::numeric_limits<double>::infinity();

  // The source side: what the source still reaches in the residual network (not stopping at the
  // sink, which is never reached once the flow is maximal). An infinite flow leaves every cut
  // infinite, and when a path of unbounded capacity ended the rounds, other paths may still be
  // open: the source alone is the side then (that path leaves it by an edge of infinite weight).
  const size_t bound = graph.upper_node_bound();
  if (!unbounded) search.walk(net, source, bound);
  auto on_source_side = [&](NodeIndex v) { return unbounded ? v == source : search.reached(v); };
  StridedPoll poll;
  const std::vector<NodeIndex> nodes = graph.node_indices();
  polled_for(0, nodes.size(), poll, [&](size_t i) {
    const NodeIndex v = nodes[i];
    (on_source_side(v) ? result.source_side : result.sink_side).push_back(v);
  });
  auto walk = graph.edges();
  while (auto e = walk.next()) {
    if (on_source_side(e->source) && !on_source_side(e->target)) {
      result.cut_edges.push_back({e->source, e->target, e->weight.value_or(1.0)});
    }
  }
  // The value counts each crossing pair's capacity: the edges that carry flow, each by its weight
  // (a listed edge of weight 0, negative or NaN adds nothing), so the value is the flow's own
  // bound.
  polled_for(0, net.head.size(), poll, [&](size_t arc) {
    NodeIndex from = net.head[arc ^ 1], to = net.head[arc];
    if (on_source_side(from) && !on_source_side(to)) result.cut_value += net.capacity[arc];
  });
  return result;
}

}  // namespace zub::adjacency
