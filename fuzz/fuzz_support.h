// Shared by the fuzz targets: how a finding is reported, and a store's state as text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "graph/storage/graph_backend.h"
#include "result/value.h"

namespace zub::fuzz {

// An outcome the promise to users rules out (an internal error, a changed graph after a failure):
// print it and abort, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "FINDING: %.*s: %.*s\n", int(what.size()), what.data(), int(detail.size()),
               detail.data());
  std::abort();
}

// Every node with its labels, properties and relationship lists, in slot order: two stores with
// the same text hold the same graph.
inline std::string store_text(const GraphBackend& g) {
  std::string out;
  auto nodes = g.all_nodes();
  while (const GraphNode* n = nodes->next()) {
    out += "(" + std::to_string(n->id);
    for (const auto& l : n->labels) out += ":" + l;
    out += " " + Value::from_property(PropertyValue::map(n->properties)).debug_text() + ") out[";
    for (const RelationshipView& r : g.outgoing_relationships(n->id)) {
      out += std::to_string(r->id) + ":" + r->rel_type + "->" + std::to_string(r.end) + " " +
             Value::from_property(PropertyValue::map(r->properties)).debug_text() + ",";
    }
    out += "] in[";
    for (const RelationshipView& r : g.incoming_relationships(n->id)) out += std::to_string(r->id) + ",";
    out += "]\n";
  }
  return out;
}

}  // namespace zub::fuzz
