#include "graph/backends/adjacency/graph.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "graph/backends/adjacency/run_parallel.h"

namespace zub::adjacency {

namespace {

// Callers keep `target` below kMaxNodes and `twin` below kMaxListLength.
AdjacencyEntry entry(EntryWeight weight, EntryId edge_id, NodeIndex target, bool flag,
                     uint32_t twin) {
  AdjacencyEntry e;
  e.weight = weight;
  e.edge_id = edge_id;
  e.target = static_cast<uint32_t>(target);
  e.flag = flag;
  e.twin = twin;
  return e;
}

// The adjacencies a node's removal takes, and how many of them weigh below 0.
struct Removed {
  uint64_t adjacencies = 0;
  uint64_t below_zero = 0;

  void add(EntryWeight weight, uint64_t count) {
    adjacencies += count;
    if (weight.below_zero()) below_zero += count;
  }
};

}  // namespace

AdjacencyGraph::AdjacencyGraph(GraphConfig config) : config_(config) {
  // The hints only reserve room; no node exists until add_node.
  if (config_.initial_nodes && config_.adjacency_capacity && *config_.initial_nodes != 0) {
    out_edges_.reserve(*config_.initial_nodes);
    if (config_.directed) in_edges_.reserve(*config_.initial_nodes);
    is_free_.reserve(*config_.initial_nodes);
  }
}

NodeIndex AdjacencyGraph::add_node() {
  unpack();
  if (!free_node_ids_.empty()) {
    NodeIndex u = *free_node_ids_.begin();
    free_node_ids_.erase(free_node_ids_.begin());
    is_free_[u] = 0;
    ++node_count_;
    return u;
  }
  if (upper_node_bound_ >= kMaxNodes)
    throw std::length_error("too many nodes for an adjacency graph");
  NodeIndex u = upper_node_bound_++;
  ++node_count_;
  size_t capacity = config_.adjacency_capacity.value_or(0);
  out_edges_.emplace_back().reserve(capacity);
  if (config_.directed) in_edges_.emplace_back().reserve(capacity);
  is_free_.push_back(0);
  return u;
}

void AdjacencyGraph::reserve_entries(NodeIndex u, uint64_t out, uint64_t in) {
  unpack();
  if (!has_node(u)) return;
  out_edges_[u].reserve(out_edges_[u].size() + out);
  if (config_.directed) {
    in_edges_[u].reserve(in_edges_[u].size() + in);
  } else {
    out_edges_[u].reserve(out_edges_[u].size() + in);
  }
}

bool AdjacencyGraph::add_edge(NodeIndex u, NodeIndex v, std::optional<double> weight) {
  unpack();
  if (!has_node(u) || !has_node(v)) return false;
  std::vector<AdjacencyEntry>& out = out_edges_[u];
  std::vector<AdjacencyEntry>& other = config_.directed ? in_edges_[v] : out_edges_[v];
  // Positions are 31-bit; a list that long (over 2 billion entries) takes no more.
  if (out.size() + 2 >= kMaxListLength || other.size() + 2 >= kMaxListLength) return false;
  std::optional<uint64_t> edge_id;
  if (config_.edges_indexed) edge_id = next_edge_id_++;
  const auto at = static_cast<uint32_t>(out.size());
  // An undirected self-loop puts both entries into the same list, one after the other.
  const auto twin_at = static_cast<uint32_t>(&other == &out ? at + 1 : other.size());
  out.push_back(entry(weight, edge_id, v, false, twin_at));
  const uint64_t adjacencies = config_.directed ? 1 : 2;
  adjacency_count_ += adjacencies;
  if (out.back().weight.below_zero()) adjacencies_below_zero_ += adjacencies;
  other.push_back(entry(weight, edge_id, u, config_.directed && edge_id.has_value(), at));
  return true;
}

std::vector<AdjacencyEntry>& AdjacencyGraph::twin_list(bool in_list, const AdjacencyEntry& e) {
  if (!config_.directed) return out_edges_[e.target];
  return in_list ? out_edges_[e.target] : in_edges_[e.target];
}

void AdjacencyGraph::remove_at(std::vector<AdjacencyEntry>& list, bool in_list, size_t i) {
  const size_t last = list.size() - 1;
  if (i != last) {
    list[i] = list[last];
    twin_list(in_list, list[i])[list[i].twin].twin = static_cast<uint32_t>(i);
  }
  list.pop_back();
}

EntryWeight AdjacencyGraph::swap_remove(std::vector<AdjacencyEntry>& list, NodeIndex target,
                                        const std::optional<uint64_t>& edge_id, bool match_id) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].target != target) continue;
    if (match_id && list[i].edge_id != edge_id) continue;
    const EntryWeight weight = list[i].weight;
    if (i + 1 != list.size()) list[i] = list.back();
    list.pop_back();
    return weight;
  }
  return EntryWeight();
}

