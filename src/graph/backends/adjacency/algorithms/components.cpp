/*
 * Finds weak components by uniting both ends of every out-entry in a LowestRootSets and then
 * numbering its sets by lowest index. Strong components come from a StrongParts visit of each live
 * index in ascending order. Both then write each live index's number and count members per number.
 * Indexes that are not live keep no number.
 */
#include "graph/backends/adjacency/algorithms/components.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "graph/memory/page_block.h"
#include "result/interrupt.h"
#include "result/interruptible_fill.h"

namespace zub::adjacency {

LowestRootSets::LowestRootSets(uint64_t n) : block_(n * sizeof(uint32_t)), n_(n) {
  parent_ = reinterpret_cast<uint32_t*>(block_.data());
  StridedPoll poll;
  // Each index starts as its own root, which is what unite and number expect.
  polled_for(0, n, poll, [&](uint64_t u) { parent_[u] = static_cast<uint32_t>(u); });
}

ComponentResult connected_components(const AdjacencyGraph& graph) {
  const uint64_t n = graph.upper_node_bound();
  // Every edge stands in its source's out-list: joining the two ends of each gives the weak
  // components without reading in-lists.
  LowestRootSets sets(n);
  StridedPoll poll;
  polled_for(0, n, poll, [&](NodeIndex u) {
    if (!graph.has_node(u)) return;
    const auto out = graph.out_entries(u);
    poll(out.size());  // a node's list may be millions long
    for (const AdjacencyEntry& e : out) sets.unite(static_cast<uint32_t>(u), e.target);
  });
  auto free = [&](uint64_t u) { return !graph.has_node(u); };
  ComponentResult result;
  // Must run before number_of, which only then returns a component number rather than a parent.
  result.component_count = sets.number(free);
  interruptible_resize<std::optional<uint64_t>>(result.component, n, std::nullopt);
  interruptible_resize<uint64_t>(result.component_sizes, result.component_count, 0);
  polled_for(0, n, poll, [&](NodeIndex u) {
    if (free(u)) return;
    const uint32_t c = sets.number_of(static_cast<uint32_t>(u));
    result.component[u] = c;
    ++result.component_sizes[c];
  });
  return result;
}

ComponentResult strongly_connected_components(const AdjacencyGraph& graph) {
  const uint64_t n = graph.upper_node_bound();
  // Every entry is followed and completed parts are not inspected; only the numbering is used.
  StrongParts parts(
      graph, [](const AdjacencyEntry&) { return true; }, [](std::span<const NodeIndex>) {});
  StridedPoll poll;
  polled_for(0, n, poll, [&](NodeIndex root) {
    if (graph.has_node(root)) parts.visit(root);
  });
  ComponentResult result;
  result.component_count = parts.part_count();
  interruptible_resize(result.component, n);
  interruptible_resize<uint64_t>(result.component_sizes, parts.part_count(), 0);
  polled_for(0, n, poll, [&](NodeIndex u) {
    const uint64_t p = parts.part_of(u);
    // An index no visit reached, meaning one that is not live, stays without a number and is not
    // counted.
    if (p == decltype(parts)::kNone) return;
    result.component[u] = p;
    ++result.component_sizes[p];
  });
  return result;
}

}  // namespace zub::adjacency
