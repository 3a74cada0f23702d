/*
 * Combines change records and derives their summary counts. merge adds the creation and deletion
 * counters and reserved_count, then unites each set: the target's entries stay first and the
 * other's new ones follow in their order. The rvalue path takes whole sets where it can. finish
 * turns set sizes into the derived counters.
 */
#include "graph/changes/mutation_effects.h"

namespace zub {

namespace {
template <class Set>
void unite(Set& into, const Set& from) {
  // The set drops duplicates, so an entry already in `into` keeps its earlier position.
  for (const auto& e : from) into.insert(e);
}

// An empty set takes the other's whole table: a clause's record usually lands in an empty one.
template <class Set>
void unite(Set& into, Set&& from) {
  if (into.empty()) {
    // Move-assigns the owning pointer, so the other record's table is taken without copying each
    // value.
    into = std::move(from);
    // Both paths leave `from` empty, as merge(MutationEffects&&) promises.
    from.clear();
    return;
  }
  unite(into, static_cast<const Set&>(from));
  from.clear();
}

template <class From>
void merge_into(MutationEffects& into, From&& other) {
  into.nodes_created += other.nodes_created;
  into.nodes_deleted += other.nodes_deleted;
  into.relationships_created += other.relationships_created;
  into.relationships_deleted += other.relationships_deleted;
  into.reserved_count += other.reserved_count;
  // Forwarding once per member is sound because each call moves from a different member. A const
  // source picks the copying overload.
  unite(into.added_label_names, std::forward<From>(other).added_label_names);
  unite(into.removed_label_names, std::forward<From>(other).removed_label_names);
  unite(into.created_nodes, std::forward<From>(other).created_nodes);
  unite(into.created_relationships, std::forward<From>(other).created_relationships);
  unite(into.deleted_nodes, std::forward<From>(other).deleted_nodes);
  unite(into.deleted_relationships, std::forward<From>(other).deleted_relationships);
  unite(into.node_property_changes, std::forward<From>(other).node_property_changes);
  unite(into.relationship_property_changes,
        std::forward<From>(other).relationship_property_changes);
  unite(into.added_labels, std::forward<From>(other).added_labels);
  unite(into.removed_labels, std::forward<From>(other).removed_labels);
  unite(into.node_property_removals, std::forward<From>(other).node_property_removals);
  unite(into.relationship_property_removals,
        std::forward<From>(other).relationship_property_removals);
}
}  // namespace

void MutationEffects::merge(MutationEffects&& other) {
  merge_into(*this, std::move(other));
}

void MutationEffects::merge(const MutationEffects& other) {
  merge_into(*this, other);
}

void MutationEffects::finish() {
  // Counts distinct (id, key) pairs. Setting key a on node 1 twice and key b once gives 2, and
  // each relationship pair adds one more.
  properties_set = node_property_changes.size() + relationship_property_changes.size();
  labels_added = added_label_names.size();
  labels_removed = removed_label_names.size();
}

bool MutationEffects::empty() const {
  return added_label_names.empty() && removed_label_names.empty() && created_nodes.empty() &&
         created_relationships.empty() && deleted_nodes.empty() && deleted_relationships.empty() &&
         node_property_changes.empty() && relationship_property_changes.empty() &&
         added_labels.empty() && removed_labels.empty() && node_property_removals.empty() &&
         relationship_property_removals.empty() && nodes_created == 0 &&
         nodes_deleted == 0 && relationships_created == 0 && relationships_deleted == 0;
}

}  // namespace zub
