#include "persistence/graph_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "graph/storage/property_graph.h"
#include "persistence/file_io.h"
#include "persistence/json_reader.h"
#include "persistence/json_writer.h"
#include "persistence/record_reader.h"
#include "persistence/value_forms.h"
#include "result/error.h"
#include "result/temporal_text.h"

namespace zub::persistence {

namespace {

// Hands the writer's text to a file; a failed write aborts the dump.
class FileSink : public JsonSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override {
    if (const int err = write_all(fd_, bytes)) {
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
  while (const GraphNode* node = nodes->next()) write_node(w, *node);
  w.end_array();
  w.key("edges");
  w.begin_array();
  auto rels = store.all_relationships();
  while (auto rel = rels->next()) write_edge(w, *rel);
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
  if (r.peek() != '[') r.fail_invalid_type("a sequence");
  r.begin_array();
  std::string label;
  while (r.next_element()) {
    r.read_string(label, "a string");
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
  }
}

GraphNode read_node(JsonReader& r) {
  GraphNode node;
  read_record(r, kNodeShape, [&](size_t i) {
    if (i == 0) {
      node.id = read_u64(r);
    } else if (i == 1) {
      std::vector<std::string> labels;
      read_labels(r, labels);
      node.labels = labels;
    } else {
      node.properties = read_property_map(r);
    }
  });
  return node;
}

SerializedEdge read_serialized_edge(JsonReader& r) {
  SerializedEdge e;
  read_record(r, kSerializedEdgeShape, [&](size_t i) {
    if (i == 1) {
      e.start_id = read_u64(r);
    } else if (i == 2) {
      e.end_id = read_u64(r);
    } else {
      read_record(r, kEdgeShape, [&](size_t j) {
        if (j == 0) {
          e.edge.id = read_u64(r);
        } else if (j == 1) {
          std::string type;
          r.read_string(type, "a string");
          e.edge.rel_type = type;
        } else {
          e.edge.properties = read_property_map(r);
        }
      });
    }
  });
  return e;
}

template <class T, class F>
void read_list(JsonReader& r, std::vector<T>& out, F&& read_one) {
  if (r.peek() != '[') r.fail_invalid_type("a sequence");
  r.begin_array();
  while (r.next_element()) out.push_back(read_one(r));
}

GraphDump read_dump(JsonReader& r) {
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
        read_list(r, dump.nodes, read_node);
        break;
      case 5:
        read_list(r, dump.edges, read_serialized_edge);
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

}  // namespace

std::string utc_now_rfc3339() {
  return utc_now_text(false) + "+00:00";
}

void write_store_dump(const GraphBackend& store, std::string_view backend, const std::string& path,
                      const SnapshotMarks* marks) {
  // Written beside the target and renamed over it, so the old file stays whole until the new
  // one is complete and on disk.
  const std::string tmp = fmt::format("{}.tmp-{}", path, ::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw Error::Internal("Failed to create file: " + os_error_text(errno));
  FileHandle file(fd);
  try {
    FileSink sink(fd);
    JsonWriter w(JsonLayout::Pretty, &sink);
    write_dump_document(w, store, backend, marks);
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
    file.reset();
    ::unlink(tmp.c_str());
    throw;
  }
  // The rename is durable once the directory is synced; the file itself already is.
  sync_directory(parent_directory(path));
}

GraphDump read_graph_dump(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error::Internal("Failed to open file: " + os_error_text(errno));
  FileHandle file(fd);
  try {
    JsonReader r(fd);
    GraphDump dump = read_dump(r);
    r.finish();
    return dump;
  } catch (const JsonError& e) {
    throw Error::Internal(std::string("Failed to deserialize graph dump: ") + e.what());
  }
}

void load_dump_into(GraphBackend& store, GraphDump dump) {
  std::stable_sort(dump.nodes.begin(), dump.nodes.end(),
                   [](const GraphNode& a, const GraphNode& b) { return a.id < b.id; });
  // Dumped ids ascending, beside the ids the store gave: endpoints are found by binary search.
  std::vector<NodeId> dumped(dump.nodes.size());
  std::vector<NodeId> created(dump.nodes.size());
  for (size_t i = 0; i < dump.nodes.size(); ++i) {
    GraphNode& node = dump.nodes[i];
    dumped[i] = node.id;
    created[i] = store.restore_node(std::move(node.labels), std::move(node.properties));
  }
  dump.nodes = {};
  auto find = [&](NodeId id) {
    const auto it = std::lower_bound(dumped.begin(), dumped.end(), id);
    if (it == dumped.end() || *it != id) throw Error::NodeNotFound(id);
    return created[size_t(it - dumped.begin())];
  };
  for (SerializedEdge& e : dump.edges) {
    const NodeId start = find(e.start_id);
    const NodeId end = find(e.end_id);
    store.create_relationship(start, end, std::move(e.edge.rel_type),
                              std::move(e.edge.properties));
  }
}

void restore_snapshot_nodes(PropertyGraph& store, std::vector<GraphNode>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const GraphNode& a, const GraphNode& b) { return a.id < b.id; });
  for (GraphNode& node : nodes) store.restore_node_with_id(std::move(node));
}

void restore_snapshot_edges(PropertyGraph& store, std::vector<SerializedEdge>& edges) {
  for (SerializedEdge& e : edges) {
    store.restore_relationship_with_id(e.edge.id, e.start_id, e.end_id,
                                       std::move(e.edge.rel_type), std::move(e.edge.properties));
  }
}

}  // namespace zub::persistence
