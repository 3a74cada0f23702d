// The write-ahead log: line format, counting and numbering, torn and broken lines, the reader's
// tolerances and messages, replay semantics, truncation with continuing sequence numbers, the
// lock against a second writer, and cutting back a failed append.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "graph/storage/property_graph.h"
#include "persistence/json_reader.h"
#include "persistence/wal.h"
#include "result/error.h"

namespace zub::persistence {
namespace {

WalOp delete_node_op(uint64_t id) {
  WalOp op;
  op.kind = WalOp::Kind::DeleteNode;
  op.id = id;
  return op;
}

class WalTest : public testing::Test {
 protected:
  WalTest() {
    char tmpl[] = "/tmp/zub_wal_testXXXXXX";
    root_ = mkdtemp(tmpl);
    dir_ = root_ + "/a/b";
  }
  ~WalTest() override { std::system(("rm -rf " + root_).c_str()); }

  std::string log_path() const { return dir_ + "/wal.ndjson"; }
  std::string content() const {
    std::ifstream in(log_path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write_log(const std::string& text) const {
    std::system(("mkdir -p " + dir_).c_str());
    std::ofstream(log_path(), std::ios::binary) << text;
  }
  std::unique_ptr<Wal> open() const { return Wal::open(WalConfig{dir_, 10000, true}); }

  // The error text of replaying the log into a fresh store.
  std::string replay_error(PropertyGraph& g) const {
    try {
      open()->replay(g, 0);
    } catch (const Error& e) {
      return e.message();
    }
    return "";
  }

  std::string root_;
  std::string dir_;
};

std::string line(uint64_t lsn, const std::string& op, const std::string& data) {
  return "{\"lsn\":" + std::to_string(lsn) + ",\"ts\":\"t\",\"op\":\"" + op + "\",\"data\":" + data + "}\n";
}

TEST_F(WalTest, OpenCreatesDirectoriesAndAnEmptyLog) {
  auto wal = open();
  struct stat st{};
  ASSERT_EQ(stat(log_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(wal->next_lsn(), 1u);
  EXPECT_EQ(wal->entries_since_checkpoint(), 0u);
  PropertyGraph g;
  EXPECT_EQ(wal->replay(g, 0).applied, 0u);
}

TEST_F(WalTest, LineFormatIsCompactWithMillisecondUtcStamp) {
  auto wal = open();
  WalBatch batch = wal->begin_batch();
  batch.create_node(GraphNode{1, {"P", "Q"}, PropertyMap{{"a", PropertyValue::integer(1)}}});
  batch.set_edge_property(2, "w", PropertyValue::floating(INFINITY));
  batch.remove_label(1, "Q");
  wal->commit(batch);
  wal->append(delete_node_op(1));  // a group of one has no count
  // The first line of the group carries the group's size after "data".
  const std::regex expected(
      R"(\{"lsn":1,"ts":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","op":"CreateNode","data":\{"id":1,"labels":\["P","Q"\],"properties":\{"a":\{"Integer":1\}\}\},"n":3\}
\{"lsn":2,"ts":"[^"]+","op":"SetEdgeProperty","data":\{"id":2,"key":"w","value":\{"Float":"inf"\}\}\}
\{"lsn":3,"ts":"[^"]+","op":"RemoveLabel","data":\{"id":1,"label":"Q"\}\}
\{"lsn":4,"ts":"[^"]+","op":"DeleteNode","data":\{"id":1\}\}
)");
  EXPECT_TRUE(std::regex_match(content(), expected)) << content();
  EXPECT_EQ(wal->next_lsn(), 5u);
  EXPECT_EQ(wal->entries_since_checkpoint(), 4u);
}

TEST_F(WalTest, EveryOperationRoundTripsThroughItsLine) {
  std::vector<WalOp> ops(10);
  for (size_t k = 0; k < ops.size(); ++k) {
    ops[k].kind = WalOp::Kind(k);
    ops[k].id = 100 + k;
    ops[k].text = "t\"" + std::to_string(k);
  }
  ops[0].labels = {"L1", "L2"};
  ops[0].properties = PropertyMap{{"z", PropertyValue::null()}, {"a", PropertyValue::list({})}};
  ops[1].src = 7;
  ops[1].dst = 8;
  ops[4].value = PropertyValue::floating(std::nan(""));
  auto wal = open();
  for (const WalOp& op : ops) wal->append(op);
  std::istringstream lines(content());
  std::string text;
  for (size_t k = 0; k < ops.size(); ++k) {
    ASSERT_TRUE(std::getline(lines, text));
    const WalEntry e = parse_wal_line(text);
    EXPECT_EQ(e.lsn, k + 1);
    EXPECT_EQ(e.op.kind, ops[k].kind);
    EXPECT_EQ(e.op.id, ops[k].id);
    if (k >= 4) {
      EXPECT_EQ(e.op.text, ops[k].text);
    }
  }
  const WalEntry create = parse_wal_line(content().substr(0, content().find('\n')));
  EXPECT_EQ(create.op.labels, ops[0].labels);
  EXPECT_EQ(create.op.properties.key_at(0), "z");
}

// Lines standing between two entries: blank ones (nothing left once Unicode White_Space is taken
// off both ends) are skipped by the count and by replay but keep their line numbers; anything
// else is a parse failure of its line.
struct FillerCase {
  std::string name;
  std::string filler;  // the text of the third and fourth lines
  std::string error;   // empty: the log opens
};

void PrintTo(const FillerCase& c, std::ostream* os) {
  *os << c.name;
}

class WalFillerTest : public WalTest, public testing::WithParamInterface<FillerCase> {};

TEST_P(WalFillerTest, BlankLinesAreSkippedButNumbered) {
  const std::string& filler = GetParam().filler;
  write_log(line(1, "CreateNode", R"({"id":1,"labels":[],"properties":{}})") + "\n" + filler +
            "\n" + filler + "\r\n" +
            line(2, "CreateNode", R"({"id":2,"labels":[],"properties":{}})") +
            line(3, "AddLabel", R"({"id":2,"label":"L"})"));
  PropertyGraph g;
  if (!GetParam().error.empty()) {
    EXPECT_EQ(replay_error(g).substr(0, GetParam().error.size()), GetParam().error);
    return;
  }
  auto wal = open();
  EXPECT_EQ(wal->next_lsn(), 4u);
  EXPECT_EQ(wal->entries_since_checkpoint(), 3u);
  EXPECT_EQ(wal->replay(g, 0).applied, 3u);
  EXPECT_TRUE(g.get_node(2)->has_label("L"));
}

INSTANTIATE_TEST_SUITE_P(
    Fillers, WalFillerTest,
    testing::Values(
        FillerCase{"Empty", "", ""}, FillerCase{"SpacesAndTabs", " \t \v\f", ""},
        // EM SPACE, NO-BREAK SPACE, IDEOGRAPHIC SPACE
        FillerCase{"UnicodeSpaces", "\u2003\u00a0\u3000", ""},
        // NEXT LINE, OGHAM SPACE MARK, NARROW NO-BREAK SPACE, LINE and PARAGRAPH SEPARATOR
        FillerCase{"MoreWhiteSpace", "\u0085\u1680\u202f\u2028\u2029 ", ""},
        // ZERO WIDTH SPACE and the byte order mark are no White_Space.
        FillerCase{"ZeroWidthSpace", "\u200b", "Internal error: WAL: parse line 3: expected value"},
        FillerCase{"ByteOrderMark", "\u3000\ufeff",
                   "Internal error: WAL: parse line 3: expected value"},
        FillerCase{"BrokenEntry", R"({"lsn":4})",
                   "Internal error: WAL: parse line 3: missing field `ts`"}),
    [](const auto& info) { return info.param.name; });

TEST_F(WalTest, AnEntryAmongUnicodeSpacesReads) {
  std::string entry = line(1, "CreateNode", R"({"id":7,"labels":[],"properties":{}})");
  entry.pop_back();
  write_log("\u3000\u00a0" + entry + "\u2003\n");
  auto wal = open();
  EXPECT_EQ(wal->next_lsn(), 2u);
  PropertyGraph g;
  EXPECT_EQ(wal->replay(g, 0).applied, 1u);
  EXPECT_NE(g.get_node(7), nullptr);
}

TEST_F(WalTest, TornTailIsCutOffAfterOpenEvenWhenItParses) {
  const std::string whole = line(1, "CreateNode", R"({"id":1,"labels":[],"properties":{}})");
  const std::string torn = line(2, "CreateNode", R"({"id":2,"labels":[],"properties":{}})");
  write_log(whole + torn.substr(0, torn.size() - 1));
  auto wal = open();
  // Cut once the log is known to replay (a refused open leaves the file as it was).
  EXPECT_EQ(content(), whole + torn.substr(0, torn.size() - 1));
  wal->drop_torn_tail();
  EXPECT_EQ(content(), whole);
  EXPECT_EQ(wal->entries_since_checkpoint(), 1u);
  PropertyGraph g;
  EXPECT_EQ(wal->replay(g, 0).applied, 1u);
  EXPECT_EQ(wal->append(delete_node_op(1)), 2u);
  const std::string after = content();
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 2);
}

// The first line of a group: `line` with the group's size added as the last member.
std::string group_line(uint64_t lsn, const std::string& op, const std::string& data, uint64_t n) {
  std::string text = line(lsn, op, data);
  return text.substr(0, text.size() - 2) + ",\"n\":" + std::to_string(n) + "}\n";
}

// A log whose last group a kill may have cut short: how much of it counts, what replay applies
// and what the file is cut back to.
struct GroupCase {
  std::string name;
  std::vector<std::string> kept;     // lines that stay
  std::vector<std::string> dropped;  // what follows them, cut off by the open
  uint64_t entries;                  // counted, and applied by replay
  std::string error;                 // empty: the log opens
};

void PrintTo(const GroupCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kSingle = line(1, "CreateNode", R"({"id":1,"labels":[],"properties":{}})");
const std::string kGroup[] = {
    group_line(2, "CreateNode", R"({"id":10,"labels":[],"properties":{}})", 3),
    line(3, "CreateNode", R"({"id":11,"labels":[],"properties":{}})"),
    line(4, "CreateRelationship", R"({"id":1,"src":10,"dst":11,"rel_type":"R","properties":{}})"),
};
const std::string kGroupLast = kGroup[2].substr(0, kGroup[2].size() - 1);

// The first line of a group whose count is the given text.
std::string counted(const std::string& count) {
  std::string text = line(5, "CreateNode", R"({"id":20,"labels":[],"properties":{}})");
  return text.substr(0, text.size() - 2) + ",\"n\":" + count + "}\n";
}

class WalGroupTest : public WalTest, public testing::WithParamInterface<GroupCase> {};

TEST_P(WalGroupTest, AnIncompleteLastGroupCountsNowhereAndIsCutOff) {
  std::string kept;
  for (const std::string& text : GetParam().kept) kept += text;
  std::string whole = kept;
  for (const std::string& text : GetParam().dropped) whole += text;
  write_log(whole);
  PropertyGraph g;
  if (!GetParam().error.empty()) {
    EXPECT_EQ(replay_error(g).substr(0, GetParam().error.size()), GetParam().error);
    EXPECT_EQ(content(), whole);
    return;
  }
  auto wal = open();
  EXPECT_EQ(wal->entries_since_checkpoint(), GetParam().entries);
  EXPECT_EQ(wal->next_lsn(), GetParam().entries + 1);
  EXPECT_EQ(wal->replay(g, 0).applied, GetParam().entries);
  EXPECT_EQ(g.node_count() + g.relationship_total(), GetParam().entries);
  EXPECT_EQ(content(), whole);  // untouched until the log is known to replay
  wal->drop_torn_tail();
  EXPECT_EQ(content(), kept);
  EXPECT_EQ(wal->append(delete_node_op(1)), GetParam().entries + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, WalGroupTest,
    testing::Values(
        GroupCase{"Complete", {kSingle, kGroup[0], kGroup[1], kGroup[2]}, {}, 4, ""},
        GroupCase{"CutAfterItsFirstLine", {kSingle}, {kGroup[0]}, 1, ""},
        GroupCase{"CutAfterTwoLines", {kSingle}, {kGroup[0], kGroup[1]}, 1, ""},
        GroupCase{"LastLineTorn", {kSingle}, {kGroup[0], kGroup[1], kGroupLast}, 1, ""},
        GroupCase{"FirstLineTorn", {kSingle}, {kGroup[0].substr(0, 30)}, 1, ""},
        GroupCase{
            "BlankLinesInside", {kSingle, kGroup[0], "\n", " \n", kGroup[1], kGroup[2]}, {}, 4, ""},
        GroupCase{
            "BlankLinesAfterACutGroup", {kSingle, "\n"}, {kGroup[0], "\n", "\u3000\n"}, 1, ""},
        GroupCase{"NothingBeforeTheGroup", {}, {kGroup[0], kGroup[1]}, 0, ""},
        GroupCase{"CountAsTheFirstMember",
                  {"{\"n\":2," + kSingle.substr(1),
                   line(2, "CreateNode", R"({"id":2,"labels":[],"properties":{}})")},
                  {},
                  2,
                  ""},
        GroupCase{"CountAsTheFirstMemberCut", {}, {"{\"n\":2," + kSingle.substr(1)}, 0, ""},
        GroupCase{
            "TheLargestCountCut", {kSingle}, {counted("18446744073709551615"), kGroup[1]}, 1, ""},
        // Lines of one entry carry no count: a span over them cannot be told from a cut group.
        GroupCase{"CountOverSingleLinesCut", {kSingle}, {counted("4"), kSingle, kSingle}, 1, ""},
        // A count that is none, and a count inside the span of another, are corruption.
        GroupCase{"CountOfOne",
                  {kSingle, counted("1"), kSingle},
                  {},
                  0,
                  "Internal error: WAL: parse line 2: invalid value: integer `1`, expected an "
                  "entry count from 2 to 18446744073709551615 at line 1 column"},
        GroupCase{"CountOfZeroInACutGroup",
                  {kSingle},
                  {kGroup[0], counted("0")},
                  0,
                  "Internal error: WAL: parse line 3: invalid value: integer `0`"},
        GroupCase{"NextGroupInsideTheSpan",
                  {kSingle, counted("4"), "\n", kGroup[1], kGroup[0], kGroup[1], kGroup[2]},
                  {},
                  0,
                  "Internal error: WAL: parse line 5: a group begins inside the group of 4 entries "
                  "that line 2 begins"},
        // A complete line that is no entry fails wherever it stands, also in a group cut short.
        GroupCase{"BrokenLineInACutGroup",
                  {kSingle},
                  {kGroup[0], "{oops\n"},
                  0,
                  "Internal error: WAL: parse line 3: key must be a string"},
        GroupCase{"InvalidTextInACutGroup",
                  {kSingle},
                  {kGroup[0], "\xff\n"},
                  0,
                  "Internal error: WAL: read line 3: stream did not contain valid UTF-8"}),
    [](const auto& info) { return info.param.name; });

// The group size a line announces: its top-level member "n", whatever else the line holds; 0 for
// a member "n" that is no count.
struct GroupSizeCase {
  const char* line;
  uint64_t size;
};

TEST(WalGroupSize, IsTheTopLevelCountOrOneOrZeroForNoCount) {
  const GroupSizeCase cases[] = {
      {R"({"lsn":1,"ts":"t","op":"DeleteNode","data":{"id":1},"n":3})", 3},
      {R"({"n":2,"lsn":1})", 2},
      {" {\t\"n\" : 7 ,\"x\":[]} ", 7},
      {R"({"\u006e":4,"lsn":1})", 4},                    // an escaped name is still "n"
      {R"({"lsn":1,"data":{"n":5},"x":[{"n":6}]})", 1},  // not at the top level
      {R"({"s":"\"n\":5,{[}","n":2})", 2},               // quotes and brackets inside a string
      {R"({"s":"a\\","n":9})", 9},                       // a string ending in a backslash
      {R"({"n":2,"n":3})", 3},                           // the last one counts, as the reader reads
      {R"({"n":"x","n":3})", 0},                         // one that is no count spoils it
      {R"({"n":3,"n":1})", 0},
      {R"({"n":0})", 0},
      {R"({"n":1})", 0},
      {R"({"n":-2})", 0},
      {R"({"n":2.0})", 0},
      {R"({"n":2e1})", 0},
      {R"({"n":"2"})", 0},
      {R"({"n":null})", 0},
      {R"({"n":true})", 0},
      {R"({"n":{}})", 0},
      {R"({"n":-0})", 0},
      {R"({"n":02})", 1},  // no JSON: replay refuses the line
      {R"({"n":18446744073709551615})", UINT64_MAX},
      {R"({"n":18446744073709551616})", 0},
      {R"({"n":99999999999999999999999})", 0},
      {R"({"n":12345678901234567890})", 12345678901234567890u},
      {R"([{"n":2}])", 1},
      {R"({"n":2)", 1},
      {"", 1},
      {R"("n")", 1},
      {R"({"n")", 1},
  };
  for (const GroupSizeCase& c : cases) EXPECT_EQ(wal_group_size(c.line), c.size) << c.line;
}

// Random objects against the reader's tree: the quick scan must find what the tree holds.
TEST(WalGroupSize, AgreesWithTheReaderOnRandomObjects) {
  std::mt19937 rng(12);
  auto pick = [&](size_t n) { return size_t(rng() % n); };
  const char* const names[] = {"n", "lsn", "data", R"(\u006e)", R"(n\")", "N", "nn"};
  const char* const strings[] = {R"("")", R"("}")", R"("{[")", R"("\"")", R"("\\")", R"("n")", R"("\u007d")"};
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    switch (depth > 3 ? pick(3) : pick(6)) {
      case 0:
        return std::to_string(rng() % 5);
      case 1:
        return strings[pick(std::size(strings))];
      case 2:
        return pick(2) ? "null" : "-1.5e3";
      case 3: {
        std::string out = "[";
        for (size_t i = 0, k = pick(3); i < k; ++i) out += (i ? "," : "") + value(depth + 1);
        return out + "]";
      }
      default: {
        std::string out = "{";
        for (size_t i = 0, k = pick(4); i < k; ++i) {
          out += std::string(i ? "," : "") + "\"" + names[pick(std::size(names))] + "\"" +
                 (pick(4) ? ":" : " : ") + value(depth + 1);
        }
        return out + "}";
      }
    }
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string line = value(int(pick(3)));
    if (line[0] != '{') continue;
    JsonReader reader(line);
    const JsonValue tree = parse_json_tree(reader);
    // The last count; a member "n" that is no count gives 0.
    uint64_t expected = 1;
    for (const auto& [key, member] : tree.members) {
      if (key != "n") continue;
      if (member.kind != JsonValue::Kind::Number || member.number.kind != JsonNumber::Kind::U64 ||
          member.number.u < 2) {
        expected = 0;
        break;
      }
      expected = member.number.u;
    }
    ASSERT_EQ(wal_group_size(line), expected) << line;
  }
}

TEST_F(WalTest, BrokenLineInTheMiddleFailsWithItsNumber) {
  write_log(line(1, "CreateNode", R"({"id":1,"labels":[],"properties":{}})") + "\n{oops\n" +
            line(2, "CreateNode", R"({"id":2,"labels":[],"properties":{}})"));
  PropertyGraph g;
  EXPECT_EQ(replay_error(g), "Internal error: WAL: parse line 3: key must be a string at line 1 column 2");
  EXPECT_NE(g.get_node(1), nullptr);  // entries before it stay applied
}

struct LineCase {
  std::string name;
  std::string text;
  std::string error;  // empty: parses
};

class WalLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(WalLineTest, ReaderRules) {
  try {
    parse_wal_line(GetParam().text);
    EXPECT_EQ(GetParam().error, "");
  } catch (const JsonError& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, GetParam().error.size()), GetParam().error) << e.what();
    EXPECT_NE(GetParam().error, "");
    EXPECT_NE(std::string(e.what()).find(" at line 1 column "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WalLineTest,
    testing::Values(
        LineCase{"OpByIndex", R"({"lsn":1,"ts":"","op":4,"data":{"id":1,"key":"k","value":"Null"}})", ""},
        LineCase{"DataFirstExtraMembers",
                 R"({"data":{"extra":1,"id":1},"x":[],"op":"DeleteNode","ts":"","lsn":9})", ""},
        LineCase{"MissingTs", R"({"lsn":1,"op":"DeleteNode","data":{"id":1}})", "missing field `ts`"},
        LineCase{"MissingData", R"({"lsn":1,"ts":"","op":"DeleteNode"})", "missing field `data`"},
        LineCase{"DuplicateLsn", R"({"lsn":1,"lsn":2,"ts":"","op":"DeleteNode","data":{"id":1}})",
                 "duplicate field `lsn`"},
        LineCase{"OpTen", R"({"lsn":1,"ts":"","op":10,"data":{"id":1}})",
                 "invalid value: integer `10`, expected variant index 0 <= i < 10"},
        LineCase{"UnknownOp", R"({"lsn":1,"ts":"","op":"Drop","data":{"id":1}})",
                 "unknown variant `Drop`, expected one of `CreateNode`, `CreateRelationship`, "
                 "`DeleteNode`, `DeleteRelationship`, `SetNodeProperty`, `SetEdgeProperty`, "
                 "`RemoveNodeProperty`, `RemoveEdgeProperty`, `AddLabel`, `RemoveLabel`"},
        LineCase{"OpWrongKind", R"({"lsn":1,"ts":"","op":true,"data":{"id":1}})",
                 "invalid type: boolean `true`, expected variant identifier"},
        LineCase{"DataWrongKind", R"({"lsn":1,"ts":"","op":"AddLabel","data":5})",
                 "invalid type: integer `5`, expected struct variant WalOp::AddLabel"},
        LineCase{"DataMissingField", R"({"lsn":1,"ts":"","op":"AddLabel","data":{"id":1}})",
                 "missing field `label`"},
        LineCase{"NegativeLsn", R"({"lsn":-1,"ts":"","op":"DeleteNode","data":{"id":1}})",
                 "invalid value: integer `-1`, expected u64"},
        LineCase{"NotAnObject", "[1]", "invalid type: sequence, expected struct WalEntry"},
        LineCase{"Trailing", R"({"lsn":1,"ts":"","op":"DeleteNode","data":{"id":1}} x)",
                 "trailing characters"},
        LineCase{"BadValue",
                 R"({"lsn":1,"ts":"","op":"SetNodeProperty","data":{"id":1,"key":"k","value":{"Integer":1.5}}})",
                 "invalid type: floating point `1.5`, expected i64"}),
    [](const auto& info) { return info.param.name; });

TEST_F(WalTest, ReplayAppliesTheStoreOperations) {
  write_log(line(1, "CreateNode", R"({"id":40,"labels":["A","A"],"properties":{"x":{"Integer":1}}})") +
            line(2, "CreateNode", R"({"id":41,"labels":[],"properties":{}})") +
            line(3, "CreateRelationship", R"({"id":9,"src":40,"dst":41,"rel_type":"R","properties":{}})") +
            line(4, "SetNodeProperty", R"({"id":99,"key":"x","value":{"Integer":2}})") +
            line(5, "DeleteNode", R"({"id":41})") + line(6, "DeleteRelationship", R"({"id":9})") +
            line(7, "RemoveNodeProperty", R"({"id":40,"key":"x"})") +
            line(8, "CreateRelationship", R"({"id":10,"src":7,"dst":40,"rel_type":"R","properties":{}})") +
            line(9, "AddLabel", R"({"id":40,"label":"Never"})"));
  PropertyGraph g;
  EXPECT_EQ(replay_error(g), "Internal error: replay CreateRelationship: Node not found: 7");
  ASSERT_NE(g.get_node(40), nullptr);
  EXPECT_EQ(g.get_node(40)->labels, std::vector<std::string>{"A"});
  EXPECT_TRUE(g.get_node(40)->properties.empty());
  EXPECT_EQ(g.get_node(41), nullptr);
  EXPECT_FALSE(g.get_node(40)->has_label("Never"));
  EXPECT_EQ(g.create_node({}, {}), 42u);
  EXPECT_EQ(g.relationship_total(), 0u);
}

TEST_F(WalTest, ReplayCountsDroppedFailuresAndSkipsCoveredEntries) {
  write_log(line(5, "CreateNode", R"({"id":1,"labels":[],"properties":{}})") +
            line(6, "SetNodeProperty", R"({"id":77,"key":"x","value":"Null"})") +
            line(7, "CreateNode", R"({"id":2,"labels":[],"properties":{}})"));
  auto wal = open();
  PropertyGraph g;
  g.restore_node_with_id(GraphNode{1, {}, {}});  // what a snapshot covering lsn 5 holds
  const ReplayResult r = wal->replay(g, 5);
  EXPECT_EQ(r.applied, 2u);
  EXPECT_EQ(r.skipped, 1u);
  EXPECT_EQ(wal->next_lsn(), 8u);
}

TEST_F(WalTest, TruncateEmptiesTheLogAndNumberingGoesOn) {
  auto wal = open();
  wal->append(delete_node_op(1));
  wal->append(delete_node_op(2));
  wal->truncate();
  EXPECT_EQ(content(), "");
  EXPECT_EQ(wal->entries_since_checkpoint(), 0u);
  EXPECT_EQ(wal->append(delete_node_op(3)), 3u);
  EXPECT_EQ(content().substr(0, 9), "{\"lsn\":3,");
}

TEST_F(WalTest, SecondOpenOfTheSameLogIsRefusedWhileTheFirstIsAlive) {
  auto first = open();
  try {
    open();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Internal error: WAL: open " + log_path() +
                               ": the log is already open in another graph");
  }
  first.reset();
  EXPECT_NO_THROW(open());
}

TEST_F(WalTest, OpenFailuresNameTheStep) {
  std::system(("mkdir -p " + root_ + " && touch " + root_ + "/file").c_str());
  try {
    Wal::open(WalConfig{root_ + "/file/sub", 10000, true});
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Internal error: WAL: create dir " + root_ + "/file/sub: Not a directory (os error 20)");
  }
}

TEST_F(WalTest, FailedAppendLeavesNothingBehind) {
  auto wal = open();
  wal->append(delete_node_op(1));
  // Reopened, so that the log's length comes from the file found on disk.
  wal.reset();
  wal = open();
  const std::string before = content();
  // A file size limit makes the next write fail part way.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = before.size() + 10;
  setrlimit(RLIMIT_FSIZE, &limit);
  WalBatch batch = wal->begin_batch();
  for (int i = 0; i < 100; ++i) batch.delete_node(uint64_t(i));
  std::string error;
  try {
    wal->commit(batch);
  } catch (const Error& e) {
    error = e.message();
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, "Internal error: WAL: write: File too large (os error 27)");
  EXPECT_EQ(content(), before);
  EXPECT_EQ(wal->next_lsn(), 2u);
  EXPECT_EQ(wal->append(delete_node_op(5)), 2u);
}

}  // namespace
}  // namespace zub::persistence
