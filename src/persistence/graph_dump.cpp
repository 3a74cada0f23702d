/*
 * Writes a graph store as one JSON document and reads it back one record at a time. Writing walks
 * the store's node and relationship iterators through a JsonWriter whose FileSink sends text to a
 * file descriptor. write_store_dump either renames a synced temporary file over the target or
 * writes in place; write_snapshot always renames and adds the marks. Reading takes the top-level
 * members by their index in kDumpShape and streams the node and edge lists into a DumpRecordSink.
 * NodesFirstSink holds node shells until nodes_end, hands them on sorted by dumped id, and then
 * releases any edges that arrived early. Builders keep only their first failure and throw it from
 * their finish calls once reading is done.
 */
#include "persistence/graph_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <utility>

#include "graph/storage/property_graph.h"
#include "persistence/file_io.h"
#include "persistence/json_reader.h"
#include "persistence/json_writer.h"
#include "persistence/record_reader.h"
#include "persistence/value_forms.h"
#include "result/error.h"
#include "result/temporal_text.h"
#include "result/interrupt.h"

namespace zub::persistence {

namespace {

// A signal while a write waits (on a FIFO nobody reads): the host may end the call.
void poll_after_signal() {
  poll_interrupt(std::numeric_limits<int32_t>::max());  // outweighs any count: checks now
}

// Hands the writer's text to a file; a failed write aborts the dump.
class FileSink : public JsonSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override {
    // write_all returns an errno-style code, 0 on success. The thrown Error leaves the JsonWriter
    // mid-document, and the callers then discard or abandon the partial output.
    if (const int err = write_all(fd_, bytes, &poll_after_signal)) {
      throw Error::Internal("Failed to serialize graph dump: " + os_error_text(err));
    }
  }

