// Shortest directed paths over the slots of a PropertyGraph: breadth-first, every relationship
// costing one, neighbours taken in outgoing-chain order (newest relationship first).
#include <deque>

#include "graph/storage/property_graph.h"

namespace zub {

using storage::kNoSlot;

std::optional<GraphPath> PropertyGraph::shortest_path(NodeId start, NodeId end) const {
  const uint32_t s = node_slot(start);
  const uint32_t t = node_slot(end);
  if (s == storage::IdMap::kAbsent || t == storage::IdMap::kAbsent) return std::nullopt;
  if (s == t) return GraphPath(graph_.node(s));

  // The first discovery of a node fixes its predecessor; the queue expands nodes in discovery
  // order, so among equally short paths the one found first wins.
  std::vector<uint32_t> pred_edge(graph_.node_bound(), kNoSlot);
  std::vector<bool> seen(graph_.node_bound(), false);
  std::deque<uint32_t> queue{s};
  seen[s] = true;
  bool found = false;
  while (!queue.empty() && !found) {
    const uint32_t c = queue.front();
    queue.pop_front();
    for (uint32_t e = graph_.out_head(c); e != kNoSlot; e = graph_.next_out(e)) {
      const uint32_t n = graph_.edge_end(e);
      if (seen[n]) continue;
      seen[n] = true;
      pred_edge[n] = e;
      if (n == t) {
        found = true;
        break;
      }
      queue.push_back(n);
    }
  }
  if (!found) return std::nullopt;

  std::vector<uint32_t> steps;  // relationship slots from t back to s
  for (uint32_t n = t; n != s; n = graph_.edge_start(pred_edge[n])) steps.push_back(pred_edge[n]);
  GraphPath path(graph_.node(s));
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    path.push(graph_.edge(*it), graph_.node(graph_.edge_end(*it)));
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
    for (uint32_t e = graph_.out_head(c); e != kNoSlot; e = graph_.next_out(e)) {
      const uint32_t n = graph_.edge_end(e);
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
