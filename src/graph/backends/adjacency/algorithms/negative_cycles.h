// Telling a cycle of negative total weight from a rounding artefact, and finding the negative
// cycles among given nodes by their own totals (those that relaxation cannot see because their
// nodes already stand at -inf, or those where rounding at the search's distances misleads it).
//
// A cycle's total is what its weights add up to by themselves, not what the relaxation reads
// going round it from some distance: from -1e308, the weights -1e308 and 1.5e308 come back at
// -inf, yet they add up to 5e307.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

// True when the weights add up to less than zero: -inf with no +inf or NaN among them (those
// make the total +inf or NaN), or a finite total below zero. The finite total cannot overflow
// (the weights are scaled by a power of two when they could) and is compensated, so it does not
// depend on where the cycle is entered.
bool cycle_total_is_negative(std::span<const double> weights);

// True when the relationships among `nodes` that weigh a finite amount or -inf form a cycle
// whose own total is negative or -inf, whatever leads into them. Only their strongly connected
// parts that hold a cycle are searched, each from one of its own nodes at 0 (its weights scaled
// where sums could overflow), so time is linear where they hold no cycle. For nodes a search left
// at -inf this is the way to their cycles: -inf plus anything below +inf is not below -inf (the
// search itself finds these parts as the nodes fall, see label_correcting.h; this is for where it
// cannot). Within one part, weights so far apart that one rounds away beside the other can still
// hide a negative cycle.
bool negative_cycle_among(const AdjacencyGraph& graph, std::span<const uint32_t> nodes);

// The second look of a search whose labels rounding misled (see label_correcting.h): the
// strongly connected part holding a node, along relationships that weigh less than +inf, is
// searched on its own by negative_cycle_among, the first time one of its nodes is asked about.
// The parts are found as they are asked for, each once, so all the looks of a search together
// cost about one pass over what it reached.
class PartsOnTheirOwn {
 public:
  explicit PartsOnTheirOwn(const AdjacencyGraph& graph);
  // Whether the part holding `node` holds a negative cycle; false for a part looked at before.
  bool near(uint32_t node);
  // Whether `nodes`, a strongly connected part along weights below +inf that holds a cycle (the
  // search found it among nodes at -inf), holds a negative one; each call searches it.
  bool part(std::span<const uint32_t> nodes);

 private:
  struct Below {
    bool operator()(const AdjacencyEntry& e) const;
  };
  struct Record {
    PartsOnTheirOwn* owner;
    void operator()(std::span<const NodeIndex> members) const;
  };

  const AdjacencyGraph& graph_;
  StrongParts<Below, Record> parts_;
  std::vector<uint32_t> members_;   // of each part in turn, as they complete
  std::vector<uint64_t> first_;     // where each part's members start; one more at the end
  std::vector<uint8_t> looked_at_;  // per part
  std::vector<uint32_t> position_;  // scratch for negative_cycle_among, per graph index
};

}  // namespace zub::adjacency
