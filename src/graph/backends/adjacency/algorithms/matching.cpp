#include "graph/backends/adjacency/algorithms/matching.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "result/interrupt.h"
#include "result/interruptible_fill.h"
#include "result/interruptible_sort.h"

namespace zub::adjacency {
namespace {

using Vertex = int64_t;  // compact vertex number: rank among the live indexes
constexpr Vertex kNil = -1;

// A list per vertex, all in one array: millions of lists are made and freed at once (freeing as
// many vectors took a good part of a second, unpolled, as an interrupted call ended).
struct VertexLists {
  std::vector<uint64_t> offset;  // per vertex, and one past the last
  std::vector<Vertex> items;

  size_t size() const { return offset.size() - 1; }
  std::span<const Vertex> operator[](size_t v) const {
    return {items.data() + offset[v], items.data() + offset[v + 1]};
  }
};

// Distinct neighbours per compact vertex, ascending, self-loops dropped.
// Millions of nodes take a good part of a second to prepare and to read back: every such loop
// polls per node or per block of nodes, weighed by the entries read, and per-node arrays are made
// in polled blocks.
VertexLists simple_neighbours(const AdjacencyGraph& graph, const std::vector<NodeIndex>& nodes,
                              const std::vector<Vertex>& rank) {
  VertexLists adj;
  StridedPoll poll;
  uint64_t entries = 0;
  polled_for(0, nodes.size(), poll, [&](size_t r) {
    entries += graph.out_entries(nodes[r]).size() + graph.in_entries(nodes[r]).size();
  });
  adj.items.reserve(entries);  // no growth copying hundreds of megabytes between two polls
  interruptible_resize<uint64_t>(adj.offset, nodes.size() + 1, 0);
  for (size_t r = 0; r < nodes.size(); ++r) {
    NodeIndex u = nodes[r];
    const auto out = graph.out_entries(u);
    const auto in = graph.in_entries(u);
    poll(1 + 4 * (out.size() + in.size()));  // a small sort
    const auto first = static_cast<std::ptrdiff_t>(adj.items.size());
    for (const AdjacencyEntry& e : out) {
      if (e.target != u) adj.items.push_back(rank[e.target]);
    }
    for (const AdjacencyEntry& e : in) {
      if (e.target != u) adj.items.push_back(rank[e.target]);
    }
    std::sort(adj.items.begin() + first, adj.items.end());
    adj.items.erase(std::unique(adj.items.begin() + first, adj.items.end()), adj.items.end());
    adj.offset[r + 1] = adj.items.size();
  }
  return adj;
}

Matching to_pairs(const std::vector<NodeIndex>& nodes, const std::vector<Vertex>& partner) {
  Matching pairs;
  StridedPoll poll;
  polled_for(0, partner.size(), poll, [&](size_t v) {
    if (partner[v] != kNil && static_cast<Vertex>(v) < partner[v]) {
      pairs.emplace_back(nodes[v], nodes[static_cast<size_t>(partner[v])]);
    }
  });
  return pairs;  // nodes ascending by rank, so pairs come out ascending
}

// Each live index's compact number, kNil for free indexes.
std::vector<Vertex> ranks(const AdjacencyGraph& graph, const std::vector<NodeIndex>& nodes) {
  std::vector<Vertex> rank = interruptible_vector(graph.upper_node_bound(), kNil);
  StridedPoll poll;
  polled_for(0, nodes.size(), poll, [&](size_t r) { rank[nodes[r]] = static_cast<Vertex>(r); });
  return rank;
}

// Edmonds' blossom algorithm: one alternating-tree search per exposed vertex (a failed search
// leaves its root exposed for good), blossoms contracted through `base`. Per-search state is reset
// only where the search touched it, so a graph of many small searches costs no quadratic time.
class CardinalityMatcher {
 public:
  explicit CardinalityMatcher(VertexLists adj)
      : adj_(std::move(adj)),
        n_(adj_.size()),
        match_(interruptible_vector(n_, kNil)),
        parent_(interruptible_vector(n_, kNil)),
        base_(interruptible_vector<Vertex>(n_, 0)),
        in_tree_(interruptible_vector<uint8_t>(n_, 0)),
        lca_mark_(interruptible_vector<uint64_t>(n_, 0)),
        blossom_mark_(interruptible_vector<uint64_t>(n_, 0)),
        touch_order_(interruptible_vector<uint64_t>(n_, 0)),
        next_member_(interruptible_vector(n_, kNil)),
        last_member_(interruptible_vector(n_, kNil)) {
    polled_for(0, n_, poll_, [&](size_t v) { base_[v] = static_cast<Vertex>(v); });
    // A search can reach every vertex: no growth copying tens of megabytes between two polls.
    touched_.reserve(n_);
    queue_.reserve(n_);
  }

