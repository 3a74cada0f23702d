// SourceLists: for every node of a graph, the sources of its in-edges in ascending order (a
// source once per edge, a self-loop's node among them), and its out-degree; the layout PageRank's
// rounds gather along. Each node's sources are where scattering along the out-lists by ascending
// source would send something to it, in that order, so sums gathered along them add the same
// terms in the same order as that scattering.
//
// Made from an AdjacencyGraph, or from any lists that can tell each node's degrees and name the
// sources of its in-entries in any order (an algorithm copy of a store reads the store's own
// in-lists, with no AdjacencyGraph in between).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graph/backends/adjacency/graph.h"
#include "graph/backends/adjacency/run_parallel.h"
#include "graph/memory/page_block.h"
#include "result/error.h"
#include "result/interrupt.h"

namespace zub::adjacency {

class SourceLists {
 public:
  // About this many entries are put in order at a time: a range's entries, twice over, stay in a
  // core's own cache while they are sorted.
  static constexpr uint64_t kRangeEntries = uint64_t{1} << 14;
  // sources() may be read this many entries past its last list (zeros there), so a loop over
  // the lists can look ahead without a test.
  static constexpr uint64_t kReadAhead = 64;

  struct Degrees {
    uint64_t in = 0;
    uint64_t out = 0;
  };

  // On `threads` threads, in ranges of about `range_entries` entries (a parameter for tests).
  explicit SourceLists(const AdjacencyGraph& graph, unsigned threads = 1,
                       uint64_t range_entries = kRangeEntries);

  // The lists of `nodes` nodes holding `entries` entries in all, made on `threads` threads (at
  // least one). degrees(u) gives node u's Degrees (both 0 for a free index); sources(u, visit)
  // calls visit(s) with the source s of each of u's in-entries, in any order. Each is called
  // once per node, by ascending u within a run of nodes, from up to `threads` threads at once;
  // every node's degrees are asked for before any node's sources.
  template <class NodeDegrees, class Sources>
  SourceLists(uint64_t nodes, uint64_t entries, const NodeDegrees& degrees, const Sources& sources,
              unsigned threads = 1, uint64_t range_entries = kRangeEntries);

  // Index slots (live and free) the lists are for.
  uint64_t nodes() const { return nodes_; }
  // nodes() + 1 offsets into sources(): node u's sources are [offsets[u], offsets[u+1]).
  const uint64_t* offsets() const { return offsets_; }
  const uint32_t* sources() const { return sources_; }
  // Per index; 0 for a free one.
  const uint32_t* out_degree() const { return out_degree_; }

 private:
  // Puts the entries of one range of targets in their lists by ascending source. A thread's
  // buffers, used range after range: pairs() takes each entry as (source << 32 | target - first
  // target of the range), in any order.
  class RangeOrder {
   public:
    RangeOrder(uint64_t nodes, uint64_t most_entries);
    uint64_t* pairs() { return pairs_; }
    // Sorts the `count` pairs of targets first .. first + targets - 1 by source (a radix sort,
    // stable) and writes each source to its target's list in `lists`, polling between passes.
    void place(uint64_t first, uint64_t targets, uint64_t count, SourceLists& lists,
               StridedPoll& poll);

   private:
    unsigned passes_ = 0;      // radix passes over the sources' bits
    unsigned digit_bits_ = 0;  // bits per pass
    memory::PageBlock block_;
    uint64_t* pairs_ = nullptr;     // the block's first half
    uint64_t* spare_ = nullptr;     // its second: the other side of each radix pass
    std::vector<uint32_t> counts_;  // per pass and digit
    std::vector<uint64_t> next_;    // per target of the range: the next free place in its list
  };

  // The entries a thread's buffers must hold to fill lists lo .. hi - 1: `range_entries`, or the
  // longest of those lists where it is longer.
  uint64_t most_in_range(uint64_t lo, uint64_t hi, uint64_t range_entries) const;
  [[noreturn]] static void wrong_degrees();

