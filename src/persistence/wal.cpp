#include "persistence/wal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "base/utf8_text.h"
#include "graph/storage/property_graph.h"
#include "persistence/json_reader.h"
#include "persistence/record_reader.h"
#include "persistence/value_forms.h"
#include "result/error.h"
#include "result/interrupt.h"
#include "result/temporal_text.h"

namespace zub::persistence {

namespace {

constexpr const char* kOpNames[] = {
    "CreateNode",       "CreateRelationship", "DeleteNode",         "DeleteRelationship",
    "SetNodeProperty",  "SetEdgeProperty",    "RemoveNodeProperty", "RemoveEdgeProperty",
    "AddLabel",         "RemoveLabel",
};
constexpr size_t kOpCount = 10;

[[noreturn]] void fail(std::string text) {
  throw Error::Internal(std::move(text));
}

// A line without its surrounding white space (any Unicode White_Space, as a blank line may hold
// a no-break or ideographic space); blank lines are empty afterwards.
std::string_view trim(std::string_view s) {
  return trim_white_space(s, true, true);
}

// The whole content of an open file, read from its start.
std::string read_file(int fd, const char* failure_prefix) {
  std::string content;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) content.reserve(size_t(st.st_size));
  char buf[1 << 16];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(std::string(failure_prefix) + os_error_text(errno));
    }
    if (n == 0) return content;
    content.append(buf, size_t(n));
    offset += n;
  }
}