 private:
  int fd_;
};

void write_node(JsonWriter& w, const GraphNode& node) {
  w.begin_object();
  w.key("id");
  w.write_uint(node.id);
  w.key("labels");
  w.begin_array();
  for (const std::string& label : node.labels) w.write_string(label);
  w.end_array();
  w.key("properties");
  write_property_map(w, node.properties);
  w.end_object();
}

// A relationship is nested: the inner object matches kEdgeShape, and the endpoints outside it
// match kSerializedEdgeShape, which is how read_serialized_edge reads it back.
void write_edge(JsonWriter& w, const RelationshipView& rel) {
  w.begin_object();
  w.key("edge");
  w.begin_object();
  w.key("id");
  w.write_uint(rel->id);
  w.key("rel_type");
  w.write_string(rel->rel_type);
  w.key("properties");
  write_property_map(w, rel->properties);
  w.end_object();
  w.key("start_id");
  w.write_uint(rel.start);
  w.key("end_id");
  w.write_uint(rel.end);
  w.end_object();
}

// Members go out in a fixed order: header, nodes, edges, then the three marks only when `marks` is
// non-null. poll_interrupt runs before each record, so the host can stop a long dump. flush pushes
// the buffered text to the sink, so its write errors surface before the caller syncs.
void write_dump_document(JsonWriter& w, const GraphBackend& store, std::string_view backend,
                         const SnapshotMarks* marks) {
  w.begin_object();
  w.key("format_version");
  w.write_uint(kDumpFormatVersion);
  w.key("zub_version");
  w.write_string(kZubVersion);
  w.key("backend");
  w.write_string(backend);
  w.key("created_at");
  w.write_string(utc_now_rfc3339());
  w.key("nodes");
  w.begin_array();
  auto nodes = store.all_nodes();
  while (const GraphNode* node = nodes->next()) {
    poll_interrupt();
    write_node(w, *node);
  }
  w.end_array();
  w.key("edges");
  w.begin_array();
  auto rels = store.all_relationships();
  while (auto rel = rels->next()) {
    poll_interrupt();
    write_edge(w, *rel);
  }
  w.end_array();
  if (marks != nullptr) {
    w.key("last_lsn");
    w.write_uint(marks->last_lsn);
    w.key("next_node_id");
    w.write_uint(marks->next_node_id);
    w.key("next_relationship_id");
    w.write_uint(marks->next_relationship_id);
  }
  w.end_object();
  w.flush();
}

// ---- reading ----

const RecordShape kDumpShape{"struct GraphDump",
                             "struct GraphDump with 6 elements",
                             {"format_version", "zub_version", "backend", "created_at", "nodes",
                              "edges", "last_lsn", "next_node_id", "next_relationship_id"},
                             6,
                             6};
// read_record passes each member's index in these name lists to its callback. read_node, for
// example, treats 0 as id, 1 as labels and any other index as properties.
const RecordShape kNodeShape{
    "struct GraphNode", "struct GraphNode with 3 elements", {"id", "labels", "properties"}, 3, 3};
const RecordShape kEdgeShape{
    "struct GraphEdge", "struct GraphEdge with 3 elements", {"id", "rel_type", "properties"}, 3, 3};
const RecordShape kSerializedEdgeShape{"struct SerializedEdge",
                                       "struct SerializedEdge with 3 elements",
                                       {"edge", "start_id", "end_id"},
                                       3,
                                       3};

// Labels are a set: a label listed twice counts once, at its first place.
void read_labels(JsonReader& r, std::vector<std::string>& labels) {
  // Peeking first makes a non-array report the "a sequence" type error, rather than whatever
  // begin_array would say.
  if (r.peek() != '[') r.fail_invalid_type("a sequence");
  r.begin_array();
  labels.clear();
  std::string label;
  while (r.next_element()) {
    r.read_string(label, "a string");
    // A linear search per label, so ["A","B","A"] becomes [A, B].
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
  }
}

// Reads one node into `node`, every member of which it sets (`labels` is scratch space).
void read_node(JsonReader& r, GraphNode& node, std::vector<std::string>& labels) {
  read_record(r, kNodeShape, [&](size_t i) {
    if (i == 0) {
      node.id = read_u64(r);
    } else if (i == 1) {
      read_labels(r, labels);
      // Assigned from the scratch vector, which keeps its capacity from one record to the next.
      node.labels = labels;
    } else {
      node.properties = read_property_map(r);
    }
  });
}

void read_serialized_edge(JsonReader& r, SerializedEdge& e, std::string& type) {
  read_record(r, kSerializedEdgeShape, [&](size_t i) {
    // Index 0, the else branch, is the nested edge object; 1 and 2 are the endpoint ids.
    if (i == 1) {
      e.start_id = read_u64(r);
    } else if (i == 2) {
      e.end_id = read_u64(r);
    } else {
      read_record(r, kEdgeShape, [&](size_t j) {
        if (j == 0) {
          e.edge.id = read_u64(r);
        } else if (j == 1) {
          r.read_string(type, "a string");
          e.edge.rel_type = type;
        } else {
          e.edge.properties = read_property_map(r);
        }
      });
    }
  });
}

void open_list(JsonReader& r) {
  if (r.peek() != '[') r.fail_invalid_type("a sequence");
  r.begin_array();
}

// The same GraphNode is reused for every record, and the sink may move from it. nodes_end is
// called even for an empty list, so a NodesFirstSink always releases its held nodes and any early
// edges.
void read_nodes(JsonReader& r, DumpRecordSink& sink) {
  open_list(r);
  GraphNode node;
  std::vector<std::string> labels;
  while (r.next_element()) {
    poll_interrupt();
    read_node(r, node, labels);
    sink.node(node);
  }
  sink.nodes_end();
}

// There is no end call for edges: edges met before the node list are buffered by NodesFirstSink
// until its nodes_end.
void read_edges(JsonReader& r, DumpRecordSink& sink) {
  open_list(r);
  SerializedEdge e;
  std::string type;
  while (r.next_element()) {
    poll_interrupt();
    read_serialized_edge(r, e, type);
    sink.edge(e);
  }
}

// Marks are present when any of indices 6 to 8 was read. A missing one keeps the SnapshotMarks
// default, so a dump giving only last_lsn 42 yields marks {42, 1, 1}.
GraphDump read_dump(JsonReader& r, DumpRecordSink& sink) {
  GraphDump dump;
  SnapshotMarks marks;
  bool has_marks = false;
  read_record(r, kDumpShape, [&](size_t i) {
    switch (i) {
      case 0:
        dump.format_version = read_u32(r);
        break;
      case 1:
        r.read_string(dump.zub_version, "a string");
        break;
      case 2:
        r.read_string(dump.backend, "a string");
        break;
      case 3:
        r.read_string(dump.created_at, "a string");
        break;
      case 4:
        read_nodes(r, sink);
        break;
      case 5:
        read_edges(r, sink);
        break;
      case 6:
        marks.last_lsn = read_u64(r);
        has_marks = true;
        break;
      case 7:
        marks.next_node_id = read_u64(r);
        has_marks = true;
        break;
      default:
        marks.next_relationship_id = read_u64(r);
        has_marks = true;
    }
  });
  if (has_marks) dump.marks = marks;
  return dump;
}

// Keeps every record: the whole dump in memory.
class CollectingSink : public DumpRecordSink {
 public:
  explicit CollectingSink(GraphDump& dump) : dump_(dump) {}
  // nodes_end is not overridden: the records are kept in dump order, unsorted.
  void node(GraphNode& node) override { dump_.nodes.push_back(std::move(node)); }
  void edge(SerializedEdge& edge) override { dump_.edges.push_back(std::move(edge)); }

