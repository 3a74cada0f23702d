#include "graph/backends/adjacency/algorithms/negative_cycles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace zub::adjacency {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A power of two that keeps any sum of up to `terms` weights of magnitude at most `largest`
// finite; 1.0 when they cannot overflow anyway (so small weights lose nothing to the scaling).
double overflow_safe_scale(double largest, uint64_t terms) {
  const int bits = static_cast<int>(std::bit_width(terms)) + 1;
  return largest < std::ldexp(1.0, 1023 - bits) ? 1.0 : std::ldexp(1.0, -bits);
}

// Neither +inf nor NaN: a weight that can sit on a cycle of negative total.
bool counts(double weight) {
  return weight < kInf;
}

}  // namespace

bool cycle_total_is_negative(std::span<const double> weights) {
  bool minus_infinite = false;
  double largest = 0.0;
  for (double w : weights) {
    if (!counts(w)) return false;
    if (w == -kInf) {
      minus_infinite = true;
    } else {
      largest = std::max(largest, std::abs(w));
    }
  }
  if (minus_infinite) return true;
  // Neumaier's compensated sum: a large weight and its near-opposite must not swallow the rest.
  auto total = [&](double scale) {
    double sum = 0.0;
    double carry = 0.0;
    for (double w : weights) {
      const double x = w * scale;
      const double t = sum + x;
      carry += std::abs(sum) >= std::abs(x) ? (sum - t) + x : (x - t) + sum;
      sum = t;
    }
    return sum + carry;
  };
  double sum = total(1.0);
  // Scaled only when the plain sum overflows: scaling down can lose the tiniest weights.
  if (!std::isfinite(sum)) sum = total(overflow_safe_scale(largest, weights.size()));
  return sum < 0.0;
}

bool negative_cycle_at_minus_infinity(const AdjacencyGraph& graph,
                                      std::span<const NodeIndex> minus_infinite) {
  const uint64_t m = minus_infinite.size();
  if (m == 0) return false;
  constexpr uint64_t kOutside = std::numeric_limits<uint64_t>::max();
  std::vector<uint64_t> position(graph.upper_node_bound(), kOutside);
  for (uint64_t i = 0; i < m; ++i) position[minus_infinite[i]] = i;
  auto inside = [&](const AdjacencyEntry& e) {
    return position[e.target] != kOutside && counts(e.weight_or_one());
  };
  double largest = 0.0;
  for (NodeIndex u : minus_infinite) {
    for (const AdjacencyEntry& e : graph.out_entries(u)) {
      if (inside(e) && e.weight_or_one() != -kInf)
        largest = std::max(largest, std::abs(e.weight_or_one()));
    }
  }
  // Bellman-Ford from a virtual source joined to every node at cost 0, on walk values ordered
  // first by how many -inf relationships they cross (more is lower), then by their finite sum.
  // Going round a cycle lowers the value for ever exactly when the cycle crosses a -inf weight
  // or its finite total is negative; a walk of m relationships repeats a node, so a value
  // lowered through m of them proves such a cycle. Empty when a finite sum overflowed.
  std::vector<uint64_t> crossed(m);
  std::vector<double> sum(m);
  std::vector<uint64_t> hops(m);
  std::vector<uint8_t> queued(m);
  std::deque<uint64_t> queue;
  auto search = [&](double scale) -> std::optional<bool> {
    std::fill(crossed.begin(), crossed.end(), 0);
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(hops.begin(), hops.end(), 0);
    std::fill(queued.begin(), queued.end(), 1);
    queue.clear();
    for (uint64_t i = 0; i < m; ++i) queue.push_back(i);
    while (!queue.empty()) {
      const uint64_t x = queue.front();
      queue.pop_front();
      queued[x] = 0;
      for (const AdjacencyEntry& e : graph.out_entries(minus_infinite[x])) {  // polls
        if (!inside(e)) continue;
        const uint64_t y = position[e.target];
        const double w = e.weight_or_one();
        const uint64_t c = crossed[x] + (w == -kInf ? 1 : 0);
        const double s = w == -kInf ? sum[x] : sum[x] + w * scale;
        if (c < crossed[y] || (c == crossed[y] && !(s < sum[y]))) continue;
        if (!std::isfinite(s)) return std::nullopt;
        crossed[y] = c;
        sum[y] = s;
        hops[y] = hops[x] + 1;
        if (hops[y] >= m) return true;
        if (!queued[y]) {
          queued[y] = 1;
          queue.push_back(y);
        }
      }
    }
    return false;
  };
  // Scaled only when a plain sum overflows: scaling down can lose the tiniest weights.
  if (std::optional<bool> found = search(1.0)) return *found;
  return *search(overflow_safe_scale(largest, m));
}

}  // namespace zub::adjacency
