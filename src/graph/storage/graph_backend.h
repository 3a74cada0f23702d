// GraphBackend: the store interface the query engine is written against, implemented by every
// store (PropertyGraph and the adjacency-list and stable-graph stores): the read side
// (graph_reader.h) and the write side (graph_writer.h) together.
//
// Usage:
//   const GraphNode* n = store.get_node(id);            // nullptr when absent
//   for (const GraphNode* m : store.nodes_with_label("Person")) ...
//   for (const RelationshipView& r : store.outgoing_relationships(id))
//     use(r->rel_type, r->properties, r.start, r.end);
//   auto cursor = store.all_nodes(); while (const GraphNode* m = cursor->next()) ...
//   store.for_each_outgoing(id, [&](const RelationshipView& r) { use(r); return true; });
//   auto people = store.label_cursor("Person"); uint64_t n = store.label_count("Person");
//   for (const GraphNode* m : store.nodes_with_property("Person", "age", Value::integer(30))) ...
//   NodeId a = store.create_node({"Person"}, PropertyMap{{"name", PropertyValue::string("x")}});
//   store.set_node_property(a, "age", PropertyValue::integer(3));   // returns the old value
//
// Build a NodeValue / RelationshipValue with to_node_value / to_relationship_value only when a
// value must outlive the next change to the store.
#pragma once

#include "graph/storage/graph_reader.h"
#include "graph/storage/graph_writer.h"

namespace zub {

class GraphBackend : public GraphReader, public GraphWriter {
 public:
  ~GraphBackend() override = default;
};

}  // namespace zub
