// SourceLists: for every node of an AdjacencyGraph, the sources of its in-edges in ascending
// order (a source once per edge, a self-loop's node among them), and its out-degree; the layout
// PageRank's rounds gather along. Each node's sources are where scattering along the out-lists by
// ascending source would send something to it, in that order, so sums gathered along them add
// the same terms in the same order as that scattering.
#pragma once

#include <cstdint>

#include "graph/backends/adjacency/graph.h"
#include "graph/memory/page_block.h"

namespace zub::adjacency {

class SourceLists {
 public:
  // About this many entries per range of targets when the lists are filled range by range.
  static constexpr uint64_t kRangeEntries = uint64_t{1} << 16;

  // Lists of at most 16 ranges' entries in all are filled in one sweep; larger ones range by
  // range, in ranges of about `range_entries` entries (a parameter for tests).
  explicit SourceLists(const AdjacencyGraph& graph, uint64_t range_entries = kRangeEntries);

  // upper_node_bound + 1 offsets into sources(): node u's sources are [offsets[u], offsets[u+1]).
  const uint64_t* offsets() const { return offsets_; }
  const uint32_t* sources() const { return sources_; }
  // Per index; 0 for a free one.
  const uint32_t* out_degree() const { return out_degree_; }

 private:
  memory::PageBlock block_;
  uint64_t* offsets_ = nullptr;
  uint32_t* sources_ = nullptr;     // node indexes stay below 2^32
  uint32_t* out_degree_ = nullptr;  // list lengths stay below 2^31
};

}  // namespace zub::adjacency
