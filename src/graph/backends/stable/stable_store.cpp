#include "graph/backends/stable/stable_store.h"

namespace zub {

// No index or constraint is ever kept, so none is created, dropped or checked.
bool StableStore::create_index(std::string_view, std::string_view) {
  return false;
}
bool StableStore::drop_index(std::string_view, std::string_view) {
  return false;
}
bool StableStore::create_unique_constraint(std::string_view, std::string_view) {
  return false;
}
bool StableStore::drop_unique_constraint(std::string_view, std::string_view) {
  return false;
}
bool StableStore::has_index(std::string_view, std::string_view) const {
  return false;
}
bool StableStore::has_unique_constraint(std::string_view, std::string_view) const {
  return false;
}
void StableStore::check_unique_constraints(const std::vector<std::string>&,
                                           const PropertyMap&) const {}

}  // namespace zub