bool AdjacencyGraph::remove_edge(NodeIndex u, NodeIndex v, std::optional<uint64_t> edge_id) {
  unpack();
  if (!has_node(u) || !has_node(v)) return false;
  bool match_id = config_.edges_indexed;
  std::vector<AdjacencyEntry>& out = out_edges_[u];
  // Find the entry first so the copy is looked up by the id it actually carries.
  size_t i = 0;
  for (; i < out.size(); ++i) {
    if (out[i].target == v && (!match_id || out[i].edge_id == edge_id)) break;
  }
  if (i == out.size()) return false;
  adjacency_count_ -= config_.directed ? 1 : 2;
  const bool below_zero = out[i].weight.below_zero();
  if (below_zero) --adjacencies_below_zero_;
  if (config_.edges_indexed) {
    // The copy at v stands where the entry's twin position says; in an undirected graph it is an
    // out-entry of the same weight.
    if (!config_.directed && below_zero) --adjacencies_below_zero_;
    std::vector<AdjacencyEntry>& other = twin_list(false, out[i]);
    size_t twin = out[i].twin;
    if (&other == &out && twin == out.size() - 1) twin = i;  // moved into i by the first removal
    remove_at(out, false, i);
    remove_at(other, config_.directed, twin);
    return true;
  }
  std::optional<uint64_t> removed_id = out[i].edge_id;
  if (i + 1 != out.size()) out[i] = out.back();
  out.pop_back();
  // Without ids the copy found at v may be a parallel edge's, of another weight.
  const EntryWeight other =
      swap_remove(config_.directed ? in_edges_[v] : out_edges_[v], u, removed_id, true);
  if (!config_.directed && other.below_zero()) --adjacencies_below_zero_;
  return true;
}

bool AdjacencyGraph::remove_node(NodeIndex u) {
  unpack();
  if (!has_node(u)) return false;
  if (!config_.edges_indexed) return remove_node_by_search(u);
  // Each edge's copy at the other end is removed by position, in the order a search of the
  // other end's list would have removed it; u's own lists stay in place until the end, so the
  // twins moved meanwhile are kept right.
  Removed removed;
  const std::vector<AdjacencyEntry>& outs = out_edges_[u];
  for (size_t k = 0; k < outs.size(); ++k) {
    const AdjacencyEntry& e = outs[k];
    if (e.target == u) {
      // A self-loop: its copies all stand in u's own lists.
      removed.add(e.weight, 1);
      continue;
    }
    removed.add(e.weight, config_.directed ? 1 : 2);
    remove_at(twin_list(false, e), config_.directed, e.twin);
  }
  if (config_.directed) {
    const std::vector<AdjacencyEntry>& ins = in_edges_[u];
    for (size_t k = 0; k < ins.size(); ++k) {
      const AdjacencyEntry& e = ins[k];
      if (e.target == u) continue;  // a self-loop, counted from the out-list
      removed.add(e.weight, 1);
      remove_at(twin_list(true, e), false, e.twin);
    }
    std::exchange(in_edges_[u], {});
  }
  std::exchange(out_edges_[u], {});
  adjacency_count_ -= removed.adjacencies;
  adjacencies_below_zero_ -= removed.below_zero;
  free_node_ids_.insert(u);
  is_free_[u] = 1;
  --node_count_;
  return true;
}

bool AdjacencyGraph::add_node_at(NodeIndex u) {
  unpack();
  if (!config_.directed || !config_.edges_indexed || u >= upper_node_bound_ || !is_free_[u])
    return false;
  free_node_ids_.erase(u);
  is_free_[u] = 0;
  ++node_count_;
  return true;
}

