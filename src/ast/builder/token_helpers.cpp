/*
 * Holds the helpers that the AST builders share. They unescape backquoted symbols, look through a
 * token's direct children, trim Unicode white space, skip ASCII blanks and comments, and raise
 * ParseErrors. The child helpers look only one level down and never further. The per-thread build
 * limits live here; build_script resets them before each top-level token, and throw_build_limit
 * turns a limit hit into a syntax error at the token's position.
 */
#include <string>

#include "ast/builder/builder_internal.h"
#include "grammar/syntax_error.h"
#include "result/error.h"

namespace zub::ast {

// Only text wrapped in backquotes is unescaped: the outer quotes are dropped and each doubled
// backquote inside becomes one, so `a``b` gives a`b. Any other text, including a lone backquote,
// is returned unchanged.
std::string unescape_symbol(std::string_view text) {
  if (text.size() < 2 || text.front() != '`' || text.back() != '`') return std::string(text);
  std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '`' && i + 1 < inner.size() && inner[i + 1] == '`') ++i;
  }
  return out;
}

namespace builder {

// Searches direct children only and returns the first one of the rule, or nullopt when there is
// none.
std::optional<RuleToken> find_inner(const RuleToken& token, Rule rule) {
  for (RuleToken child : token.children()) {
    if (child.rule() == rule) return child;
  }
  return std::nullopt;
}

// A token with no children raises a missing-element error that names the parent's rule.
RuleToken first_child(const RuleToken& token) {
  std::optional<RuleToken> child = token.children().peek();
  if (!child) throw_missing(grammar::rule_debug_name(token.rule()));
  return *child;
}

// Yields the child only when there is exactly one; no children or several give nullopt.
std::optional<RuleToken> only_child(const RuleToken& token) {
  RuleTokens children = token.children();
  std::optional<RuleToken> first = children.next();
  if (!first || !children.empty()) return std::nullopt;
  return first;
}

// False for the keyword rules listed here and true for every other rule.
bool is_operand_pair(const RuleToken& token) {
  switch (token.rule()) {
    case Rule::OR:
    case Rule::XOR:
    case Rule::AND:
    case Rule::NOT:
    case Rule::STARTS:
    case Rule::ENDS:
    case Rule::CONTAINS:
    case Rule::IN:
    case Rule::IS:
      return false;
    default:
      return true;
  }
}

// A token that is not itself a symbol takes the name of its first direct symbol child; without
// one, its own text is unescaped.
std::string symbol_name(const RuleToken& token) {
  if (token.rule() != Rule::symbol) {
    if (std::optional<RuleToken> s = find_inner(token, Rule::symbol)) return symbol_name(*s);
  }
  return unescape_symbol(token.text());
}

namespace {

// Length of the Unicode white-space character at the start of `s`, or 0.
size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  // ASCII space and the control bytes from tab through carriage return count as one byte each.
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto is = [&](std::string_view seq) { return s.substr(0, seq.size()) == seq; };
  if (is("\u0085") || is("\u00A0")) return 2;
  if (c == 0xE1 && is("\u1680")) return 3;
  if (c == 0xE2) {
    for (std::string_view seq :
         {"\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
          "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F"}) {
      if (is(seq)) return 3;
    }
  }
  if (c == 0xE3 && is("\u3000")) return 3;
  return 0;
}

// Length of the Unicode white-space character that ends `s`, or 0.
size_t trailing_space(std::string_view s) {
  // Steps back over up to three trailing bytes to find the lead byte of the last character, then
  // accepts it only if leading_space measures exactly that length; a trailing U+3000 gives 3, a
  // trailing plain letter gives 0.
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    std::string_view tail = s.substr(s.size() - len);
    if ((static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80) continue;  // not a lead byte
    return leading_space(tail) == len ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
  while (size_t n = leading_space(text)) text.remove_prefix(n);
  while (size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

// Returns the first index at or after i that is neither an ASCII blank nor inside a comment; an
// unclosed block comment runs to the end. Unlike trim_whitespace, only space, tab, CR and LF count
// here.
size_t skip_blanks(std::string_view text, size_t i) {
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (text.substr(i, 2) == "/*") {
      size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else if (text.substr(i, 2) == "//") {
      size_t eol = text.find_first_of("\r\n", i + 2);
      i = eol == std::string_view::npos ? text.size() : eol;
    } else {
      break;
    }
  }
  return i;
}

// Keeps every character outside blanks and comments, so " * .. 3 " becomes "*..3".
std::string strip_blanks(std::string_view text) {
  std::string out;
  for (size_t i = skip_blanks(text, 0); i < text.size(); i = skip_blanks(text, i + 1)) {
    out += text[i];
  }
  return out;
}

void throw_unexpected(std::string_view expected, Rule found) {
  throw ParseError::UnexpectedRule(std::string(expected),
                                   std::string(grammar::rule_debug_name(found)));
}

void throw_missing(std::string_view element) {
  throw ParseError::MissingRequiredElement(std::string(element));
}

BuildLimits& build_limits() {
  // One instance per thread, so builds on separate threads keep separate counters.
  thread_local BuildLimits limits;
  return limits;
}

void throw_build_limit(const RuleToken& token, std::string_view message) {
  // The error points at the token's start offset within its source.
  throw ParseError::Syntax(grammar::make_syntax_error(token.source(), token.start(), message));
}

}  // namespace builder
}  // namespace zub::ast
