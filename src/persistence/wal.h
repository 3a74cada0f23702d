// The write-ahead log of an opened graph: `wal.ndjson`, one compact JSON object per line.
//
//   {"lsn":7,"ts":"2026-01-02T03:04:05.123Z","op":"CreateNode","data":{"id":1,"labels":["P"],"properties":{}}}
//
// Usage:
//   auto wal = Wal::open({dir, 10000, /*no_sync=*/true});   // locks the file; drops a torn tail
//   ReplayResult r = wal->replay(graph, snapshot_last_lsn);  // entries the snapshot lacks
//   WalBatch batch = wal->begin_batch();
//   batch.create_node(node); batch.set_node_property(id, key, value);
//   wal->commit(batch);                                      // one write for the whole batch
//   wal->truncate();                                         // after a snapshot
//
// A batch is a group: all of its entries count, or none. The first line of a group of two or
// more entries carries one more member after "data", "n", the group's entry count:
//
//   {"lsn":8,"ts":"...","op":"CreateNode","data":{...},"n":3}
//   {"lsn":9,"ts":"...","op":"CreateNode","data":{...}}
//   {"lsn":10,"ts":"...","op":"CreateRelationship","data":{...}}
//
// A line without it stands alone, so logs written before groups read as they always did. A
// process killed while appending can leave only its last group incomplete (some of its lines,
// maybe a torn one): open leaves such a group out of every count, replay does not apply it, and
// it is cut off together with the torn bytes after the last line feed. If a write fails, the
// file is cut back to its previous size. A count that is no integer from 2 to 2^64-1, and a line
// carrying a count inside the lines an earlier group claims, are corruption: replay refuses the
// log at that line instead of cutting off the groups after it.
//
// Sequence numbers never restart: a snapshot records the last one it covers, replay skips the
// entries it covers, and after truncation numbering goes on. The file is locked while a handle
// holds it, so a second open of the directory (from any process) fails.
//
// Failures throw Error::Internal with the texts "WAL: ...".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graph/storage/graph_records.h"
#include "persistence/file_io.h"
#include "persistence/json_writer.h"
#include "result/property_value.h"

namespace zub {
class PropertyGraph;
}

namespace zub::persistence {

struct WalConfig {
  std::string dir;
  uint64_t checkpoint_threshold = 10000;
  bool no_sync = true;  // appended lines are left to the operating system to write out
};

// One logged change.
struct WalOp {
  enum class Kind : uint8_t {
    CreateNode,
    CreateRelationship,
    DeleteNode,
    DeleteRelationship,
    SetNodeProperty,
    SetEdgeProperty,
    RemoveNodeProperty,
    RemoveEdgeProperty,
    AddLabel,
    RemoveLabel,
  };
  Kind kind = Kind::CreateNode;
  uint64_t id = 0;
  NodeId src = 0;                   // CreateRelationship
  NodeId dst = 0;                   // CreateRelationship
  std::string text;                 // key, label or rel_type
  std::vector<std::string> labels;  // CreateNode
  PropertyMap properties;           // CreateNode, CreateRelationship
  PropertyValue value;              // Set*Property
};

const char* wal_op_name(WalOp::Kind kind);

// One parsed line.
struct WalEntry {
  uint64_t lsn = 0;
  std::string ts;
  WalOp op;
};

// Parses one line (without its line feed). Throws JsonError with the reader's message and the
// position in the line.
WalEntry parse_wal_line(std::string_view line);

// How many entries the group that `line` begins holds: its "n" member, or 1 when it has none (or
// when the line is no JSON object; replay reports that). 0 when it carries an "n" that is no
// count, an integer from 2 to 2^64-1: replay refuses such a line too.
uint64_t wal_group_size(std::string_view line);

// Entries under construction: each call writes one line into the batch's buffer.
class WalBatch {
 public:
  void create_node(const GraphNode& node);
  void create_relationship(const GraphEdge& edge, NodeId src, NodeId dst);
  void delete_node(NodeId id) { id_only(WalOp::Kind::DeleteNode, id); }
  void delete_relationship(RelationshipId id) { id_only(WalOp::Kind::DeleteRelationship, id); }
  void set_node_property(NodeId id, std::string_view key, const PropertyValue& value) {
    set_property(WalOp::Kind::SetNodeProperty, id, key, value);
  }
  void set_edge_property(RelationshipId id, std::string_view key, const PropertyValue& value) {
    set_property(WalOp::Kind::SetEdgeProperty, id, key, value);
  }
  void remove_node_property(NodeId id, std::string_view key) {
    id_text(WalOp::Kind::RemoveNodeProperty, id, "key", key);
  }
  void remove_edge_property(RelationshipId id, std::string_view key) {
    id_text(WalOp::Kind::RemoveEdgeProperty, id, "key", key);
  }
  void add_label(NodeId id, std::string_view label) {
    id_text(WalOp::Kind::AddLabel, id, "label", label);
  }
  void remove_label(NodeId id, std::string_view label) {
    id_text(WalOp::Kind::RemoveLabel, id, "label", label);
  }
  void add(const WalOp& op);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  friend class Wal;
  WalBatch(uint64_t first_lsn, std::string ts) : next_lsn_(first_lsn), ts_(std::move(ts)) {}

