#include "persistence/graph_directory.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "base/events.h"
#include "persistence/file_io.h"
#include "persistence/graph_dump.h"
#include "result/error.h"
#include "result/interrupt.h"

namespace zub::persistence {

namespace {

std::string join(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool file_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Set entries for the keys (labels) a query left on records, per record in the order they now
// stand, so that a replay appends them in that same order.
struct Placed {
  size_t record_rank;  // first appearance of the record among the changes
  size_t position;     // in the record's final map or label list
  uint64_t id;
};

template <class Emit>
void emit_in_final_order(std::vector<Placed>& placed, Emit&& emit) {
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return std::tie(a.record_rank, a.position) < std::tie(b.record_rank, b.position);
  });
  placed.erase(std::unique(placed.begin(), placed.end(),
                           [](const Placed& a, const Placed& b) {
                             return a.id == b.id && a.position == b.position;
                           }),
               placed.end());
  for (const Placed& p : placed) emit(p.id, p.position);
}

// The property entries of one kind of record. `props(id)` is the record's final map, or null when
// it is gone. A record that existed before the query first loses every key taken off it (a key
// that came back then goes to the end, where the set entries below put it); keys changed but
// absent are removed; present keys are set in their final order.
template <class Props, class Set, class Remove>
void property_entries(const IdKeySet& changes, const IdKeySet& removals, const IdSet& created,
                      Props&& props, Set&& set, Remove&& remove) {
  for (const auto& [id, key] : removals) {
    const PropertyMap* map = props(id);
    if (map == nullptr) continue;
    if (created.count(id) == 0 || !map->contains(key)) remove(id, key);
  }
  for (const auto& [id, key] : changes) {
    const PropertyMap* map = props(id);
    if (map != nullptr && !map->contains(key) && removals.count({id, key}) == 0) remove(id, key);
  }
  std::unordered_map<uint64_t, size_t> rank;
  std::vector<Placed> placed;
  auto place = [&](const IdKeySet& set_of_keys) {
    for (const auto& [id, key] : set_of_keys) {
      const PropertyMap* map = props(id);
      if (map == nullptr) continue;
      const size_t pos = map->position(key);
      if (pos == PropertyMap::npos) continue;
      const size_t r = rank.emplace(id, rank.size()).first->second;
      placed.push_back({r, pos, id});
    }
  };
  place(changes);
  place(removals);
  emit_in_final_order(placed, [&](uint64_t id, size_t pos) {
    const PropertyMap& map = *props(id);
    set(id, map.key_at(pos), map.value_at(pos));
  });
}

}  // namespace

OpenedGraph open_graph_directory(const std::string& dir, PropertyGraph& graph) {
  if (const int err = create_directories(dir)) {
    throw DirectoryError(fmt::format("Failed to create dir {}: {}", dir, os_error_text(err)));
  }
  OpenedGraph opened;
  const std::string snapshot = join(dir, kSnapshotFileName);
  uint64_t covered_lsn = 0;
  if (file_exists(snapshot)) {
    SnapshotRestorer restorer(graph);
    GraphDump header;
    try {
      header = read_graph_dump(snapshot, restorer);
      restorer.finish_nodes();
    } catch (const Error& e) {
      throw DirectoryError("Failed to load snapshot: " + e.message());
    }
    try {
      restorer.finish_edges();
    } catch (const Error& e) {
      throw DirectoryError("Failed to restore edge: " + e.message());
    }
    if (header.marks) {
      graph.raise_id_counters(header.marks->next_node_id, header.marks->next_relationship_id);
      covered_lsn = header.marks->last_lsn;
    }
  }
  try {
    opened.wal = Wal::open(WalConfig{dir, kCheckpointThreshold, true});
  } catch (const Error& e) {
    throw DirectoryError("Failed to open WAL: " + e.message());
  }
  // Snapshots that a killed checkpoint left half written. Only now: with the log locked, no other
  // process can be writing one.
  remove_leftover_temporaries(snapshot);
  try {
    opened.replayed = opened.wal->replay(graph, covered_lsn).applied;
  } catch (const Error& e) {
    throw DirectoryError("Failed to replay WAL: " + e.message());
  }
  try {
    opened.wal->drop_torn_tail();
  } catch (const Error& e) {
    throw DirectoryError("Failed to open WAL: " + e.message());
  }
  opened.snapshot_loaded = file_exists(snapshot);
  if (events::Sink* sink = events::current_sink()) {
    sink->event(events::Level::Info, "zub::python", fmt::format("PyGraph opened from {}", dir),
                events::Fields{{"snapshot", uint64_t(opened.snapshot_loaded)},
                               {"replayed", opened.replayed}});
  }
  return opened;
}

