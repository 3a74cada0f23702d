// Dump files: the exact text of the worked example, round trips of every value kind, the
// reader's acceptance rules and messages, loading with new ids, and the safe replacement of files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "adjacency_test_util.h"
#include "graph/storage/property_graph.h"
#include "persistence/graph_dump.h"
#include "persistence/json_writer.h"
#include "persistence/value_forms.h"
#include "result/error.h"

namespace zub::persistence {
namespace {

// Each test gets its own directory, made by mkdtemp and removed with everything in it when the
// object goes out of scope, even after a failed assertion.
class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/zub_dump_testXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reads the whole file in binary mode, so bytes are compared as written; a file that cannot be
// opened gives an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_text(const std::string& path, const std::string& text) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the next line runs; an existing file is truncated first.
  std::ofstream(path, std::ios::binary) << text;
}

// Blanks out the time of writing, the one member that changes from run to run.
std::string without_created_at(std::string text) {
  // The key includes the space after the colon, as the writer lays it out, so only the first such
  // member is touched; compact texts such as `"created_at":""` are returned unchanged.
  const std::string key = "\"created_at\": \"";
  const size_t at = text.find(key);
  if (at == std::string::npos) return text;
  // end is the closing quote, so end - at - key.size() is exactly the value's length, and the
  // whole value becomes the single letter T.
  const size_t end = text.find('"', at + key.size());
  return text.replace(at + key.size(), end - at - key.size(), "T");
}

// The worked example of a dump file (shared with the Python tests), its time of writing blanked.
const std::string& worked_example() {
  // Read and blanked once per process; tests blank their own output the same way before comparing.
  static const std::string text =
      without_created_at(read_all(adjacency::testing::fixture_path("worked_example_dump.json")));
  return text;
}

// Builds two nodes and one KNOWS relationship between them, with string, integer and date
// properties; the fixture file holds the expected text of this graph.
void build_worked_example(GraphBackend& g) {
  const NodeId ann = g.create_node(
      {"Person"}, PropertyMap{{"name", PropertyValue::string("Ann")}, {"age", PropertyValue::integer(41)}});
  const NodeId other = g.create_node({}, {});
  g.create_relationship(ann, other, "KNOWS",
                        PropertyMap{{"since", PropertyValue::date({*CalendarDate::from_ymd(2020, 5, 17)})}});
}

TEST(DumpWriter, WorkedExampleByteForByte) {
  TempDir dir;
  PropertyGraph g;
  build_worked_example(g);
  write_store_dump(g, "PropertyGraph", dir.file("g.json"));
  const std::string text = read_all(dir.file("g.json"));
  EXPECT_EQ(without_created_at(text), worked_example());
  // created_at is the UTC time of writing, RFC 3339 with "+00:00".
  const size_t at = text.find("\"created_at\": \"") + 15;
  const std::string created = text.substr(at, text.find('"', at) - at);
  EXPECT_EQ(created.substr(created.size() - 6), "+00:00");
  // Index 10 follows the ten characters of the YYYY-MM-DD date, where RFC 3339 puts the T.
  EXPECT_EQ(created[10], 'T');
  // Nothing but the file itself is left in the directory.
  EXPECT_EQ(std::system(("test $(ls " + dir.path() + " | wc -l) -eq 1").c_str()), 0);
}

TEST(DumpWriter, EmptyGraphHasEmptyLists) {
  TempDir dir;
  PropertyGraph g;
  write_store_dump(g, "Graphrs", dir.file("e.json"));
  const GraphDump d = read_graph_dump(dir.file("e.json"));
  EXPECT_EQ(d.backend, "Graphrs");
  EXPECT_TRUE(d.nodes.empty());
  EXPECT_TRUE(d.edges.empty());
  // A plain dump carries no snapshot marks; those appear only in snapshot texts such as the ones
  // built by snapshot_text below.
  EXPECT_FALSE(d.marks.has_value());
}

TEST(DumpRoundTrip, EveryValueKindSurvives) {
  TempDir dir;
  PropertyGraph g;
  // 12000 is divisible by 400, so it is a leap year and 29 February exists; the year also needs
  // more than four digits.
  const auto day = *CalendarDate::from_ymd(12000, 2, 29);
  // The map covers null, NaN and both infinities, the largest int64, a control character and a
  // multi-byte character in a string, every temporal kind with extreme fields, and nested list and
  // map values.
  PropertyMap props{
      {"null", PropertyValue::null()},
      {"nan", PropertyValue::floating(std::nan(""))},
      {"inf", PropertyValue::floating(INFINITY)},
      {"ninf", PropertyValue::floating(-INFINITY)},
      {"f", PropertyValue::floating(0.1)},
      {"i", PropertyValue::integer(INT64_MAX)},
      {"s", PropertyValue::string("line\nbreak \xe2\x82\xac \x1b")},
      {"year12000", PropertyValue::date({day})},
      {"offset_seconds",
       PropertyValue::datetime(DateTimeValue::make(LocalDateTime{day, TimeOfDay{3600, 5}}, 3630,
                                                   std::string("Europe/Paris")))},
      {"time", PropertyValue::time({TimeOfDay{59, 999999999}, -86399})},
      {"local_time", PropertyValue::local_time({TimeOfDay{86399, 1999999999}})},
      {"ldt", PropertyValue::local_datetime({LocalDateTime{*CalendarDate::from_ymd(-5, 1, 1), {}}})},
      {"dur", PropertyValue::duration({-1, 2, -3, 999999999})},
      {"ext", PropertyValue::extended_date({ExtendedDate{-999999999, 12, 31}})},
      {"extdt", PropertyValue::extended_local_datetime(
                    {ExtendedLocalDateTime{ExtendedDate{999999999, 1, 1}, TimeOfDay{1, 2}}})},
      {"list", PropertyValue::list({PropertyValue::map({{"k", PropertyValue::list({})}})})},
  };
  const NodeId a = g.create_node({"A", "B"}, props);
  // The same map on a node and on a relationship runs both paths of the writer and the reader.
  g.create_relationship(a, a, "SELF", props);
  write_store_dump(g, "PropertyGraph", dir.file("all.json"));
  const GraphDump d = read_graph_dump(dir.file("all.json"));
  ASSERT_EQ(d.nodes.size(), 1u);
  ASSERT_EQ(d.edges.size(), 1u);
  EXPECT_EQ(d.nodes[0].labels, (std::vector<std::string>{"A", "B"}));
  // Keys are compared by position, so order must survive too; values are compared through
  // debug_text because NaN never compares equal to itself.
  for (const PropertyMap* read : {&d.nodes[0].properties, &d.edges[0].edge.properties}) {
    ASSERT_EQ(read->size(), props.size());
    for (size_t i = 0; i < props.size(); ++i) {
      EXPECT_EQ(read->key_at(i), props.key_at(i));
      EXPECT_EQ(read->value_at(i).debug_text(), props.value_at(i).debug_text()) << props.key_at(i);
    }
  }
  // The offset and the zone name are also checked on the value itself, not only through its debug
  // text.
  const DateTimeValue& dt = d.nodes[0].properties.find("offset_seconds")->as_datetime();
  EXPECT_EQ(dt.offset, 3630);
  EXPECT_EQ(*dt.timezone_name, "Europe/Paris");
}

// ---- reading rules -------------------------------------------------------------------------------

struct ReadCase {
  std::string name;
  std::string text;
  // The message is matched as a prefix, so a case can leave out column numbers and other details.
  std::string error;  // prefix of the message after "Internal error: "; empty: it reads
};

class DumpReadTest : public testing::TestWithParam<ReadCase> {};

// With an empty expected error the read must succeed; with a non-empty one it must throw, and the
// EXPECT_NE catches an empty expectation that threw.
TEST_P(DumpReadTest, AcceptsOrRefuses) {
  TempDir dir;
  write_text(dir.file("d.json"), GetParam().text);
  try {
    const GraphDump d = read_graph_dump(dir.file("d.json"));
    EXPECT_EQ(GetParam().error, "") << "read without error";
  } catch (const Error& e) {
    // 16 is the length of "Internal error: ", so the whole prefix plus the expected text is
    // compared.
    EXPECT_EQ(e.message().substr(0, 16 + GetParam().error.size()), "Internal error: " + GetParam().error)
        << e.message();
    EXPECT_NE(GetParam().error, "");
  }
}

// {"List":[{"List":[...]}]}, `levels` deep: each level is two levels of JSON nesting.
std::string nested_lists_text(int levels) {
  // For example, levels = 2 gives {"List":[{"List":[]}]}: four JSON nesting levels.
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "{\"List\":[";
    close += "]}";
  }
  return open + close;
}