  // Opens an entry: {"lsn":..,"ts":..,"op":..,"data":{  (the data object is left open).
  void begin(WalOp::Kind kind);
  void end();
  void id_only(WalOp::Kind kind, uint64_t id);
  void id_text(WalOp::Kind kind, uint64_t id, const char* member, std::string_view text);
  void set_property(WalOp::Kind kind, uint64_t id, std::string_view key, const PropertyValue& value);

  // The first line is kept apart: its group count is added when the batch is written, without
  // moving the lines after it.
  std::string first_line_;
  JsonWriter writer_{JsonLayout::Compact};
  uint64_t next_lsn_;
  std::string ts_;
  size_t count_ = 0;
};

struct ReplayResult {
  uint64_t applied = 0;   // entries applied (or whose failure was dropped)
  uint64_t skipped = 0;   // entries the snapshot already covered
};

class Wal {
 public:
  static constexpr const char* kFileName = "wal.ndjson";

  static std::unique_ptr<Wal> open(const WalConfig& config);
  ~Wal();

  // A batch whose entries take the next sequence numbers and the current time.
  WalBatch begin_batch() const;
  // Appends every line of the batch with one write (and a data sync unless no_sync).
  void commit(const WalBatch& batch);
  // A batch of one entry; returns its sequence number.
  uint64_t append(const WalOp& op);
  // Empties the log; sequence numbers go on.
  void truncate();
  // Cuts off what open found after the last complete group: an incomplete group and a torn last
  // line. Done once the log has been replayed, so that a refused open leaves the file as it was;
  // commit does it too.
  void drop_torn_tail();
  // Applies the entries of the complete groups after `covered_lsn` to the store, in file order;
  // afterwards the next sequence number lies above every number they carry and above
  // `covered_lsn`. The lines of an incomplete last group are read (a broken one fails) but not
  // applied.
  ReplayResult replay(PropertyGraph& store, uint64_t covered_lsn);

  const std::string& path() const { return path_; }
  uint64_t next_lsn() const { return next_lsn_; }
  uint64_t entries_since_checkpoint() const { return entries_since_checkpoint_; }
  uint64_t checkpoint_threshold() const { return checkpoint_threshold_; }
  bool no_sync() const { return no_sync_; }

 private:
  Wal() = default;

  std::string path_;
  uint64_t checkpoint_threshold_ = 10000;
  uint64_t next_lsn_ = 1;
  uint64_t entries_since_checkpoint_ = 0;
  FileHandle file_;
  bool no_sync_ = true;
  uint64_t torn_at_ = UINT64_MAX;  // where an incomplete last group or a torn line begins
  uint64_t size_ = 0;              // of the file: a failed append is cut back to it (one writer)
};

// "%Y-%m-%dT%H:%M:%S%.3fZ" of the current UTC time.
std::string wal_timestamp_now();

}  // namespace zub::persistence
