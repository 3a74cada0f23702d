// SourceLists: for every node of a graph, the sources of its in-edges in ascending order (a
// source once per edge, a self-loop's node among them), and its out-degree; the layout PageRank's
// rounds gather along. Each node's sources are where scattering along the out-lists by ascending
// source would send something to it, in that order, so sums gathered along them add the same
// terms in the same order as that scattering.
//
// Made from an AdjacencyGraph, or from any lists that can tell each node's degrees and walk its
// out-list's targets by ascending node (an algorithm copy of a store reads the store's own lists,
// with no AdjacencyGraph in between).
#pragma once

#include <algorithm>
#include <cstdint>

#include "graph/backends/adjacency/graph.h"
#include "graph/memory/page_block.h"
#include "result/error.h"
#include "result/interrupt.h"

namespace zub::adjacency {

class SourceLists {
 public:
  // About this many entries per range of targets when the lists are filled range by range.
  static constexpr uint64_t kRangeEntries = uint64_t{1} << 16;
  // sources() may be read this many entries past its last list (zeros there), so a loop over
  // the lists can look ahead without a test.
  static constexpr uint64_t kReadAhead = 64;

  struct Degrees {
    uint64_t in = 0;
    uint64_t out = 0;
  };

  // Lists of at most 16 ranges' entries in all are filled in one sweep; larger ones range by
  // range, in ranges of about `range_entries` entries (a parameter for tests).
  explicit SourceLists(const AdjacencyGraph& graph, uint64_t range_entries = kRangeEntries);

  // The lists of `nodes` nodes holding `entries` entries in all. degrees(u) gives node u's
  // Degrees (both 0 for a free index), each node's once and by ascending u, before any target
  // is asked for; targets(u, visit) calls visit(t) with the target t of each of u's out-entries
  // (in any order), for nodes with out-entries only, by ascending u, each node once.
  template <class NodeDegrees, class Targets>
  SourceLists(uint64_t nodes, uint64_t entries, const NodeDegrees& degrees, const Targets& targets,
              uint64_t range_entries = kRangeEntries);

  // Index slots (live and free) the lists are for.
  uint64_t nodes() const { return nodes_; }
  // nodes() + 1 offsets into sources(): node u's sources are [offsets[u], offsets[u+1]).
  const uint64_t* offsets() const { return offsets_; }
  const uint32_t* sources() const { return sources_; }
  // Per index; 0 for a free one.
  const uint32_t* out_degree() const { return out_degree_; }

 private:
  uint64_t nodes_ = 0;
  memory::PageBlock block_;
  uint64_t* offsets_ = nullptr;
  uint32_t* sources_ = nullptr;     // node indexes stay below 2^32
  uint32_t* out_degree_ = nullptr;  // list lengths stay below 2^31
};

// Filling each node's list straight from the out-lists writes every entry to a random place in
// the lists: in cache for small graphs, a miss per entry once they take tens of megabytes. Larger
// graphs are filled in two sweeps: the out-lists' entries are first gathered by range of targets
// (a few hundred write fronts, each moving forward), then each range's entries go to their lists
// while those sit in cache. Either way the out-lists are read by ascending source, so each list
// takes its sources in ascending order. Every array is written in full before it is read, so no
// page of the block is cleared first.
template <class NodeDegrees, class Targets>
SourceLists::SourceLists(uint64_t nodes, uint64_t entries, const NodeDegrees& degrees,
                         const Targets& targets, uint64_t range_entries)
    : nodes_(nodes) {
  constexpr uint64_t kRangesInOneSweep = 16;
  const uint64_t n = nodes, m = entries;
  range_entries = std::max<uint64_t>(range_entries, 1);
  const bool one_sweep = m / kRangesInOneSweep <= range_entries;
  // Ranges of 2^shift targets holding about range_entries entries on average (range_entries is
  // below m here, so the products stay below 2^64).
  unsigned shift = 0;
  while (!one_sweep && shift < 32 && (uint64_t{1} << shift) * m < range_entries * n) ++shift;
  const uint64_t ranges = one_sweep ? 0 : (n + (uint64_t{1} << shift) - 1) >> shift;
  memory::BlockLayout layout;
  layout.reserve<uint64_t>(n + 1);
  layout.reserve<uint64_t>(n);  // each list's next free place while they are filled
  layout.reserve<uint64_t>(ranges);
  layout.reserve<uint64_t>(one_sweep ? 0 : m);  // (source, target) of each entry, by range
  layout.reserve<uint32_t>(n);
  layout.reserve<uint32_t>(m + kReadAhead);
  block_ = memory::PageBlock(layout.bytes());
  offsets_ = layout.take<uint64_t>(block_, n + 1);
  uint64_t* at = layout.take<uint64_t>(block_, n);
  uint64_t* front = layout.take<uint64_t>(block_, ranges);
  uint64_t* gathered = layout.take<uint64_t>(block_, one_sweep ? 0 : m);
  out_degree_ = layout.take<uint32_t>(block_, n);
  sources_ = layout.take<uint32_t>(block_, m + kReadAhead);
  std::fill(sources_ + m, sources_ + m + kReadAhead, 0);
  uint64_t* const offsets = offsets_;
  uint32_t* const sources = sources_;
  uint32_t* const out_degree = out_degree_;

  StridedPoll poll;
  offsets[0] = 0;
  uint64_t out_total = 0;
  polled_for(0, n, poll, [&](NodeIndex u) {
    const Degrees d = degrees(u);
    offsets[u + 1] = offsets[u] + d.in;
    out_degree[u] = static_cast<uint32_t>(d.out);
    out_total += d.out;
  });
  // Lists that disagree with the count would be filled past the block's end.
  if (offsets[n] != m || out_total != m)
    throw Error::Internal("source lists: the degrees do not add up to the entries");
  // Calls visit(source, target) for every entry, by ascending source.
  auto each_entry = [&](const auto& visit) {
    polled_for(0, n, poll, [&](NodeIndex u) {
      if (out_degree[u] == 0) return;
      poll(out_degree[u]);
      targets(u, [&](uint32_t t) { visit(u, t); });
    });
  };
  if (one_sweep) {
    std::copy(offsets, offsets + n, at);
    each_entry([&](NodeIndex u, uint32_t t) { sources[at[t]++] = static_cast<uint32_t>(u); });
    return;
  }
  for (uint64_t r = 0; r < ranges; ++r) front[r] = offsets[r << shift];
  each_entry([&](NodeIndex u, uint32_t t) { gathered[front[t >> shift]++] = u << 32 | t; });
  for (uint64_t r = 0; r < ranges; ++r) {
    const uint64_t lo = r << shift, hi = std::min(n, (r + 1) << shift);
    poll(hi - lo + offsets[hi] - offsets[lo]);
    std::copy(offsets + lo, offsets + hi, at + lo);
    for (uint64_t k = offsets[lo]; k < offsets[hi]; ++k) {
      const uint64_t g = gathered[k];
      sources[at[static_cast<uint32_t>(g)]++] = static_cast<uint32_t>(g >> 32);
    }
  }
}

}  // namespace zub::adjacency