  std::vector<Vertex> solve() {
    // A greedy start settles most vertices without any search.
    for (size_t v = 0; v < n_; ++v) {
      poll_(1 + adj_[v].size());
      if (match_[v] != kNil) continue;
      for (Vertex w : adj_[v]) {
        if (match_[w] == kNil) {
          match_[v] = w;
          match_[w] = static_cast<Vertex>(v);
          break;
        }
      }
    }
    for (size_t root = 0; root < n_; ++root) {
      poll_();
      if (match_[root] != kNil) continue;
      Vertex end = find_augmenting_path(static_cast<Vertex>(root));
      while (end != kNil) {
        Vertex pv = parent_[end], next = match_[pv];
        match_[end] = pv;
        match_[pv] = end;
        end = next;
      }
      reset_search();
    }
    return match_;
  }

 private:
  // A vertex's first touch in a search makes it the one member of its own base.
  void touch(Vertex v) {
    if (touched_flag(v)) return;
    touch_order_[v] = touched_.size();
    next_member_[v] = kNil;
    last_member_[v] = v;
    touched_.push_back(v);
  }
  bool touched_flag(Vertex v) const { return in_tree_[v] || parent_[v] != kNil; }

  void add_to_tree(Vertex v) {
    touch(v);
    in_tree_[v] = 1;
    queue_.push_back(v);
  }

  void reset_search() {
    poll_(touched_.size());
    for (Vertex v : touched_) {
      in_tree_[v] = 0;
      parent_[v] = kNil;
      base_[v] = v;
    }
    touched_.clear();
    queue_.clear();
  }

  Vertex lowest_common_ancestor(Vertex a, Vertex b) {
    ++lca_stamp_;
    for (;;) {
      a = base_[a];
      lca_mark_[a] = lca_stamp_;
      if (match_[a] == kNil) break;
      a = parent_[match_[a]];
    }
    for (;;) {
      b = base_[b];
      if (lca_mark_[b] == lca_stamp_) return b;
      b = parent_[match_[b]];
    }
  }

  void mark_base(Vertex b) {
    if (blossom_mark_[b] == blossom_stamp_) return;
    blossom_mark_[b] = blossom_stamp_;
    marked_.push_back(b);
  }

  void mark_path(Vertex v, Vertex b, Vertex child) {
    while (base_[v] != b) {
      mark_base(base_[v]);
      mark_base(base_[match_[v]]);
      touch(v);
      parent_[v] = child;
      child = match_[v];
      v = parent_[match_[v]];
    }
  }

  Vertex find_augmenting_path(Vertex root) {
    add_to_tree(root);
    for (size_t head = 0; head < queue_.size(); ++head) {
      poll_(1 + adj_[queue_[head]].size());
      Vertex v = queue_[head];
      for (Vertex to : adj_[v]) {
        if (base_[v] == base_[to] || match_[v] == to) continue;
        if (to == root || (match_[to] != kNil && parent_[match_[to]] != kNil)) {
          // An odd cycle: contract it into its base.
          Vertex current_base = lowest_common_ancestor(v, to);
          ++blossom_stamp_;
          marked_.clear();
          mark_path(v, current_base, to);
          mark_path(to, current_base, v);
          contract(current_base);
        } else if (parent_[to] == kNil) {
          touch(to);
          parent_[to] = v;
          if (match_[to] == kNil) return to;
          add_to_tree(match_[to]);
        }
      }
    }
    return kNil;
  }

