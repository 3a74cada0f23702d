// Shortest paths over the slots of a PropertyGraph: every relationship costing one, neighbours
// taken in list order (newest relationship first); among equally short paths, the one a
// breadth-first search from the start finds first.
#include <deque>

#include "graph/storage/property_graph.h"

namespace zub {

using storage::kNoSlot;

std::optional<GraphPath> PropertyGraph::shortest_path(NodeId start, NodeId end) const {
  const uint32_t s = node_slot(start);
  const uint32_t t = node_slot(end);
  if (s == storage::IdMap::kAbsent || t == storage::IdMap::kAbsent) return std::nullopt;
  if (s == t) return GraphPath(graph_.node(s));
  // The two-sided search returns exactly the path the breadth-first search finds first.
  std::optional<IdPath> ids = two_sided_path(s, t, PathFilter{});
  if (!ids) return std::nullopt;
  GraphPath path(graph_.node(s));
  for (size_t i = 0; i < ids->relationships.size(); ++i) {
    path.push(graph_.edge(edge_slot(ids->relationships[i])),
              graph_.node(node_slot(ids->nodes[i + 1])));
  }
  return path;
}

std::vector<GraphPath> PropertyGraph::all_shortest_paths(NodeId start, NodeId end) const {
  std::vector<GraphPath> out;
  const uint32_t s = node_slot(start);
  const uint32_t t = node_slot(end);
  if (s == storage::IdMap::kAbsent || t == storage::IdMap::kAbsent) return out;
  if (s == t) {
    out.emplace_back(graph_.node(s));
    return out;
  }

  // Layered search: every (node, relationship) one step closer to the start is a predecessor, in
  // the order found. Predecessor lists are chained through one flat array.
  constexpr uint64_t kUnseen = UINT64_MAX;
  struct Pred {
    uint32_t edge;
    uint32_t next;  // next entry of the same node's list, or kNoSlot
  };
  std::vector<uint64_t> dist(graph_.node_bound(), kUnseen);
  std::vector<uint32_t> head(graph_.node_bound(), kNoSlot), tail(graph_.node_bound(), kNoSlot);
  std::vector<Pred> preds;
  std::deque<uint32_t> queue{s};
  dist[s] = 0;
  auto add_pred = [&](uint32_t node, uint32_t edge) {
    const uint32_t i = static_cast<uint32_t>(preds.size());
    preds.push_back({edge, kNoSlot});
    if (tail[node] == kNoSlot)
      head[node] = i;
    else
      preds[tail[node]].next = i;
    tail[node] = i;
  };
  while (!queue.empty()) {
    const uint32_t c = queue.front();
    queue.pop_front();
    const uint64_t d = dist[c];
    // Every node that can lie on a shortest path has been expanded.
    if (dist[t] != kUnseen && dist[t] < d) break;
    for (const storage::ListEntry& x : graph_.out_list(c)) {
      const uint32_t e = x.edge, n = x.node;
      if (dist[n] == kUnseen) {
        dist[n] = d + 1;
        add_pred(n, e);
        queue.push_back(n);
      } else if (dist[n] == d + 1) {
        add_pred(n, e);
      }
    }
  }
  if (dist[t] == kUnseen) return out;

  // Walk back from the end through the predecessor lists with an explicit stack: each frame is a
  // node on the partial path and the predecessor entry it continues with.
  struct Frame {
    uint32_t node;
    uint32_t edge;  // relationship into `node` on the current partial path
    uint32_t next;  // next predecessor entry to try
  };
  std::vector<Frame> stack{{t, kNoSlot, head[t]}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.node == s) {
      // The stack holds the path from the end (bottom) to the start (top).
      GraphPath path(graph_.node(s));
      for (size_t i = stack.size() - 1; i-- > 0;)
        path.push(graph_.edge(stack[i].edge), graph_.node(stack[i].node));
      out.push_back(std::move(path));
      stack.pop_back();
      continue;
    }
    if (f.next == kNoSlot) {
      stack.pop_back();
      continue;
    }
    const Pred& p = preds[f.next];
    f.edge = p.edge;
    f.next = p.next;
    stack.push_back({graph_.edge_start(p.edge), kNoSlot, head[graph_.edge_start(p.edge)]});
  }
  return out;
}

}  // namespace zub

namespace zub {

namespace {

// Slot -> value for the few slots a search touches: open addressing, so a search costs what it
// reads rather than the size of the graph.
template <class V>
class SlotTable {
 public:
  SlotTable() : cells_(64) {}
  V* find(uint32_t slot) {
    for (size_t i = hash(slot);; i = (i + 1) & (cells_.size() - 1)) {
      if (cells_[i].slot == slot) return &cells_[i].value;
      if (cells_[i].slot == kNoSlot) return nullptr;
    }
  }
  // Adds a slot not yet present.
  void insert(uint32_t slot, V value) {
    if ((size_ + 1) * 2 > cells_.size()) grow();
    place(slot, value);
    ++size_;
  }

 private:
  struct Cell {
    uint32_t slot = kNoSlot;
    V value{};
  };
  size_t hash(uint32_t slot) const {
    return (uint64_t(slot) * 0x9E3779B97F4A7C15ULL >> 20) & (cells_.size() - 1);
  }
  void place(uint32_t slot, V value) {
    size_t i = hash(slot);
    while (cells_[i].slot != kNoSlot) i = (i + 1) & (cells_.size() - 1);
    cells_[i] = Cell{slot, value};
  }
  void grow() {
    std::vector<Cell> old(cells_.size() * 2);
    old.swap(cells_);
    for (const Cell& c : old)
      if (c.slot != kNoSlot) place(c.slot, c.value);
  }

