// The filtered shortest-path search every store gets: one-sided and layered, over ids, walking
// each node's relationships through the store's visiting reads.
#include <algorithm>
#include <unordered_map>

#include "graph/storage/graph_backend.h"
#include "graph/storage/property_equality.h"
#include "result/error.h"

namespace zub {

bool PathFilter::accepts(const GraphEdge& edge) const {
  if (!types.empty() && std::find(types.begin(), types.end(), edge.rel_type) == types.end())
    return false;
  for (const auto& [key, value] : properties) {
    const PropertyValue* held = edge.properties.find(key);
    if (!held || !storage::property_equals(*held, value)) return false;
  }
  return true;
}

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// Each relationship the filter lets the search take from `id`, with the node it leads to.
template <class F>
void walk_filtered(const GraphReader& g, NodeId id, const PathFilter& filter, F&& step) {
  auto out = [&](const RelationshipView& r) {
    if (filter.accepts(*r.edge)) step(r, r.end);
    return true;
  };
  auto in = [&](const RelationshipView& r) {
    if (filter.accepts(*r.edge)) step(r, r.start);
    return true;
  };
  if (filter.direction != PathDirection::Incoming) g.for_each_outgoing(id, out);
  if (filter.direction != PathDirection::Outgoing) g.for_each_incoming(id, in);
}

}  // namespace

std::vector<IdPath> GraphReader::shortest_paths(NodeId start, NodeId end, const PathFilter& filter,
                                                bool all) const {
  if (filter.min_length > 1)
    throw Error::InvalidArgument("a shortest path search takes a minimum length of 0 or 1");
  std::vector<IdPath> out;
  if (!get_node(start) || !get_node(end)) return out;
  if (start == end && filter.min_length == 0) {
    out.push_back(IdPath{{start}, {}});
    return out;
  }

  // Layered search: every (node, relationship) one step closer to the start is a predecessor, in
  // the order found, chained through one flat array. The end is reached only by a relationship,
  // under its own entry, so a search from a node to itself finds the cycles back to it.
  struct Pred {
    NodeId from;
    RelationshipId rel;
    uint32_t next;
  };
  struct Seen {
    uint64_t dist;
    uint32_t head = kNone, tail = kNone;
  };
  std::vector<Pred> preds;
  std::unordered_map<NodeId, Seen> seen;
  Seen target{UINT64_MAX};
  auto add_pred = [&](Seen& to, NodeId from, RelationshipId rel) {
    const uint32_t i = static_cast<uint32_t>(preds.size());
    preds.push_back({from, rel, kNone});
    if (to.tail == kNone)
      to.head = i;
    else
      preds[to.tail].next = i;
    to.tail = i;
  };
  std::vector<NodeId> queue{start};
  seen[start] = Seen{0};
  const uint64_t max_length = filter.max_length.value_or(UINT64_MAX);
  for (size_t at = 0; at < queue.size(); ++at) {
    const NodeId c = queue[at];
    const uint64_t d = seen[c].dist;
    if (target.dist <= d || d >= max_length) break;
    if (!all && target.head != kNone) break;
    walk_filtered(*this, c, filter, [&](const RelationshipView& r, NodeId n) {
      if (n == end) {
        if (target.dist == UINT64_MAX) target.dist = d + 1;
        if (target.dist == d + 1 && (all || target.head == kNone)) add_pred(target, c, r->id);
        return;
      }
      auto [it, fresh] = seen.try_emplace(n, Seen{d + 1});
      if (fresh) {
        add_pred(it->second, c, r->id);
        queue.push_back(n);
      } else if (all && it->second.dist == d + 1) {
        add_pred(it->second, c, r->id);
      }
    });
  }
  if (target.head == kNone) return out;

  // Walk back from the end through the predecessor lists with an explicit stack; each frame is a
  // node of the partial path, the relationship leaving it towards the end, and the next entry.
  struct Frame {
    NodeId node;
    RelationshipId rel;
    uint32_t next;
  };
  std::vector<Frame> stack{{end, 0, target.head}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (stack.size() > 1 && f.node == start) {
      IdPath path;
      for (size_t i = stack.size(); i-- > 0;) {
        path.nodes.push_back(stack[i].node);
        if (i > 0) path.relationships.push_back(stack[i].rel);
      }
      out.push_back(std::move(path));
      if (!all) break;
      stack.pop_back();
      continue;
    }
    if (f.next == kNone) {
      stack.pop_back();
      continue;
    }
    const Pred& p = preds[f.next];
    f.next = p.next;
    stack.push_back({p.from, p.rel, p.from == start ? kNone : seen[p.from].head});
  }
  return out;
}

}  // namespace zub
