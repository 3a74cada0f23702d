#include "graph/storage/graph_backend.h"

namespace zub {

std::vector<GraphPath> GraphBackend::all_shortest_paths(NodeId start, NodeId end) const {
  std::vector<GraphPath> out;
  if (std::optional<GraphPath> p = shortest_path(start, end)) out.push_back(std::move(*p));
  return out;
}

bool GraphBackend::create_index(std::string_view, std::string_view) {
  return false;
}
bool GraphBackend::drop_index(std::string_view, std::string_view) {
  return false;
}
bool GraphBackend::create_unique_constraint(std::string_view, std::string_view) {
  return false;
}
bool GraphBackend::drop_unique_constraint(std::string_view, std::string_view) {
  return false;
}
void GraphBackend::check_unique_constraints(const std::vector<std::string>&,
                                            const PropertyMap&) const {}

}  // namespace zub
