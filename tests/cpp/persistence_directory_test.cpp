// A graph kept in a directory: open (snapshot + replay), checkpoint, the automatic checkpoint, ids
// across reopens, a crash between snapshot and truncation, and the logging of a query's effects by
// final state (REMOVE, SET n = map, label toggles, records created and deleted in one query).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "base/events.h"
#include "persistence/graph_directory.h"
#include "persistence/graph_dump.h"
#include "result/error.h"

namespace zub::persistence {
namespace {

// An opened directory with its graph.
struct Opened {
  std::unique_ptr<PropertyGraph> graph = std::make_unique<PropertyGraph>();
  std::unique_ptr<Wal> wal;
  bool snapshot_loaded = false;
  uint64_t replayed = 0;
};

Opened open_dir(const std::string& dir) {
  Opened o;
  OpenedGraph g = open_graph_directory(dir, *o.graph);
  o.wal = std::move(g.wal);
  o.snapshot_loaded = g.snapshot_loaded;
  o.replayed = g.replayed;
  return o;
}

class DirectoryTest : public testing::Test {
 protected:
  DirectoryTest() {
    char tmpl[] = "/tmp/zub_dir_testXXXXXX";
    root_ = mkdtemp(tmpl);
    dir_ = root_ + "/g";
  }
  ~DirectoryTest() override { std::system(("rm -rf " + root_).c_str()); }

  std::string read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  std::string open_error(const std::string& dir) const {
    try {
      open_dir(dir);
    } catch (const DirectoryError& e) {
      return e.what();
    }
    return "";
  }

  std::string root_;
  std::string dir_;
};

// Every node and relationship with labels and properties in their order: what must survive.
std::string graph_text(const PropertyGraph& g) {
  std::string out;
  auto nodes = g.all_nodes();
  while (const GraphNode* n = nodes->next()) {
    out += std::to_string(n->id) + "(";
    for (const auto& l : n->labels) out += l + ",";
    out += ")" + PropertyValue::map(n->properties).debug_text() + "\n";
  }
  auto rels = g.all_relationships();
  while (auto r = rels->next()) {
    out += std::to_string((*r)->id) + ":" + std::to_string(r->start) + "-" + (*r)->rel_type + "->" +
           std::to_string(r->end) + PropertyValue::map((*r)->properties).debug_text() + "\n";
  }
  return out;
}

TEST_F(DirectoryTest, OpenOnANewPathCreatesTheDirectoryAndAnEmptyLogOnly) {
  events::CapturingSink sink;
  events::ScopedSink scoped(&sink);
  Opened g = open_dir(dir_);
  EXPECT_EQ(g.graph->node_count(), 0u);
  EXPECT_FALSE(g.snapshot_loaded);
  EXPECT_EQ(read("wal.ndjson"), "");
  struct stat st{};
  EXPECT_NE(stat((dir_ + "/snapshot.json").c_str(), &st), 0);
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].target, "zub::python");
  EXPECT_EQ(sink.records()[0].text, "PyGraph opened from " + dir_);
  EXPECT_EQ(sink.records()[0].level, events::Level::Info);
}

TEST_F(DirectoryTest, ChangesSurviveAReopenWithTheirIds) {
  std::string before;
  {
    Opened g = open_dir(dir_);
    MutationEffects fx;
    for (int i = 0; i < 3; ++i) fx.created_nodes.insert(g.graph->create_node({"P"}, {}));
    fx.created_relationships.insert(g.graph->create_relationship(1, 2, "R", {}));
    log_query_effects(*g.wal, fx, *g.graph, IdCounters{});
    const IdCounters before_delete = id_counters(*g.graph);
    g.graph->delete_node(3);
    MutationEffects del;
    del.deleted_nodes.insert(3);
    log_query_effects(*g.wal, del, *g.graph, before_delete);
    before = graph_text(*g.graph);
  }
  Opened g = open_dir(dir_);
  EXPECT_EQ(graph_text(*g.graph), before);
  EXPECT_EQ(g.replayed, 5u);
  // Id 3 was handed out once (a query could have returned it) and is never given again.
  EXPECT_EQ(g.graph->create_node({}, {}), 4u);
}

