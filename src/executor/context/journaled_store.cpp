/*
 * Records, for each change made through the wrapped store, an undo entry holding what is needed to
 * invert it, and on rollback walks those entries back newest first. Each change reserves a journal
 * slot with make_room, applies the change to store_, and only then emplaces its entry; when
 * recording is off it goes straight to store_. Consecutive creations are folded into one run entry
 * by record_creation, and undo_to pops an entry only when drop_newest says so. The store's own
 * restore operations are journaled like any other change, so a restore made through this wrapper
 * can itself be undone.
 */
#include "executor/context/journaled_store.h"

#include <fmt/format.h>

#include <exception>
#include <type_traits>
#include <utility>

#include "result/error.h"
#include "result/storable_nesting.h"

namespace zub {

namespace {

// Merges several lambdas into one visitor with every operator() in scope, so std::visit below can
// pick the overload by alternative type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduction guide, so that Overloaded{lambda, lambda, ...} deduces the lambda types without naming
// them.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Gives the phrase for describe(); the return after the switch is reached only if kind holds a
// value outside the four enumerators.
std::string_view schema_text(UndoEntry::SchemaKind kind) {
  switch (kind) {
    case UndoEntry::SchemaKind::IndexCreated:
      return "the creation of the index";
    case UndoEntry::SchemaKind::IndexDropped:
      return "the dropping of the index";
    case UndoEntry::SchemaKind::ConstraintCreated:
      return "the creation of the unique constraint";
    case UndoEntry::SchemaKind::ConstraintDropped:
      return "the dropping of the unique constraint";
  }
  return "a schema change";
}

// An inverse that finds the store other than the change left it.
[[noreturn]] void mismatch(const std::string& what) {
  throw Error::Internal(what);
}

// Entries move when the journal grows and are pushed after the store has changed: neither may
// throw.
static_assert(std::is_nothrow_move_constructible_v<UndoEntry>);

}  // namespace

// Builds the text undo_to puts in its failure message, naming the change whose inverse threw.
std::string UndoEntry::describe() const {
  return std::visit(
      Overloaded{
          [](const NodeCreated& e) {
            // A creation run is named by its newest id, the one invert deletes next: a run
            // starting at id 10 with count 3 reads "the creation of node 12".
            return fmt::format("the creation of node {}", e.id + e.count - 1);
          },
          [](const RelationshipCreated& e) {
            return fmt::format("the creation of relationship {}", e.id + e.count - 1);
          },
          [](const NodeDeleted& e) {
            return fmt::format("the deletion of node {}", e.removed.record.id);
          },
          [](const RelationshipDeleted& e) {
            return fmt::format("the deletion of relationship {}", e.removed.record.id);
          },
          [](const NodePropertyChanged& e) {
            return fmt::format("the change of property '{}' of node {}", e.key, e.id);
          },
          [](const RelationshipPropertyChanged& e) {
            return fmt::format("the change of property '{}' of relationship {}", e.key, e.id);
          },
          [](const LabelAdded& e) {
            return fmt::format("the addition of label '{}' to node {}", e.label, e.id);
          },
          [](const LabelRemoved& e) {
            return fmt::format("the removal of label '{}' from node {}", e.label, e.id);
          },
          [](const NodePropertiesReplaced& e) {
            return fmt::format("the replacement of the properties of node {}", e.id);
          },
          [](const RelationshipPropertiesReplaced& e) {
            return fmt::format("the replacement of the properties of relationship {}", e.id);
          },
          [](const NodeRestored& e) { return fmt::format("the restoring of node {}", e.id); },
          [](const SchemaChanged& e) {
            // The doubled braces print literal braces, so label Person and key name give "(:Person
            // {name})".
            return fmt::format("{} on (:{} {{{}}})", schema_text(e.kind), e.label, e.key);
          },
      },
      change);
}

// ---- the journal -------------------------------------------------------------------------------

void JournaledStore::clear() {
  // Drops the entries only; the store keeps every change, and nothing before this point can be
  // undone afterwards.
  log_.clear();
}

void JournaledStore::undo_to(size_t mark) {
  // A mark past the end is a caller error and is refused before any entry is inverted.
  if (mark > log_.size())
    throw Error::Internal(
        fmt::format("undo mark {} is beyond the journal's {} entries", mark, log_.size()));
  std::string first_failure;
  size_t failures = 0;
  // Each pass inverts the newest entry; a creation run stays at the back until drop_newest reports
  // it spent, so a run of 3 takes three passes.
  while (log_.size() > mark) {
    UndoEntry& entry = log_.back();
    try {
      invert(entry);
    } catch (const std::exception& e) {
      // Keep going: every other change put back leaves the store closer to where it was.
      if (failures++ == 0)
        first_failure =
            fmt::format("rollback failed while undoing {}: {}", entry.describe(), e.what());
    }
    // drop_newest runs even after a failed inverse, so a failing entry is still consumed and the
    // loop cannot repeat it forever.
    if (entry.drop_newest()) log_.pop_back();
  }
  if (failures == 0) return;
  // With 3 failures the message ends "(and 2 more changes not undone)"; with 2, "(and 1 more
  // change not undone)".
  if (failures > 1)
    first_failure += fmt::format(" (and {} more {} not undone)", failures - 1,
                                 failures == 2 ? "change" : "changes");
  throw Error::Internal(std::move(first_failure));
}

void JournaledStore::invert(UndoEntry& entry) {
  // Inverses go to the wrapped store, not through this wrapper, so undoing records no new entries.
  GraphBackend& s = store_;
  std::visit(
      Overloaded{
          // Only the newest of a run: undo_to walks the run one creation at a time.
          [&](UndoEntry::NodeCreated& e) { s.delete_node(e.id + e.count - 1); },
          [&](UndoEntry::RelationshipCreated& e) { s.delete_relationship(e.id + e.count - 1); },
          [&](UndoEntry::NodeDeleted& e) { s.restore_removed_node(std::move(e.removed)); },
          [&](UndoEntry::RelationshipDeleted& e) {
            s.restore_removed_relationship(std::move(e.removed));
          },
          [&](UndoEntry::NodePropertyChanged& e) {
            // An old value means the key existed, so it goes back at its old position; none means
            // the change added the key, so the inverse removes it, and a missing key means the
            // store no longer matches the journal.
            if (e.old_value) {
              s.restore_node_property(e.id, std::move(e.key), std::move(*e.old_value), e.position);
            } else if (!s.remove_node_property(e.id, e.key)) {
              mismatch(fmt::format("node {} has no property '{}' to remove", e.id, e.key));
            }
          },
          [&](UndoEntry::RelationshipPropertyChanged& e) {
            if (e.old_value) {
              s.restore_relationship_property(e.id, std::move(e.key), std::move(*e.old_value),
                                              e.position);
            } else if (!s.remove_relationship_property(e.id, e.key)) {
              mismatch(fmt::format("relationship {} has no property '{}' to remove", e.id, e.key));
            }
          },
          [&](UndoEntry::LabelAdded& e) {
            if (!s.remove_label(e.id, e.label))
              mismatch(fmt::format("node {} has no label '{}' to remove", e.id, e.label));
          },
          [&](UndoEntry::LabelRemoved& e) {
            s.restore_label(e.id, std::move(e.label), e.position);
          },
          [&](UndoEntry::NodePropertiesReplaced& e) {
            s.restore_node_properties(e.id, std::move(e.old_properties));
          },
          [&](UndoEntry::RelationshipPropertiesReplaced& e) {
            s.restore_relationship_properties(e.id, std::move(e.old_properties));
          },
          [&](UndoEntry::NodeRestored& e) {
            // A restored node brought back its relationships (ids collected in
            // restore_removed_node), so they are deleted first, then the node.
            for (RelationshipId r : e.relationships) s.delete_relationship(r);
            s.delete_node(e.id);
          },
          [&](UndoEntry::SchemaChanged& e) {
            // Each kind runs its opposite operation.
            switch (e.kind) {
              case UndoEntry::SchemaKind::IndexCreated:
                s.drop_index(e.label, e.key);
                break;
              case UndoEntry::SchemaKind::IndexDropped:
                s.create_index(e.label, e.key);
                break;
              case UndoEntry::SchemaKind::ConstraintCreated:
                s.drop_unique_constraint(e.label, e.key);
                break;
              case UndoEntry::SchemaKind::ConstraintDropped:
                s.create_unique_constraint(e.label, e.key);
                break;
            }
            // had_index was read before the change; whatever the operations above did to the
            // index, it ends present only if it was present then. For IndexCreated with had_index
            // false, drop_index leaves none and this returns.
            if (s.has_index(e.label, e.key) == e.had_index) return;
            if (e.had_index) {
              s.create_index(e.label, e.key);
            } else {
              s.drop_index(e.label, e.key);
            }
          },
      },
      entry.change);
}

// ---- creation and deletion ---------------------------------------------------------------------

NodeId JournaledStore::create_node(std::vector<std::string> labels, PropertyMap properties) {
  // Checked before anything else, so a refused value leaves neither a store change nor an entry.
  check_storable_nesting(properties);
  // Recording off: no room is reserved and no entry made.
  if (!recording_) return store_.create_node(std::move(labels), std::move(properties));
  // Room comes first: once the store has created the node, recording it cannot throw.
  make_room();
  const NodeId id = store_.create_node(std::move(labels), std::move(properties));
  // Extends the newest run when possible, else starts a new NodeCreated entry.
  record_creation<UndoEntry::NodeCreated>(id);
  return id;
}

NodeId JournaledStore::create_node_checked(std::vector<std::string> labels,
                                           PropertyMap properties) {
  check_storable_nesting(properties);
  if (!recording_) return store_.create_node_checked(std::move(labels), std::move(properties));
  make_room();
  const NodeId id = store_.create_node_checked(std::move(labels), std::move(properties));
  record_creation<UndoEntry::NodeCreated>(id);
  return id;
}

// Journaled as a creation, so undo deletes the restored node.
NodeId JournaledStore::restore_node(std::vector<std::string> labels, PropertyMap properties) {
  check_storable_nesting(properties);
  if (!recording_) return store_.restore_node(std::move(labels), std::move(properties));
  make_room();
  const NodeId id = store_.restore_node(std::move(labels), std::move(properties));
  record_creation<UndoEntry::NodeCreated>(id);
  return id;
}

RelationshipId JournaledStore::create_relationship(NodeId start, NodeId end, std::string type,
                                                   PropertyMap properties) {
  check_storable_nesting(properties);
  if (!recording_)
    return store_.create_relationship(start, end, std::move(type), std::move(properties));
  make_room();
  const RelationshipId id =
      store_.create_relationship(start, end, std::move(type), std::move(properties));
  record_creation<UndoEntry::RelationshipCreated>(id);
  return id;
}

// The journal keeps the removed records; the caller gets a copy (made after the entry is safe).
RemovedNode JournaledStore::delete_node(NodeId id) {
  if (!recording_) return store_.delete_node(id);
  make_room();
  // If the store throws, the reserved room goes unused and no entry is made.
  return record<UndoEntry::NodeDeleted>(store_.delete_node(id)).removed;
}

RemovedNode JournaledStore::detach_delete_node(NodeId id) {
  if (!recording_) return store_.detach_delete_node(id);
  make_room();
  return record<UndoEntry::NodeDeleted>(store_.detach_delete_node(id)).removed;
}

RemovedRelationship JournaledStore::delete_relationship(RelationshipId id) {
  if (!recording_) return store_.delete_relationship(id);
  make_room();
  return record<UndoEntry::RelationshipDeleted>(store_.delete_relationship(id)).removed;
}

// ---- properties and labels ---------------------------------------------------------------------

// Node and relationship properties are journaled alike: `Entry` is the node or relationship kind,
// `map_of` finds the record's property map (null when absent, which the store then reports), and
// the last argument makes the change on the store.

const PropertyMap* JournaledStore::node_properties(NodeId id) const {
  // Null when the node is absent.
  const GraphNode* node = store_.get_node(id);
  return node ? &node->properties : nullptr;
}

const PropertyMap* JournaledStore::relationship_properties(RelationshipId id) const {
  // Null when the relationship is absent.
  const std::optional<RelationshipView> rel = store_.get_relationship(id);
  return rel ? &(*rel)->properties : nullptr;
}

template <class Entry, class Set>
std::optional<PropertyValue> JournaledStore::record_set(uint64_t id, std::string key, Set set) {
  // The store's return, the key's previous value or none, becomes the entry's old_value and is
  // also returned.
  if (!recording_) return set(std::move(key));
  make_room();
  // The store call consumes key, so the entry keeps its own copy.
  std::string kept = key;
  // A key already present keeps its place, so the position is not needed to put it back.
  return record<Entry>(id, std::move(kept), set(std::move(key)), size_t{0}).old_value;
}

template <class Entry, class Take>
const Entry* JournaledStore::record_take(uint64_t id, std::string_view key, Take take) {
  // Callers reach this only while recording, so room is made unconditionally.
  make_room();
  std::string kept(key);
  std::optional<RemovedProperty> taken = take();
  // Nothing taken means nothing changed: no entry, and the caller gets nullopt.
  if (!taken) return nullptr;
  // The taken value is kept with its position, so undo puts the key back in the same slot of the
  // map.
  return &record<Entry>(id, std::move(kept), std::optional<PropertyValue>(std::move(taken->value)),
                        taken->position);
}

template <class Entry, class Replace>
PropertyMap JournaledStore::record_replace(uint64_t id, Replace replace) {
  if (!recording_) return replace();
  make_room();
  return record<Entry>(id, replace()).old_properties;
}

template <class Entry, class Restore>
void JournaledStore::record_key_restore(uint64_t id, const std::string& key, const PropertyMap* map,
                                        Restore restore) {
  if (!recording_) return restore();
  // By default the key is taken as absent, so undo removes what restore adds; a key already
  // present keeps its current value and position instead.
  Entry entry{id, key, std::nullopt, 0};
  // Read from the map before restore runs, since restore changes it.
  if (const size_t at = map ? map->position(key) : PropertyMap::npos; at != PropertyMap::npos)
    entry = {id, key, map->value_at(at), at};
  make_room();
  restore();
  record<std::decay_t<decltype(entry)>>(std::move(entry));
}

template <class Entry, class Restore>
void JournaledStore::record_map_restore(uint64_t id, const PropertyMap* map, Restore restore) {
  // No map means the entity is absent: nothing to snapshot, so restore runs unrecorded.
  if (!recording_ || !map) return restore();
  // The whole current map is copied, so undo can put it back as it stands now.
  Entry entry{id, *map};
  make_room();
  restore();
  record<std::decay_t<decltype(entry)>>(std::move(entry));
}

std::optional<PropertyValue> JournaledStore::set_node_property(NodeId id, std::string key,
                                                               PropertyValue value) {
  check_storable_nesting(value);
  return record_set<UndoEntry::NodePropertyChanged>(id, std::move(key), [&](std::string&& k) {
    return store_.set_node_property(id, std::move(k), std::move(value));
  });
}

std::optional<PropertyValue> JournaledStore::set_relationship_property(RelationshipId id,
                                                                       std::string key,
                                                                       PropertyValue value) {
  check_storable_nesting(value);
  return record_set<UndoEntry::RelationshipPropertyChanged>(
      id, std::move(key), [&](std::string&& k) {
        return store_.set_relationship_property(id, std::move(k), std::move(value));
      });
}

namespace {

// The caller gets copies of what the journal keeps.
template <class Entry>
std::optional<RemovedProperty> removed_property(const Entry* entry) {
  if (!entry) return std::nullopt;
  // Copies from the entry, which keeps its own value for undo.
  return RemovedProperty{*entry->old_value, entry->position};
}

}  // namespace

std::optional<RemovedProperty> JournaledStore::take_node_property(NodeId id, std::string_view key) {
  if (!recording_) return store_.take_node_property(id, key);
  return removed_property(record_take<UndoEntry::NodePropertyChanged>(
      id, key, [&] { return store_.take_node_property(id, key); }));
}

std::optional<RemovedProperty> JournaledStore::take_relationship_property(RelationshipId id,
                                                                          std::string_view key) {
  if (!recording_) return store_.take_relationship_property(id, key);
  return removed_property(record_take<UndoEntry::RelationshipPropertyChanged>(
      id, key, [&] { return store_.take_relationship_property(id, key); }));
}

PropertyMap JournaledStore::replace_node_properties(NodeId id, PropertyMap properties) {
  check_storable_nesting(properties);
  return record_replace<UndoEntry::NodePropertiesReplaced>(
      id, [&] { return store_.replace_node_properties(id, std::move(properties)); });
}

PropertyMap JournaledStore::replace_relationship_properties(RelationshipId id,
                                                            PropertyMap properties) {
  check_storable_nesting(properties);
  return record_replace<UndoEntry::RelationshipPropertiesReplaced>(
      id, [&] { return store_.replace_relationship_properties(id, std::move(properties)); });
}

bool JournaledStore::add_label(NodeId id, std::string label) {
  if (!recording_) return store_.add_label(id, std::move(label));
  make_room();
  // The store consumes label, so the entry keeps a copy; adding a label the node already has
  // returns false and records nothing.
  std::string kept = label;
  const bool added = store_.add_label(id, std::move(label));
  if (added) record<UndoEntry::LabelAdded>(id, std::move(kept));
  return added;
}

std::optional<size_t> JournaledStore::take_label(NodeId id, std::string_view label) {
  if (!recording_) return store_.take_label(id, label);
  make_room();
  std::string kept(label);
  // The position is recorded, so undo puts the label back in its old order.
  const std::optional<size_t> position = store_.take_label(id, label);
  if (position) record<UndoEntry::LabelRemoved>(id, std::move(kept), *position);
  return position;
}

// ---- the store's own undo operations, recorded like any other change ---------------------------

void JournaledStore::restore_removed_node(RemovedNode removed) {
  if (!recording_) return store_.restore_removed_node(std::move(removed));
  make_room();
  // Relationship ids are collected before removed is moved into the store.
  UndoEntry::NodeRestored entry{removed.record.id, {}};
  entry.relationships.reserve(removed.relationships.size());
  for (const RemovedRelationship& r : removed.relationships)
    entry.relationships.push_back(r.record.id);
  store_.restore_removed_node(std::move(removed));
  record<std::decay_t<decltype(entry)>>(std::move(entry));
}

void JournaledStore::restore_removed_relationship(RemovedRelationship removed) {
  if (!recording_) return store_.restore_removed_relationship(std::move(removed));
  make_room();
  const RelationshipId id = removed.record.id;
  store_.restore_removed_relationship(std::move(removed));
  // Journaled as a creation, so undo deletes the restored relationship.
  record_creation<UndoEntry::RelationshipCreated>(id);
}

void JournaledStore::restore_node_property(NodeId id, std::string key, PropertyValue value,
                                           size_t position) {
  // The current map is looked up only while recording, for record_key_restore's snapshot.
  record_key_restore<UndoEntry::NodePropertyChanged>(
      id, key, recording_ ? node_properties(id) : nullptr,
      [&] { store_.restore_node_property(id, std::move(key), std::move(value), position); });
}

void JournaledStore::restore_relationship_property(RelationshipId id, std::string key,
                                                   PropertyValue value, size_t position) {
  record_key_restore<UndoEntry::RelationshipPropertyChanged>(
      id, key, recording_ ? relationship_properties(id) : nullptr, [&] {
        store_.restore_relationship_property(id, std::move(key), std::move(value), position);
      });
}

void JournaledStore::restore_node_properties(NodeId id, PropertyMap properties) {
  record_map_restore<UndoEntry::NodePropertiesReplaced>(
      id, recording_ ? node_properties(id) : nullptr,
      [&] { store_.restore_node_properties(id, std::move(properties)); });
}

void JournaledStore::restore_relationship_properties(RelationshipId id, PropertyMap properties) {
  record_map_restore<UndoEntry::RelationshipPropertiesReplaced>(
      id, recording_ ? relationship_properties(id) : nullptr,
      [&] { store_.restore_relationship_properties(id, std::move(properties)); });
}

void JournaledStore::restore_label(NodeId id, std::string label, size_t position) {
  if (!recording_) return store_.restore_label(id, std::move(label), position);
  // An absent node or a label already carried is passed straight to the store with no entry.
  const GraphNode* node = store_.get_node(id);
  // A label already carried stays where it is: nothing changes.
  if (!node || node->has_label(label)) return store_.restore_label(id, std::move(label), position);
  make_room();
  // Journaled as an addition, so undo removes the label again.
  UndoEntry::LabelAdded entry{id, label};
  store_.restore_label(id, std::move(label), position);
  record<std::decay_t<decltype(entry)>>(std::move(entry));
}

// ---- schema ------------------------------------------------------------------------------------

template <class Op>
bool JournaledStore::record_schema(UndoEntry::SchemaKind kind, std::string_view label,
                                   std::string_view key, Op op) {
  if (!recording_) return op();
  make_room();
  // Index presence is read before the operation, for invert to put back.
  UndoEntry::SchemaChanged entry{kind, std::string(label), std::string(key),
                                 store_.has_index(label, key)};
  const bool changed = op();
  // An operation returning false changed nothing and leaves no entry.
  if (changed) record<std::decay_t<decltype(entry)>>(std::move(entry));
  return changed;
}

bool JournaledStore::create_index(std::string_view label, std::string_view key) {
  // The kind chooses the inverse in invert: an index created is dropped again.
  return record_schema(UndoEntry::SchemaKind::IndexCreated, label, key,
                       [&] { return store_.create_index(label, key); });
}

bool JournaledStore::drop_index(std::string_view label, std::string_view key) {
  return record_schema(UndoEntry::SchemaKind::IndexDropped, label, key,
                       [&] { return store_.drop_index(label, key); });
}

bool JournaledStore::create_unique_constraint(std::string_view label, std::string_view key) {
  return record_schema(UndoEntry::SchemaKind::ConstraintCreated, label, key,
                       [&] { return store_.create_unique_constraint(label, key); });
}

bool JournaledStore::drop_unique_constraint(std::string_view label, std::string_view key) {
  return record_schema(UndoEntry::SchemaKind::ConstraintDropped, label, key,
                       [&] { return store_.drop_unique_constraint(label, key); });
}

}  // namespace zub
