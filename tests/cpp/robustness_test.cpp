// Inputs found by fuzzing, kept as readable cases: each once crashed, hung or changed a graph.
#include <gtest/gtest.h>

#include <string>

#include "grammar/parser.h"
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

}  // namespace
}  // namespace zub