  uint64_t nodes_ = 0;
  memory::PageBlock block_;
  uint64_t* offsets_ = nullptr;
  uint32_t* sources_ = nullptr;     // node indexes stay below 2^32
  uint32_t* out_degree_ = nullptr;  // list lengths stay below 2^31
};

// Each node's list is read from its in-entries, which come in no useful order, and put in order by
// a radix sort over ranges of targets: gathering along the out-lists by ascending source instead
// would write each entry to a random place in memory (or twice, through buckets by range), where
// the in-lists are read and the sorted lists written front to back, and the sorting happens in
// cache. The threads first read the degrees of a run of nodes each; once every list's place is
// known, each fills the lists of a run of targets holding about as many entries as every other.
template <class NodeDegrees, class Sources>
SourceLists::SourceLists(uint64_t nodes, uint64_t entries, const NodeDegrees& degrees,
                         const Sources& sources, unsigned threads, uint64_t range_entries)
    : nodes_(nodes) {
  const uint64_t n = nodes, m = entries;
  const unsigned parts = std::max(1u, threads);
  range_entries = std::max<uint64_t>(range_entries, 1);
  memory::BlockLayout layout;
  layout.reserve<uint64_t>(n + 1);
  layout.reserve<uint32_t>(n);
  layout.reserve<uint32_t>(m + kReadAhead);
  block_ = memory::PageBlock(layout.bytes());
  offsets_ = layout.take<uint64_t>(block_, n + 1);
  out_degree_ = layout.take<uint32_t>(block_, n);
  sources_ = layout.take<uint32_t>(block_, m + kReadAhead);
  std::fill(sources_ + m, sources_ + m + kReadAhead, 0);

  std::vector<uint64_t> out_total(parts, 0);
  std::vector<uint64_t> from(parts + 1, n);
  auto read_degrees = [&](unsigned t) {
    // Only the caller's thread can end the call; the other threads' polls find nothing to do.
    StridedPoll poll;
    uint64_t out = 0;
    polled_for(n * t / parts, n * (t + 1) / parts, poll, [&](NodeIndex u) {
      const Degrees d = degrees(u);
      offsets_[u + 1] = d.in;  // the list's length until the offsets are summed
      out_degree_[u] = static_cast<uint32_t>(d.out);
      out += d.out;
    });
    out_total[t] = out;
  };
  auto place_lists = [&] {
    offsets_[0] = 0;
    for (uint64_t u = 0; u < n; ++u) offsets_[u + 1] += offsets_[u];
    uint64_t out = 0;
    for (uint64_t o : out_total) out += o;
    // Lists that disagree with the count would be filled past the block's end.
    if (offsets_[n] != m || out != m) wrong_degrees();
    split_by_entries(
        n, [&](uint64_t u) { return offsets_[u]; }, from);
  };
  auto fill = [&](unsigned t) {
    StridedPoll poll;
    const uint64_t lo = from[t], hi = from[t + 1];
    if (lo >= hi) return;
    RangeOrder order(n, most_in_range(lo, hi, range_entries));
    for (uint64_t first = lo; first < hi;) {
      // A range: at most range_entries lists from `first` on that hold at most as many entries
      // together, or a longer list alone.
      uint64_t last = first + 1;
      while (last < hi && last - first < range_entries &&
             offsets_[last + 1] - offsets_[first] <= range_entries)
        ++last;
      const uint64_t count = offsets_[last] - offsets_[first];
      poll(last - first + count);
      uint64_t* pair = order.pairs();
      for (uint64_t u = first; u < last; ++u) {
        uint64_t* const end = order.pairs() + (offsets_[u + 1] - offsets_[first]);
        const uint64_t target = u - first;
        sources(u, [&](uint32_t s) {
          if (pair == end) [[unlikely]]
            wrong_degrees();
          *pair++ = uint64_t{s} << 32 | target;
        });
        if (pair != end) wrong_degrees();
      }
      order.place(first, last - first, count, *this, poll);
      first = last;
    }
  };
  run_phases(parts, read_degrees, place_lists, fill);
}

}  // namespace zub::adjacency
