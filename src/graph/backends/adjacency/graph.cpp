#include "graph/backends/adjacency/graph.h"

#include <utility>

namespace zub::adjacency {

AdjacencyGraph::AdjacencyGraph(GraphConfig config) : config_(config) {
  // The hints only reserve room; no node exists until add_node.
  if (config_.initial_nodes && config_.adjacency_capacity && *config_.initial_nodes != 0) {
    out_edges_.reserve(*config_.initial_nodes);
    if (config_.directed) in_edges_.reserve(*config_.initial_nodes);
    is_free_.reserve(*config_.initial_nodes);
  }
}

NodeIndex AdjacencyGraph::add_node() {
  if (!free_node_ids_.empty()) {
    NodeIndex u = *free_node_ids_.begin();
    free_node_ids_.erase(free_node_ids_.begin());
    is_free_[u] = 0;
    ++node_count_;
    return u;
  }
  NodeIndex u = upper_node_bound_++;
  ++node_count_;
  size_t capacity = config_.adjacency_capacity.value_or(0);
  out_edges_.emplace_back().reserve(capacity);
  if (config_.directed) in_edges_.emplace_back().reserve(capacity);
  is_free_.push_back(0);
  return u;
}

bool AdjacencyGraph::add_edge(NodeIndex u, NodeIndex v, std::optional<double> weight) {
  if (!has_node(u) || !has_node(v)) return false;
  std::optional<uint64_t> edge_id;
  if (config_.edges_indexed) edge_id = next_edge_id_++;
  out_edges_[u].push_back(AdjacencyEntry{weight, edge_id, v, false});
  if (config_.directed) {
    ++adjacency_count_;
    in_edges_[v].push_back(AdjacencyEntry{weight, edge_id, u, edge_id.has_value()});
  } else {
    adjacency_count_ += 2;
    out_edges_[v].push_back(AdjacencyEntry{weight, edge_id, u, false});
  }
  return true;
}

bool AdjacencyGraph::swap_remove(std::vector<AdjacencyEntry>& list, NodeIndex target,
                                 const std::optional<uint64_t>& edge_id, bool match_id) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].target != target) continue;
    if (match_id && list[i].edge_id != edge_id) continue;
    if (i + 1 != list.size()) list[i] = list.back();
    list.pop_back();
    return true;
  }
  return false;
}

bool AdjacencyGraph::remove_edge(NodeIndex u, NodeIndex v, std::optional<uint64_t> edge_id) {
  if (!has_node(u) || !has_node(v)) return false;
  bool match_id = config_.edges_indexed;
  std::vector<AdjacencyEntry>& out = out_edges_[u];
  // Find the entry first so the copy is looked up by the id it actually carries.
  size_t i = 0;
  for (; i < out.size(); ++i) {
    if (out[i].target == v && (!match_id || out[i].edge_id == edge_id)) break;
  }
  if (i == out.size()) return false;
  std::optional<uint64_t> removed_id = out[i].edge_id;
  if (i + 1 != out.size()) out[i] = out.back();
  out.pop_back();
  if (config_.directed) {
    --adjacency_count_;
    swap_remove(in_edges_[v], u, removed_id, true);
  } else {
    adjacency_count_ -= 2;
    swap_remove(out_edges_[v], u, removed_id, true);
  }
  return true;
}

bool AdjacencyGraph::remove_node(NodeIndex u) {
  if (!has_node(u)) return false;
  std::vector<AdjacencyEntry> outs = std::exchange(out_edges_[u], {});
  std::vector<AdjacencyEntry> ins;
  if (config_.directed) ins = std::exchange(in_edges_[u], {});

  uint64_t removed_adjacencies = 0;
  if (config_.directed) {
    for (const AdjacencyEntry& e : outs) {
      ++removed_adjacencies;  // every out-entry is one edge, a self-loop included
      if (e.target != u) swap_remove(in_edges_[e.target], u, e.edge_id, true);
    }
    for (const AdjacencyEntry& e : ins) {
      if (e.target == u) continue;  // a self-loop, already counted from the out-list
      ++removed_adjacencies;
      swap_remove(out_edges_[e.target], u, e.edge_id, true);
    }
  } else {
    for (const AdjacencyEntry& e : outs) {
      // A self-loop has both its entries here (one each); any other edge has one here, one there.
      if (e.target == u) {
        removed_adjacencies += 1;
      } else {
        removed_adjacencies += 2;
        swap_remove(out_edges_[e.target], u, e.edge_id, true);
      }
    }
  }
  adjacency_count_ -= removed_adjacencies;
  free_node_ids_.insert(u);
  is_free_[u] = 1;
  --node_count_;
  return true;
}

std::span<const AdjacencyEntry> AdjacencyGraph::out_entries(NodeIndex u) const {
  if (u >= upper_node_bound_) return {};
  return out_edges_[u];
}

std::span<const AdjacencyEntry> AdjacencyGraph::in_entries(NodeIndex u) const {
  if (u >= upper_node_bound_ || !config_.directed) return {};
  return in_edges_[u];
}

std::vector<NodeIndex> AdjacencyGraph::node_indices() const {
  std::vector<NodeIndex> live;
  live.reserve(node_count_);
  for (NodeIndex u = 0; u < upper_node_bound_; ++u) {
    if (!is_free_[u]) live.push_back(u);
  }
  return live;
}

EdgeWalk::EdgeWalk(const AdjacencyGraph& graph) : graph_(&graph) {}

std::optional<EdgeView> EdgeWalk::next() {
  const uint64_t bound = graph_->upper_node_bound();
  while (source_ < bound) {
    if (graph_->has_node(source_)) {
      std::span<const AdjacencyEntry> list = graph_->out_entries(source_);
      while (position_ < list.size()) {
        const AdjacencyEntry& e = list[position_++];
        if (!e.flag) return EdgeView{source_, e.target, e.weight, e.edge_id};
      }
    }
    ++source_;
    position_ = 0;
  }
  return std::nullopt;
}

}  // namespace zub::adjacency