// The node repeats the label X and the key a; ReorderedMembers shows such a node is accepted, and
// the test below shows what it becomes.
const std::string kNode = R"({"id":3,"labels":["X","X"],"properties":{"a":{"Integer":1},"b":"Null","a":{"Integer":2}}})";

// Each case's name becomes the test's name, so names must be unique identifiers; in TooDeep, 62
// list levels make 124 nesting levels inside the outer array, the node list, the node and its
// properties, 128 in all.
INSTANTIATE_TEST_SUITE_P(
    Rules, DumpReadTest,
    testing::Values(
        ReadCase{"OtherVersionAndExtraMembers",
                 R"({"format_version":2,"zub_version":"9","backend":"Other","created_at":"no time","nodes":[],"edges":[],"extra":[1,{"x":null}]})",
                 ""},
        ReadCase{"ReorderedMembers",
                 R"({"edges":[],"nodes":[)" + kNode + R"(],"created_at":"","backend":"","zub_version":"","format_version":1})",
                 ""},
        ReadCase{"ArrayForm", R"([1,"0.4.5","PropertyGraph","",[[1,[],{}]],[[[1,"T",{}],1,1]]])", ""},
        ReadCase{"TrailingWhitespace", "[1,\"\",\"\",\"\",[],[]] \r\n\t ", ""},
        ReadCase{"TrailingCharacter", "[1,\"\",\"\",\"\",[],[]] x",
                 "Failed to deserialize graph dump: trailing characters at line 1 column 20"},
        ReadCase{"Empty", "",
                 "Failed to deserialize graph dump: EOF while parsing a value at line 1 column 0"},
        ReadCase{"Truncated", "{\"format_version\":1,\"nodes\":[",
                 "Failed to deserialize graph dump: EOF while parsing a list at line 1 column 29"},
        ReadCase{"MissingField", R"({"format_version":1,"zub_version":"","backend":"","nodes":[],"edges":[]})",
                 "Failed to deserialize graph dump: missing field `created_at` at line 1 column"},
        ReadCase{"DuplicateField", R"({"format_version":1,"format_version":1})",
                 "Failed to deserialize graph dump: duplicate field `format_version` at line 1"},
        ReadCase{"ShortArray", R"([1,"",""])",
                 "Failed to deserialize graph dump: invalid length 3, expected struct GraphDump with 6 elements"},
        ReadCase{"LongArray", R"([1,"","","",[],[],7])",
                 "Failed to deserialize graph dump: trailing characters at line 1"},
        ReadCase{"WrongKind", "7",
                 "Failed to deserialize graph dump: invalid type: integer `7`, expected struct GraphDump"},
        ReadCase{"NodeWrongKind", R"([1,"","","",["x"],[]])",
                 "Failed to deserialize graph dump: invalid type: string \"x\", expected struct GraphNode"},
        ReadCase{"NegativeVersion", R"([-1,"","","",[],[]])",
                 "Failed to deserialize graph dump: invalid value: integer `-1`, expected u32"},
        ReadCase{"BadDate",
                 R"([1,"","","",[{"id":1,"labels":[],"properties":{"d":{"Date":{"date":"2020-13-01"}}}}],[]])",
                 "Failed to deserialize graph dump: input is out of range at line 1"},
        ReadCase{"TooDeep",
                 "[1,\"\",\"\",\"\",[{\"id\":1,\"labels\":[],\"properties\":{\"d\":" + nested_lists_text(62) +
                     "}}],[]]",
                 "Failed to deserialize graph dump: recursion limit exceeded"}),
    [](const auto& info) { return info.param.name; });