TEST_F(DirectoryTest, CheckpointWritesTheSnapshotEmptiesTheLogAndIdsGoOn) {
  {
    Opened g = open_dir(dir_);
    MutationEffects fx;
    for (int i = 0; i < 4; ++i) fx.created_nodes.insert(g.graph->create_node({}, {}));
    fx.created_relationships.insert(g.graph->create_relationship(1, 2, "R", {}));
    fx.created_relationships.insert(g.graph->create_relationship(2, 3, "R", {}));
    log_query_effects(*g.wal, fx, *g.graph, IdCounters{});
    const IdCounters before_delete = id_counters(*g.graph);
    g.graph->delete_node(4);
    MutationEffects del;
    del.deleted_nodes.insert(4);
    log_query_effects(*g.wal, del, *g.graph, before_delete);
    EXPECT_EQ(checkpoint_graph(*g.graph, *g.wal), std::make_pair(uint64_t(3), uint64_t(2)));
    EXPECT_EQ(read("wal.ndjson"), "");
    EXPECT_NE(read("snapshot.json").find("\"backend\": \"PyGraph\""), std::string::npos);
    WalOp add_label;
    add_label.kind = WalOp::Kind::AddLabel;
    add_label.id = 1;
    add_label.text = "L";
    g.wal->append(add_label);
    EXPECT_EQ(read("wal.ndjson").substr(0, 9), "{\"lsn\":8,");
  }
  Opened g = open_dir(dir_);
  EXPECT_TRUE(g.snapshot_loaded);
  EXPECT_EQ(g.replayed, 1u);
  EXPECT_TRUE(g.graph->get_node(1)->has_label("L"));
  EXPECT_EQ(g.graph->create_node({}, {}), 5u);
  EXPECT_EQ(g.graph->create_relationship(1, 1, "R", {}), 3u);
}

TEST_F(DirectoryTest, CrashBetweenSnapshotAndTruncationDuplicatesNothing) {
  std::string before;
  {
    Opened g = open_dir(dir_);
    MutationEffects fx;
    fx.created_nodes.insert(g.graph->create_node({}, {}));
    fx.created_nodes.insert(g.graph->create_node({}, {}));
    fx.created_relationships.insert(g.graph->create_relationship(1, 2, "R", {}));
    log_query_effects(*g.wal, fx, *g.graph, IdCounters{});
    const IdCounters before_delete = id_counters(*g.graph);
    g.graph->detach_delete_node(2);
    MutationEffects del;
    del.deleted_nodes.insert(2);
    del.deleted_relationships.insert(1);
    log_query_effects(*g.wal, del, *g.graph, before_delete);
    const std::string log = read("wal.ndjson");
    checkpoint_graph(*g.graph, *g.wal);
    write("wal.ndjson", log);  // as if the process died before emptying the log
    before = graph_text(*g.graph);
  }
  Opened g = open_dir(dir_);
  EXPECT_EQ(graph_text(*g.graph), before);
  EXPECT_EQ(g.replayed, 0u);
}

TEST_F(DirectoryTest, AutomaticCheckpointAtTheThreshold) {
  Opened g = open_dir(dir_);
  EXPECT_FALSE(checkpoint_if_due(*g.graph, *g.wal));
  MutationEffects fx;
  for (uint64_t i = 0; i < kCheckpointThreshold; ++i) {
    fx.created_nodes.insert(g.graph->create_node({}, {}));
  }
  log_query_effects(*g.wal, fx, *g.graph, IdCounters{});
  EXPECT_EQ(g.wal->entries_since_checkpoint(), kCheckpointThreshold);
  // A directory standing where the snapshot goes: the checkpoint fails, the log stays.
  ASSERT_EQ(mkdir((dir_ + "/snapshot.json").c_str(), 0777), 0);
  EXPECT_FALSE(checkpoint_if_due(*g.graph, *g.wal));
  EXPECT_EQ(g.wal->entries_since_checkpoint(), kCheckpointThreshold);
  ASSERT_EQ(rmdir((dir_ + "/snapshot.json").c_str()), 0);
  EXPECT_TRUE(checkpoint_if_due(*g.graph, *g.wal));
  EXPECT_EQ(g.wal->entries_since_checkpoint(), 0u);
  EXPECT_EQ(read("wal.ndjson"), "");
}