bool AdjacencyGraph::remove_edge_at(NodeIndex u, size_t position) {
  unpack();
  if (!config_.directed || !config_.edges_indexed || !has_node(u)) return false;
  std::vector<AdjacencyEntry>& out = out_edges_[u];
  if (position >= out.size()) return false;
  std::vector<AdjacencyEntry>& other = in_edges_[out[position].target];
  const size_t twin = out[position].twin;
  --adjacency_count_;
  if (out[position].weight.below_zero()) --adjacencies_below_zero_;
  remove_at(out, false, position);
  remove_at(other, true, twin);
  return true;
}

void AdjacencyGraph::swap_at(std::vector<AdjacencyEntry>& list, bool in_list, size_t i, size_t j) {
  if (i == j) return;
  std::swap(list[i], list[j]);
  twin_list(in_list, list[i])[list[i].twin].twin = static_cast<uint32_t>(i);
  twin_list(in_list, list[j])[list[j].twin].twin = static_cast<uint32_t>(j);
}

bool AdjacencyGraph::insert_edge_at(NodeIndex u, NodeIndex v, std::optional<double> weight,
                                    uint64_t edge_id, size_t out_position, size_t in_position) {
  unpack();
  if (!config_.directed || !config_.edges_indexed || !has_node(u) || !has_node(v)) return false;
  std::vector<AdjacencyEntry>& out = out_edges_[u];
  std::vector<AdjacencyEntry>& in = in_edges_[v];
  if (out_position > out.size() || in_position > in.size()) return false;
  if (out.size() + 2 >= kMaxListLength || in.size() + 2 >= kMaxListLength) return false;
  const auto out_end = static_cast<uint32_t>(out.size());
  const auto in_end = static_cast<uint32_t>(in.size());
  out.push_back(entry(weight, edge_id, v, false, in_end));
  in.push_back(entry(weight, edge_id, u, true, out_end));
  ++adjacency_count_;
  if (out.back().weight.below_zero()) ++adjacencies_below_zero_;
  // The new entries stand last; swapping them into place sends the occupants to the ends, which
  // is where a swap-removal had taken them from.
  swap_at(out, false, out_end, out_position);
  swap_at(in, true, in_end, in_position);
  return true;
}

// Graphs without edge ids cannot tell parallel copies apart by position: each copy is found by
// searching the other end's list for the first entry back to u, as remove_edge does.
bool AdjacencyGraph::remove_node_by_search(NodeIndex u) {
  std::vector<AdjacencyEntry> outs = std::exchange(out_edges_[u], {});
  std::vector<AdjacencyEntry> ins;
  if (config_.directed) ins = std::exchange(in_edges_[u], {});

  // The out-entries found at the other ends may be parallel edges' of other weights: each
  // counts by its own.
  Removed removed;
  if (config_.directed) {
    for (const AdjacencyEntry& e : outs) {
      removed.add(e.weight, 1);  // every out-entry is one edge, a self-loop included
      if (e.target != u) swap_remove(in_edges_[e.target], u, e.edge_id, true);
    }
    for (const AdjacencyEntry& e : ins) {
      if (e.target == u) continue;  // a self-loop, already counted from the out-list
      removed.add(swap_remove(out_edges_[e.target], u, e.edge_id, true), 1);
    }
  } else {
    for (const AdjacencyEntry& e : outs) {
      // A self-loop has both its entries here (one each); any other edge has one here, one there.
      removed.add(e.weight, 1);
      if (e.target != u) removed.add(swap_remove(out_edges_[e.target], u, e.edge_id, true), 1);
    }
  }
  adjacency_count_ -= removed.adjacencies;
  adjacencies_below_zero_ -= removed.below_zero;
  free_node_ids_.insert(u);
  is_free_[u] = 1;
  --node_count_;
  return true;
}

