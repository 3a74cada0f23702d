// Query text in, run against a small fixture graph with a small fixed parameter map. A query
// either succeeds or fails with a zub error other than an internal one; after a failure the graph
// must be exactly as before (same records, order, relationship lists, index and constraint
// lookups). A fresh fixture is built per input, so every input starts from the same graph.
//
// Inputs that legitimately run long are kept short by refusing their text before running it (see
// too_costly): without that, `UNWIND range(1, 99999999) ...`, a product of many MATCH clauses or
// of several variable-length paths would be reported as a timeout or out-of-memory although the
// engine does what was asked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "graph/storage/property_graph.h"
#include "lib/query_entry.h"
#include "result/error.h"
#include "result/value.h"

namespace {

using namespace zub;

PropertyMap props(std::initializer_list<std::pair<const char*, PropertyValue>> items) {
  PropertyMap m;
  for (const auto& [k, v] : items) m.insert_or_assign(k, v);
  return m;
}

// Five nodes (one without labels), relationships of two types with a self-loop and a cycle, an
// index and a unique constraint.
void build_fixture(PropertyGraph& g) {
  g.create_index("A", "k");
  g.create_unique_constraint("P", "k");
  using PV = PropertyValue;
  const NodeId a = g.create_node({"A"}, props({{"k", PV::integer(1)},
                                               {"name", PV::string("a")},
                                               {"l", PV::list({PV::integer(1), PV::integer(2)})}}));
  const NodeId b = g.create_node({"A", "B"}, props({{"k", PV::integer(2)}, {"name", PV::string("b")}}));
  const NodeId c = g.create_node({"B"}, props({{"k", PV::integer(3)}, {"f", PV::floating(1.5)}}));
  const NodeId d = g.create_node({}, {});
  const NodeId p = g.create_node({"P"}, props({{"k", PV::integer(0)}}));
  g.create_relationship(a, b, "R", props({{"w", PV::integer(1)}}));
  g.create_relationship(b, c, "R", {});
  g.create_relationship(c, a, "S", props({{"w", PV::string("x")}}));
  g.create_relationship(a, a, "S", {});
  g.create_relationship(d, p, "R", {});
}

ValueMap parameters() {
  ValueMap m;
  m.insert_or_assign("a", Value::integer(1));
  m.insert_or_assign("s", Value::string("x"));
  m.insert_or_assign("f", Value::floating(2.5));
  m.insert_or_assign("n", Value::null());
  m.insert_or_assign("l", Value::list({Value::integer(1), Value::integer(2), Value::integer(3)}));
  ValueMap inner;
  inner.insert_or_assign("k", Value::integer(1));
  inner.insert_or_assign("name", Value::string("n"));
  m.insert_or_assign("m", Value::map(std::move(inner)));
  return m;
}

// The store's text plus what its indexes and constraints answer.
std::string state(const GraphBackend& g) {
  std::string out = zub::fuzz::store_text(g);
  for (const char* label : {"A", "B", "P"}) {
    out += label;
    for (const GraphNode* n : g.nodes_with_label(label)) out += " " + std::to_string(n->id);
    for (const char* key : {"k", "name"}) {
      out += std::string(" ") + key + (g.has_index(label, key) ? "i" : "-") +
             (g.has_unique_constraint(label, key) ? "u" : "-");
      for (int64_t v = 0; v < 4; ++v) {
        for (const GraphNode* n : g.nodes_with_property(label, key, Value::integer(v))) {
          out += " " + std::to_string(v) + "@" + std::to_string(n->id);
        }
      }
    }
    out += "\n";
  }
  return out;
}

// The internal errors the query language documents for misplaced forms; any other internal
// error is a fault.
bool documented_internal(const std::string& message) {
  return message == "Internal error: count(*) not supported in basic evaluator" ||
         message == "Internal error: Mutating clause in read-only EXISTS subquery";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word(char c) {
  return is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `word` (upper case) stands at `i` as a whole word, in any case.
bool word_at(std::string_view text, size_t i, std::string_view word) {
  if (i + word.size() > text.size() || (i > 0 && is_word(text[i - 1]))) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char c = text[i + k];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != word[k]) return false;
  }
  return i + word.size() == text.size() || !is_word(text[i + word.size()]);
}

// Whether the '*' at `i` opens a variable length that closes its relationship (`*]`, `*2..]`,
// `*1..3]`): a '*' of multiplication or count(*) is followed by something else.
bool variable_length_at(std::string_view text, size_t i) {
  size_t k = i + 1;
  auto skip = [&](bool (*what)(char)) {
    while (k < text.size() && what(text[k])) ++k;
  };
  skip(is_space);
  skip(is_digit);
  skip(is_space);
  if (text.substr(k, 2) == "..") {
    k += 2;
    skip(is_space);
    skip(is_digit);
    skip(is_space);
  }
  return k < text.size() && text[k] == ']';
}

// Texts whose cost is bounded only by what is written in them, refused before they run:
// - integer literals above 99, float exponents and powers (a range or list grows with them);
// - long texts;
// - more than four clauses that multiply rows (MATCH, UNWIND, MERGE: `MATCH (a) MATCH (b) ...`
//   is a product of every node count, and each MERGE then runs once per row);
// - more than two variable-length relationships (the paths of each multiply the others').
// The libFuzzer timeout still reports any other slow input.
bool too_costly(std::string_view text) {
  if (text.size() > 300) return true;
  size_t run = 0;
  int multiplying_clauses = 0;
  int variable_lengths = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '^') return true;
    if (is_digit(c)) {
      if (++run > 2) return true;
      continue;
    }
    if (run > 0 && (c == 'e' || c == 'E' || c == 'x' || c == 'X' || c == 'o')) return true;
    run = 0;
    if (word_at(text, i, "MATCH") || word_at(text, i, "UNWIND") || word_at(text, i, "MERGE")) {
      if (++multiplying_clauses > 4) return true;
    }
    if (c == '*' && variable_length_at(text, i) && ++variable_lengths > 2) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (too_costly(text)) return -1;  // not added to the corpus
  static const std::string before = [] {
    PropertyGraph g;
    build_fixture(g);
    return state(g);
  }();
  PropertyGraph graph;
  build_fixture(graph);
  QueryOutcome out = execute_with_params(graph, text, parameters());
  if (const QueryError* error = out.error()) {
    if (const Error* e = error->execution();
        e != nullptr && e->kind() == Error::Kind::Internal && !documented_internal(e->message())) {
      zub::fuzz::finding("internal error", e->message());
    }
    const std::string after = state(graph);
    if (after != before) zub::fuzz::finding("graph changed by a failed query", error->message() + "\n" + after);
  }
  return 0;
}