TEST_F(DirectoryTest, OpenFailuresKeepTheFilesAndSayWhy) {
  ASSERT_EQ(std::system(("mkdir -p " + dir_ + " && touch " + root_ + "/file").c_str()), 0);
  EXPECT_EQ(open_error(root_ + "/file"), "Failed to create dir " + root_ + "/file: File exists (os error 17)");

  write("snapshot.json", "{\"format_version\":1,");
  EXPECT_EQ(open_error(dir_).substr(0, 70),
            "Failed to load snapshot: Internal error: Failed to deserialize graph d");
  EXPECT_EQ(read("snapshot.json"), "{\"format_version\":1,");

  write("snapshot.json", R"([1,"","","",[{"id":1,"labels":[],"properties":{}}],[[[1,"R",{}],1,5]]])");
  EXPECT_EQ(open_error(dir_), "Failed to restore edge: Node not found: 5");

  write("snapshot.json", R"([1,"","","",[{"id":1,"labels":[],"properties":{}},{"id":1,"labels":[],"properties":{}}],[]])");
  EXPECT_EQ(open_error(dir_).substr(0, 25), "Failed to load snapshot: ");

  std::remove((dir_ + "/snapshot.json").c_str());
  write("wal.ndjson", "{\"lsn\":1}\nnot json\n");
  EXPECT_EQ(open_error(dir_).substr(0, 58),
            "Failed to replay WAL: Internal error: WAL: parse line 1: m");
  EXPECT_EQ(read("wal.ndjson"), "{\"lsn\":1}\nnot json\n");
}

TEST_F(DirectoryTest, ASecondOpenOfAnOpenDirectoryIsRefused) {
  Opened first = open_dir(dir_);
  EXPECT_EQ(open_error(dir_), "Failed to open WAL: Internal error: WAL: open " + dir_ +
                                  "/wal.ndjson: the log is already open in another graph");
}