void AdjacencyGraph::unpack() {
  if (!packed_) return;
  const std::shared_ptr<const Packed> packed = std::move(packed_);
  const uint64_t n = upper_node_bound_, m = adjacency_count_;
  out_edges_.assign(n, {});
  in_edges_.assign(n, {});
  for (NodeIndex u = 0; u < n; ++u) {
    out_edges_[u].assign(packed->out + packed->out_at[u], packed->out + packed->out_at[u + 1]);
  }
  if (packed->in != nullptr) {
    for (NodeIndex u = 0; u < n; ++u) {
      in_edges_[u].assign(packed->in + packed->in_at[u], packed->in + packed->in_at[u + 1]);
    }
  } else {
    // An in-list holds its node's incoming edges in the order they were added, which is the
    // order of their ids.
    std::vector<uint32_t> in_length(n, 0);
    std::vector<NodeIndex> source_of(m);
    std::vector<uint32_t> out_position_of(m);
    for (NodeIndex u = 0; u < n; ++u) {
      const std::vector<AdjacencyEntry>& out = out_edges_[u];
      for (size_t p = 0; p < out.size(); ++p) {
        ++in_length[out[p].target];
        source_of[*out[p].edge_id] = u;
        out_position_of[*out[p].edge_id] = static_cast<uint32_t>(p);
      }
    }
    for (NodeIndex v = 0; v < n; ++v) in_edges_[v].reserve(in_length[v]);
    for (uint64_t k = 0; k < m; ++k) {
      const NodeIndex u = source_of[k];
      const AdjacencyEntry& e = out_edges_[u][out_position_of[k]];
      in_edges_[e.target].push_back(entry(e.weight, k, u, true, 0));
    }
  }
  // Each entry's twin is where the entry with the same edge id stands at the other end.
  std::vector<uint32_t> out_position(m), in_position(m);
  for (NodeIndex u = 0; u < n; ++u) {
    for (size_t p = 0; p < out_edges_[u].size(); ++p) {
      out_position[*out_edges_[u][p].edge_id] = static_cast<uint32_t>(p);
    }
    for (size_t p = 0; p < in_edges_[u].size(); ++p) {
      in_position[*in_edges_[u][p].edge_id] = static_cast<uint32_t>(p);
    }
  }
  for (NodeIndex u = 0; u < n; ++u) {
    for (AdjacencyEntry& e : out_edges_[u]) e.twin = in_position[*e.edge_id];
    for (AdjacencyEntry& e : in_edges_[u]) e.twin = out_position[*e.edge_id];
  }
}

void AdjacencyGraph::missing_in_lists() {
  throw std::logic_error("in-lists read from a graph laid out without them");
}

std::vector<NodeIndex> AdjacencyGraph::node_indices() const {
  std::vector<NodeIndex> live;
  live.reserve(node_count_);
  StridedPoll poll;  // millions of nodes take a while on fresh memory
  for (NodeIndex u = 0; u < upper_node_bound_; ++u) {
    poll();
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
    poll_(1 + position_);
    position_ = 0;
  }
  return std::nullopt;
}

namespace {

// About this many entries per bucket: the lists of a bucket's nodes then take some 100 KB, which
// stay in cache while the bucket is placed.
constexpr uint64_t kBucketEntries = 4096;
// Few enough write fronts (two per bucket) for them all to stay in cache while edges are added.
constexpr uint64_t kMostBuckets = 512;
// Entries of the buffer a bucket is placed in first (a bucket wider than that is placed directly).
constexpr uint64_t kBufferEntries = 16384;

// The shift from a node index to its bucket: buckets of a power of two nodes, large enough for
// about kBucketEntries entries each and at most kMostBuckets of them.
unsigned bucket_shift(uint64_t nodes, uint64_t edges) {
  unsigned shift = 0;
  while (shift < 31 && ((uint64_t{1} << shift) * edges < kBucketEntries * nodes ||
                        (nodes >> shift) >= kMostBuckets)) {
    ++shift;
  }
  return shift;
}

}  // namespace

PackedGraphBuilder::PackedGraphBuilder(uint64_t nodes, std::span<const uint64_t> lane_edges,
                                       bool weighted, bool in_lists)
    : nodes_(nodes), in_lists_(in_lists), lanes_(std::max<size_t>(1, lane_edges.size())) {
  uint64_t most_edges = 0;
  for (uint64_t e : lane_edges) most_edges += e;
  // Ends and list positions are 32-bit, as add_edge keeps them.
  if (nodes >= UINT32_MAX || most_edges >= UINT32_MAX - 2)
    throw std::length_error("graph too large to lay out");
  shift_ = bucket_shift(nodes, most_edges);
  buckets_ =
      static_cast<uint32_t>(std::max<uint64_t>(1, (nodes + (uint64_t{1} << shift_) - 1) >> shift_));
  // No lanes given: one without room.
  auto room = [&](size_t i) { return i < lane_edges.size() ? lane_edges[i] : 0; };
  memory::BlockLayout layout;
  for (size_t i = 0; i < lanes_.size(); ++i) {
    lanes_[i].out_.reserve(layout, buckets_, room(i), weighted);
    if (in_lists) lanes_[i].in_.reserve(layout, buckets_, room(i), weighted);
  }
  staged_ = memory::PageBlock(layout.bytes());
  for (size_t i = 0; i < lanes_.size(); ++i) {
    Lane& lane = lanes_[i];
    lane.nodes_ = nodes;
    lane.most_edges_ = room(i);
    lane.shift_ = shift_;
    lane.weighted_ = weighted;
    lane.in_lists_ = in_lists;
    lane.out_.take(layout, staged_, buckets_, room(i), weighted);
    if (in_lists) lane.in_.take(layout, staged_, buckets_, room(i), weighted);
  }
}

