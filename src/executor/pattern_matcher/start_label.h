// The label a node pattern with labels draws its candidates from.
#pragma once

#include <string>
#include <vector>

#include "graph/storage/graph_backend.h"

namespace zub::matching {

// Every label of the pattern lists its nodes in the store's one order, and each candidate is
// checked against all the labels, so the choice changes only the work, never the nodes or their
// order. With `key` (a property lookup under it follows): the first label whose pair with the key
// has an index or unique constraint, since a seek reads only the holders. Otherwise the label with
// the fewest nodes, the first written among equals. `labels` is not empty.
const std::string& start_label(const GraphBackend& graph, const std::vector<std::string>& labels,
                               const std::string* key = nullptr);

}  // namespace zub::matching