// A kill can stop the write of a query's entries anywhere: wherever the log ends, reopening
// gives every query wholly or not at all, and the file is cut back to its whole queries.
TEST_F(DirectoryTest, ALogCutAtEveryByteReopensWithWholeQueriesOnly) {
  std::string states[3];
  size_t ends[3] = {0, 0, 0};
  uint64_t entries[3] = {0, 0, 0};
  {
    Opened g = open_dir(dir_);
    PropertyGraph& graph = *g.graph;
    states[0] = graph_text(graph);
    // CREATE (a:P {name: 'a', n: 1})-[:R {w: 0.5}]->(b:P {name: 'b'})-[:R]->(c:Q)
    MutationEffects create;
    const NodeId a = graph.create_node(
        {"P"}, PropertyMap{{"name", PropertyValue::string("a")}, {"n", PropertyValue::integer(1)}});
    const NodeId b = graph.create_node({"P"}, PropertyMap{{"name", PropertyValue::string("b")}});
    const NodeId c = graph.create_node({"Q"}, {});
    for (NodeId id : {a, b, c}) create.created_nodes.insert(id);
    create.created_relationships.insert(
        graph.create_relationship(a, b, "R", PropertyMap{{"w", PropertyValue::floating(0.5)}}));
    const RelationshipId bc = graph.create_relationship(b, c, "R", {});
    create.created_relationships.insert(bc);
    log_query_effects(*g.wal, create, graph, IdCounters{});
    states[1] = graph_text(graph);
    ends[1] = read("wal.ndjson").size();
    entries[1] = g.wal->entries_since_checkpoint();
    // MATCH ... SET a.n = 2, a:Q REMOVE b:P DETACH DELETE c CREATE (:New {s: '...'})
    MutationEffects change;
    const IdCounters before_change = id_counters(graph);
    graph.set_node_property(a, "n", PropertyValue::integer(2));
    change.node_property_changes.insert({a, "n"});
    graph.add_label(a, "Q");
    change.added_labels.insert({a, "Q"});
    graph.remove_label(b, "P");
    change.removed_labels.insert({b, "P"});
    graph.detach_delete_node(c);
    change.deleted_nodes.insert(c);
    change.deleted_relationships.insert(bc);
    change.created_nodes.insert(graph.create_node(
        {"New"}, PropertyMap{{"s", PropertyValue::string(std::string(300, 'x'))}}));
    log_query_effects(*g.wal, change, graph, before_change);
    states[2] = graph_text(graph);
    ends[2] = read("wal.ndjson").size();
    entries[2] = g.wal->entries_since_checkpoint();
  }
  ASSERT_GT(entries[1], 1u);
  ASSERT_GT(entries[2] - entries[1], 1u);
  const std::string log = read("wal.ndjson");
  for (size_t cut = 0; cut <= log.size(); ++cut) {
    write("wal.ndjson", log.substr(0, cut));
    const size_t whole = cut == ends[2] ? 2 : cut >= ends[1] ? 1 : 0;
    Opened g = open_dir(dir_);
    ASSERT_EQ(graph_text(*g.graph), states[whole]) << "log cut at byte " << cut;
    ASSERT_EQ(g.wal->entries_since_checkpoint(), entries[whole]) << "log cut at byte " << cut;
    ASSERT_EQ(read("wal.ndjson"), log.substr(0, ends[whole])) << "log cut at byte " << cut;
  }
}

std::vector<std::string> directory_listing(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = opendir(dir.c_str());
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

// What a checkpoint killed while writing leaves behind, and names that only look like it.
struct Leftover {
  const char* name;
  bool removed;
};
constexpr Leftover kLeftovers[] = {
    {"snapshot.json.tmp-4242", true},  {"snapshot.json.tmp-1", true},
    {"snapshot.json.tmp-", false},     {"snapshot.json.tmp-12a", false},
    {"snapshot.json.tmp-12.x", false}, {"snapshot.json.tmp--12", false},
    {"wal.ndjson.tmp-12", false},      {"xsnapshot.json.tmp-12", false},
    {"snapshot.json.tmp12", false},
};

TEST_F(DirectoryTest, LeftoverTemporarySnapshotsAreRemovedByOpenAndByCheckpoint) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0777), 0);
  auto leave_behind = [&] {
    for (const Leftover& l : kLeftovers) write(l.name, "{\"format_version\": 1, \"no");
    mkdir((dir_ + "/snapshot.json.tmp-77").c_str(), 0777);  // not a file: not ours
  };
  std::vector<std::string> kept = {"snapshot.json.tmp-77"};
  for (const Leftover& l : kLeftovers) {
    if (!l.removed) kept.push_back(l.name);
  }
  auto expect_left = [&](std::vector<std::string> names) {
    names.insert(names.end(), kept.begin(), kept.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(directory_listing(dir_), names);
  };

  leave_behind();
  Opened g = open_dir(dir_);
  expect_left({"wal.ndjson"});
  // An open refused for want of the lock removes nothing: the holder may be writing one.
  leave_behind();
  EXPECT_NE(open_error(dir_), "");
  EXPECT_EQ(read("snapshot.json.tmp-4242"), "{\"format_version\": 1, \"no");
  checkpoint_graph(*g.graph, *g.wal);
  expect_left({"snapshot.json", "wal.ndjson"});
}

// ---- logging by final state ------------------------------------------------------------------

