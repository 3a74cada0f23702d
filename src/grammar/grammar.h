// The compiled grammar: the rule definitions of grammar_rules.cpp turned into a flat node table
// that the parser interprets. Loaded once per process, immutable afterwards.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "grammar/rule.h"

namespace zub::grammar {

extern const char* const kGrammarText;

enum class Op : uint8_t {
  Seq,     // kids[a .. a+b), joined by `~`
  Choice,  // kids[a .. a+b), ordered
  Opt,     // node a, `?`
  Star,    // node a, `*`
  Plus,    // node a, `+`
  Not,     // node a, negative lookahead
  Lit,     // literals[a .. a+b), exact
  ILit,    // literals[a .. a+b), stored lower case, compared with ASCII folding
  Range,   // one character with code point in [a, b]
  Any,     // one character
  Alnum,   // one ASCII letter or digit
  Soi,     // start of input
  Eoi,     // end of input (the body of rule EOI)
  Call,    // the rule `rule`
};

struct Node {
  Op op = Op::Seq;
  Rule rule = Rule::EOI;
  uint32_t a = 0;
  uint32_t b = 0;
};

struct Grammar {
  std::vector<Node> nodes;
  std::vector<uint32_t> kids;
  std::string literals;
  std::array<uint32_t, kRuleCount> body{};  // root node of each rule's definition
  std::array<RuleKind, kRuleCount> kind{};  // rule_kind(), kept here for the interpreter
  // Rules whose results the parser memoises per position (see parser.cpp).
  std::array<bool, kRuleCount> memoised{};
  // For each rule, a superset of the bytes its match can begin with (index 256 stands for the end
  // of the input), and whether it may match without consuming anything. A rule that cannot match
  // empty fails at once on a byte outside its set; the parser uses this to skip the attempt.
  std::array<std::bitset<257>, kRuleCount> first{};
  std::array<bool, kRuleCount> nullable{};
};

// The grammar, compiled on first use. Throws Error::Internal if the rule text is malformed (a
// build fault, caught by the unit tests).
const Grammar& grammar();

// Compiles a rule text in the format of kGrammarText; exposed for tests.
Grammar compile_grammar(const char* text);

}  // namespace zub::grammar