// A repeated key keeps the place of its first occurrence with the value of its last, here a = 2
// before b; a repeated label is kept once.
TEST(DumpRead, MapKeyGivenTwiceKeepsFirstPlaceAndLastValueLabelsOnce) {
  TempDir dir;
  write_text(dir.file("d.json"), "[1,\"\",\"\",\"\",[" + kNode + "],[]]");
  const GraphDump d = read_graph_dump(dir.file("d.json"));
  EXPECT_EQ(d.nodes[0].labels, std::vector<std::string>{"X"});
  EXPECT_EQ(d.nodes[0].properties.key_at(0), "a");
  EXPECT_EQ(d.nodes[0].properties.value_at(0).as_int(), 2);
  EXPECT_EQ(d.nodes[0].properties.key_at(1), "b");
}

// A missing file fails when it is opened, while a directory opens but fails when read, so the two
// report different operations.
TEST(DumpRead, FileErrorsNameTheOperation) {
  TempDir dir;
  try {
    read_graph_dump(dir.file("missing.json"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Internal error: Failed to open file: No such file or directory (os error 2)");
  }
  try {
    read_graph_dump(dir.path());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(),
              "Internal error: Failed to deserialize graph dump: Is a directory (os error 21)");
  }
}

// ---- writing safely --------------------------------------------------------------------------

TEST(DumpWriter, UnwritablePathRaisesAndKeepsThePreviousFile) {
  TempDir dir;
  PropertyGraph g;
  build_worked_example(g);
  try {
    // A path under directories that do not exist fails when the file is created.
    write_store_dump(g, "PropertyGraph", dir.file("no/such/dir.json"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Internal error: Failed to create file: No such file or directory (os error 2)");
  }
  // A directory standing where the file should go: refused by its name, and nothing is left
  // behind.
  ASSERT_EQ(mkdir(dir.file("taken").c_str(), 0777), 0);
  try {
    write_store_dump(g, "PropertyGraph", dir.file("taken"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Internal error: Failed to create file: " + dir.file("taken") +
                               ": Is a directory (os error 21)");
  }
  EXPECT_EQ(std::system(("test $(ls " + dir.path() + " | wc -l) -eq 1").c_str()), 0);
  // Overwriting replaces the old content whole.
  write_text(dir.file("old.json"), std::string(100000, 'x'));
  write_store_dump(g, "PropertyGraph", dir.file("old.json"));
  EXPECT_EQ(without_created_at(read_all(dir.file("old.json"))), worked_example());
}

// A FIFO is not replaced by a new file: the dump goes through the pipe and the path is still a
// FIFO afterwards.
TEST(DumpWriter, AFifoIsWrittenWhereItStands) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // The reading end is open before the dump is written, so that the writer's open need not wait
  // for it; the dump fits into the pipe, so the write need not wait for it to be read.
  const int read_end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(read_end, 0);
  PropertyGraph g;
  build_worked_example(g);
  EXPECT_NO_THROW(write_store_dump(g, "PropertyGraph", fifo));
  std::string received;
  char buf[4096];
  ssize_t n;
  while ((n = read(read_end, buf, sizeof buf)) > 0) received.append(buf, size_t(n));
  close(read_end);
  EXPECT_EQ(without_created_at(received), worked_example());
  struct stat st{};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Still one entry: the FIFO itself, with nothing left beside it.
  EXPECT_EQ(std::system(("test $(ls " + dir.path() + " | wc -l) -eq 1").c_str()), 0);
}

// ---- loading -----------------------------------------------------------------------------------

TEST(DumpLoad, NewIdsInDumpedIdOrderAndSameConnections) {
  TempDir dir;
  PropertyGraph g;
  const NodeId a = g.create_node({"A"}, {});
  const NodeId b = g.create_node({"B"}, {});
  const NodeId c = g.create_node({"C"}, {});
  g.create_relationship(c, a, "R", PropertyMap{{"w", PropertyValue::integer(1)}});
  // After the delete the dump holds ids 1 and 3 only, with the relationship 3->1.
  g.delete_node(b);
  write_store_dump(g, "PropertyGraph", dir.file("g.json"));
  PropertyGraph loaded;
  // Loading gives new ids in dumped id order: dumped 1 becomes 1 and dumped 3 becomes 2, so the
  // relationship is 2->1 and node 2 has label C.
  load_dump_into(loaded, read_graph_dump(dir.file("g.json")));
  EXPECT_EQ(loaded.node_count(), 2u);
  ASSERT_NE(loaded.get_node(2), nullptr);
  EXPECT_EQ(loaded.get_node(2)->labels, std::vector<std::string>{"C"});
  const auto rel = loaded.get_relationship(1);
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(rel->start, 2u);
  EXPECT_EQ(rel->end, 1u);
}

// Endpoint 7 is not among the dumped ids; the message names the dumped id and has no "Internal
// error: " prefix.
TEST(DumpLoad, MissingEndpointIsNodeNotFoundWithTheDumpedId) {
  GraphDump d;
  d.nodes.push_back(GraphNode{5, {}, {}});
  d.edges.push_back(SerializedEdge{GraphEdge{1, "R", {}}, 5, 7});
  PropertyGraph g;
  try {
    load_dump_into(g, std::move(d));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Node not found: 7");
  }
}

// A dump read as a stream: the relationship list may come before the node list, and a store's
// refusal is reported only once the whole file has read (a reading error wins).
struct StreamCase {
  std::string name;
  std::string text;
  // The same graph is expected for every case that loads.
  std::string error;  // empty: it loads to the graph "1:2-R->1"
};

class DumpStreamLoadTest : public testing::TestWithParam<StreamCase> {};

// Errors may come from the read or from finish; both are compared as prefixes of the full message,
// so reading errors include "Internal error: " in their expected text.
TEST_P(DumpStreamLoadTest, LoadsOrRefuses) {
  TempDir dir;
  write_text(dir.file("d.json"), GetParam().text);
  PropertyGraph g;
  DumpLoader loader(g);
  try {
    read_graph_dump(dir.file("d.json"), loader);
    loader.finish();
    ASSERT_EQ(GetParam().error, "");
  } catch (const Error& e) {
    EXPECT_EQ(e.message().substr(0, GetParam().error.size()), GetParam().error) << e.message();
    EXPECT_NE(GetParam().error, "");
    return;
  }
  // Dumped ids 3 and 8 become 1 and 2 in id order, so the edge 8->3 becomes 2->1 and node 2
  // carries label B, whichever list comes first in the file.
  ASSERT_EQ(g.node_count(), 2u);
  const auto rel = g.get_relationship(1);
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(std::to_string(rel->start) + "-" + std::string((*rel)->rel_type) + "->" +
                std::to_string(rel->end),
            "2-R->1");
  EXPECT_EQ(g.get_node(2)->labels, std::vector<std::string>{"B"});
  EXPECT_EQ((*rel)->properties.find("w")->as_int(), 4);
}

// The nodes are listed in descending id order, so the new ids follow the ids and not the list
// order.
const std::string kTwoNodes = R"([{"id":8,"labels":["B"],"properties":{}},{"id":3,"labels":["A"],"properties":{}}])";
const std::string kEdge83 = R"({"edge":{"id":5,"rel_type":"R","properties":{"w":{"Integer":4}}},"start_id":8,"end_id":3})";
// End id 9 is not among the dumped ids.
const std::string kEdge89 = R"({"edge":{"id":5,"rel_type":"R","properties":{}},"start_id":8,"end_id":9})";

// In ReadingErrorAfterAMissingEndpoint the edge to 9 fails first, but the trailing x is what gets
// reported.
INSTANTIATE_TEST_SUITE_P(
    Stream, DumpStreamLoadTest,
    testing::Values(
        StreamCase{"NodesFirst", "[1,\"\",\"\",\"\"," + kTwoNodes + ",[" + kEdge83 + "]]", ""},
        StreamCase{"EdgesFirst",
                   R"({"edges":[)" + kEdge83 + R"(],"nodes":)" + kTwoNodes +
                       R"(,"created_at":"","backend":"","zub_version":"","format_version":1})",
                   ""},
        StreamCase{"MissingEndpoint", "[1,\"\",\"\",\"\"," + kTwoNodes + ",[" + kEdge89 + "]]",
                   "Node not found: 9"},
        StreamCase{"MissingEndpointBeforeTheNodes",
                   R"({"edges":[)" + kEdge89 + R"(],"nodes":)" + kTwoNodes +
                       R"(,"created_at":"","backend":"","zub_version":"","format_version":1})",
                   "Node not found: 9"},
        StreamCase{"ReadingErrorAfterAMissingEndpoint",
                   "[1,\"\",\"\",\"\"," + kTwoNodes + ",[" + kEdge89 + "," + kEdge83 + "]] x",
                   "Internal error: Failed to deserialize graph dump: trailing characters at line 1"},
        StreamCase{"TruncatedAfterTheNodes", "[1,\"\",\"\",\"\"," + kTwoNodes + ",[" + kEdge83,
                   "Internal error: Failed to deserialize graph dump: EOF while parsing a list"}),
    [](const auto& info) { return info.param.name; });

// Endpoints are found among the dumped ids whether they fill their range (looked up by position)
// or are spread out (searched): an id given twice is found at its first place, a gap is no node.
TEST(DumpLoad, EndpointsAreFoundAmongDenseAndSparseIds) {
  // Ids 3 and 4 fill their range; 3 and 40 are spread out; a repeated 3 resolves to its first
  // node, labelled A.
  struct Case {
    std::vector<std::pair<NodeId, std::string>> nodes;  // dumped id, label
    NodeId start, end;
    std::string found;  // "start label->end label", or the error
  };
  // The last four cases miss: 4 is a gap between 3 and 5, 49 is a gap below 50, and 6 and 2 lie
  // outside the dumped ids.
  const Case cases[] = {
      {{{4, "B"}, {3, "A"}}, 4, 3, "B->A"},
      {{{40, "B"}, {3, "A"}}, 40, 3, "B->A"},
      {{{3, "A"}, {3, "C"}, {4, "B"}}, 4, 3, "B->A"},
      {{{3, "A"}, {3, "C"}, {40, "B"}}, 40, 3, "B->A"},
      {{{3, "A"}, {5, "B"}}, 5, 4, "Node not found: 4"},
      {{{3, "A"}, {50, "B"}}, 3, 49, "Node not found: 49"},
      {{{3, "A"}, {5, "B"}}, 5, 6, "Node not found: 6"},
      {{{3, "A"}, {5, "B"}}, 2, 3, "Node not found: 2"},
  };
  for (const Case& c : cases) {
    GraphDump d;
    for (const auto& [id, label] : c.nodes) d.nodes.push_back(GraphNode{id, {label}, {}});
    d.edges.push_back(SerializedEdge{GraphEdge{1, "R", {}}, c.start, c.end});
    PropertyGraph g;
    std::string found;
    try {
      load_dump_into(g, std::move(d));
      const auto rel = g.get_relationship(1);
      // Each endpoint is identified by its single label, since the new ids differ from the dumped
      // ones.
      found = g.get_node(rel->start)->labels[0] + "->" + g.get_node(rel->end)->labels[0];
    } catch (const Error& e) {
      found = e.message();
    }
    EXPECT_EQ(found, c.found) << c.start << "->" << c.end;
  }
}

// Snapshots keep their ids; nodes stored out of order are restored in ascending id order.
std::string snapshot_text(const std::string& nodes, const std::string& edges) {
  // The marks give last_lsn 42 and next counters 15 and 7, all above the ids used in the tests
  // below.
  return R"({"format_version":1,"zub_version":"","backend":"PyGraph","created_at":"","nodes":)" + nodes +
         R"(,"edges":)" + edges + R"(,"last_lsn":42,"next_node_id":15,"next_relationship_id":7})";
}

std::string node_text(NodeId id) {
  return R"({"id":)" + std::to_string(id) + R"(,"labels":[],"properties":{}})";
}

// Unlike a loaded dump, a snapshot keeps its ids: nodes 9, 1 and 5 come back as 1, 5, 9, and
// relationship 4 still starts at 9.
TEST(DumpSnapshot, RestoresIdsSortedAndCountersFromTheMarks) {
  TempDir dir;
  write_text(dir.file("snapshot.json"),
             snapshot_text("[" + node_text(9) + "," + node_text(1) + "," + node_text(5) + "]",
                           R"([[[4,"R",{}],9,1]])"));
  PropertyGraph restored;
  SnapshotRestorer restorer(restored);
  // The restorer takes the nodes as they are read, so the returned header's node list is empty;
  // nodes are finished before edges, because edges need their endpoints.
  const GraphDump header = read_graph_dump(dir.file("snapshot.json"), restorer);
  restorer.finish_nodes();
  restorer.finish_edges();
  ASSERT_TRUE(header.marks.has_value());
  EXPECT_EQ(header.marks->last_lsn, 42u);
  EXPECT_TRUE(header.nodes.empty());
  // Raising the counters to the marks makes the next ids 15 and 7, not 10 and 5.
  restored.raise_id_counters(header.marks->next_node_id, header.marks->next_relationship_id);
  std::vector<NodeId> order;
  auto cursor = restored.all_nodes();
  while (const GraphNode* n = cursor->next()) order.push_back(n->id);
  EXPECT_EQ(order, (std::vector<NodeId>{1, 5, 9}));
  ASSERT_TRUE(restored.get_relationship(4).has_value());
  EXPECT_EQ(restored.get_relationship(4)->start, 9u);
  EXPECT_EQ(restored.create_node({}, {}), 15u);
  EXPECT_EQ(restored.create_relationship(1, 5, "R", {}), 7u);
}

// A snapshot's node failure stops the restore (its relationships are not tried); a relationship
// failure is the first one in file order.
TEST(DumpSnapshot, TheFirstFailureOfEachStepIsReported) {
  struct Case {
    std::string text;
    std::string nodes_error;
    std::string edges_error;
  };
  const std::string twice = "[" + node_text(2) + "," + node_text(1) + "," + node_text(2) + "]";
  // The cases are a repeated node id 2, a missing endpoint 7 in both of two edges (the first in
  // file order is reported), and a repeated relationship id 1.
  const Case cases[] = {
      {snapshot_text(twice, R"([[[1,"R",{}],2,7]])"),
       "Graph operation failed: node id 2 is already in use", ""},
      {snapshot_text("[" + node_text(1) + "]", R"([[[1,"R",{}],1,7],[[2,"R",{}],7,1]])"), "",
       "Node not found: 7"},
      {snapshot_text("[" + node_text(1) + "]", R"([[[1,"R",{}],1,1],[[1,"R",{}],1,1]])"), "",
       "Graph operation failed: "},
  };
  // An empty string means the step threw nothing.
  auto error_of = [](auto&& step) -> std::string {
    try {
      step();
    } catch (const Error& e) {
      return e.message();
    }
    return "";
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_text(dir.file("s.json"), c.text);
    PropertyGraph g;
    SnapshotRestorer restorer(g);
    read_graph_dump(dir.file("s.json"), restorer);
    const std::string nodes_error = error_of([&] { restorer.finish_nodes(); });
    // finish_edges runs even after finish_nodes failed; the first case expects it to report
    // nothing.
    const std::string edges_error = error_of([&] { restorer.finish_edges(); });
    // max with 1 makes an empty expectation compare one character, which only an empty message
    // matches; a non-empty expectation is a prefix match.
    EXPECT_EQ(nodes_error.substr(0, std::max<size_t>(c.nodes_error.size(), 1)), c.nodes_error)
        << c.text;
    EXPECT_EQ(edges_error.substr(0, std::max<size_t>(c.edges_error.size(), 1)), c.edges_error)
        << c.text;
  }
}

}  // namespace
}  // namespace zub::persistence