AdjacencyGraph PackedGraphBuilder::finish(unsigned threads) && {
  threads = std::max(threads, 1u);
  prepare(threads);
  run_parallel(threads, [&](unsigned t) { place_share(t); });
  return result();
}

AdjacencyGraph PackedGraphBuilder::fill_and_finish(FunctionRef<void(unsigned, Lane&)> fill) && {
  const auto threads = static_cast<unsigned>(lanes_.size());
  run_phases(
      threads, [&](unsigned i) { fill(i, lanes_[i]); }, [&] { prepare(threads); },
      [&](unsigned t) { place_share(t); });
  return result();
}

void PackedGraphBuilder::prepare(unsigned threads) {
  const uint64_t n = nodes_;
  // Each lane's edge ids follow those of the lanes below it.
  lane_base_.assign(lanes_.size(), 0);
  edges_ = 0;
  for (size_t i = 0; i < lanes_.size(); ++i) {
    lane_base_[i] = static_cast<uint32_t>(edges_);
    edges_ += lanes_[i].edges_;
  }
  lists_.emplace(n, edges_, in_lists_);
  const int kinds = in_lists_ ? 2 : 1;
  starts_.assign(static_cast<size_t>(kinds) * (buckets_ + 1), 0);
  widest_ = 0;
  for (int kind = 0; kind < kinds; ++kind) {
    uint64_t* start = starts_.data() + static_cast<size_t>(kind) * (buckets_ + 1);
    for (uint32_t b = 0; b < buckets_; ++b) {
      uint64_t size = 0;
      for (const Lane& lane : lanes_) size += (kind == 0 ? lane.out_ : lane.in_).size(b);
      widest_ = std::max(widest_, size);
      start[b + 1] = start[b] + size;
    }
  }
  // The buckets go to the threads in runs of about equal entries (none to a thread beyond the
  // buckets).
  first_bucket_.assign(threads + 1, buckets_);
  const uint64_t total = starts_[buckets_] + (in_lists_ ? starts_[2 * buckets_ + 1] : 0);
  uint32_t b = 0;
  uint64_t done = 0;
  for (unsigned t = 0; t < threads; ++t) {
    first_bucket_[t] = b;
    const uint64_t goal = total * (t + 1) / threads;
    while (b < buckets_ && done < goal) {
      done += starts_[b + 1] - starts_[b];
      if (in_lists_) done += starts_[buckets_ + 1 + b + 1] - starts_[buckets_ + 1 + b];
      ++b;
    }
  }
}

