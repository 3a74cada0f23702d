#include "graph/backends/adjacency/algorithms/negative_cycles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "graph/backends/adjacency/algorithms/components.h"
#include "graph/backends/adjacency/algorithms/label_correcting.h"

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

namespace {

constexpr uint32_t kOutside = std::numeric_limits<uint32_t>::max();

// Each of `nodes` at its place in them, in `position` (per graph index, kOutside elsewhere),
// for as long as it lives: a search that asks about many small sets keeps one array for all.
class Places {
 public:
  Places(std::vector<uint32_t>& position, std::span<const uint32_t> nodes)
      : position_(position), nodes_(nodes) {
    for (uint32_t i = 0; i < nodes.size(); ++i) position_[nodes[i]] = i;
  }
  ~Places() {
    for (uint32_t u : nodes_) position_[u] = kOutside;
  }
  Places(const Places&) = delete;
  Places& operator=(const Places&) = delete;

 private:
  std::vector<uint32_t>& position_;
  std::span<const uint32_t> nodes_;
};

// The nodes as a graph of their own (node i is nodes[i]) with the relationships among them that
// can lie on a negative cycle: those that weigh less than +inf.
AdjacencyGraph region_of(const AdjacencyGraph& graph, std::span<const uint32_t> nodes,
                         std::vector<uint32_t>& position) {
  const Places places(position, nodes);
  auto inside = [&](const AdjacencyEntry& e) {
    return position[e.target] != kOutside && counts(e.weight_or_one());
  };
  uint64_t arcs = 0;
  for (uint32_t u : nodes) {
    for (const AdjacencyEntry& e : graph.out_entries(u)) arcs += inside(e) ? 1 : 0;
  }
  PackedGraphBuilder region(nodes.size(), arcs, true, false);
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    for (const AdjacencyEntry& e : graph.out_entries(nodes[i])) {
      if (inside(e)) region.add_edge(i, position[e.target], e.weight_or_one());
    }
  }
  return std::move(region).finish();
}

// The arcs inside one strongly connected part, their weights scaled by a power of two so that no
// sum along a path inside it can overflow (exact unless a weight is tiny enough to lose bits).
struct PartArcs {
  const AdjacencyGraph& region;
  const std::vector<std::optional<uint64_t>>& part;
  uint64_t which;
  double scale;

  std::span<const AdjacencyEntry> out(uint32_t u) const { return region.out_entries(u); }
  bool skip(const AdjacencyEntry& e) const { return part[e.target] != which; }
  double weight(const AdjacencyEntry& e) const { return e.weight_or_one() * scale; }
  static double exact(const AdjacencyEntry& e) { return e.weight_or_one(); }
};

// negative_cycle_among with `position` as scratch (kOutside everywhere, before and after). Linear
// where the nodes hold no cycle: the strongly connected parts are found in one pass, and a part
// without an arc inside is skipped.
bool negative_cycle_in_parts(const AdjacencyGraph& graph, std::span<const uint32_t> nodes,
                             std::vector<uint32_t>& position) {
  if (nodes.empty()) return false;
  const AdjacencyGraph region = region_of(graph, nodes, position);
  const uint64_t m = region.upper_node_bound();
  const ComponentResult parts = strongly_connected_components(region);
  // The members of each part, by part.
  std::vector<uint64_t> first(parts.component_count + 1, 0);
  for (uint64_t p = 0; p < parts.component_count; ++p)
    first[p + 1] = first[p] + parts.component_sizes[p];
  std::vector<uint32_t> members(m);
  {
    std::vector<uint64_t> fill(first.begin(), first.end() - 1);
    for (uint32_t u = 0; u < m; ++u) members[fill[*parts.component[u]]++] = u;
  }
  // A cycle lies inside one part. A -inf arc inside a part lies on a cycle whose other weights
  // are below +inf, so that cycle adds up to -inf; a part without one holds finite weights only,
  // and a search from any of its nodes meets all of its cycles, at values that depend only on
  // the part's own weights.
  std::optional<LabelCorrecting> search;
  // Inside a part a closure that rounding alone makes look lower is refused, nothing more; and
  // its weights, scaled, never sum to -inf.
  struct NoLooks {
    static bool near(uint32_t) { return false; }
    static bool part(std::span<const uint32_t>) { return false; }
  } no_looks;
  for (uint64_t p = 0; p < parts.component_count; ++p) {
    const std::span<const uint32_t> nodes(members.data() + first[p], first[p + 1] - first[p]);
    double largest = 0.0;
    bool arcs = false;
    for (uint32_t u : nodes) {
      for (const AdjacencyEntry& e : region.out_entries(u)) {
        if (parts.component[e.target] != p) continue;
        const double w = e.weight_or_one();
        if (w == -kInf) return true;
        largest = std::max(largest, std::abs(w));
        arcs = true;
      }
    }
    if (!arcs) continue;  // a node on no cycle
    if (!search) search.emplace(m);
    const PartArcs inside{region, parts.component, p, overflow_safe_scale(largest, nodes.size())};
    if (search->run(inside, nodes.front(), Reach::below_infinity, no_looks)) return true;
    search->reset(nodes);
  }
  return false;
}

}  // namespace

bool negative_cycle_among(const AdjacencyGraph& graph, std::span<const uint32_t> nodes) {
  if (nodes.empty()) return false;
  std::vector<uint32_t> position(graph.upper_node_bound(), kOutside);
  return negative_cycle_in_parts(graph, nodes, position);
}

PartsOnTheirOwn::PartsOnTheirOwn(const AdjacencyGraph& graph)
    : graph_(graph), parts_(graph, Below{}, Record{this}), first_{0} {}

bool PartsOnTheirOwn::Below::operator()(const AdjacencyEntry& e) const {
  return counts(e.weight_or_one());
}

void PartsOnTheirOwn::Record::operator()(std::span<const NodeIndex> members) const {
  for (NodeIndex u : members) owner->members_.push_back(static_cast<uint32_t>(u));
  owner->first_.push_back(owner->members_.size());
  owner->looked_at_.push_back(0);
}

bool PartsOnTheirOwn::part(std::span<const uint32_t> nodes) {
  // One scratch array for every part looked at: a fresh one each time would cost the whole
  // graph per part.
  if (position_.empty()) position_.assign(graph_.upper_node_bound(), kOutside);
  return negative_cycle_in_parts(graph_, nodes, position_);
}

bool PartsOnTheirOwn::near(uint32_t node) {
  const uint64_t p = parts_.visit(node);
  if (looked_at_[p]) return false;
  looked_at_[p] = 1;
  return part({members_.data() + first_[p], first_[p + 1] - first_[p]});
}

}  // namespace zub::adjacency