  // Gives every touched vertex whose base is marked the base `b`, in the order the vertices were
  // touched (the queue order depends on it). They are the members of the marked bases: listed
  // and sorted when they are few next to the touched vertices, found by a scan of these when not,
  // as a scan per blossom makes a search with many blossoms quadratic in its size.
  void contract(Vertex b) {
    members_.clear();
    for (Vertex m : marked_) {
      for (Vertex x = m; x != kNil; x = next_member_[x]) members_.push_back(x);
    }
    for (Vertex m : marked_) {
      if (m == b) continue;
      next_member_[last_member_[b]] = m;
      last_member_[b] = last_member_[m];
    }
    auto join = [&](Vertex x) {
      base_[x] = b;
      if (!in_tree_[x]) add_to_tree(x);
    };
    if (members_.size() * 16 < touched_.size()) {
      poll_(members_.size() * 8);
      std::sort(members_.begin(), members_.end(),
                [&](Vertex x, Vertex y) { return touch_order_[x] < touch_order_[y]; });
      for (Vertex x : members_) join(x);
    } else {
      // Only vertices of this tree can have their base inside the blossom.
      poll_(touched_.size());
      for (size_t i = 0; i < touched_.size(); ++i) {
        Vertex x = touched_[i];
        if (blossom_mark_[base_[x]] == blossom_stamp_) join(x);
      }
    }
  }

  VertexLists adj_;
  size_t n_;
  std::vector<Vertex> match_;
  std::vector<Vertex> parent_;
  std::vector<Vertex> base_;
  std::vector<uint8_t> in_tree_;
  std::vector<uint64_t> lca_mark_;
  std::vector<uint64_t> blossom_mark_;
  uint64_t lca_stamp_ = 0;
  uint64_t blossom_stamp_ = 0;
  std::vector<Vertex> touched_;
  std::vector<Vertex> queue_;
  // Per touched vertex: its place in touched_, and the members of its base as a list threaded
  // from the base through next_member_ to last_member_[base].
  std::vector<uint64_t> touch_order_;
  std::vector<Vertex> next_member_;
  std::vector<Vertex> last_member_;
  std::vector<Vertex> marked_;   // the bases marked for the blossom being contracted
  std::vector<Vertex> members_;  // the vertices whose base is among them
  StridedPoll poll_;
};

struct WeightedEdge {
  Vertex i;
  Vertex j;
  double w;
};

// The primal-dual blossom algorithm for maximum-weight matching in O(V^3) (Galil's formulation):
// vertex duals start at the largest weight, every stage grows alternating trees over tight edges,
// contracts and expands blossoms and adjusts duals until it augments or proves optimality.
// Blossom nesting can be as deep as the graph is large, so every walk over nested blossoms uses
// an explicit stack.
class WeightedMatcher {
 public:
  WeightedMatcher(size_t nvertex, std::vector<WeightedEdge> edges)
      : nv_(static_cast<Vertex>(nvertex)), edges_(std::move(edges)) {}

