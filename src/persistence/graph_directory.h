// A graph kept in a directory: `snapshot.json` (the graph at the last checkpoint, a dump with the
// snapshot marks) and `wal.ndjson` (every change since, see wal.h).
//
//   PropertyGraph graph;
//   OpenedGraph g = open_graph_directory("data/g", graph);  // snapshot + replay, log locked
//   IdCounters before = id_counters(graph);
//   ... run a query; log_query_effects(*g.wal, effects, graph, before) before committing it ...
//   auto [nodes, rels] = checkpoint_graph(graph, *g.wal);
//
// Failures of open and checkpoint throw DirectoryError with the whole text the user sees
// ("Failed to load snapshot: ...", "Failed to replay WAL: ..."); logging throws Error::Internal.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "graph/changes/mutation_effects.h"
#include "graph/storage/property_graph.h"
#include "persistence/wal.h"

namespace zub::persistence {

inline constexpr const char* kSnapshotFileName = "snapshot.json";
inline constexpr const char* kSnapshotBackend = "PyGraph";
inline constexpr uint64_t kCheckpointThreshold = 10000;

class DirectoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OpenedGraph {
  std::unique_ptr<Wal> wal;
  bool snapshot_loaded = false;
  uint64_t replayed = 0;
};

// Creates the directory if needed, restores the snapshot with its ids and counters into `graph`
// (an empty store), opens (and locks) the log, removes temporary snapshots that killed
// checkpoints left behind and replays the entries the snapshot does not cover.
// Emits "PyGraph opened from {dir}" (target zub::python). After a failure the caller drops `graph`.
OpenedGraph open_graph_directory(const std::string& dir, PropertyGraph& graph);

// Removes leftover temporary snapshots, writes the snapshot (through a synced temporary file) and
// then empties the log. Returns the numbers of nodes and relationships written.
std::pair<uint64_t, uint64_t> checkpoint_graph(const PropertyGraph& graph, Wal& wal);

// Runs checkpoint_graph when the log has reached its threshold; failures are dropped (the next
// query tries again). True when a checkpoint was written.
bool checkpoint_if_due(const PropertyGraph& graph, Wal& wal) noexcept;

// The store's id counters, taken before a query runs.
struct IdCounters {
  NodeId next_node = 1;
  RelationshipId next_relationship = 1;
};
inline IdCounters id_counters(const PropertyGraph& graph) {
  return {graph.next_node_id(), graph.next_relationship_id()};
}

// Appends the changes a query made, read from the store's final state, with one write. `before`
// are the counters from before the query: ids it handed out to records it also deleted appear in
// no change, and the log still moves replay's counters past them.
void log_query_effects(Wal& wal, const MutationEffects& effects, const PropertyGraph& graph,
                       IdCounters before);

// Appends the creation of nodes and relationships made directly (not by a query).
void log_created(Wal& wal, const PropertyGraph& graph, const std::vector<NodeId>& nodes,
                 const std::vector<RelationshipId>& relationships);

}  // namespace zub::persistence
