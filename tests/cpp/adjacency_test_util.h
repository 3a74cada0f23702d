// Small builders shared by the adjacency-graph algorithm tests.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "graph/backends/adjacency/algorithms/node_column.h"
#include "graph/backends/adjacency/graph.h"

namespace zub::adjacency::testing {

struct TestEdge {
  NodeIndex u;
  NodeIndex v;
  std::optional<double> weight = std::nullopt;
};

// Nodes 0..n-1, then the edges in order (edge ids 0, 1, ...).
inline AdjacencyGraph make_graph(uint64_t n, std::initializer_list<TestEdge> edges) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < n; ++i) g.add_node();
  for (const TestEdge& e : edges) g.add_edge(e.u, e.v, e.weight);
  return g;
}

// A search's column as the optionals it reads as, for comparing and printing.
template <class Mark>
std::vector<std::optional<typename Mark::Value>> optionals(const NodeColumn<Mark>& column) {
  std::vector<std::optional<typename Mark::Value>> out;
  out.reserve(column.size());
  for (size_t i = 0; i < column.size(); ++i) out.push_back(column[i]);
  return out;
}

// 0 -> 1 -> ... -> n-1, every edge weight 1.
inline AdjacencyGraph make_path(uint64_t n) {
  AdjacencyGraph g;
  for (uint64_t i = 0; i < n; ++i) g.add_node();
  for (uint64_t i = 0; i + 1 < n; ++i) g.add_edge(i, i + 1, 1.0);
  return g;
}

// A file under tests/cpp/fixtures. __FILE__ is relative to the build directory when a compiler
// cache rewrites paths, so a relative one is resolved against the test binary's directory (the
// build directory), whatever directory the tests are started from.
inline std::filesystem::path fixture_path(const std::string& name) {
  std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
  if (here.is_relative()) {
    std::error_code error;
    std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) here = binary.parent_path() / here;
  }
  return here / "fixtures" / name;
}

}  // namespace zub::adjacency::testing
