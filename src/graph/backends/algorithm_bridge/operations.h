// The algorithm operations in node ids, written once over a view of an AdjacencyGraph:
//   const adjacency::AdjacencyGraph& graph() const;
//   std::optional<NodeIndex> index_of(NodeId) const;   // none for an id that is no node
//   NodeId id_of(NodeIndex) const;                     // for every live index
// AlgorithmBridge (the per-call copy of a stable-graph store) is one such view; a store kept in
// an AdjacencyGraph is another, with no copy. Indexes may have holes: results walk the live ones.
//
// Results list nodes by ascending id, groups by their lowest member and pairs ascending, so no
// output depends on hashing or on where a deleted node's slot or index was reused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/backends/adjacency/algorithms/centrality.h"
#include "graph/backends/adjacency/algorithms/coloring.h"
#include "graph/backends/adjacency/algorithms/community.h"
#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/dag.h"
#include "graph/backends/adjacency/algorithms/distance.h"
#include "graph/backends/adjacency/algorithms/flow.h"
#include "graph/backends/adjacency/algorithms/matching.h"
#include "graph/backends/adjacency/algorithms/path.h"
#include "graph/backends/adjacency/algorithms/spanning_tree.h"
#include "graph/backends/algorithm_bridge/copy_needs.h"
#include "graph/memory/page_block.h"
#include "graph/storage/graph_records.h"
#include "result/interrupt.h"
#include "result/interruptible_fill.h"
#include "result/interruptible_sort.h"

namespace zub::bridge {

using adjacency::NodeIndex;

// ---- results in node ids ----

using Scores = std::vector<std::pair<NodeId, double>>;  // ascending id
using IdPath = std::vector<NodeId>;
struct CostPath {
  double cost = 0.0;
  IdPath path;
  bool operator==(const CostPath&) const = default;
};
struct LengthPath {
  uint64_t length = 0;
  IdPath path;
  bool operator==(const LengthPath&) const = default;
};
using Groups = std::vector<std::vector<NodeId>>;
// Groups of node ids one after another in one array: group g holds ids[ends[g - 1] .. ends[g])
// (from 0 for the first). A graph of many small components then costs no allocation per group,
// and a large array's pages are kept for the next call instead of faulted in afresh.
struct IdGroups {
  memory::PageVector<NodeId> ids;
  memory::PageVector<uint64_t> ends;

