// The query parser: query text in, rule-token tree out.
//
//   grammar::RuleTokens tokens = grammar::parse(text);            // start rule `script`
//   grammar::RuleTokens expr = grammar::parse("a + b", Rule::expression);
//
// On a syntax error `parse` throws `ParseError` of kind Syntax; its record holds the expected
// rules, the position (byte offset, 1-based line and character column) and the line text, and its
// message is "Parse error: " followed by the six-line display text. A start rule need not consume
// the whole text; `script` does, since it ends with EOI.
//
// Nesting is bounded (`kMaxRuleDepth` nested rule calls, far beyond any real query) so that deep
// input ends in a parse error instead of a stack overflow, and rule results are memoised per
// position so that no input takes exponential time.
#pragma once

#include <cstddef>
#include <string_view>

#include "grammar/rule.h"
#include "grammar/rule_token.h"

namespace zub::grammar {

// The deepest chain of nested rule calls the parser follows before refusing the input. One level
// of parentheses, brackets or comprehension costs about fifteen to twenty rule calls. The limit
// keeps the whole road of the deepest query (parse, build, run) within a 512 KB thread stack.
inline constexpr size_t kMaxRuleDepth = 1600;

// The stack the parser may use below its entry. The rule limit keeps the builds we ship well
// inside it (about 280 KB at the limit); where a compiler lays out larger frames, deep input is
// refused here instead of overflowing a 512 KB thread stack. Unoptimised and sanitizer builds
// have far larger frames and run their tests on large stacks: the rule limit alone bounds them.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
inline constexpr size_t kParserStackBytes = 384 * 1024;
#else
inline constexpr size_t kParserStackBytes = size_t{1} << 30;
#endif

struct ParseOptions {
  // Memoise rule results per position. Only tests turn this off, to check that the memo changes
  // neither tokens nor error messages.
  bool memoise = true;
  // When set, receives the number of rule calls the parse made (a measure of its work).
  size_t* rule_calls = nullptr;
  // The stack the parse may use; tests lower it to see deep input refused on a small budget.
  size_t stack_bytes = kParserStackBytes;
};

RuleTokens parse(std::string_view text, Rule start = Rule::script, ParseOptions options = {});

}  // namespace zub::grammar
