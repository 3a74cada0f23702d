// Telling a cycle of negative total weight from a rounding artefact, and finding the negative
// cycles that relaxation cannot see because their nodes already stand at -inf.
//
// A cycle's total is what its weights add up to by themselves, not what the relaxation reads
// going round it from some distance: from -1e308, the weights -1e308 and 1.5e308 come back at
// -inf, yet they add up to 5e307.
#pragma once

#include <span>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

// True when the weights add up to less than zero: -inf with no +inf or NaN among them (those
// make the total +inf or NaN), or a finite total below zero. The finite total cannot overflow
// (the weights are scaled by a power of two when they could) and is compensated, so it does not
// depend on where the cycle is entered.
bool cycle_total_is_negative(std::span<const double> weights);

// True when the relationships among `minus_infinite` (nodes whose distance is -inf) that weigh a
// finite amount or -inf form a cycle whose own total is negative or -inf. Relaxation cannot see
// such a cycle: -inf plus anything below +inf is not below -inf. Only the strongly connected
// parts of those nodes are searched, each from one of its own nodes at 0, so what leads into a
// part changes nothing; time is linear where they hold no cycle. Within one part, weights so far
// apart that one rounds away beside the other can still hide a negative cycle, as anywhere.
bool negative_cycle_at_minus_infinity(const AdjacencyGraph& graph,
                                      std::span<const uint32_t> minus_infinite);

}  // namespace zub::adjacency