  std::vector<Vertex> solve() {
    const Vertex nedge = static_cast<Vertex>(edges_.size());
    std::vector<Vertex> partner(static_cast<size_t>(nv_), kNil);
    if (nedge == 0) return partner;
    // Millions of vertices and edges take a good part of a second per pass: the arrays are made
    // and refilled in polled blocks, and every pass over them polls per block.
    const uint64_t nv = static_cast<uint64_t>(nv_), ne = static_cast<uint64_t>(nedge);
    double maxweight = 0.0;
    polled_for(0, ne, poll_, [&](Vertex k) { maxweight = std::max(maxweight, edges_[k].w); });
    interruptible_resize<Vertex>(endpoint_, 2 * ne, 0);
    polled_for(0, ne, poll_, [&](Vertex k) {
      endpoint_[2 * k] = edges_[k].i;
      endpoint_[2 * k + 1] = edges_[k].j;
    });
    // Each vertex's far ends in edge order, by counting.
    interruptible_resize<uint64_t>(neighbend_.offset, nv + 1, 0);
    polled_for(0, ne, poll_, [&](Vertex k) {
      ++neighbend_.offset[edges_[k].i + 1];
      ++neighbend_.offset[edges_[k].j + 1];
    });
    polled_for(0, nv, poll_, [&](Vertex v) { neighbend_.offset[v + 1] += neighbend_.offset[v]; });
    interruptible_resize<Vertex>(neighbend_.items, 2 * ne, 0);
    {
      std::vector<uint64_t> at = interruptible_vector<uint64_t>(nv, 0);
      polled_for(0, nv, poll_, [&](Vertex v) { at[v] = neighbend_.offset[v]; });
      polled_for(
          0, ne, poll_,
          [&](Vertex k) {
            neighbend_.items[at[edges_[k].i]++] = 2 * k + 1;
            neighbend_.items[at[edges_[k].j]++] = 2 * k;
          },
          4);
    }
    interruptible_resize(mate_, nv, kNil);
    interruptible_resize(label_, 2 * nv, 0);
    interruptible_resize(labelend_, 2 * nv, kNil);
    interruptible_resize<Vertex>(inblossom_, nv, 0);
    polled_for(0, nv, poll_, [&](Vertex v) { inblossom_[v] = v; });
    interruptible_resize(blossomparent_, 2 * nv, kNil);
    interruptible_resize(blossomchilds_, 2 * nv);
    interruptible_resize(blossombase_, 2 * nv, kNil);
    polled_for(0, nv, poll_, [&](Vertex v) { blossombase_[v] = v; });
    interruptible_resize(blossomendps_, 2 * nv);
    interruptible_resize(bestedge_, 2 * nv, kNil);
    interruptible_resize(blossombestedges_, 2 * nv);
    interruptible_resize<uint8_t>(has_bestedges_, 2 * nv, 0);
    interruptible_resize(bestedgeto_, 2 * nv, kNil);
    unusedblossoms_.reserve(nv);
    polled_for(0, nv, poll_, [&](Vertex i) { unusedblossoms_.push_back(2 * nv_ - 1 - i); });
    interruptible_resize(dualvar_, 2 * nv, 0.0);
    polled_for(0, nv, poll_, [&](Vertex v) { dualvar_[v] = maxweight; });
    interruptible_resize<uint8_t>(allowedge_, ne, 0);

    // Edges of the largest weight are tight under the starting duals: matching some of them
    // greedily keeps every invariant and spares whole stages on uniform graphs.
    polled_for(0, ne, poll_, [&](Vertex k) {
      const WeightedEdge& e = edges_[k];
      if (e.w == maxweight && mate_[e.i] == kNil && mate_[e.j] == kNil) {
        mate_[e.i] = 2 * k + 1;
        mate_[e.j] = 2 * k;
      }
    });

    for (Vertex stage = 0; stage < nv_; ++stage) {
      interruptible_fill(label_, 0);
      interruptible_fill(bestedge_, kNil);
      polled_for(nv, 2 * nv, poll_, [&](Vertex b) {
        blossombestedges_[b].clear();
        has_bestedges_[b] = 0;
      });
      interruptible_fill<uint8_t>(allowedge_, 0);
      queue_.clear();
      polled_for(0, nv, poll_, [&](Vertex v) {
        if (mate_[v] == kNil && label_[inblossom_[v]] == 0) assign_label(v, 1, kNil);
      });
      if (!run_stage()) break;
      // End of stage: expand S-blossoms whose dual reached zero.
      polled_for(nv, 2 * nv, poll_, [&](Vertex b) {
        if (blossomparent_[b] == kNil && blossombase_[b] >= 0 && label_[b] == 1 &&
            dualvar_[b] == 0) {
          expand_blossom(b, true);
        }
      });
    }
    polled_for(0, nv, poll_, [&](Vertex v) {
      if (mate_[v] >= 0) partner[v] = endpoint_[mate_[v]];
    });
    return partner;
  }

 private:
  double slack(Vertex k) const {
    const WeightedEdge& e = edges_[k];
    return dualvar_[e.i] + dualvar_[e.j] - 2 * e.w;
  }

  static Vertex wrap(Vertex j, size_t len) { return j < 0 ? j + static_cast<Vertex>(len) : j; }

  void leaves(Vertex b, std::vector<Vertex>& out) const {
    if (b < nv_) {
      out.push_back(b);
      return;
    }
    std::vector<Vertex> stack{b};
    while (!stack.empty()) {
      Vertex x = stack.back();
      stack.pop_back();
      if (x < nv_) {
        out.push_back(x);
        continue;
      }
      const auto& childs = blossomchilds_[x];
      for (size_t i = childs.size(); i-- > 0;) stack.push_back(childs[i]);
    }
  }

  std::vector<Vertex> leaves(Vertex b) const {
    std::vector<Vertex> out;
    leaves(b, out);
    return out;
  }