  std::vector<Cell> cells_;
  size_t size_ = 0;
};

PathDirection reversed(PathDirection d) {
  switch (d) {
    case PathDirection::Outgoing:
      return PathDirection::Incoming;
    case PathDirection::Incoming:
      return PathDirection::Outgoing;
    default:
      return d;
  }
}

}  // namespace

// Each relationship of node slot `u` the filter lets a search take along `dir`, in walk order,
// with the slot it leads to.
template <class Graph, class F>
static void walk_slots(const Graph& g, uint32_t u, PathDirection dir, const PathFilter& filter,
                       F&& step) {
  if (dir != PathDirection::Incoming) {
    for (const storage::ListEntry& x : g.out_list(u))
      if (filter.accepts(g.edge(x.edge))) step(x.edge, x.node);
  }
  if (dir != PathDirection::Outgoing) {
    for (const storage::ListEntry& x : g.in_list(u))
      if (filter.accepts(g.edge(x.edge))) step(x.edge, x.node);
  }
}

// The one-sided search returns, among the shortest paths, the least by the sequence of each
// step's place in its node's walk (its queue holds every layer in that order). Two breadth-first
// searches, each growing by a whole layer, the smaller side first, meet at distance d; the meeting
// layer's node first in the forward queue starts the same path's remaining steps, which are then
// taken greedily: at each node, the first relationship in walk order to a node one step closer to
// the end (the backward search knows those distances exactly).
std::optional<IdPath> PropertyGraph::two_sided_path(uint32_t s, uint32_t t,
                                                    const PathFilter& filter) const {
  struct Forward {
    uint32_t edge;   // relationship of first discovery
    uint32_t from;   // node it was discovered from
    uint32_t order;  // place in the forward queue
  };
  SlotTable<Forward> fwd;
  SlotTable<uint32_t> bwd;  // distance to the end
  std::vector<uint32_t> fcur{s}, bcur{t}, next;
  fwd.insert(s, Forward{kNoSlot, kNoSlot, 0});
  bwd.insert(t, 0);
  uint32_t order = 1;
  uint64_t a = 0, b = 0;  // layers done on each side; no path is shorter than a + b + 1
  const uint64_t max_length = filter.max_length.value_or(UINT64_MAX);
  const PathDirection back = reversed(filter.direction);
  uint32_t meet = kNoSlot;
  while (meet == kNoSlot) {
    if (fcur.empty() || bcur.empty() || a + b + 1 > max_length) return std::nullopt;
    next.clear();
    if (fcur.size() <= bcur.size()) {
      // The first node of the new layer that the backward side knows is the meeting node.
      for (size_t i = 0; i < fcur.size() && meet == kNoSlot; ++i) {
        const uint32_t u = fcur[i];
        walk_slots(graph_, u, filter.direction, filter, [&](uint32_t e, uint32_t x) {
          if (meet != kNoSlot || fwd.find(x)) return;
          fwd.insert(x, Forward{e, u, order++});
          if (bwd.find(x)) meet = x;
          next.push_back(x);
        });
      }
      ++a;
      fcur.swap(next);
    } else {
      // Every node of the new layer that the forward side knows lies on a shortest path; the one
      // first in the forward queue is the meeting node.
      uint32_t best = UINT32_MAX;
      for (uint32_t v : bcur) {
        walk_slots(graph_, v, back, filter, [&](uint32_t, uint32_t y) {
          if (bwd.find(y)) return;
          bwd.insert(y, static_cast<uint32_t>(b + 1));
          next.push_back(y);
          if (const Forward* f = fwd.find(y); f && f->order < best) {
            best = f->order;
            meet = y;
          }
        });
      }
      ++b;
      bcur.swap(next);
    }
  }

  IdPath path;
  std::vector<uint32_t> back_steps;  // relationships from the meeting node back to the start
  for (uint32_t x = meet; x != s;) {
    const Forward* f = fwd.find(x);
    back_steps.push_back(f->edge);
    x = f->from;
  }
  path.nodes.push_back(node_id(s));
  uint32_t at = s;
  auto step_to = [&](uint32_t e) {
    at = graph_.edge_start(e) == at ? graph_.edge_end(e) : graph_.edge_start(e);
    path.relationships.push_back(graph_.edge(e).id);
    path.nodes.push_back(node_id(at));
  };
  for (auto it = back_steps.rbegin(); it != back_steps.rend(); ++it) step_to(*it);
  for (uint32_t left = *bwd.find(meet); left > 0; --left) {
    uint32_t chosen = kNoSlot;
    walk_slots(graph_, at, filter.direction, filter, [&](uint32_t e, uint32_t x) {
      if (chosen != kNoSlot) return;
      if (const uint32_t* d = bwd.find(x); d && *d == left - 1) chosen = e;
    });
    step_to(chosen);
  }
  return path;
}

std::vector<IdPath> PropertyGraph::shortest_paths(NodeId start, NodeId end,
                                                  const PathFilter& filter, bool all) const {
  const uint32_t s = node_slot(start);
  const uint32_t t = node_slot(end);
  if (filter.min_length > 1 || s == t || s == storage::IdMap::kAbsent ||
      t == storage::IdMap::kAbsent)
    return GraphReader::shortest_paths(start, end, filter, all);
  std::optional<IdPath> one = two_sided_path(s, t, filter);
  std::vector<IdPath> out;
  if (!one) return out;
  if (!all) {
    out.push_back(std::move(*one));
    return out;
  }
  // Every path has the length just found: the layered search need not look further.
  PathFilter bounded = filter;
  bounded.max_length = one->relationships.size();
  return GraphReader::shortest_paths(start, end, bounded, true);
}

}  // namespace zub