void PackedGraphBuilder::place_share(unsigned t) {
  if (first_bucket_[t] == first_bucket_[t + 1]) return;
  const uint64_t n = nodes_;
  // Each bucket is placed into a small buffer that stays in cache, then copied to its lists in
  // one sequential sweep: placing straight into the lists would wait for a line of memory at
  // nearly every entry.
  const memory::PageBlock buffer(std::min(widest_, kBufferEntries) * sizeof(AdjacencyEntry));
  auto* near = reinterpret_cast<AdjacencyEntry*>(buffer.data());
  // Per node of the bucket being placed: its list's length, then its next free position.
  std::vector<uint32_t> next(std::min(n, uint64_t{1} << shift_));
  auto place = [&](uint32_t b, int kind, AdjacencyEntry* lists, uint64_t* at) {
    const uint64_t lo = uint64_t{b} << shift_, hi = std::min(n, (uint64_t{b} + 1) << shift_);
    const uint64_t* start = starts_.data() + static_cast<size_t>(kind) * (buckets_ + 1);
    const uint64_t first = start[b], count = start[b + 1] - first;
    auto from = [&](const Lane& lane) -> const BucketScatter<EntryWeight>& {
      return kind == 0 ? lane.out_ : lane.in_;
    };
    std::fill(next.begin(), next.begin() + static_cast<ptrdiff_t>(hi - lo), 0);
    for (const Lane& lane : lanes_) {
      from(lane).for_each(b, [&](const StagedEntry& s, EntryWeight) { ++next[s.owner - lo]; });
    }
    uint32_t offset = 0;  // within the bucket
    for (uint64_t u = lo; u < hi; ++u) {
      const uint32_t length = next[u - lo];
      if (length >= kMaxListLength) throw std::length_error("graph too large to lay out");
      at[u] = first + offset;
      next[u - lo] = offset;
      offset += length;
    }
    if (count == 0) return;
    // A bucket's records came in edge order within each lane, and the lanes in order, so each
    // list takes its entries in the order of their edges. Entry i of the bucket's lists is
    // placed at to[i].
    const bool buffered = count <= kBufferEntries;
    AdjacencyEntry* to = buffered ? near : lists + first;
    const bool flag = kind == 1;
    for (size_t i = 0; i < lanes_.size(); ++i) {
      const uint32_t base = lane_base_[i];
      from(lanes_[i]).for_each(b, [&](const StagedEntry& s, EntryWeight w) {
        new (&to[next[s.owner - lo]++]) AdjacencyEntry(entry(w, base + s.edge, s.target, flag, 0));
      });
    }
    if (buffered) std::memcpy(lists + first, near, count * sizeof(AdjacencyEntry));
  };
  for (uint32_t b = first_bucket_[t]; b < first_bucket_[t + 1]; ++b) {
    place(b, 0, lists_->out_entries(), lists_->out_at());
    if (in_lists_) place(b, 1, lists_->in_entries(), lists_->in_at());
  }
}

AdjacencyGraph PackedGraphBuilder::result() {
  uint64_t below_zero = 0;
  for (const Lane& lane : lanes_) below_zero += lane.below_zero_;
  lists_->set_edges_below_zero(below_zero);
  staged_ = memory::PageBlock();
  lanes_.clear();
  if (!in_lists_) {
    // Where the in-lists would start, counted from the out-lists.
    uint64_t* in_at = lists_->in_at();
    const AdjacencyEntry* out = lists_->out_entries();
    std::fill(in_at, in_at + nodes_ + 1, 0);
    for (uint64_t k = 0; k < edges_; ++k) ++in_at[out[k].target + 1];
    for (uint64_t v = 0; v < nodes_; ++v) in_at[v + 1] += in_at[v];
  }
  return std::move(*lists_).finish();
}

PackedLists::PackedLists(uint64_t nodes, uint64_t edges, bool in_lists)
    : nodes_(nodes), edges_(edges) {
  // Ends and list positions are 32-bit, as add_edge keeps them.
  if (nodes >= UINT32_MAX || edges >= UINT32_MAX - 2)
    throw std::length_error("graph too large to lay out");
  const uint64_t in_entries = in_lists ? edges : 0;
  memory::BlockLayout layout;
  layout.reserve<AdjacencyEntry>(edges);
  layout.reserve<AdjacencyEntry>(in_entries);
  layout.reserve<uint64_t>(nodes + 1);
  layout.reserve<uint64_t>(nodes + 1);
  packed_ = std::make_shared<AdjacencyGraph::Packed>();
  packed_->block = memory::PageBlock(layout.bytes());
  out_ = layout.take<AdjacencyEntry>(packed_->block, edges);
  in_ = in_lists ? layout.take<AdjacencyEntry>(packed_->block, in_entries) : nullptr;
  out_at_ = layout.take<uint64_t>(packed_->block, nodes + 1);
  in_at_ = layout.take<uint64_t>(packed_->block, nodes + 1);
}

AdjacencyGraph PackedLists::finish() && {
  const uint64_t n = nodes_, m = edges_;
  out_at_[n] = m;
  in_at_[n] = m;
  packed_->out = out_;
  packed_->in = in_;
  packed_->out_at = out_at_;
  packed_->in_at = in_at_;

  AdjacencyGraph g;
  g.packed_ = std::move(packed_);
  g.is_free_.assign(n, 0);
  g.upper_node_bound_ = n;
  g.node_count_ = n;
  g.adjacency_count_ = m;
  g.adjacencies_below_zero_ = edges_below_zero_;
  g.next_edge_id_ = m;
  return g;
}

}  // namespace zub::adjacency