  void assign_label(Vertex w, int t, Vertex p) {
    for (;;) {
      Vertex b = inblossom_[w];
      label_[w] = label_[b] = t;
      labelend_[w] = labelend_[b] = p;
      bestedge_[w] = bestedge_[b] = kNil;
      if (t == 1) {
        leaves(b, queue_);
        return;
      }
      // b became a T-blossom: its mate becomes an S-vertex.
      Vertex base = blossombase_[b];
      w = endpoint_[mate_[base]];
      p = mate_[base] ^ 1;
      t = 1;
    }
  }

  // Traces back from v and w to find a new blossom (returns its base) or an augmenting path (-1).
  Vertex scan_blossom(Vertex v, Vertex w) {
    std::vector<Vertex> path;
    Vertex base = kNil;
    while (v != kNil || w != kNil) {
      Vertex b = inblossom_[v];
      if (label_[b] & 4) {
        base = blossombase_[b];
        break;
      }
      path.push_back(b);
      label_[b] = 5;
      if (labelend_[b] == kNil) {
        v = kNil;
      } else {
        v = endpoint_[labelend_[b]];
        b = inblossom_[v];
        v = endpoint_[labelend_[b]];
      }
      if (w != kNil) std::swap(v, w);
    }
    for (Vertex b : path) label_[b] = 1;
    return base;
  }

  void add_blossom(Vertex base, Vertex k) {
    Vertex v = edges_[k].i, w = edges_[k].j;
    Vertex bb = inblossom_[base], bv = inblossom_[v], bw = inblossom_[w];
    Vertex b = unusedblossoms_.back();
    unusedblossoms_.pop_back();
    blossombase_[b] = base;
    blossomparent_[b] = kNil;
    blossomparent_[bb] = b;
    std::vector<Vertex>& path = blossomchilds_[b];
    std::vector<Vertex>& endps = blossomendps_[b];
    path.clear();
    endps.clear();
    while (bv != bb) {
      blossomparent_[bv] = b;
      path.push_back(bv);
      endps.push_back(labelend_[bv]);
      v = endpoint_[labelend_[bv]];
      bv = inblossom_[v];
    }
    path.push_back(bb);
    std::reverse(path.begin(), path.end());
    std::reverse(endps.begin(), endps.end());
    endps.push_back(2 * k);
    while (bw != bb) {
      blossomparent_[bw] = b;
      path.push_back(bw);
      endps.push_back(labelend_[bw] ^ 1);
      w = endpoint_[labelend_[bw]];
      bw = inblossom_[w];
    }
    label_[b] = 1;
    labelend_[b] = labelend_[bb];
    dualvar_[b] = 0;
    for (Vertex x : leaves(b)) {
      if (label_[inblossom_[x]] == 2) queue_.push_back(x);
      inblossom_[x] = b;
    }
    // The least-slack edge from the new blossom to each neighbouring S-blossom, in bestedgeto_
    // (all kNil between calls) at the blossoms listed in `reached`.
    std::vector<Vertex> reached;
    auto consider = [&](Vertex e) {
      Vertex i = edges_[e].i, j = edges_[e].j;
      if (inblossom_[j] == b) std::swap(i, j);
      Vertex bj = inblossom_[j];
      if (bj != b && label_[bj] == 1) {
        Vertex& best = bestedgeto_[bj];
        if (best == kNil) {
          reached.push_back(bj);
          best = e;
        } else if (slack(e) < slack(best)) {
          best = e;
        }
      }
    };
    for (Vertex sub : path) {
      poll_();
      if (!has_bestedges_[sub]) {
        for (Vertex x : leaves(sub)) {
          for (Vertex p : neighbend_[x]) consider(p / 2);
        }
      } else {
        for (Vertex e : blossombestedges_[sub]) consider(e);
      }
      blossombestedges_[sub].clear();
      has_bestedges_[sub] = 0;
      bestedge_[sub] = kNil;
    }
    blossombestedges_[b].clear();
    std::sort(reached.begin(), reached.end());  // ascending blossom, as a scan would list them
    for (Vertex bj : reached) {
      blossombestedges_[b].push_back(bestedgeto_[bj]);
      bestedgeto_[bj] = kNil;
    }
    has_bestedges_[b] = 1;
    bestedge_[b] = kNil;
    for (Vertex e : blossombestedges_[b]) {
      if (bestedge_[b] == kNil || slack(e) < slack(bestedge_[b])) bestedge_[b] = e;
    }
  }

