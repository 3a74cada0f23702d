/*
 * Combines the change records of separately run query parts and derives summary counts from them.
 * merge adds the counters and inserts each of the other record's sets into this one, and finish
 * turns set sizes into the property and label counts, so finish belongs after the last merge.
 * empty tells whether anything was recorded.
 */
#include "executor/runner/mutation_effects.h"

namespace zub {

namespace {
// Inserts each element of `from` into `into`, so for set types an element already in `into` stays
// a single entry.
template <class Set>
void unite(Set& into, const Set& from) {
  for (const auto& e : from) into.insert(e);
}
}  // namespace

void MutationEffects::merge(const MutationEffects& other) {
  nodes_created += other.nodes_created;
  nodes_deleted += other.nodes_deleted;
  relationships_created += other.relationships_created;
  relationships_deleted += other.relationships_deleted;
  reserved_count += other.reserved_count;
  unite(added_label_names, other.added_label_names);
  unite(removed_label_names, other.removed_label_names);
  unite(created_nodes, other.created_nodes);
  unite(created_relationships, other.created_relationships);
  unite(deleted_nodes, other.deleted_nodes);
  unite(deleted_relationships, other.deleted_relationships);
  unite(node_property_changes, other.node_property_changes);
  unite(relationship_property_changes, other.relationship_property_changes);
  unite(added_labels, other.added_labels);
  unite(removed_labels, other.removed_labels);
  unite(node_property_removals, other.node_property_removals);
  unite(relationship_property_removals, other.relationship_property_removals);
}

void MutationEffects::finish() {
  // These counts are read from the merged sets' sizes rather than kept as running totals.
  properties_set = node_property_changes.size() + relationship_property_changes.size();
  labels_added = added_label_names.size();
  labels_removed = removed_label_names.size();
}

// Only the sets and the four created/deleted counters are checked; the counts finish derives are
// not, so the answer is the same before and after finish.
bool MutationEffects::empty() const {
  return added_label_names.empty() && removed_label_names.empty() && created_nodes.empty() &&
         created_relationships.empty() && deleted_nodes.empty() && deleted_relationships.empty() &&
         node_property_changes.empty() && relationship_property_changes.empty() &&
         added_labels.empty() && removed_labels.empty() && node_property_removals.empty() &&
         relationship_property_removals.empty() && nodes_created == 0 &&
         nodes_deleted == 0 && relationships_created == 0 && relationships_deleted == 0;
}

}  // namespace zub