// Runs `change` on a graph holding `setup`, logs its effects, and replays the log onto a second
// copy of `setup`: both must end equal.
void expect_replay_matches(const std::function<void(PropertyGraph&)>& setup,
                           const std::function<void(PropertyGraph&, MutationEffects&)>& change,
                           const std::string& dir) {
  std::string after;
  IdCounters counters;
  {
    Opened g = open_dir(dir);
    setup(*g.graph);
    checkpoint_graph(*g.graph, *g.wal);
    MutationEffects fx;
    const IdCounters before = id_counters(*g.graph);
    change(*g.graph, fx);
    log_query_effects(*g.wal, fx, *g.graph, before);
    after = graph_text(*g.graph);
    counters = id_counters(*g.graph);
  }
  Opened g = open_dir(dir);
  EXPECT_EQ(graph_text(*g.graph), after);
  // No id the change handed out is handed out again.
  EXPECT_EQ(g.graph->next_node_id(), counters.next_node);
  EXPECT_EQ(g.graph->next_relationship_id(), counters.next_relationship);
}

TEST_F(DirectoryTest, PropertyRemovalsAndMovesReplayToTheSameOrder) {
  expect_replay_matches(
      [](PropertyGraph& g) {
        g.create_node({}, PropertyMap{{"a", PropertyValue::integer(1)},
                                      {"b", PropertyValue::integer(2)},
                                      {"c", PropertyValue::integer(3)}});
        g.create_relationship(1, 1, "R", PropertyMap{{"w", PropertyValue::integer(1)}});
      },
      [](PropertyGraph& g, MutationEffects& fx) {
        // REMOVE n.a, SET n.a = 9, n.b = 8, n.d = 7, REMOVE n.c
        g.remove_node_property(1, "a");
        fx.node_property_removals.insert({1, "a"});
        g.set_node_property(1, "a", PropertyValue::integer(9));
        fx.node_property_changes.insert({1, "a"});
        g.set_node_property(1, "b", PropertyValue::integer(8));
        fx.node_property_changes.insert({1, "b"});
        g.set_node_property(1, "d", PropertyValue::integer(7));
        fx.node_property_changes.insert({1, "d"});
        g.remove_node_property(1, "c");
        fx.node_property_removals.insert({1, "c"});
        // SET r = {v: 1}: every old key counts as taken away.
        g.replace_relationship_properties(1, PropertyMap{{"v", PropertyValue::integer(1)}});
        fx.relationship_property_removals.insert({1, "w"});
        fx.relationship_property_changes.insert({1, "v"});
      },
      dir_);
}

TEST_F(DirectoryTest, SetMapReorderingReplaysInTheNewOrder) {
  expect_replay_matches(
      [](PropertyGraph& g) {
        g.create_node({}, PropertyMap{{"a", PropertyValue::integer(1)}, {"b", PropertyValue::integer(2)}});
      },
      [](PropertyGraph& g, MutationEffects& fx) {
        g.replace_node_properties(1, PropertyMap{{"b", PropertyValue::integer(3)}, {"a", PropertyValue::integer(4)}});
        fx.node_property_removals.insert({1, "a"});
        fx.node_property_removals.insert({1, "b"});
        fx.node_property_changes.insert({1, "b"});
        fx.node_property_changes.insert({1, "a"});
      },
      dir_);
}

TEST_F(DirectoryTest, LabelTogglesReplayByFinalState) {
  expect_replay_matches(
      [](PropertyGraph& g) { g.create_node({"A", "B"}, {}); },
      [](PropertyGraph& g, MutationEffects& fx) {
        // REMOVE n:A SET n:A, n:C REMOVE n:B, n:C SET n:C ... and a label added then removed.
        for (const auto& [add, label] : std::vector<std::pair<bool, std::string>>{
                 {false, "A"}, {true, "A"}, {true, "C"}, {false, "B"}, {true, "X"}, {false, "X"}}) {
          if (add) {
            g.add_label(1, label);
            fx.added_labels.insert({1, label});
          } else {
            g.remove_label(1, label);
            fx.removed_labels.insert({1, label});
          }
        }
      },
      dir_);
}

