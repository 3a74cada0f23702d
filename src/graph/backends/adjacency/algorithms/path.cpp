#include "graph/backends/adjacency/algorithms/path.h"

#include <algorithm>
#include <limits>

#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/backends/adjacency/algorithms/heap.h"
#include "graph/backends/adjacency/algorithms/label_correcting.h"
#include "result/interrupt.h"

namespace zub::adjacency {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr NodeIndex kNone = std::numeric_limits<NodeIndex>::max();

struct FrontierEntry {
  double f;
  NodeIndex node;
};

struct SmallerF {
  bool operator()(const FrontierEntry& a, const FrontierEntry& b) const { return a.f < b.f; }
};

}  // namespace

std::optional<WeightedPath> astar_search(const AdjacencyGraph& graph, NodeIndex source,
                                         NodeIndex target, const AstarHeuristic& heuristic) {
  if (!graph.has_node(source) || !graph.has_node(target)) return std::nullopt;
  if (source == target) return WeightedPath{0.0, {source}};
  auto h = [&](NodeIndex u) { return heuristic ? heuristic(u) : 0.0; };

  const uint64_t n = graph.upper_node_bound();
  std::vector<double> g(n, kInf);
  std::vector<NodeIndex> came_from(n, kNone);
  std::vector<uint8_t> closed(n, 0);
  g[source] = 0.0;
  BinaryHeap<FrontierEntry, SmallerF> heap;
  heap.push({h(source), source});
  while (auto popped = heap.pop()) {
    const NodeIndex cur = popped->node;
    if (cur == target) {
      WeightedPath result{g[target], {target}};
      // came_from only ever points at nodes closed earlier, so this ends; n bounds it anyway.
      for (NodeIndex at = target; came_from[at] != kNone && result.path.size() <= n;) {
        at = came_from[at];
        result.path.push_back(at);
      }
      std::reverse(result.path.begin(), result.path.end());
      return result;
    }
    if (closed[cur]) continue;
    closed[cur] = 1;
    for (const AdjacencyEntry& e : graph.out_entries(cur)) {
      if (closed[e.target]) continue;
      const double tentative = e.weight_or_one() + g[cur];
      if (!(g[e.target] > tentative)) continue;
      came_from[e.target] = cur;
      g[e.target] = tentative;
      heap.push({tentative + h(e.target), e.target});
    }
  }
  return std::nullopt;
}

std::optional<DistanceMap> bellman_ford(const AdjacencyGraph& graph, NodeIndex source) {
  if (!graph.has_node(source)) return std::nullopt;
  // Relaxing every edge pass after pass until nothing changes ends at the same distances as any
  // other order of relaxation that runs until nothing changes: each distance is the largest
  // fixed point below the start, whatever the order. So the shared search gives them, and with
  // them its judgement of negative cycles, which also sees those that add up to -inf.
  const ShortestPathTree tree =
      dijkstra_shortest_paths({std::nullopt, &graph, source, false, true});
  if (tree.negative_cycle) return std::nullopt;
  DistanceMap result;
  result.reserve(graph.node_count());
  for (NodeIndex u = 0; u < graph.upper_node_bound(); ++u) {
    if (graph.has_node(u)) result.emplace_back(u, tree.distances[u].value_or(kInf));
  }
  return result;
}

namespace {

// D[i][j] = min(D[i][j], D[i][k] + D[k][j]) for j in [from, to), with D[i][k] = dik.
void relax_row(double* row_i, const double* row_k, double dik, size_t from, size_t to) {
  for (size_t j = from; j < to; ++j) {
    const double via = dik + row_k[j];
    if (row_i[j] > via) row_i[j] = via;
  }
}

}  // namespace

DistanceMatrix floyd_warshall(const AdjacencyGraph& graph) {
  DistanceMatrix m;
  m.nodes = graph.node_indices();
  const size_t size = m.nodes.size();
  std::vector<size_t> position(graph.upper_node_bound(), 0);
  for (size_t i = 0; i < size; ++i) position[m.nodes[i]] = i;
  m.values.assign(size * size, kInf);
  double* d = m.values.data();
  for (size_t i = 0; i < size; ++i) d[i * size + i] = 0.0;
  for (NodeIndex u : m.nodes) {
    for (const AdjacencyEntry& e : graph.out_entries(u)) {
      double& cell = d[position[u] * size + position[e.target]];
      const double w = e.weight_or_one();
      if (cell > w) cell = w;
    }
  }
  for (size_t k = 0; k < size; ++k) {
    const double* row_k = d + k * size;
    for (size_t i = 0; i < size; ++i) {
      poll_interrupt();  // once per row: the cubic work lies in the rows
      double* row_i = d + i * size;
      if (row_i[k] == kInf) continue;
      // D[i][k] is read afresh at every j, yet only j = k can change it (when D[k][k] < 0, on a
      // negative cycle): the row is relaxed in two runs around that cell instead of rereading it.
      relax_row(row_i, row_k, row_i[k], 0, k + 1);
      relax_row(row_i, row_k, row_i[k], k + 1, size);
    }
  }
  return m;
}

namespace {

// dijkstra_distances, the label-correcting road keeping its arrays in `scratch`.
std::optional<DistanceMap> distances_from(const AdjacencyGraph& graph, NodeIndex source,
                                          std::optional<LabelCorrecting>* scratch) {
  if (!graph.has_node(source)) return DistanceMap{};
  const ShortestPathTree tree =
      dijkstra_shortest_paths({std::nullopt, &graph, source, false, true, scratch});
  if (tree.negative_cycle) return std::nullopt;
  // Sized at once: all-pairs keeps a map per source, and growing each would copy it a dozen times.
  const double* const distances = tree.distances.data();
  const size_t n = tree.distances.size();
  size_t reached = 0;
  for (size_t u = 0; u < n; ++u) reached += DistanceMark::absent(distances[u]) ? 0 : 1;
  DistanceMap result;
  result.reserve(reached);
  for (NodeIndex u = 0; u < n; ++u) {
    if (!DistanceMark::absent(distances[u])) result.emplace_back(u, distances[u]);
  }
  return result;
}

}  // namespace

std::optional<DistanceMap> dijkstra_distances(const AdjacencyGraph& graph, NodeIndex source) {
  return distances_from(graph, source, nullptr);
}

std::optional<AllPairsDistances> all_pairs_driver(const AdjacencyGraph& graph, NodeIndex first,
                                                  NodeIndex end) {
  AllPairsDistances result;
  end = std::min<NodeIndex>(end, graph.upper_node_bound());
  std::optional<LabelCorrecting> scratch;  // one for all the sources' searches
  for (NodeIndex u = first; u < end; ++u) {
    if (!graph.has_node(u)) continue;
    std::optional<DistanceMap> row = distances_from(graph, u, &scratch);
    if (!row) return std::nullopt;
    result.emplace_back(u, std::move(*row));
  }
  return result;
}

}  // namespace zub::adjacency
