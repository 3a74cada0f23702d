// Dump files: a whole graph as one pretty-printed JSON document.
//
//   {"format_version": 1, "zub_version": "0.4.5", "backend": "PropertyGraph",
//    "created_at": "2026-01-02T03:04:05+00:00", "nodes": [...], "edges": [...]}
//
// write_store_dump streams the records straight from a store (slot order) into a temporary file
// next to the target, syncs it and renames it into place: a failed or interrupted save leaves the
// previous file as it was. A path naming a device or a FIFO is written where it stands instead,
// never renamed over; a directory or a socket there is refused. write_snapshot, for a graph
// directory's own snapshot, always goes through the temporary file and the rename, whatever
// stands at the path (except a directory, which is refused).
//
// read_graph_dump streams the text into records without an intermediate tree, and hands them one
// by one to a DumpRecordSink (DumpLoader, SnapshotRestorer) that builds the store as it goes:
// loading holds the graph itself, the node shells until the node list ends and the map from dumped
// to new node ids, nothing proportional to the file. Snapshots of an opened graph carry three more
// members (SnapshotMarks) that plain readers skip.
//
// Failures are Error::Internal with "Failed to create file: {}" ("Failed to create file: {path}:
// {}" where something other than a regular file stands at the path), "Failed to serialize graph
// dump: {}", "Failed to open file: {}" or "Failed to deserialize graph dump: {} at line L column
// C".
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/storage/graph_backend.h"
#include "result/error.h"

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
void write_store_dump(const GraphBackend& store, std::string_view backend,
                      const std::string& path);
// The same with the snapshot marks, always through a temporary file renamed over `path`: the
// log is emptied after it, so it must never go into a device or a FIFO standing there.
void write_snapshot(const GraphBackend& store, std::string_view backend, const std::string& path,
                    const SnapshotMarks& marks);

// Takes a dump's records one at a time, as the reader meets them; a record is the reader's and
// may be moved from. `nodes_end` follows the node list (in a dump given as an object the
// relationship list may come first).
class DumpRecordSink {
 public:
  virtual ~DumpRecordSink() = default;
  virtual void node(GraphNode& node) = 0;
  virtual void nodes_end() {}
  virtual void edge(SerializedEdge& edge) = 0;
};

// Streams the dump at `path` into `sink`: the file is read in chunks and one record is in flight.
// Returns the header and the marks; its lists stay empty.
GraphDump read_graph_dump(const std::string& path, DumpRecordSink& sink);
// The whole dump in memory.
GraphDump read_graph_dump(const std::string& path);

// The common road of the two builders: node records are held until the node list ends and then
// handed on in ascending order of their dumped ids (equal ids in dump order); relationships are
// handed on as they are read, once the nodes are in (those read before the node list wait for
// it). Only the node records' shells wait here: their properties move on into the store.
class NodesFirstSink : public DumpRecordSink {
 public:
  void node(GraphNode& node) final;
  void nodes_end() final;
  void edge(SerializedEdge& edge) final;

 protected:
  // The record handed on i-th has the dumped id order()[i].first.
  virtual void take_node(size_t i, GraphNode& node) = 0;
  // After the last node, before the first relationship.
  virtual void nodes_in() {}
  virtual void take_edge(SerializedEdge& edge) = 0;
  // (dumped id, place in the dump); once the nodes are in, the second member is the builder's.
  std::vector<std::pair<NodeId, uint64_t>> order_;

 private:
  std::deque<GraphNode> nodes_;
  bool nodes_done_ = false;
  std::vector<SerializedEdge> early_edges_;
};

// Builds a dump's graph in an empty store with new ids, fed by read_graph_dump: the nodes in
// ascending order of their dumped ids (stable), then the relationships in dump order between the
// nodes made for their endpoints.
class DumpLoader : public NodesFirstSink {
 public:
  explicit DumpLoader(GraphBackend& store) : store_(store) {}
  // Once the whole dump has read: the store's error for the first relationship it could not make
  // (Error::NodeNotFound with the dumped id when an endpoint is no node of the dump).
  void finish();

 private:
  void take_node(size_t i, GraphNode& node) override;
  void nodes_in() override;
  void take_edge(SerializedEdge& edge) override;
  NodeId created_for(NodeId dumped) const;
  GraphBackend& store_;
  // Dumped ids that fill most of their range (the usual case) find their new id by position:
  // dense_[dumped - dense_base_], kNoNode where the dump has no such node; otherwise order_ is
  // searched.
  static constexpr NodeId kNoNode = UINT64_MAX;
  NodeId dense_base_ = 0;
  std::vector<NodeId> dense_;
  std::optional<Error> failure_;
};

// Builds a graph from a dump held in memory, as DumpLoader does; throws the store's error.
void load_dump_into(GraphBackend& store, GraphDump dump);

// Restores a snapshot with its own ids into an empty store, fed by read_graph_dump: the nodes in
// ascending id order (stable), then the relationships in file order.
class SnapshotRestorer : public NodesFirstSink {
 public:
  explicit SnapshotRestorer(PropertyGraph& graph) : graph_(graph) {}
  // Once the whole dump has read: the store's error for a node id given twice, then the store's
  // error for the first relationship it refused (an endpoint missing, an id given twice).
  void finish_nodes();
  void finish_edges();

 private:
  void take_node(size_t i, GraphNode& node) override;
  void take_edge(SerializedEdge& edge) override;
  PropertyGraph& graph_;
  std::optional<Error> node_failure_;
  std::optional<Error> edge_failure_;
};

}  // namespace zub::persistence