TEST_F(DirectoryTest, RecordsCreatedInTheQueryCarryTheirFinalState) {
  expect_replay_matches(
      [](PropertyGraph&) {},
      [](PropertyGraph& g, MutationEffects& fx) {
        // CREATE (m {x: 1, y: 2}) REMOVE m.x SET m.x = 3, m:L; CREATE (k) DELETE k
        const NodeId m = g.create_node({}, PropertyMap{{"x", PropertyValue::integer(1)},
                                                        {"y", PropertyValue::integer(2)}});
        fx.created_nodes.insert(m);
        fx.node_property_changes.insert({m, "x"});
        fx.node_property_changes.insert({m, "y"});
        g.remove_node_property(m, "x");
        fx.node_property_removals.insert({m, "x"});
        g.set_node_property(m, "x", PropertyValue::integer(3));
        g.add_label(m, "L");
        fx.added_labels.insert({m, "L"});
        // Created and deleted again: in neither list, as a query leaves it.
        g.delete_node(g.create_node({}, {}));
      },
      dir_);
  // The deleted node left only a DeleteNode entry, which keeps its id from coming back.
  EXPECT_EQ(read("wal.ndjson").find("\"op\":\"CreateNode\",\"data\":{\"id\":2"), std::string::npos);
  EXPECT_NE(read("wal.ndjson").find("\"op\":\"DeleteNode\",\"data\":{\"id\":2"), std::string::npos);
}

// Ids a query hands out to records it deletes again appear in no change; the reopened graph
// still goes on past them (expect_replay_matches compares the counters).
TEST_F(DirectoryTest, IdsOfRecordsCreatedAndDeletedInOneQueryAreNotHandedOutAgain) {
  const std::function<void(PropertyGraph&, MutationEffects&)> changes[] = {
      // CREATE (n) DELETE n
      [](PropertyGraph& g, MutationEffects&) { g.delete_node(g.create_node({}, {})); },
      // MATCH (a) CREATE (a)-[r:R]->(a) DELETE r
      [](PropertyGraph& g, MutationEffects&) {
        g.delete_relationship(g.create_relationship(1, 1, "R", {}));
      },
      // CREATE (a:K), (b:D)-[:R]->(b) DETACH DELETE b: the older node stays
      [](PropertyGraph& g, MutationEffects& fx) {
        fx.created_nodes.insert(g.create_node({"K"}, {}));
        const NodeId b = g.create_node({"D"}, {});
        g.create_relationship(b, b, "R", {});
        g.detach_delete_node(b);
      },
      // MATCH (a) CREATE (a)-[:R]->(a), (a)-[:S]->(a) DELETE the newer one
      [](PropertyGraph& g, MutationEffects& fx) {
        fx.created_relationships.insert(g.create_relationship(1, 1, "R", {}));
        g.delete_relationship(g.create_relationship(1, 1, "S", {}));
      },
  };
  for (const auto& change : changes) {
    std::system(("rm -rf " + dir_).c_str());
    expect_replay_matches([](PropertyGraph& g) { g.create_node({}, {}); }, change, dir_);
  }
}

TEST_F(DirectoryTest, DirectCreationsAreLogged) {
  {
    Opened g = open_dir(dir_);
    const NodeId a = g.graph->create_node({"P"}, PropertyMap{{"k", PropertyValue::string("v")}});
    const RelationshipId r = g.graph->create_relationship(a, a, "SELF", {});
    log_created(*g.wal, *g.graph, {a}, {r});
  }
  Opened g = open_dir(dir_);
  ASSERT_NE(g.graph->get_node(1), nullptr);
  EXPECT_TRUE(g.graph->get_relationship(1).has_value());
}

}  // namespace
}  // namespace zub::persistence
