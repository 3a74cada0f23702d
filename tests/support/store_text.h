// A store's records as text, for tests and fuzz targets that compare two states of a store: two
// stores with the same text hold the same nodes, labels, properties and relationship lists.
#pragma once

#include <cstdint>
#include <string>

#include "graph/storage/graph_backend.h"
#include "result/property_value.h"

namespace zub::test_support {

// An id as text; ids at or above `fresh` are written by their distance from it ("new0", "new1"),
// so two stores whose id counters differ can be compared after the same creations.
inline std::string id_text(uint64_t id, uint64_t fresh = UINT64_MAX) {
  return id >= fresh ? "new" + std::to_string(id - fresh) : std::to_string(id);
}

// Every node in slot order with its labels and properties in order, then its outgoing list in
// order (each relationship with its type, far end and properties) and its incoming list in order.
inline std::string store_text(const GraphBackend& g, uint64_t fresh_node = UINT64_MAX,
                              uint64_t fresh_rel = UINT64_MAX) {
  std::string out;
  auto nodes = g.all_nodes();
  while (const GraphNode* n = nodes->next()) {
    out += "(" + id_text(n->id, fresh_node);
    for (const auto& l : n->labels) out += ":" + l;
    out += " " + PropertyValue::map(n->properties).debug_text() + ") out[";
    for (const RelationshipView& r : g.outgoing_relationships(n->id)) {
      out += id_text(r->id, fresh_rel) + ":" + r->rel_type + "->" + id_text(r.end, fresh_node) + " " +
             PropertyValue::map(r->properties).debug_text() + ",";
    }
    out += "] in[";
    for (const RelationshipView& r : g.incoming_relationships(n->id)) {
      out += id_text(r->id, fresh_rel) + ",";
    }
    out += "]\n";
  }
  return out;
}

}  // namespace zub::test_support
