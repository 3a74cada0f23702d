// Inputs found by fuzzing, kept as readable cases: each once crashed, hung or changed a graph.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "graph/storage/property_graph.h"
#include "grammar/parser.h"
#include "persistence/graph_directory.h"
#include "result/error.h"

namespace zub {
namespace {

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string parse_error(const std::string& text) {
  try {
    grammar::parse(text);
  } catch (const ParseError& e) {
    return e.message();
  }
  return "<parsed>";
}

// Unclosed brackets around names: every level tries a list, a comprehension and an index, and the
// failure record replayed from the memo doubled per level (hours of work at 40 levels). The
// message is the one a short input gives.
TEST(FuzzFindings, UnclosedBracketsFailInLinearWork) {
  const std::string message = parse_error("RETURN " + repeat("[[Q", 40));
  EXPECT_EQ(message.rfind("Parse error:  --> 1:128\n", 0), 0u) << message.substr(0, 60);
  EXPECT_NE(message.find("= expected node_label, property_lookup, OR, XOR, AND, comparison_operator, "
                         "PLUS, MINUS, MULT, DIV, MOD, predicate_expression, IN, or bracket_access"),
            std::string::npos)
      << message;
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// A log with a bad line and a torn last line: the open is refused and the file is left exactly as
// it was (the torn line used to be cut off before the replay failed). A good log with a torn last
// line opens without it.
TEST(FuzzFindings, RefusedOpenLeavesTheLogAsItWas) {
  char tmpl[] = "/tmp/zub-robustness-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::string good =
      R"({"lsn":1,"ts":"","op":"CreateNode","data":{"id":1,"labels":[],"properties":{}}})"
      "\n";
  const std::string torn = R"({"lsn":2,"ts":"","op":"Crea)";
  for (const bool bad_line : {true, false}) {
    const std::string log = good + (bad_line ? "not json\n" : "") + torn;
    std::ofstream(dir / "wal.ndjson", std::ios::binary) << log;
    PropertyGraph graph;
    if (bad_line) {
      EXPECT_THROW(persistence::open_graph_directory(dir.string(), graph), persistence::DirectoryError);
      EXPECT_EQ(read_all(dir / "wal.ndjson"), log);
    } else {
      persistence::OpenedGraph opened = persistence::open_graph_directory(dir.string(), graph);
      EXPECT_EQ(graph.node_count(), 1u);
      EXPECT_EQ(read_all(dir / "wal.ndjson"), good);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zub
