#include "graph/backends/adjacency/algorithms/source_lists.h"

#include <algorithm>

#include "result/interrupt.h"

namespace zub::adjacency {

// Filling each node's list straight from the out-lists writes every entry to a random place in
// the lists: in cache for small graphs, a miss per entry once they take tens of megabytes. Larger
// graphs are filled in two sweeps: the out-lists' entries are first gathered by range of targets
// (a few hundred write fronts, each moving forward), then each range's entries go to their lists
// while those sit in cache. Either way the out-lists are read by ascending source, so each list
// takes its sources in ascending order. Every array is written in full before it is read, so no
// page of the block is cleared first.
SourceLists::SourceLists(const AdjacencyGraph& graph, uint64_t range_entries) {
  constexpr uint64_t kRangesInOneSweep = 16;
  const uint64_t n = graph.upper_node_bound();
  const uint64_t m = graph.adjacency_count();  // the entries of all lists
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
  layout.reserve<uint32_t>(m);
  block_ = memory::PageBlock(layout.bytes());
  offsets_ = layout.take<uint64_t>(block_, n + 1);
  uint64_t* at = layout.take<uint64_t>(block_, n);
  uint64_t* front = layout.take<uint64_t>(block_, ranges);
  uint64_t* gathered = layout.take<uint64_t>(block_, one_sweep ? 0 : m);
  out_degree_ = layout.take<uint32_t>(block_, n);
  sources_ = layout.take<uint32_t>(block_, m);
  uint64_t* const offsets = offsets_;
  uint32_t* const sources = sources_;
  uint32_t* const out_degree = out_degree_;

  StridedPoll poll;
  offsets[0] = 0;
  if (graph.directed()) {
    // A directed graph knows its in-lists' lengths: no list is read to count them.
    polled_for(0, n, poll, [&](NodeIndex u) {
      offsets[u + 1] = offsets[u] + graph.in_degree(u);
      out_degree[u] = graph.has_node(u) ? static_cast<uint32_t>(graph.out_degree(u)) : 0;
    });
  } else {
    polled_for(0, n, poll, [&](NodeIndex u) {
      at[u] = 0;
      out_degree[u] = graph.has_node(u) ? static_cast<uint32_t>(graph.out_degree(u)) : 0;
    });
    polled_for(0, n, poll, [&](NodeIndex u) {
      if (out_degree[u] == 0) return;
      poll(out_degree[u]);
      for (const AdjacencyEntry& e : graph.out_entries(u)) ++at[e.target];
    });
    polled_for(0, n, poll, [&](NodeIndex u) { offsets[u + 1] = offsets[u] + at[u]; });
  }
  // Calls visit(source, target) for every entry, by ascending source.
  auto each_entry = [&](const auto& visit) {
    polled_for(0, n, poll, [&](NodeIndex u) {
      if (out_degree[u] == 0) return;
      poll(out_degree[u]);
      for (const AdjacencyEntry& e : graph.out_entries(u)) visit(u, e.target);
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