  size_t size() const { return ends.size(); }
  bool empty() const { return ends.empty(); }
  std::span<const NodeId> operator[](size_t g) const {
    return {ids.data() + (g == 0 ? 0 : ends[g - 1]), ids.data() + ends[g]};
  }
  bool operator==(const IdGroups&) const = default;
};
using IdPair = std::pair<NodeId, NodeId>;
using PairValues = std::vector<std::pair<IdPair, double>>;       // ascending pair
using PairCounts = std::vector<std::pair<IdPair, uint64_t>>;     // ascending pair
using NodeCounts = std::vector<std::pair<NodeId, uint64_t>>;     // ascending id
using NestedDistances = std::vector<std::pair<NodeId, Scores>>;  // ascending source
using WeightedEdges = std::vector<std::tuple<NodeId, NodeId, double>>;
using IdPairs = std::vector<IdPair>;  // ascending
struct FlowResult {
  double value = 0.0;
  PairValues flows;
  bool operator==(const FlowResult&) const = default;
};
struct CommunityIds {
  Groups communities;  // members ascending, communities by lowest member, numbered in that order
  NodeCounts node_to_community;
  double modularity = 0.0;
  bool operator==(const CommunityIds&) const = default;
};
// Either an order of all nodes, or (on a cycle) the nodes that could not be placed, ascending.
struct TopologicalOrder {
  bool acyclic = true;
  std::vector<NodeId> nodes;
  bool operator==(const TopologicalOrder&) const = default;
};
// Estimate of the remaining cost from a node id; may throw (the exception reaches the caller).
using IdHeuristic = std::function<double(NodeId)>;

// ---- mapping helpers ----

namespace detail {

template <class T>
void sort_by_first(T& v) {
  std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
}

template <class View>
std::vector<NodeId> ids_of(const View& v, const std::vector<NodeIndex>& indexes) {
  std::vector<NodeId> out;
  out.reserve(indexes.size());
  for (NodeIndex i : indexes) out.push_back(v.id_of(i));
  return out;
}

// Both ids as indexes, looked up in order; none at the first id that is not a node.
template <class View>
std::optional<std::pair<NodeIndex, NodeIndex>> index_pair(const View& v, NodeId first,
                                                          NodeId second) {
  auto a = v.index_of(first);
  if (!a) return std::nullopt;
  auto b = v.index_of(second);
  if (!b) return std::nullopt;
  return std::make_pair(*a, *b);
}

template <class View>
Scores scores_to_ids(const View& v, const std::vector<double>& scores) {
  if constexpr (requires { v.has_lists(); }) {
    if (!v.has_lists()) {
      // A copy without lists: every index below the node count is live.
      Scores out;
      out.reserve(v.node_count());
      for (NodeIndex i = 0; i < v.node_count(); ++i)
        out.emplace_back(v.id_of(i), i < scores.size() ? scores[i] : 0.0);
      sort_by_first(out);
      return out;
    }
  }
  const auto& g = v.graph();
  Scores out;
  out.reserve(g.node_count());
  for (NodeIndex i = 0; i < g.upper_node_bound(); ++i) {
    if (g.has_node(i)) out.emplace_back(v.id_of(i), i < scores.size() ? scores[i] : 0.0);
  }
  sort_by_first(out);
  return out;
}

template <class View>
Scores distances_to_ids(const View& v, const adjacency::DistanceMap& d) {
  Scores out;
  out.reserve(d.size());
  for (const auto& [i, dist] : d) out.emplace_back(v.id_of(i), dist);
  sort_by_first(out);
  return out;
}

template <class View>
IdPairs pairs_to_ids(const View& v, const std::vector<std::pair<NodeIndex, NodeIndex>>& pairs) {
  IdPairs out;
  out.reserve(pairs.size());
  for (const auto& [a, b] : pairs) out.emplace_back(v.id_of(a), v.id_of(b));
  // Often in order already (ids ascending with indexes); a closure can hold millions of pairs.
  if (!std::is_sorted(out.begin(), out.end())) {
    interruptible_stable_sort(out.begin(), out.end(), std::less<>());
  }
  return out;
}

// Members ascending, groups by their lowest member.
// Groups gathered by ascending index are often in order already (ids ascend with the indexes
// unless slots were reused): checking costs a pass where sorting a large group costs many.
inline void order_groups(Groups& groups) {
  std::erase_if(groups, [](const auto& g) { return g.empty(); });
  for (auto& g : groups) {
    poll_interrupt(static_cast<int32_t>(std::min<size_t>(1024, 1 + g.size() / 256)));
    if (!std::is_sorted(g.begin(), g.end())) std::sort(g.begin(), g.end());
  }
  auto by_front = [](const auto& x, const auto& y) { return x.front() < y.front(); };
  if (!std::is_sorted(groups.begin(), groups.end(), by_front))
    std::sort(groups.begin(), groups.end(), by_front);
}

// Members ascending, groups by their lowest member, no empty group. Groups are often in order
// already (gathered by ascending index, ids ascend with the indexes unless slots were reused):
// checking costs a pass where sorting costs many.
inline void order_groups(IdGroups& groups) {
  const uint64_t count = groups.size();
  bool ordered = true;
  uint64_t start = 0;
  for (uint64_t g = 0; g < count; ++g) {
    NodeId* first = groups.ids.data() + start;
    NodeId* last = groups.ids.data() + groups.ends[g];
    poll_interrupt(static_cast<int32_t>(std::min<size_t>(1024, 1 + (last - first) / 256)));
    if (first == last) {
      ordered = false;
      continue;
    }
    if (!std::is_sorted(first, last)) std::sort(first, last);
    // Past an empty group `ordered` is false already, so the group before is not empty.
    if (g > 0 && groups[g - 1].front() > *first) ordered = false;
    start = groups.ends[g];
  }
  if (ordered) return;
  std::vector<uint64_t> order;
  for (uint64_t g = 0; g < count; ++g) {
    if (!groups[g].empty()) order.push_back(g);
  }
  std::sort(order.begin(), order.end(),
            [&](uint64_t x, uint64_t y) { return groups[x].front() < groups[y].front(); });
  IdGroups sorted;
  sorted.ids.reserve(groups.ids.size());
  sorted.ends.reserve(order.size());
  for (const uint64_t g : order) {
    poll_interrupt();
    const std::span<const NodeId> members = groups[g];
    sorted.ids.insert(sorted.ids.end(), members.begin(), members.end());
    sorted.ends.push_back(sorted.ids.size());
  }
  groups = std::move(sorted);
}

// The ids of the indexes below `bound` grouped by number_of(index): a group number below `count`,
// or none for an index in no group. Counted first, then each id placed straight where its group
// lies; members ascending, groups by their lowest member.
template <class View, class NumberOf>
IdGroups group_ids(const View& v, uint64_t bound, uint64_t count, const NumberOf& number_of) {
  IdGroups out;
  // ends[c] counts group c's members, then is where its next member goes, then where it ends.
  interruptible_resize(out.ends, count, uint64_t{0});
  uint64_t* ends = out.ends.data();
  StridedPoll poll;
  polled_for(0, bound, poll, [&](uint64_t i) {
    if (const std::optional<uint64_t> c = number_of(i)) ++ends[*c];
  });
  uint64_t members = 0;
  polled_for(0, count, poll, [&](uint64_t c) { members += std::exchange(ends[c], members); });
  interruptible_resize(out.ids, members, NodeId{0});
  NodeId* ids = out.ids.data();
  polled_for(0, bound, poll, [&](uint64_t i) {
    if (const std::optional<uint64_t> c = number_of(i)) ids[ends[*c]++] = v.id_of(i);
  });
  order_groups(out);
  return out;
}

// A free index has no component.
template <class View>
IdGroups group_components(const View& v, const adjacency::ComponentResult& r) {
  const uint64_t bound = std::min<uint64_t>(v.graph().upper_node_bound(), r.component.size());
  return group_ids(v, bound, r.component_count, [&](uint64_t i) { return r.component[i]; });
}

// Weak components of a view: a view made without lists joins the ends of each relationship as
// its store lists them, any other follows its graph's out-lists.
template <class View>
IdGroups weak_components(const View& v) {
  if constexpr (requires { v.for_each_link([](uint32_t, uint32_t) {}); }) {
    if (!v.has_lists()) {
      const uint64_t n = v.node_count();
      adjacency::LowestRootSets sets(n);
      v.for_each_link([&](uint32_t a, uint32_t b) { sets.unite(a, b); });
      // Every index is live, numbered by lowest index: the groups come by their lowest index.
      const uint64_t count = sets.number([](uint64_t) { return false; });
      return group_ids(v, n, count, [&](uint64_t u) -> std::optional<uint64_t> {
        return sets.number_of(static_cast<uint32_t>(u));
      });
    }
  }
  return group_components(v, adjacency::connected_components(v.graph()));
}

template <class View>
CommunityIds communities_to_ids(const View& v, const adjacency::CommunityResult& r) {
  CommunityIds out;
  out.modularity = r.modularity;
  out.communities.reserve(r.communities.size());
  for (const auto& members : r.communities) out.communities.push_back(ids_of(v, members));
  order_groups(out.communities);
  // Numbers follow the order of the communities' lowest members.
  out.node_to_community.reserve(v.graph().node_count());
  for (uint64_t c = 0; c < out.communities.size(); ++c) {
    for (NodeId id : out.communities[c]) out.node_to_community.emplace_back(id, c);
  }
  sort_by_first(out.node_to_community);
  return out;
}

}  // namespace detail

// ---- the operations ----
//
// Each operation is called as op(view, arguments...) and declares what a copy made for it must
// hold (copy_needs.h): whether it reads edge weights (`op.weights`) and whether it reads in-lists
// (`op.in_lists`, which may ask for in-lists by source alone), or only the ends of each
// relationship (`op.out_lists`). A copy without the lists an operation reads throws
// std::logic_error where they are read.

template <EdgeWeights W, InLists I, class F>
struct Operation : F {
  static constexpr EdgeWeights weights = W;
  static constexpr InLists in_lists = I;
  static constexpr OutLists out_lists = OutLists::Build;
};

// An operation that reads edge weights, and one that does not; both read in-lists.
template <class F>
constexpr Operation<EdgeWeights::Read, InLists::Build, F> reads_weights(F f) {
  return {f};
}
template <class F>
constexpr Operation<EdgeWeights::Skip, InLists::Build, F> ignores_weights(F f) {
  return {f};
}
// The same operation, declared to follow out-lists only.
template <EdgeWeights W, class F>
constexpr Operation<W, InLists::Skip, F> out_lists_only(Operation<W, InLists::Build, F> op) {
  return {static_cast<F>(op)};
}
// An operation that reads no lists of a copy: what it reads (`I`) is made from the store's lists.
template <InLists I, class F>
struct ListlessOperation : Operation<EdgeWeights::Skip, I, F> {
  static constexpr OutLists out_lists = OutLists::Skip;
};
// An operation that only joins the two ends of each relationship, in any order: a copy made for
// it holds no lists.
template <class F>
constexpr ListlessOperation<InLists::Skip, F> links_only(F f) {
  return {f};
}
// An operation that gathers along in-lists by ascending source and reads nothing else of the
// lists: a copy made for it holds only those (AlgorithmBridge::source_lists).
template <class F>
constexpr ListlessOperation<InLists::BySource, F> source_lists_only(F f) {
  return {f};
}

// ---- centralities ----

inline constexpr auto degree_centrality =
    out_lists_only(ignores_weights([](const auto& v) -> Scores {
      return detail::scores_to_ids(v, adjacency::degree_centrality(v.graph(), false));
    }));

inline constexpr auto betweenness_centrality =
    out_lists_only(ignores_weights([](const auto& v, bool normalized) -> Scores {
      return detail::scores_to_ids(v, adjacency::betweenness_centrality(v.graph(), normalized));
    }));

inline constexpr auto closeness_centrality = out_lists_only(ignores_weights([](const auto& v,
                                                                               bool normalized)
                                                                                -> Scores {
  return detail::scores_to_ids(v, adjacency::closeness_centrality(v.graph(), {normalized, false}));
}));

// On a copy made with in-lists by source the rounds read those; on any other view, its graph.
inline constexpr auto pagerank =
    source_lists_only([](const auto& v, double damping, uint64_t max_iter) -> Scores {
      const adjacency::PageRankParams params{damping, 1e-9, max_iter};
      if constexpr (requires { v.source_lists(); }) {
        if (v.has_source_lists())
          return detail::scores_to_ids(v, adjacency::pagerank(v.source_lists(), params));
      }
      return detail::scores_to_ids(v, adjacency::pagerank(v.graph(), params));
    });

// ---- paths and distances ----

inline constexpr auto bfs_path = out_lists_only(ignores_weights([](const auto& v, NodeId source,
                                                                   NodeId target)
                                                                    -> std::optional<IdPath> {
  auto ends = detail::index_pair(v, source, target);
  if (!ends) return std::nullopt;
  const auto tree = adjacency::bfs_shortest_paths({ends->second, &v.graph(), ends->first, true});
  auto path = adjacency::reconstruct_path(tree, ends->second);
  if (!path) return std::nullopt;
  return detail::ids_of(v, *path);
}));

inline constexpr auto dijkstra_path = out_lists_only(
    reads_weights([](const auto& v, NodeId source, NodeId target) -> std::optional<CostPath> {
      auto ends = detail::index_pair(v, source, target);
      if (!ends) return std::nullopt;
      const NodeIndex t = ends->second;
      const auto tree = adjacency::dijkstra_shortest_paths({t, &v.graph(), ends->first, true});
      if (t >= tree.distances.size() || !tree.distances[t]) return std::nullopt;
      auto path = adjacency::reconstruct_path(tree, t);
      if (!path) return std::nullopt;
      return CostPath{*tree.distances[t], detail::ids_of(v, *path)};
    }));

// Without a heuristic every estimate is 0.0 (a Dijkstra search).
inline constexpr auto astar_path =
    out_lists_only(reads_weights([](const auto& v, NodeId source, NodeId target,
                                    const IdHeuristic& heuristic) -> std::optional<CostPath> {
      auto ends = detail::index_pair(v, source, target);
      if (!ends) return std::nullopt;
      adjacency::AstarHeuristic estimate;
      if (heuristic) estimate = [&](NodeIndex i) { return heuristic(v.id_of(i)); };
      auto r = adjacency::astar_search(v.graph(), ends->first, ends->second, estimate);
      if (!r) return std::nullopt;
      return CostPath{r->cost, detail::ids_of(v, r->path)};
    }));

// None for an unknown source and when a negative cycle is reachable.
inline constexpr auto bellman_ford_distances =
    out_lists_only(reads_weights([](const auto& v, NodeId source) -> std::optional<Scores> {
      auto s = v.index_of(source);
      if (!s) return std::nullopt;
      auto d = adjacency::bellman_ford(v.graph(), *s);
      if (!d) return std::nullopt;
      return detail::distances_to_ids(v, *d);
    }));

inline constexpr auto floyd_warshall_distances =
    out_lists_only(reads_weights([](const auto& v) -> PairValues {
      const auto m = adjacency::floyd_warshall(v.graph());
      // Rows and columns by ascending id: the pairs come out in order, with no sort of them all.
      std::vector<std::pair<NodeId, size_t>> by_id;
      by_id.reserve(m.nodes.size());
      for (size_t i = 0; i < m.nodes.size(); ++i) by_id.emplace_back(v.id_of(m.nodes[i]), i);
      detail::sort_by_first(by_id);
      PairValues out;
      out.reserve(m.values.size());
      for (const auto& [row_id, i] : by_id) {
        poll_interrupt();
        for (const auto& [column_id, j] : by_id)
          out.emplace_back(IdPair{row_id, column_id}, m.at(i, j));
      }
      return out;
    }));

// None when a negative cycle is reachable from some node (there are no shortest distances).
inline constexpr auto all_pairs_distances =
    out_lists_only(reads_weights([](const auto& v) -> std::optional<NestedDistances> {
      auto all = adjacency::all_pairs_driver(v.graph(), 0, v.graph().upper_node_bound());
      if (!all) return std::nullopt;
      NestedDistances out;
      out.reserve(all->size());
      for (const auto& [source, d] : *all) {
        poll_interrupt(static_cast<int32_t>(std::min<size_t>(1024, 1 + d.size() / 256)));
        out.emplace_back(v.id_of(source), detail::distances_to_ids(v, d));
      }
      detail::sort_by_first(out);
      return out;
    }));

// ---- structure ----

// Edges in acceptance order: lightest first, or heaviest first when `maximum`.
inline constexpr auto spanning_tree =
    out_lists_only(reads_weights([](const auto& v, bool maximum) -> WeightedEdges {
      WeightedEdges out;
      for (const auto& e : adjacency::spanning_tree(v.graph(), maximum)) {
        out.emplace_back(v.id_of(e.source), v.id_of(e.target), e.weight);
      }
      return out;
    }));

inline constexpr auto topological_sort =
    out_lists_only(ignores_weights([](const auto& v) -> TopologicalOrder {
      auto r = adjacency::topological_sort(v.graph());
      if (r.succeeded()) return {true, detail::ids_of(v, r.order)};
      TopologicalOrder out{false, detail::ids_of(v, r.left_over)};
      std::sort(out.nodes.begin(), out.nodes.end());
      return out;
    }));

inline constexpr auto is_dag = out_lists_only(ignores_weights(
    [](const auto& v) -> bool { return adjacency::topological_sort(v.graph()).succeeded(); }));

inline constexpr auto find_cycles = out_lists_only(ignores_weights([](const auto& v) -> Groups {
  Groups out;
  for (const auto& cycle : adjacency::find_cycles(v.graph()))
    out.push_back(detail::ids_of(v, cycle));
  return out;
}));

inline constexpr auto dag_longest_path =
    out_lists_only(ignores_weights([](const auto& v) -> std::optional<LengthPath> {
      auto r = adjacency::dag_longest_path(v.graph());
      if (!r) return std::nullopt;
      return LengthPath{r->length, detail::ids_of(v, r->path)};
    }));

inline constexpr auto dag_longest_path_weighted =
    out_lists_only(reads_weights([](const auto& v) -> std::optional<CostPath> {
      auto r = adjacency::dag_longest_path_weighted(v.graph());
      if (!r) return std::nullopt;
      return CostPath{r->cost, detail::ids_of(v, r->path)};
    }));

inline constexpr auto transitive_closure =
    out_lists_only(ignores_weights([](const auto& v) -> IdPairs {
      return detail::pairs_to_ids(v, adjacency::transitive_closure(v.graph()));
    }));

inline constexpr auto connected_components =
    links_only([](const auto& v) -> IdGroups { return detail::weak_components(v); });

inline constexpr auto strongly_connected_components =
    out_lists_only(ignores_weights([](const auto& v) -> IdGroups {
      return detail::group_components(v, adjacency::strongly_connected_components(v.graph()));
    }));

// ---- flows ----

inline constexpr auto max_flow = out_lists_only(
    reads_weights([](const auto& v, NodeId source, NodeId sink) -> std::optional<FlowResult> {
      auto ends = detail::index_pair(v, source, sink);
      if (!ends) return std::nullopt;
      const auto r = adjacency::max_flow(v.graph(), ends->first, ends->second);
      FlowResult out{r.max_flow, {}};
      out.flows.reserve(r.edge_flows.size());
      for (const auto& f : r.edge_flows)
        out.flows.emplace_back(IdPair{v.id_of(f.source), v.id_of(f.target)}, f.flow);
      detail::sort_by_first(out.flows);
      return out;
    }));

inline constexpr auto min_cut_capacity = out_lists_only(
    reads_weights([](const auto& v, NodeId source, NodeId sink) -> std::optional<double> {
      auto ends = detail::index_pair(v, source, sink);
      if (!ends) return std::nullopt;
      return adjacency::min_cut_capacity(v.graph(), ends->first, ends->second).cut_value;
    }));

// ---- colourings and matchings ----

inline constexpr auto node_coloring = ignores_weights([](const auto& v) -> NodeCounts {
  NodeCounts out;
  for (const auto& [i, c] : adjacency::node_coloring(v.graph())) out.emplace_back(v.id_of(i), c);
  detail::sort_by_first(out);
  return out;
});

inline constexpr auto edge_coloring = ignores_weights([](const auto& v) -> PairCounts {
  PairCounts out;
  for (const auto& [p, c] : adjacency::edge_coloring(v.graph())) {
    out.emplace_back(IdPair{v.id_of(p.first), v.id_of(p.second)}, c);
  }
  detail::sort_by_first(out);
  return out;
});

inline constexpr auto chromatic_number = ignores_weights(
    [](const auto& v) -> uint64_t { return adjacency::chromatic_number(v.graph()); });

inline constexpr auto max_weight_matching = reads_weights([](const auto& v) -> IdPairs {
  return detail::pairs_to_ids(v, adjacency::max_weight_matching(v.graph(), false));
});

inline constexpr auto max_cardinality_matching = ignores_weights([](const auto& v) -> IdPairs {
  return detail::pairs_to_ids(v, adjacency::max_cardinality_matching(v.graph()));
});

// ---- communities ----

inline constexpr auto louvain_communities =
    reads_weights([](const auto& v, std::optional<double> resolution) -> CommunityIds {
      return detail::communities_to_ids(v, adjacency::louvain(v.graph(), resolution, 100));
    });

inline constexpr auto label_propagation_communities =
    ignores_weights([](const auto& v) -> CommunityIds {
      return detail::communities_to_ids(v, adjacency::label_propagation(v.graph(), 50));
    });

inline constexpr auto girvan_newman_communities =
    ignores_weights([](const auto& v, uint64_t k) -> CommunityIds {
      return detail::communities_to_ids(v, adjacency::girvan_newman(v.graph(), k));
    });

}  // namespace zub::bridge