// Calls `line(number, text, end)` for each line ended by a line feed (one carriage return before
// it removed), `end` being the offset just past its line feed.
template <class F>
void for_each_line(std::string_view content, F&& line) {
  size_t start = 0;
  uint64_t number = 0;
  for (;;) {
    const size_t nl = content.find('\n', start);
    if (nl == std::string_view::npos) return;
    std::string_view text = content.substr(start, nl - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(++number, text, nl + 1);
    start = nl + 1;
  }
}

// The part of a log that counts: the entries of its complete groups and the length of the text
// up to the end of the last of them (blank lines after it included). What follows is an
// incomplete group, cut short by a kill, and a torn line. A line that carries "n" inside the span
// an earlier group claims is corruption, not a kill: the measure stops there and replay refuses
// the log at that line.
struct LogExtent {
  uint64_t entries = 0;
  size_t complete = 0;
  uint64_t intruder = 0;     // the line that carries "n" (0: none)
  uint64_t opener = 0;       // the line that opens the group it stands in
  uint64_t opener_size = 0;  // the entries that group claims
};

LogExtent measure_log(std::string_view content) {
  LogExtent extent;
  uint64_t owed = 0;   // entries the open group still lacks
  uint64_t taken = 0;  // entries of the open group so far
  uint64_t size = 0;   // entries the open group claims
  uint64_t opener = 0;
  for_each_line(content, [&](uint64_t number, std::string_view text, size_t end) {
    if (extent.intruder != 0) return;
    // Lines that are no text count nowhere (replay refuses them wherever they stand).
    text = valid_utf8(text) ? trim(text) : std::string_view();
    if (!text.empty()) {
      const uint64_t claimed = wal_group_size(text);
      if (owed == 0) {
        // A count that is none stands alone here: replay refuses its line.
        size = owed = std::max<uint64_t>(claimed, 1);
        taken = 0;
        opener = number;
      } else if (claimed != 1) {
        extent.intruder = number;
        extent.opener = opener;
        extent.opener_size = size;
        return;
      }
      ++taken;
      --owed;
      if (owed == 0) extent.entries += taken;
    }
    if (owed == 0) extent.complete = end;
  });
  return extent;
}

// ---- line reader ----

const RecordShape kDataShapes[kOpCount] = {
    {"struct variant WalOp::CreateNode", "struct variant WalOp::CreateNode with 3 elements",
     {"id", "labels", "properties"}, 3, 3},
    {"struct variant WalOp::CreateRelationship",
     "struct variant WalOp::CreateRelationship with 5 elements",
     {"id", "src", "dst", "rel_type", "properties"}, 5, 5},
    {"struct variant WalOp::DeleteNode", "struct variant WalOp::DeleteNode with 1 element", {"id"}, 1, 1},
    {"struct variant WalOp::DeleteRelationship",
     "struct variant WalOp::DeleteRelationship with 1 element", {"id"}, 1, 1},
    {"struct variant WalOp::SetNodeProperty",
     "struct variant WalOp::SetNodeProperty with 3 elements", {"id", "key", "value"}, 3, 3},
    {"struct variant WalOp::SetEdgeProperty",
     "struct variant WalOp::SetEdgeProperty with 3 elements", {"id", "key", "value"}, 3, 3},
    {"struct variant WalOp::RemoveNodeProperty",
     "struct variant WalOp::RemoveNodeProperty with 2 elements", {"id", "key"}, 2, 2},
    {"struct variant WalOp::RemoveEdgeProperty",
     "struct variant WalOp::RemoveEdgeProperty with 2 elements", {"id", "key"}, 2, 2},
    {"struct variant WalOp::AddLabel", "struct variant WalOp::AddLabel with 2 elements",
     {"id", "label"}, 2, 2},
    {"struct variant WalOp::RemoveLabel", "struct variant WalOp::RemoveLabel with 2 elements",
     {"id", "label"}, 2, 2},
};

WalOp::Kind op_kind(const JsonValue& v) {
  JsonTreeReader r(v);
  if (v.kind == JsonValue::Kind::String) {
    for (size_t k = 0; k < kOpCount; ++k) {
      if (v.string == kOpNames[k]) return WalOp::Kind(k);
    }
    std::string list;
    for (size_t k = 0; k < kOpCount; ++k) {
      if (k > 0) list += ", ";
      list += fmt::format("`{}`", kOpNames[k]);
    }
    r.fail(fmt::format("unknown variant `{}`, expected one of {}", v.string, list));
  }
  if (v.kind == JsonValue::Kind::Number && v.number.kind == JsonNumber::Kind::U64) {
    if (v.number.u < kOpCount) return WalOp::Kind(v.number.u);
    r.fail(fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < 10", v.number.u));
  }
  r.fail_invalid_type("variant identifier");
}

void read_data(const JsonValue& data, WalOp& op) {
  JsonTreeReader r(data);
  const size_t kind = size_t(op.kind);
  read_record(r, kDataShapes[kind], [&](size_t i) {
    const char* field = kDataShapes[kind].fields.begin()[i];
    const std::string_view name(field);
    if (name == "id") {
      op.id = read_u64(r);
    } else if (name == "src") {
      op.src = read_u64(r);
    } else if (name == "dst") {
      op.dst = read_u64(r);
    } else if (name == "labels") {
      if (r.peek() != '[') r.fail_invalid_type("a sequence");
      r.begin_array();
      while (r.next_element()) op.labels.push_back(r.read_string("a string"));
    } else if (name == "properties") {
      op.properties = read_property_map(r);
    } else if (name == "value") {
      op.value = read_property_value(r);
    } else {
      r.read_string(op.text, "a string");  // key, label, rel_type
    }
  });
}

constexpr const char* kCountExpected = "an entry count from 2 to 18446744073709551615";

// The count the first line of a group carries: a group of one carries none, so 0 and 1 are no
// counts either.
void check_group_count(const JsonValue& count) {
  JsonTreeReader r(count);
  const uint64_t n = read_u64(r, kCountExpected);
  if (n < 2) r.fail(fmt::format("invalid value: integer `{}`, expected {}", n, kCountExpected));
}

WalEntry read_entry(const JsonValue& root) {
  JsonTreeReader r(root);
  if (root.kind != JsonValue::Kind::Object) r.fail_invalid_type("struct WalEntry");
  const JsonValue* found[4] = {};
  static constexpr const char* kMembers[4] = {"lsn", "ts", "op", "data"};
  for (const auto& [key, value] : root.members) {
    if (key == "n") check_group_count(value);
    for (size_t i = 0; i < 4; ++i) {
      if (key != kMembers[i]) continue;
      if (found[i] != nullptr) r.fail(fmt::format("duplicate field `{}`", key));
      found[i] = &value;
    }
  }
  for (size_t i = 0; i < 4; ++i) {
    if (found[i] == nullptr) r.fail(fmt::format("missing field `{}`", kMembers[i]));
  }
  WalEntry entry;
  JsonTreeReader lsn(*found[0]);
  entry.lsn = read_u64(lsn);
  JsonTreeReader ts(*found[1]);
  ts.read_string(entry.ts, "a string");
  entry.op.kind = op_kind(*found[2]);
  read_data(*found[3], entry.op);
  return entry;
}

void apply(PropertyGraph& store, WalOp& op) {
  using K = WalOp::Kind;
  switch (op.kind) {
    case K::CreateNode: {
      GraphNode node;
      node.id = op.id;
      for (std::string& label : op.labels) {
        if (!node.has_label(label)) node.labels.push_back(std::move(label));
      }
      node.properties = std::move(op.properties);
      try {
        store.restore_node_with_id(std::move(node));
      } catch (const Error& e) {
        fail("replay CreateNode: " + e.message());
      }
      return;
    }
    case K::CreateRelationship:
      try {
        store.restore_relationship_with_id(op.id, op.src, op.dst, std::move(op.text),
                                           std::move(op.properties));
      } catch (const Error& e) {
        fail("replay CreateRelationship: " + e.message());
      }
      return;
    default:
      break;
  }
  // The other changes find nothing to do when their record is gone; that is dropped.
  try {
    switch (op.kind) {
      case K::DeleteNode:
        // A node created and deleted by one query has no CreateNode entry: its id still counts.
        if (op.id != UINT64_MAX) store.raise_id_counters(op.id + 1, 0);
        store.detach_delete_node(op.id);
        break;
      case K::DeleteRelationship:
        if (op.id != UINT64_MAX) store.raise_id_counters(0, op.id + 1);
        store.delete_relationship(op.id);
        break;
      case K::SetNodeProperty:
        store.set_node_property(op.id, std::move(op.text), std::move(op.value));
        break;
      case K::SetEdgeProperty:
        store.set_relationship_property(op.id, std::move(op.text), std::move(op.value));
        break;
      case K::RemoveNodeProperty:
        store.remove_node_property(op.id, op.text);
        break;
      case K::RemoveEdgeProperty:
        store.remove_relationship_property(op.id, op.text);
        break;
      case K::AddLabel:
        store.add_label(op.id, std::move(op.text));
        break;
      case K::RemoveLabel:
        store.remove_label(op.id, op.text);
        break;
      default:
        break;
    }
  } catch (const Error&) {
  }
}

}  // namespace

const char* wal_op_name(WalOp::Kind kind) {
  return kOpNames[size_t(kind)];
}

std::string wal_timestamp_now() {
  return utc_now_text(true) + "Z";
}

namespace {

// The group size through the reader: every line that the quick scan below leaves open.
uint64_t read_group_size(std::string_view line) {
  try {
    JsonReader r(line);
    if (r.peek() != '{') return 1;
    r.begin_object();
    uint64_t n = 1;
    bool refused = false;
    std::string key;
    while (r.next_key(key)) {
      const int c = r.peek();
      if (key != "n" || (c != '-' && (c < '0' || c > '9'))) {
        refused |= key == "n";
        r.skip_value();
        continue;
      }
      const JsonNumber count = r.read_number("a number");
      if (count.kind == JsonNumber::Kind::U64 && count.u >= 2) {
        n = count.u;
      } else {
        refused = true;
      }
    }
    return refused ? 0 : n;
  } catch (const JsonError&) {
    return 1;
  }
}

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

uint64_t wal_group_size(std::string_view line) {
  // Every line is looked at when a log is opened, so this builds nothing: strings are stepped
  // over to their closing quote and containers followed by their depth, to find the top-level
  // member "n". A key with an escape, a count that is not a plain integer or a line that is not
  // one balanced object go to the reader, which gives the answer for them.
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p < end && is_json_space(*p)) ++p;
  if (p == end || *p != '{') return 1;
  ++p;
  size_t depth = 1;
  bool key_next = true;  // at the top level, the next string is a member's name
  uint64_t n = 1;
  bool refused = false;  // a count that is none was seen
  while (p < end) {
    const char c = *p++;
    if (c == '"') {
      const char* const text = p;
      bool escaped = false;
      for (;;) {
        if (p == end) return read_group_size(line);
        const char d = *p++;
        if (d == '"') break;
        if (d == '\\') {
          escaped = true;
          if (p < end) ++p;
        }
      }
      if (depth != 1 || !key_next) continue;
      key_next = false;
      if (escaped) return read_group_size(line);
      if (std::string_view(text, size_t(p - 1 - text)) != "n") continue;
      while (p < end && is_json_space(*p)) ++p;
      if (p == end || *p != ':') return read_group_size(line);
      ++p;
      while (p < end && is_json_space(*p)) ++p;
      const char* const digits = p;
      uint64_t value = 0;
      while (p < end && *p >= '0' && *p <= '9') value = value * 10 + uint64_t(*p++ - '0');
      const size_t length = size_t(p - digits);
      const char* after = p;
      while (after < end && is_json_space(*after)) ++after;
      if (length == 0 || length > 19 || (length > 1 && *digits == '0') || after == end ||
          (*after != ',' && *after != '}')) {
        return read_group_size(line);
      }
      if (value < 2) refused = true;
      n = value;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      key_next = true;
    }
  }
  if (depth != 0) return read_group_size(line);
  return refused ? 0 : n;
}

WalEntry parse_wal_line(std::string_view line) {
  JsonReader r(line);
  const JsonValue root = parse_json_tree(r);
  try {
    return read_entry(root);
  } catch (const JsonError& e) {
    // The tree was read whole before its content was checked: the reader stands at its end.
    throw JsonError(fmt::format("{} at line 1 column {}", e.what(), r.offset()));
  }
}

// ---- batches ----

void WalBatch::begin(WalOp::Kind kind) {
  JsonWriter& w = writer_;
  w.begin_object();
  w.key("lsn");
  w.write_uint(next_lsn_++);
  w.key("ts");
  w.write_string(ts_);
  w.key("op");
  w.write_string(wal_op_name(kind));
  w.key("data");
  w.begin_object();
}

void WalBatch::end() {
  writer_.end_object();
  writer_.end_object();
  writer_.buffer() += '\n';
  if (++count_ == 1) first_line_.swap(writer_.buffer());
}

void WalBatch::create_node(const GraphNode& node) {
  begin(WalOp::Kind::CreateNode);
  writer_.key("id");
  writer_.write_uint(node.id);
  writer_.key("labels");
  writer_.begin_array();
  for (const std::string& label : node.labels) writer_.write_string(label);
  writer_.end_array();
  writer_.key("properties");
  write_property_map(writer_, node.properties);
  end();
}

void WalBatch::create_relationship(const GraphEdge& edge, NodeId src, NodeId dst) {
  begin(WalOp::Kind::CreateRelationship);
  writer_.key("id");
  writer_.write_uint(edge.id);
  writer_.key("src");
  writer_.write_uint(src);
  writer_.key("dst");
  writer_.write_uint(dst);
  writer_.key("rel_type");
  writer_.write_string(edge.rel_type);
  writer_.key("properties");
  write_property_map(writer_, edge.properties);
  end();
}

void WalBatch::id_only(WalOp::Kind kind, uint64_t id) {
  begin(kind);
  writer_.key("id");
  writer_.write_uint(id);
  end();
}

void WalBatch::id_text(WalOp::Kind kind, uint64_t id, const char* member, std::string_view text) {
  begin(kind);
  writer_.key("id");
  writer_.write_uint(id);
  writer_.key(member);
  writer_.write_string(text);
  end();
}

void WalBatch::set_property(WalOp::Kind kind, uint64_t id, std::string_view key,
                            const PropertyValue& value) {
  begin(kind);
  writer_.key("id");
  writer_.write_uint(id);
  writer_.key("key");
  writer_.write_string(key);
  writer_.key("value");
  write_property_value(writer_, value);
  end();
}

void WalBatch::add(const WalOp& op) {
  using K = WalOp::Kind;
  switch (op.kind) {
    case K::CreateNode:
      return create_node(GraphNode{op.id, op.labels, op.properties});
    case K::CreateRelationship:
      return create_relationship(GraphEdge{op.id, op.text, op.properties}, op.src, op.dst);
    case K::DeleteNode:
    case K::DeleteRelationship:
      return id_only(op.kind, op.id);
    case K::SetNodeProperty:
    case K::SetEdgeProperty:
      return set_property(op.kind, op.id, op.text, op.value);
    case K::RemoveNodeProperty:
    case K::RemoveEdgeProperty:
      return id_text(op.kind, op.id, "key", op.text);
    case K::AddLabel:
    case K::RemoveLabel:
      return id_text(op.kind, op.id, "label", op.text);
  }
}

// ---- the log ----

Wal::~Wal() = default;

std::unique_ptr<Wal> Wal::open(const WalConfig& config) {
  std::unique_ptr<Wal> wal(new Wal());
  wal->path_ = config.dir;
  if (!wal->path_.empty() && wal->path_.back() != '/') wal->path_ += '/';
  wal->path_ += kFileName;
  wal->checkpoint_threshold_ = config.checkpoint_threshold;
  wal->no_sync_ = config.no_sync;

  const std::string dir = parent_directory(wal->path_);
  if (const int err = create_directories(dir)) {
    fail(fmt::format("WAL: create dir {}: {}", dir, os_error_text(err)));
  }
  const int fd = ::open(wal->path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fail(fmt::format("WAL: open {}: {}", wal->path_, os_error_text(errno)));
  wal->file_ = FileHandle(fd);
  // One writer per log: a second handle on the file (in this process or another) is refused.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      fail(fmt::format("WAL: open {}: the log is already open in another graph", wal->path_));
    }
    fail(fmt::format("WAL: open {}: {}", wal->path_, os_error_text(err)));
  }

  const std::string content = read_file(fd, "WAL: open for counting: ");
  const LogExtent extent = measure_log(content);
  // Nothing is cut from a corrupt log: replay refuses it.
  if (extent.intruder == 0 && extent.complete < content.size()) wal->torn_at_ = extent.complete;
  wal->size_ = content.size();
  wal->next_lsn_ = extent.entries + 1;
  wal->entries_since_checkpoint_ = extent.entries;
  return wal;
}