 private:
  GraphDump& dump_;
};

}  // namespace

std::string utc_now_rfc3339() {
  return utc_now_text(false) + "+00:00";
}

namespace {

// Written beside the target and renamed over it, so the old file stays whole until the new one is
// complete and on disk.
void write_dump_replacing(const GraphBackend& store, std::string_view backend,
                          const std::string& path, const SnapshotMarks* marks) {
  // The temporary sits beside the target. O_TRUNC discards whatever an earlier failed write left
  // under that name.
  const std::string tmp = temporary_path(path);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error::Internal("Failed to create file: " + os_error_text(errno));
  FileHandle file(fd);
  try {
    FileSink sink(fd);
    JsonWriter w(JsonLayout::Pretty, &sink);
    write_dump_document(w, store, backend, marks);
    // The data is synced before the rename, so the name never points at unsynced contents.
    // file.reset closes the file and returns the close error, which is checked as well.
    if (::fsync(fd) != 0) {
      throw Error::Internal("Failed to serialize graph dump: " + os_error_text(errno));
    }
    if (const int err = file.reset()) {
      throw Error::Internal("Failed to serialize graph dump: " + os_error_text(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      throw Error::Internal("Failed to create file: " + os_error_text(errno));
    }
  } catch (...) {
    // The file is closed and the temporary removed on any failure, then the error is rethrown; the
    // target itself is never touched.
    file.reset();
    ::unlink(tmp.c_str());
    throw;
  }
  // The rename is durable once the directory is synced; the file itself already is.
  sync_directory(parent_directory(path));
}

// Into the entry that stands at `path` (a device, a FIFO), which a rename would replace by a
// regular file.
void write_dump_in_place(const GraphBackend& store, std::string_view backend,
                         const std::string& path, mode_t mode) {
  // open() cannot reach a socket and would say "No such device or address".
  if (S_ISSOCK(mode)) {
    throw Error::Internal(
        fmt::format("Failed to create file: {}: a socket cannot be written to", path));
  }
  // open_in_place takes the same signal callback the writes use.
  const int fd = open_in_place(path, &poll_after_signal);
  if (fd < 0) {
    throw Error::Internal(fmt::format("Failed to create file: {}: {}", path, os_error_text(errno)));
  }
  FileHandle file(fd);
  FileSink sink(fd);
  JsonWriter w(JsonLayout::Pretty, &sink);
  write_dump_document(w, store, backend, nullptr);
  // Both the sync and the close are attempted, and the sync error takes precedence. No marks are
  // written here, and a failure leaves whatever text was already written at the path.
  int err = sync_in_place(fd);
  if (const int closed = file.reset(); err == 0) err = closed;
  if (err != 0) throw Error::Internal("Failed to serialize graph dump: " + os_error_text(err));
}

}  // namespace

namespace {

// What stands at `path` (by lstat; 0 for nothing), decided just before writing. A directory there
// is refused: a rename cannot replace it, and nothing can be written into it.
mode_t writable_entry(const std::string& path) {
  struct stat st {};
  // lstat looks at a symlink itself, not its target. Any lstat failure, not only a missing entry,
  // is treated as nothing there.
  if (::lstat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) {
    throw Error::Internal(
        fmt::format("Failed to create file: {}: {}", path, os_error_text(EISDIR)));
  }
  return st.st_mode;
}

}  // namespace

void write_store_dump(const GraphBackend& store, std::string_view backend,
                      const std::string& path) {
  // A symlink is replaced by the rename, as a regular file is.
  const mode_t mode = writable_entry(path);
  // Mode 0, a regular file and a symlink go through the rename. Anything else (device, FIFO,
  // socket) goes in place, where a socket is refused.
  if (mode != 0 && !S_ISREG(mode) && !S_ISLNK(mode)) {
    write_dump_in_place(store, backend, path, mode);
  } else {
    write_dump_replacing(store, backend, path, nullptr);
  }
}

void write_snapshot(const GraphBackend& store, std::string_view backend, const std::string& path,
                    const SnapshotMarks& marks) {
  // Called only for its directory refusal; the mode it returns is ignored.
  writable_entry(path);
  write_dump_replacing(store, backend, path, &marks);
}

GraphDump read_graph_dump(const std::string& path, DumpRecordSink& sink) {
  // FileHandle closes the descriptor on every path. Only JsonError is rewrapped; an Error thrown
  // by the sink passes through unchanged.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error::Internal("Failed to open file: " + os_error_text(errno));
  FileHandle file(fd);
  try {
    JsonReader r(fd);
    GraphDump dump = read_dump(r, sink);
    r.finish();
    return dump;
  } catch (const JsonError& e) {
    throw Error::Internal(std::string("Failed to deserialize graph dump: ") + e.what());
  }
}

GraphDump read_graph_dump(const std::string& path) {
  GraphDump whole;
  CollectingSink sink(whole);
  // The sink collected the lists into `whole`, while the returned header came back with empty
  // ones; the two are merged here.
  GraphDump header = read_graph_dump(path, sink);
  header.nodes = std::move(whole.nodes);
  header.edges = std::move(whole.edges);
  return header;
}

void NodesFirstSink::node(GraphNode& node) {
  // The second member is the record's index in nodes_ until nodes_end, when take_node replaces it.
  order_.emplace_back(node.id, nodes_.size());
  nodes_.push_back(std::move(node));
}

void NodesFirstSink::nodes_end() {
  // The place in the dump breaks ties: equal ids keep their dump order.
  if (!std::is_sorted(order_.begin(), order_.end())) std::sort(order_.begin(), order_.end());
  for (size_t i = 0; i < order_.size(); ++i) take_node(i, nodes_[order_[i].second]);
  // Swapping with an empty deque frees the held shells before any edge is built.
  std::deque<GraphNode>().swap(nodes_);
  nodes_in();
  // Set after nodes_in, so the early edges, and every edge after them, see the builder's finished
  // id map.
  nodes_done_ = true;
  for (SerializedEdge& e : early_edges_) take_edge(e);
  std::vector<SerializedEdge>().swap(early_edges_);
}

void NodesFirstSink::edge(SerializedEdge& edge) {
  if (nodes_done_) {
    take_edge(edge);
  } else {
    early_edges_.push_back(std::move(edge));
  }
}

void DumpLoader::take_node(size_t i, GraphNode& node) {
  std::vector<std::string> labels(node.labels.begin(), node.labels.end());
  // The dump place in order_[i].second is overwritten with the id the store gave the new node.
  order_[i].second = store_.restore_node(std::move(labels), std::move(node.properties));
}

void DumpLoader::nodes_in() {
  // The dense table is used when the dumped ids span less than twice their count. Ids 5 to 14 (10
  // nodes, span 9 < 20) give dense_base_ 5 and 10 slots. Ids 1 and 100 (span 99 >= 4) keep the
  // sorted search.
  if (order_.empty() || order_.back().first - order_.front().first >= 2 * order_.size()) return;
  dense_base_ = order_.front().first;
  dense_.assign(order_.back().first - dense_base_ + 1, kNoNode);
  // Backwards, so that of equal ids the first in the dump is the one found.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) dense_[it->first - dense_base_] = it->second;
  // The table now holds every mapping, so order_ is freed.
  std::vector<std::pair<NodeId, uint64_t>>().swap(order_);
}

NodeId DumpLoader::created_for(NodeId id) const {
  if (!dense_.empty()) {
    // An id outside the table's range, or a gap within it, is not a node of the dump.
    if (id >= dense_base_ && id - dense_base_ < dense_.size() && dense_[id - dense_base_] != kNoNode) {
      return dense_[id - dense_base_];
    }
    throw Error::NodeNotFound(id);
  }
  // order_ is sorted by id, so lower_bound finds the first of equal ids, which is the first one in
  // dump order.
  const auto it = std::lower_bound(order_.begin(), order_.end(), id,
                                   [](const auto& entry, NodeId key) { return entry.first < key; });
  if (it == order_.end() || it->first != id) throw Error::NodeNotFound(id);
  return NodeId(it->second);
}

void DumpLoader::take_edge(SerializedEdge& e) {
  if (failure_) return;  // the first failure is the one reported; reading goes on for its errors
  try {
    const NodeId start = created_for(e.start_id);
    const NodeId end = created_for(e.end_id);
    store_.create_relationship(start, end, std::string(e.edge.rel_type),
                               std::move(e.edge.properties));
  } catch (const Error& error) {
    failure_ = error;
  }
}

void DumpLoader::finish() {
  if (failure_) throw *failure_;
}

void load_dump_into(GraphBackend& store, GraphDump dump) {
  DumpLoader loader(store);
  // Each node is handed to the loader, which moves its properties out. Clearing dump.nodes then
  // frees the shells before edges are built.
  for (GraphNode& node : dump.nodes) loader.node(node);
  dump.nodes = {};
  loader.nodes_end();
  for (SerializedEdge& e : dump.edges) loader.edge(e);
  // Throws the first relationship failure, once every edge has been tried.
  loader.finish();
}

void SnapshotRestorer::take_node(size_t, GraphNode& node) {
  if (node_failure_) return;
  try {
    // The node keeps its dumped id; the store's error for a repeated id is kept, and all later
    // nodes are skipped.
    graph_.restore_node_with_id(std::move(node));
  } catch (const Error& error) {
    node_failure_ = error;
  }
}

void SnapshotRestorer::take_edge(SerializedEdge& e) {
  // A node failure also stops edge restoring, since endpoints may be missing. finish_nodes reports
  // that failure first.
  if (node_failure_ || edge_failure_) return;
  try {
    graph_.restore_relationship_with_id(e.edge.id, e.start_id, e.end_id,
                                        std::string(e.edge.rel_type),
                                        std::move(e.edge.properties));
  } catch (const Error& error) {
    edge_failure_ = error;
  }
}

// Separate from finish_edges, so open_graph_directory can wrap node and edge failures with
// different messages.
void SnapshotRestorer::finish_nodes() {
  if (node_failure_) throw *node_failure_;
}

void SnapshotRestorer::finish_edges() {
  if (edge_failure_) throw *edge_failure_;
}

}  // namespace zub::persistence