std::pair<uint64_t, uint64_t> checkpoint_graph(const PropertyGraph& graph, Wal& wal) {
  const std::string snapshot = join(parent_directory(wal.path()), kSnapshotFileName);
  const SnapshotMarks marks{wal.next_lsn() - 1, graph.next_node_id(), graph.next_relationship_id()};
  // First, so that the room they take is free for the new snapshot.
  remove_leftover_temporaries(snapshot);
  try {
    write_snapshot(graph, kSnapshotBackend, snapshot, marks);
  } catch (const Error& e) {
    throw DirectoryError("Failed to save snapshot: " + e.message());
  }
  // A crash before this truncation leaves entries the snapshot covers: replay skips them.
  try {
    wal.truncate();
  } catch (const Error& e) {
    throw DirectoryError("Failed to checkpoint WAL: " + e.message());
  }
  return {graph.node_count(), graph.relationship_total()};
}

bool checkpoint_if_due(const PropertyGraph& graph, Wal& wal) noexcept {
  if (wal.entries_since_checkpoint() < wal.checkpoint_threshold()) return false;
  const InterruptsHeld held;  // the change is committed: the checkpoint after it runs to its end
  try {
    checkpoint_graph(graph, wal);
    return true;
  } catch (...) {
    return false;
  }
}

void log_query_effects(Wal& wal, const MutationEffects& fx, const PropertyGraph& graph,
                       IdCounters before) {
  WalBatch batch = wal.begin_batch();
  for (NodeId id : fx.created_nodes) {
    if (const GraphNode* node = graph.get_node(id)) batch.create_node(*node);
  }
  for (RelationshipId id : fx.created_relationships) {
    if (const auto rel = graph.get_relationship(id)) {
      batch.create_relationship(**rel, rel->start, rel->end);
    }
  }
  for (NodeId id : fx.deleted_nodes) batch.delete_node(id);
  for (RelationshipId id : fx.deleted_relationships) batch.delete_relationship(id);

  property_entries(
      fx.node_property_changes, fx.node_property_removals, fx.created_nodes,
      [&](uint64_t id) -> const PropertyMap* {
        const GraphNode* node = graph.get_node(id);
        return node ? &node->properties : nullptr;
      },
      [&](uint64_t id, const std::string& key, const PropertyValue& v) {
        batch.set_node_property(id, key, v);
      },
      [&](uint64_t id, const std::string& key) { batch.remove_node_property(id, key); });
  property_entries(
      fx.relationship_property_changes, fx.relationship_property_removals,
      fx.created_relationships,
      [&](uint64_t id) -> const PropertyMap* {
        const auto rel = graph.get_relationship(id);
        return rel ? &(*rel)->properties : nullptr;
      },
      [&](uint64_t id, const std::string& key, const PropertyValue& v) {
        batch.set_edge_property(id, key, v);
      },
      [&](uint64_t id, const std::string& key) { batch.remove_edge_property(id, key); });

  // Labels by final state: a label taken off a node that existed before is removed first (if it
  // came back, the add below puts it at the end, where it now stands).
  for (const auto& [id, label] : fx.removed_labels) {
    const GraphNode* node = graph.get_node(id);
    if (node == nullptr) continue;
    if (fx.created_nodes.count(id) == 0 || !node->has_label(label)) batch.remove_label(id, label);
  }
  std::unordered_map<uint64_t, size_t> rank;
  std::vector<Placed> placed;
  for (const auto& [id, label] : fx.added_labels) {
    const GraphNode* node = graph.get_node(id);
    if (node == nullptr || !node->has_label(label)) continue;
    const size_t r = rank.emplace(id, rank.size()).first->second;
    placed.push_back({r, node->label_position(label), id});
  }
  emit_in_final_order(placed, [&](uint64_t id, size_t pos) {
    batch.add_label(id, graph.get_node(id)->labels[pos]);
  });

  // A record created and deleted by the query is in neither list, but its id was handed out and
  // must never name another record, also after a reopen. When the newest id is such a one, a
  // delete entry for it raises replay's counter past it (the record is not there to delete).
  // Otherwise the newest record is alive and its creation entry does the same.
  const NodeId newest_node = graph.next_node_id() - 1;
  if (newest_node >= before.next_node && graph.get_node(newest_node) == nullptr) {
    batch.delete_node(newest_node);
  }
  const RelationshipId newest_rel = graph.next_relationship_id() - 1;
  if (newest_rel >= before.next_relationship && !graph.get_relationship(newest_rel)) {
    batch.delete_relationship(newest_rel);
  }
  wal.commit(batch);
}

void log_created(Wal& wal, const PropertyGraph& graph, const std::vector<NodeId>& nodes,
                 const std::vector<RelationshipId>& relationships) {
  WalBatch batch = wal.begin_batch();
  for (NodeId id : nodes) {
    if (const GraphNode* node = graph.get_node(id)) batch.create_node(*node);
  }
  for (RelationshipId id : relationships) {
    if (const auto rel = graph.get_relationship(id)) {
      batch.create_relationship(**rel, rel->start, rel->end);
    }
  }
  wal.commit(batch);
}

}  // namespace zub::persistence