WalBatch Wal::begin_batch() const {
  return WalBatch(next_lsn_, wal_timestamp_now());
}

void Wal::drop_torn_tail() {
  if (torn_at_ == UINT64_MAX) return;
  if (::ftruncate(file_.get(), off_t(torn_at_)) != 0) {
    fail(fmt::format("WAL: open {}: {}", path_, os_error_text(errno)));
  }
  size_ = torn_at_;
  torn_at_ = UINT64_MAX;
}

void Wal::commit(const WalBatch& batch) {
  if (batch.empty()) return;
  if (!file_) fail("WAL: not open");
  drop_torn_tail();
  const int fd = file_.get();
  // The first line, with the group's count added before its closing brace when the group has
  // more than one entry, then the other lines.
  std::string_view first = batch.first_line_;
  std::string count;
  if (batch.size() > 1) {
    first.remove_suffix(2);  // "}\n"
    count = fmt::format(",\"n\":{}}}\n", batch.size());
  }
  const std::string_view pieces[] = {first, count, batch.writer_.text()};
  const uint64_t bytes = first.size() + count.size() + batch.writer_.text().size();
  int err = write_all(fd, pieces);
  const char* what = "WAL: write: ";
  if (err == 0 && !no_sync_ && ::fdatasync(fd) != 0) {
    err = errno;
    what = "WAL: fsync: ";
  }
  if (err != 0) {
    // Nothing of a failed batch may stay behind to be glued to the next one.
    if (::ftruncate(fd, off_t(size_)) != 0) {
      // The log now ends in a torn line: the next append (or the next open) cuts it off first.
      torn_at_ = size_;
    }
    fail(what + os_error_text(err));
  }
  size_ += bytes;
  next_lsn_ += batch.size();
  entries_since_checkpoint_ += batch.size();
}

