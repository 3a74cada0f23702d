// Dump files: a whole graph as one pretty-printed JSON document.
//
//   {"format_version": 1, "zub_version": "0.4.5", "backend": "PropertyGraph",
//    "created_at": "2026-01-02T03:04:05+00:00", "nodes": [...], "edges": [...]}
//
// write_store_dump streams the records straight from a store (slot order) into a temporary file
// next to the target, syncs it and renames it into place: a failed or interrupted save leaves the
// previous file as it was. read_graph_dump streams the text into records without an intermediate
// tree. Snapshots of an opened graph carry three more members (SnapshotMarks) that plain readers
// skip.
//
// Failures are Error::Internal with "Failed to create file: {}", "Failed to serialize graph
// dump: {}", "Failed to open file: {}" or "Failed to deserialize graph dump: {} at line L column C".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/graph_backend.h"

namespace zub {
class PropertyGraph;
}

namespace zub::persistence {

inline constexpr uint32_t kDumpFormatVersion = 1;
inline constexpr const char* kZubVersion = "0.4.5";

struct SerializedEdge {
  GraphEdge edge;
  NodeId start_id = 0;
  NodeId end_id = 0;
};

// What a snapshot covers: the last log sequence number applied to it and the id counters of the
// store, so that a reopened graph never hands out an id twice.
struct SnapshotMarks {
  uint64_t last_lsn = 0;
  NodeId next_node_id = 1;
  RelationshipId next_relationship_id = 1;
};

struct GraphDump {
  uint32_t format_version = kDumpFormatVersion;
  std::string zub_version;
  std::string backend;
  std::string created_at;
  std::vector<GraphNode> nodes;
  std::vector<SerializedEdge> edges;
  std::optional<SnapshotMarks> marks;  // snapshots only
};

// The current UTC time as "2026-01-02T03:04:05.123+00:00" (fraction only when not zero).
std::string utc_now_rfc3339();

// Writes every node and relationship of the store, in its walk order, to `path`.
void write_store_dump(const GraphBackend& store, std::string_view backend, const std::string& path,
                      const SnapshotMarks* marks = nullptr);

GraphDump read_graph_dump(const std::string& path);

// Builds a graph from a dump with new ids: nodes in ascending order of their dumped ids (stable),
// then relationships in dump order between the nodes made for their endpoints. Throws
// Error::NodeNotFound with the dumped id when an endpoint is no node of the dump.
void load_dump_into(GraphBackend& store, GraphDump dump);

// Restores a snapshot with its own ids. The first step throws the store's error for a node id
// given twice; the second the store's error for a relationship whose endpoint is missing.
void restore_snapshot_nodes(PropertyGraph& store, std::vector<GraphNode>& nodes);
void restore_snapshot_edges(PropertyGraph& store, std::vector<SerializedEdge>& edges);

}  // namespace zub::persistence
