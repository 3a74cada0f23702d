// The stores behind RustworkxGraph and GraphrsGraph: the records, slots, label index and path
// searches of PropertyGraph, without property indexes and unique constraints.
//
// Schema commands are accepted and ignored: creating an index or a constraint reports that nothing
// was created, no pair ever reads as indexed or constrained, and no write is refused for a
// duplicate value. Lookups by property scan the label instead.
//
// The two stores are distinct types with the same behaviour, so a class can never be handed the
// other class's store.
#pragma once

#include <string_view>
#include <vector>

#include "graph/storage/property_graph.h"

namespace zub {

class StableStore : public PropertyGraph {
 public:
  bool create_index(std::string_view label, std::string_view key) override;
  bool drop_index(std::string_view label, std::string_view key) override;
  bool create_unique_constraint(std::string_view label, std::string_view key) override;
  bool drop_unique_constraint(std::string_view label, std::string_view key) override;
  bool has_index(std::string_view label, std::string_view key) const override;
  bool has_unique_constraint(std::string_view label, std::string_view key) const override;
  void check_unique_constraints(const std::vector<std::string>& labels,
                                const PropertyMap& properties) const override;

 protected:
  StableStore() = default;
};

class RustworkxBackend final : public StableStore {};
class GraphrsBackend final : public StableStore {};

}  // namespace zub