  void expand_blossom(Vertex top, bool endstage) {
    std::vector<Vertex> work{top};
    while (!work.empty()) {
      Vertex b = work.back();
      work.pop_back();
      for (Vertex s : blossomchilds_[b]) {
        blossomparent_[s] = kNil;
        if (s < nv_) {
          inblossom_[s] = s;
        } else if (endstage && dualvar_[s] == 0) {
          work.push_back(s);
        } else {
          for (Vertex x : leaves(s)) inblossom_[x] = s;
        }
      }
      if (!endstage && label_[b] == 2) relabel_expanded(b);
      label_[b] = labelend_[b] = kNil;
      blossomchilds_[b].clear();
      blossomendps_[b].clear();
      blossombase_[b] = kNil;
      blossombestedges_[b].clear();
      has_bestedges_[b] = 0;
      bestedge_[b] = kNil;
      unusedblossoms_.push_back(b);
    }
  }

  // A T-blossom expanded mid-stage: its children on the even path from the entry child to the
  // base get T and S labels; the others become unlabelled unless reachable.
  void relabel_expanded(Vertex b) {
    const std::vector<Vertex>& childs = blossomchilds_[b];
    const std::vector<Vertex>& endps = blossomendps_[b];
    const size_t len = childs.size();
    Vertex entrychild = inblossom_[endpoint_[labelend_[b] ^ 1]];
    Vertex j =
        static_cast<Vertex>(std::find(childs.begin(), childs.end(), entrychild) - childs.begin());
    Vertex jstep, endptrick;
    if (j & 1) {
      j -= static_cast<Vertex>(len);
      jstep = 1;
      endptrick = 0;
    } else {
      jstep = -1;
      endptrick = 1;
    }
    Vertex p = labelend_[b];
    while (j != 0) {
      label_[endpoint_[p ^ 1]] = 0;
      label_[endpoint_[endps[wrap(j - endptrick, len)] ^ endptrick ^ 1]] = 0;
      assign_label(endpoint_[p ^ 1], 2, p);
      allowedge_[endps[wrap(j - endptrick, len)] / 2] = 1;
      j += jstep;
      p = endps[wrap(j - endptrick, len)] ^ endptrick;
      allowedge_[p / 2] = 1;
      j += jstep;
    }
    Vertex bv = childs[wrap(j, len)];
    label_[endpoint_[p ^ 1]] = label_[bv] = 2;
    labelend_[endpoint_[p ^ 1]] = labelend_[bv] = p;
    bestedge_[bv] = kNil;
    j += jstep;
    while (childs[wrap(j, len)] != entrychild) {
      bv = childs[wrap(j, len)];
      if (label_[bv] == 1) {
        j += jstep;
        continue;
      }
      Vertex reached = kNil;
      for (Vertex x : leaves(bv)) {
        if (label_[x] != 0) {
          reached = x;
          break;
        }
      }
      if (reached != kNil) {
        label_[reached] = 0;
        label_[endpoint_[mate_[blossombase_[bv]]]] = 0;
        assign_label(reached, 2, labelend_[reached]);
      }
      j += jstep;
    }
  }

  // Swaps matched and unmatched edges on the even path from v to the base of b, making v the base.
  void augment_blossom(Vertex top, Vertex top_v) {
    std::vector<std::pair<Vertex, Vertex>> tasks{{top, top_v}};
    while (!tasks.empty()) {
      auto [b, v] = tasks.back();
      tasks.pop_back();
      Vertex t = v;
      while (blossomparent_[t] != b) t = blossomparent_[t];
      if (t >= nv_) tasks.emplace_back(t, v);
      std::vector<Vertex>& childs = blossomchilds_[b];
      std::vector<Vertex>& endps = blossomendps_[b];
      const size_t len = childs.size();
      const Vertex i =
          static_cast<Vertex>(std::find(childs.begin(), childs.end(), t) - childs.begin());
      Vertex j = i, jstep, endptrick;
      if (i & 1) {
        j -= static_cast<Vertex>(len);
        jstep = 1;
        endptrick = 0;
      } else {
        jstep = -1;
        endptrick = 1;
      }
      while (j != 0) {
        j += jstep;
        t = childs[wrap(j, len)];
        Vertex p = endps[wrap(j - endptrick, len)] ^ endptrick;
        if (t >= nv_) tasks.emplace_back(t, endpoint_[p]);
        j += jstep;
        t = childs[wrap(j, len)];
        if (t >= nv_) tasks.emplace_back(t, endpoint_[p ^ 1]);
        mate_[endpoint_[p]] = p ^ 1;
        mate_[endpoint_[p ^ 1]] = p;
      }
      std::rotate(childs.begin(), childs.begin() + i, childs.end());
      std::rotate(endps.begin(), endps.begin() + i, endps.end());
      // The sub-blossom tasks still pending do not change which vertex is the base: v.
      blossombase_[b] = v;
    }
  }