uint64_t Wal::append(const WalOp& op) {
  WalBatch batch = begin_batch();
  batch.add(op);
  commit(batch);
  return next_lsn_ - 1;
}

void Wal::truncate() {
  if (!file_) fail("WAL: not open");
  if (::ftruncate(file_.get(), 0) != 0) fail("WAL: truncate: " + os_error_text(errno));
  size_ = 0;
  torn_at_ = UINT64_MAX;
  if (!no_sync_ && ::fdatasync(file_.get()) != 0) fail("WAL: fsync: " + os_error_text(errno));
  entries_since_checkpoint_ = 0;
}

ReplayResult Wal::replay(PropertyGraph& store, uint64_t covered_lsn) {
  if (!file_) fail("WAL: not open");
  const std::string content = read_file(file_.get(), "WAL: open for replay: ");
  const LogExtent extent = measure_log(content);
  ReplayResult result;
  uint64_t last_lsn = covered_lsn;
  for_each_line(content, [&](uint64_t number, std::string_view text, size_t end) {
    poll_interrupt();  // a long log takes seconds to replay
    if (!valid_utf8(text)) {
      fail(fmt::format("WAL: read line {}: stream did not contain valid UTF-8", number));
    }
    text = trim(text);
    if (text.empty()) return;
    WalEntry entry;
    try {
      entry = parse_wal_line(text);
    } catch (const JsonError& e) {
      fail(fmt::format("WAL: parse line {}: {}", number, e.what()));
    }
    if (number == extent.intruder) {
      fail(fmt::format(
          "WAL: parse line {}: a group begins inside the group of {} entries that line {} begins",
          number, extent.opener_size, extent.opener));
    }
    if (end > extent.complete) return;  // of a group a kill cut short: read, never applied
    last_lsn = std::max(last_lsn, entry.lsn);
    if (entry.lsn <= covered_lsn) {
      ++result.skipped;
      return;
    }
    apply(store, entry.op);
    ++result.applied;
  });
  next_lsn_ = std::max(next_lsn_, last_lsn + 1);
  return result;
}

}  // namespace zub::persistence
