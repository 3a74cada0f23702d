#include "graph/backends/adjacency/algorithms/source_lists.h"

#include <bit>
#include <utility>

namespace zub::adjacency {

namespace {

// The sources of each node's in-entries as a graph holds them: its in-list; in an undirected
// graph its own list (each edge stands in both ends' lists, a self-loop twice in its node's);
// in a directed graph laid out without in-lists, a copy of them made from the out-lists.
class InEntries {
 public:
  explicit InEntries(const AdjacencyGraph& graph) : graph_(graph) {
    if (!graph.laid_out_without_in_lists()) return;
    const uint64_t n = graph.upper_node_bound();
    at_.assign(n + 1, 0);
    for (NodeIndex u = 0; u < n; ++u) at_[u + 1] = at_[u] + graph.in_degree(u);
    sources_.resize(at_[n]);
    std::vector<uint64_t> next(at_.begin(), at_.end() - 1);
    for (NodeIndex u : graph.node_indices()) {
      for (const AdjacencyEntry& e : graph.out_entries(u))
        sources_[next[e.target]++] = static_cast<uint32_t>(u);
    }
  }

  SourceLists::Degrees degrees(NodeIndex u) const {
    const uint64_t out = graph_.has_node(u) ? graph_.out_degree(u) : 0;
    return {graph_.directed() ? graph_.in_degree(u) : out, out};
  }

  template <class Visit>
  void sources(NodeIndex u, const Visit& visit) const {
    if (!at_.empty()) {
      for (uint64_t k = at_[u]; k < at_[u + 1]; ++k) visit(sources_[k]);
      return;
    }
    const auto entries = graph_.directed() ? graph_.in_entries(u) : graph_.out_entries(u);
    for (const AdjacencyEntry& e : entries) visit(e.target);
  }

 private:
  const AdjacencyGraph& graph_;
  std::vector<uint64_t> at_;  // the copied in-lists' offsets, empty where the graph has them
  std::vector<uint32_t> sources_;
};

SourceLists lists_of(const AdjacencyGraph& graph, unsigned threads, uint64_t range_entries) {
  const InEntries in(graph);
  return SourceLists(
      graph.upper_node_bound(), graph.adjacency_count(), [&](NodeIndex u) { return in.degrees(u); },
      [&](NodeIndex u, const auto& visit) { in.sources(u, visit); }, threads, range_entries);
}

}  // namespace

SourceLists::SourceLists(const AdjacencyGraph& graph, unsigned threads, uint64_t range_entries)
    : SourceLists(lists_of(graph, threads, range_entries)) {}

void SourceLists::wrong_degrees() {
  throw Error::Internal("source lists: the degrees do not match the entries");
}

uint64_t SourceLists::most_in_range(uint64_t lo, uint64_t hi, uint64_t range_entries) const {
  uint64_t most = range_entries;
  for (uint64_t u = lo; u < hi; ++u) most = std::max(most, offsets_[u + 1] - offsets_[u]);
  return most;
}

// Sources below 2^11 are sorted in one pass, larger ones in as few passes of at most 11 bits
// as their width takes (two for up to 4M nodes): each pass's counts stay in the first-level cache.
SourceLists::RangeOrder::RangeOrder(uint64_t nodes, uint64_t most_entries)
    : block_(2 * most_entries * sizeof(uint64_t)),
      pairs_(reinterpret_cast<uint64_t*>(block_.data())),
      spare_(pairs_ + most_entries) {
  const unsigned bits = nodes < 2 ? 0 : static_cast<unsigned>(std::bit_width(nodes - 1));
  passes_ = (bits + 10) / 11;
  digit_bits_ = passes_ == 0 ? 0 : (bits + passes_ - 1) / passes_;
  counts_.resize(uint64_t{passes_} << digit_bits_);
}

namespace {

// Sorts `count` pairs by their upper half, stably, in kPasses passes over digits of `bits` bits
// from the lowest, between `pairs` and `spare`; returns the one holding them sorted. `counts`
// has room for kPasses << bits counts. Polls before each pass: a single list of millions of
// entries is sorted at once.
template <unsigned kPasses>
uint64_t* sort_by_upper_half(uint64_t* pairs, uint64_t* spare, uint64_t count, unsigned bits,
                             uint32_t* counts, StridedPoll& poll) {
  const uint32_t digits = 1u << bits;
  const uint64_t mask = digits - 1;
  std::fill(counts, counts + kPasses * digits, 0);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t upper = pairs[i] >> 32;
    for (unsigned p = 0; p < kPasses; ++p) ++counts[p * digits + ((upper >> (p * bits)) & mask)];
  }
  for (unsigned p = 0; p < kPasses; ++p) {
    poll(count);
    uint32_t* const start = counts + p * digits;
    uint32_t sum = 0;
    for (uint32_t d = 0; d < digits; ++d) sum += std::exchange(start[d], sum);
    const unsigned shift = 32 + p * bits;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t e = pairs[i];
      spare[start[(e >> shift) & mask]++] = e;
    }
    std::swap(pairs, spare);
  }
  return pairs;
}

}  // namespace

void SourceLists::RangeOrder::place(uint64_t first, uint64_t targets, uint64_t count,
                                    SourceLists& lists, StridedPoll& poll) {
  uint64_t* from = pairs_;
  if (count > 1) {
    uint64_t* const spare = spare_;
    uint32_t* const counts = counts_.data();
    switch (passes_) {
      case 1:
        from = sort_by_upper_half<1>(from, spare, count, digit_bits_, counts, poll);
        break;
      case 2:
        from = sort_by_upper_half<2>(from, spare, count, digit_bits_, counts, poll);
        break;
      case 3:
        from = sort_by_upper_half<3>(from, spare, count, digit_bits_, counts, poll);
        break;
      default:  // 0: a single node, nothing to sort (sources fit 32 bits: at most 3 passes)
        break;
    }
  }
  // By ascending source, each to the next place in its target's list.
  poll(count);
  if (next_.size() < targets) next_.resize(targets);
  std::copy(lists.offsets_ + first, lists.offsets_ + first + targets, next_.begin());
  uint64_t* const next = next_.data();
  uint32_t* const sources = lists.sources_;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t e = from[i];
    sources[next[static_cast<uint32_t>(e)]++] = static_cast<uint32_t>(e >> 32);
  }
}

}  // namespace zub::adjacency