  void augment_matching(Vertex k) {
    const std::pair<Vertex, Vertex> starts[2] = {{edges_[k].i, 2 * k + 1}, {edges_[k].j, 2 * k}};
    for (auto [s, p] : starts) {
      for (;;) {
        Vertex bs = inblossom_[s];
        if (bs >= nv_) augment_blossom(bs, s);
        mate_[s] = p;
        if (labelend_[bs] == kNil) break;
        Vertex t = endpoint_[labelend_[bs]];
        Vertex bt = inblossom_[t];
        s = endpoint_[labelend_[bt]];
        Vertex j = endpoint_[labelend_[bt] ^ 1];
        if (bt >= nv_) augment_blossom(bt, j);
        mate_[j] = labelend_[bt];
        p = labelend_[bt] ^ 1;
      }
    }
  }

  // One stage; true when it augmented the matching.
  bool run_stage() {
    for (;;) {
      while (!queue_.empty()) {
        Vertex v = queue_.back();
        queue_.pop_back();
        const std::span<const Vertex> ends = neighbend_[v];
        poll_(1 + ends.size());
        for (Vertex p : ends) {
          Vertex k = p / 2;
          Vertex w = endpoint_[p];
          if (inblossom_[v] == inblossom_[w]) continue;
          double kslack = 0.0;
          if (!allowedge_[k]) {
            kslack = slack(k);
            if (kslack <= 0) allowedge_[k] = 1;
          }
          if (allowedge_[k]) {
            if (label_[inblossom_[w]] == 0) {
              assign_label(w, 2, p ^ 1);
            } else if (label_[inblossom_[w]] == 1) {
              Vertex base = scan_blossom(v, w);
              if (base >= 0) {
                add_blossom(base, k);
              } else {
                augment_matching(k);
                return true;
              }
            } else if (label_[w] == 0) {
              label_[w] = 2;
              labelend_[w] = p ^ 1;
            }
          } else if (label_[inblossom_[w]] == 1) {
            Vertex b = inblossom_[v];
            if (bestedge_[b] == kNil || kslack < slack(bestedge_[b])) bestedge_[b] = k;
          } else if (label_[w] == 0) {
            if (bestedge_[w] == kNil || kslack < slack(bestedge_[w])) bestedge_[w] = k;
          }
        }
      }

      // No tight edge left to follow: change the duals (each change reads every vertex, polled
      // per block).
      const uint64_t nv = static_cast<uint64_t>(nv_);
      int deltatype = 1;
      double delta = std::numeric_limits<double>::infinity();
      polled_for(0, nv, poll_, [&](Vertex v) { delta = std::min(delta, dualvar_[v]); });
      Vertex deltaedge = kNil, deltablossom = kNil;
      polled_for(0, nv, poll_, [&](Vertex v) {
        if (label_[inblossom_[v]] == 0 && bestedge_[v] != kNil) {
          double d = slack(bestedge_[v]);
          if (d < delta) {
            delta = d;
            deltatype = 2;
            deltaedge = bestedge_[v];
          }
        }
      });
      polled_for(0, 2 * nv, poll_, [&](Vertex b) {
        if (blossomparent_[b] == kNil && label_[b] == 1 && bestedge_[b] != kNil) {
          double d = slack(bestedge_[b]) / 2;
          if (d < delta) {
            delta = d;
            deltatype = 3;
            deltaedge = bestedge_[b];
          }
        }
      });
      polled_for(nv, 2 * nv, poll_, [&](Vertex b) {
        if (blossombase_[b] >= 0 && blossomparent_[b] == kNil && label_[b] == 2 &&
            dualvar_[b] < delta) {
          delta = dualvar_[b];
          deltatype = 4;
          deltablossom = b;
        }
      });
      polled_for(0, nv, poll_, [&](Vertex v) {
        if (label_[inblossom_[v]] == 1) {
          dualvar_[v] -= delta;
        } else if (label_[inblossom_[v]] == 2) {
          dualvar_[v] += delta;
        }
      });
      polled_for(nv, 2 * nv, poll_, [&](Vertex b) {
        if (blossombase_[b] >= 0 && blossomparent_[b] == kNil) {
          if (label_[b] == 1) {
            dualvar_[b] += delta;
          } else if (label_[b] == 2) {
            dualvar_[b] -= delta;
          }
        }
      });
      if (deltatype == 1) return false;  // optimum reached
      if (deltatype == 2) {
        allowedge_[deltaedge] = 1;
        Vertex i = edges_[deltaedge].i, j = edges_[deltaedge].j;
        if (label_[inblossom_[i]] == 0) std::swap(i, j);
        queue_.push_back(i);
      } else if (deltatype == 3) {
        allowedge_[deltaedge] = 1;
        queue_.push_back(edges_[deltaedge].i);
      } else {
        expand_blossom(deltablossom, false);
      }
    }
  }

