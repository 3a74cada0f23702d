// NodeColumn: one optional value per node index, held in the room of the value alone. An index
// without a value holds a mark that no search writes: NaN for a distance (no search gives a node
// a NaN distance) and UINT32_MAX for a node index (indexes stay below kMaxNodes). Reads give a
// std::optional, as a vector of optionals would, at half the memory or less: a search is set up
// by filling its columns for every node, which is most of what a search to a nearby target
// costs, and a smaller column keeps more of a large graph's labels in cache.
//
// Usage:
//   DistanceColumn d(n);                  // n entries, none with a value
//   d.set(u, 2.5);
//   if (d[u]) use(*d[u]);                 // std::optional<double>
//   double* raw = d.data();               // a search's inner loop: DistanceMark::absent(raw[v])
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency {

struct DistanceMark {
  using Stored = double;
  using Value = double;
  static constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();
  static bool absent(double x) { return std::isnan(x); }
};

struct IndexMark {
  using Stored = uint32_t;
  using Value = NodeIndex;
  static constexpr uint32_t kAbsent = UINT32_MAX;
  static bool absent(uint32_t x) { return x == kAbsent; }
};

template <class Mark>
class NodeColumn {
 public:
  using Stored = typename Mark::Stored;
  using Value = typename Mark::Value;

  NodeColumn() = default;
  explicit NodeColumn(size_t n) : values_(n, Mark::kAbsent) {}

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }

  std::optional<Value> operator[](size_t i) const {
    const Stored x = values_[i];
    if (Mark::absent(x)) return std::nullopt;
    return static_cast<Value>(x);
  }
  // `v` must not be the mark (a NaN distance would read as none).
  void set(size_t i, Value v) { values_[i] = static_cast<Stored>(v); }
  void reset_all() { std::fill(values_.begin(), values_.end(), Mark::kAbsent); }

  Stored* data() { return values_.data(); }
  const Stored* data() const { return values_.data(); }

 private:
  std::vector<Stored> values_;
};

using DistanceColumn = NodeColumn<DistanceMark>;
using IndexColumn = NodeColumn<IndexMark>;

}  // namespace zub::adjacency