  Vertex nv_;
  std::vector<WeightedEdge> edges_;
  std::vector<Vertex> endpoint_;
  VertexLists neighbend_;
  std::vector<Vertex> mate_;
  std::vector<int> label_;
  std::vector<Vertex> labelend_;
  std::vector<Vertex> inblossom_;
  std::vector<Vertex> blossomparent_;
  std::vector<std::vector<Vertex>> blossomchilds_;
  std::vector<Vertex> blossombase_;
  std::vector<std::vector<Vertex>> blossomendps_;
  std::vector<Vertex> bestedge_;
  std::vector<std::vector<Vertex>> blossombestedges_;
  std::vector<uint8_t> has_bestedges_;
  std::vector<Vertex> bestedgeto_;  // add_blossom's, per blossom
  std::vector<Vertex> unusedblossoms_;
  std::vector<double> dualvar_;
  std::vector<uint8_t> allowedge_;
  std::vector<Vertex> queue_;
  StridedPoll poll_;
};

}  // namespace

Matching max_cardinality_matching(const AdjacencyGraph& graph) {
  const std::vector<NodeIndex> nodes = graph.node_indices();
  const std::vector<Vertex> rank = ranks(graph, nodes);
  CardinalityMatcher matcher(simple_neighbours(graph, nodes, rank));
  return to_pairs(nodes, matcher.solve());
}

Matching max_weight_matching(const AdjacencyGraph& graph, bool max_cardinality) {
  if (max_cardinality) return max_cardinality_matching(graph);
  const std::vector<NodeIndex> nodes = graph.node_indices();
  const std::vector<Vertex> rank = ranks(graph, nodes);
  // One edge per unordered pair, with the heaviest weight among its parallel and opposite edges.
  std::vector<WeightedEdge> edges;
  edges.reserve(graph.edge_count());  // no growth copying hundreds of megabytes unpolled
  auto walk = graph.edges();
  while (auto e = walk.next()) {
    if (e->source == e->target) continue;
    double w = e->weight ? *e->weight : 1.0;
    if (!(w > 0.0) || !std::isfinite(w)) continue;
    Vertex a = rank[e->source], b = rank[e->target];
    if (a > b) std::swap(a, b);
    edges.push_back({a, b, w});
  }
  interruptible_stable_sort(edges.begin(), edges.end(),
                            [](const WeightedEdge& x, const WeightedEdge& y) {
                              if (x.i != y.i) return x.i < y.i;
                              if (x.j != y.j) return x.j < y.j;
                              return x.w > y.w;
                            });
  edges.erase(interruptible_unique(edges.begin(), edges.end(),
                                   [](const WeightedEdge& x, const WeightedEdge& y) {
                                     return x.i == y.i && x.j == y.j;
                                   }),
              edges.end());
  WeightedMatcher matcher(nodes.size(), std::move(edges));
  return to_pairs(nodes, matcher.solve());
}

}  // namespace zub::adjacency
