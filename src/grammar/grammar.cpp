/*
 * Compiles the grammar text into a flat node table and computes each rule's first bytes and
 * whether it may match empty. compile_grammar reads one "name = definition" line per rule.
 * DefinitionReader appends nodes, child index lists and literal bytes to the shared Grammar arrays
 * and returns the root index stored as the rule's body. The compiler then requires every rule to
 * be defined, marks rules to memoise, records rule kinds and runs FirstSets to a fixpoint.
 * grammar() compiles once and keeps the result in a function-local static.
 */
#include "grammar/grammar.h"

#include <fmt/format.h>

#include <cctype>
#include <string_view>

#include "result/error.h"

namespace zub::grammar {

namespace {

// A recursive-descent reader of one definition:
//   choice  := seq ("|" seq)*
//   seq     := prefix ("~" prefix)*
//   prefix  := "!" prefix | postfix
//   postfix := primary ("?" | "*" | "+")*
//   primary := "(" choice ")" | string | "^" string | char ".." char | KW "(" string ")" | name
class DefinitionReader {
 public:
  // Indices it returns point into the shared g_.nodes, so nodes appended for earlier rules stay
  // valid; calls name a rule, not a body index.
  DefinitionReader(Grammar& g, std::string_view rule, std::string_view text)
      : g_(g), rule_(rule), text_(text) {}

  // The whole definition must be consumed; leftover text after trailing spaces is an error.
  uint32_t read() {
    uint32_t root = choice();
    blank();
    if (pos_ != text_.size()) fail("unexpected text");
    return root;
  }

 private:
  // The message carries the rule name, the offset pos_ and the full definition text.
  [[noreturn]] void fail(std::string_view what) {
    throw Error::Internal(
        fmt::format("grammar rule {}: {} at offset {} of \"{}\"", rule_, what, pos_, text_));
  }

  // Only spaces are skipped inside a definition; a tab is not blank here.
  void blank() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool eat(char c) {
    blank();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  uint32_t add(Node n) {
    g_.nodes.push_back(n);
    return static_cast<uint32_t>(g_.nodes.size() - 1);
  }
  // A lone item is returned as is, so a single element is never wrapped in a one-item Seq or
  // Choice. Otherwise children are stored contiguously in kids: `a` is the first position and `b`
  // the count; with kids empty, "x ~ y ~ z" gives a=0, b=3.
  uint32_t add_list(Op op, const std::vector<uint32_t>& items) {
    if (items.size() == 1) return items[0];
    Node n;
    n.op = op;
    n.a = static_cast<uint32_t>(g_.kids.size());
    n.b = static_cast<uint32_t>(items.size());
    g_.kids.insert(g_.kids.end(), items.begin(), items.end());
    return add(n);
  }
  // Literal bytes are appended to g_.literals; `a` is the offset and `b` the length, so "" gives
  // b=0, which FirstSets treats as matching empty.
  uint32_t add_literal(Op op, const std::string& s) {
    Node n;
    n.op = op;
    n.a = static_cast<uint32_t>(g_.literals.size());
    n.b = static_cast<uint32_t>(s.size());
    g_.literals += s;
    return add(n);
  }

  // Precedence from loosest: `|`, then `~`, then `!`, then the postfix operators.
  uint32_t choice() {
    std::vector<uint32_t> alts{seq()};
    while (eat('|')) alts.push_back(seq());
    return add_list(Op::Choice, alts);
  }
  uint32_t seq() {
    std::vector<uint32_t> items{prefix()};
    while (eat('~')) items.push_back(prefix());
    return add_list(Op::Seq, items);
  }
  uint32_t prefix() {
    if (eat('!')) {
      Node n;
      n.op = Op::Not;
      n.a = prefix();
      return add(n);
    }
    return postfix();
  }
  // Postfix operators stack outward: "x?*" becomes Star over Opt over x.
  uint32_t postfix() {
    uint32_t node = primary();
    for (;;) {
      Op op;
      if (eat('?')) {
        op = Op::Opt;
      } else if (eat('*')) {
        op = Op::Star;
      } else if (eat('+')) {
        op = Op::Plus;
      } else {
        return node;
      }
      Node n;
      n.op = op;
      n.a = node;
      node = add(n);
    }
  }

  // A backslash makes the next character literal and is itself dropped, so \" keeps a quote and \n
  // yields 'n'; a backslash at the very end is reported as unterminated.
  std::string quoted() {
    if (!eat('"')) fail("expected a quoted text");
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      if (text_[pos_] == '\\') ++pos_;
      if (pos_ >= text_.size()) break;
      out += text_[pos_++];
    }
    if (pos_ >= text_.size()) fail("unterminated quoted text");
    ++pos_;
    return out;
  }
  // After the opening quote, pos_ is on the character and pos_ + 1 must be the closing quote; both
  // are consumed. Spaces before the opening quote are skipped by eat.
  uint32_t character() {
    // 'c' with c a single ASCII character (all ranges of this grammar are ASCII).
    if (!eat('\'') || pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\'') fail("bad character");
    uint32_t c = static_cast<unsigned char>(text_[pos_]);
    pos_ += 2;
    return c;
  }
  // Lowers ASCII letters only, independent of locale; ^ and KW literals are stored this way.
  static std::string lower(std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
  }
  uint32_t range(uint32_t lo, uint32_t hi) {
    Node n;
    n.op = Op::Range;
    n.a = lo;
    n.b = hi;
    return add(n);
  }
  uint32_t simple(Op op) {
    Node n;
    n.op = op;
    return add(n);
  }

  uint32_t primary() {
    blank();
    if (pos_ >= text_.size()) fail("unexpected end");
    char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      uint32_t inner = choice();
      if (!eat(')')) fail("expected )");
      return inner;
    }
    if (c == '"') return add_literal(Op::Lit, quoted());
    if (c == '^') {
      ++pos_;
      return add_literal(Op::ILit, lower(quoted()));
    }
    // A range is written 'a'..'z'; its bounds are single byte values, not checked to be in order.
    if (c == '\'') {
      uint32_t lo = character();
      blank();
      if (text_.substr(pos_, 2) != "..") fail("expected ..");
      pos_ += 2;
      uint32_t hi = character();
      return range(lo, hi);
    }
    size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
      ++pos_;
    }
    std::string_view name = text_.substr(start, pos_ - start);
    if (name.empty()) fail("expected an element");
    // KW("match") becomes a case-insensitive literal followed by a lookahead that fails on an
    // alphanumeric, so it does not match the start of "matches".
    if (name == "KW") {
      if (!eat('(')) fail("expected ( after KW");
      uint32_t word = add_literal(Op::ILit, lower(quoted()));
      if (!eat(')')) fail("expected ) after KW");
      Node no;
      no.op = Op::Not;
      no.a = simple(Op::Alnum);
      return add_list(Op::Seq, {word, add(no)});
    }
    if (name == "SOI") return simple(Op::Soi);
    if (name == "ANY") return simple(Op::Any);
    if (name == "ALNUM") return simple(Op::Alnum);
    if (name == "DIGIT") return range('0', '9');
    // Any other name must be a known rule; storing the rule rather than its body lets a definition
    // call a rule whose line comes later.
    auto rule = rule_from_name(name);
    if (!rule) fail(fmt::format("unknown rule {}", name));
    Node n;
    n.op = Op::Call;
    n.rule = *rule;
    return add(n);
  }

  Grammar& g_;
  std::string_view rule_;
  std::string_view text_;
  size_t pos_ = 0;
};

// Fixpoint computation of `first` and `nullable` over the node table.
class FirstSets {
 public:
  explicit FirstSets(Grammar& g) : g_(g) {}

  // Repeats passes over all rules until none gains a first byte or becomes nullable. The sets only
  // grow (|= and ||), so the loop ends. Bit 256 stands for end of input.
  void compute() {
    bool changed = true;
    while (changed) {
      changed = false;
      for (size_t r = 0; r < kRuleCount; ++r) {
        std::bitset<257> f;
        bool n = visit(g_.body[r], f);
        if (f != g_.first[r] || n != g_.nullable[r]) {
          g_.first[r] |= f;
          g_.nullable[r] = g_.nullable[r] || n;
          changed = true;
        }
      }
    }
  }

 private:
  // Adds the node's first bytes to `f`; returns whether it may match empty. Zero-width tests
  // (lookahead, SOI, EOI) count as possibly empty, which only makes the sets larger.
  bool visit(uint32_t index, std::bitset<257>& f) {
    const Node& node = g_.nodes[index];
    switch (node.op) {
      // First bytes accumulate while the elements so far may match empty; the first element that
      // cannot ends the scan. Example: for "a"? ~ "b", `f` gets 'a', the skip bytes, then 'b', and
      // the sequence is not nullable.
      case Op::Seq:
        for (uint32_t i = 0; i < node.b; ++i) {
          if (!visit(g_.kids[node.a + i], f)) return false;
          // The implicit skip may run before the next element.
          for (unsigned char c : {' ', '\t', '\r', '\n', '/'}) f.set(c);
        }
        return true;
      case Op::Choice: {
        bool n = false;
        for (uint32_t i = 0; i < node.b; ++i) n = visit(g_.kids[node.a + i], f) || n;
        return n;
      }
      // Optional and repeated elements may always match empty; their inner nullability does not
      // matter.
      case Op::Opt:
      case Op::Star:
        visit(node.a, f);
        return true;
      case Op::Plus:
        // `a+` is `a ~ a*`: after an empty first match the skip may run.
        if (!visit(node.a, f)) return false;
        for (unsigned char c : {' ', '\t', '\r', '\n', '/'}) f.set(c);
        return true;
      // Lookahead and start of input add no bytes; only Eoi adds the end-of-input bit.
      case Op::Not:
      case Op::Soi:
      case Op::Eoi:
        if (node.op == Op::Eoi) f.set(256);
        return true;
      case Op::Lit:
      case Op::ILit: {
        // An ILit is stored lowercased, so the uppercase form of its first letter is added too.
        if (node.b == 0) return true;
        unsigned char c = static_cast<unsigned char>(g_.literals[node.a]);
        f.set(c);
        if (node.op == Op::ILit && c >= 'a' && c <= 'z') f.set(c - 'a' + 'A');
        return false;
      }
      // Bytes below 0x80 are set one by one; an upper bound of 0x80 or more adds every byte from
      // 0x80 to 0xFF.
      case Op::Range:
        for (uint32_t c = node.a; c <= node.b && c < 0x80; ++c) f.set(c);
        if (node.b >= 0x80) {
          for (uint32_t c = 0x80; c < 256; ++c) f.set(c);
        }
        return false;
      case Op::Any:
        for (uint32_t c = 0; c < 256; ++c) f.set(c);
        return false;
      case Op::Alnum:
        for (uint32_t c = 0; c < 128; ++c) {
          if (std::isalnum(static_cast<int>(c))) f.set(c);
        }
        return false;
      // Uses the called rule's sets as computed so far, which is why compute repeats until nothing
      // changes.
      case Op::Call:
        f |= g_.first[rule_number(node.rule)];
        return g_.nullable[rule_number(node.rule)];
    }
    return true;
  }

  Grammar& g_;
};

}  // namespace

// Node 0 is EOI's end-of-input test, set up before any definition is read.
Grammar compile_grammar(const char* text) {
  Grammar g;
  std::array<bool, kRuleCount> defined{};
  // EOI has no definition line: its body is the end-of-input test.
  g.nodes.push_back(Node{Op::Eoi, Rule::EOI, 0, 0});
  g.body[rule_number(Rule::EOI)] = 0;
  defined[rule_number(Rule::EOI)] = true;

  std::string_view all(text);
  size_t pos = 0;
  // Definitions are split on '\n'; empty lines are skipped and every other line must contain " =
  // ".
  while (pos < all.size()) {
    size_t eol = all.find('\n', pos);
    if (eol == std::string_view::npos) eol = all.size();
    std::string_view line = all.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.empty()) continue;
    size_t eq = line.find(" = ");
    if (eq == std::string_view::npos) {
      throw Error::Internal(fmt::format("grammar line without \" = \": {}", line));
    }
    std::string_view name = line.substr(0, eq);
    auto rule = rule_from_name(name);
    if (!rule) throw Error::Internal(fmt::format("grammar defines unknown rule {}", name));
    if (defined[rule_number(*rule)]) {
      throw Error::Internal(fmt::format("grammar defines rule {} twice", name));
    }
    defined[rule_number(*rule)] = true;
    // The reader's rule name and text are views into `text`, which outlives the call.
    g.body[rule_number(*rule)] = DefinitionReader(g, name, line.substr(eq + 3)).read();
  }
  for (size_t i = 0; i < kRuleCount; ++i) {
    if (!defined[i]) {
      throw Error::Internal(
          fmt::format("grammar lacks rule {}", rule_debug_name(static_cast<Rule>(i))));
    }
  }
  // Memoise the rules through which every recursion of the grammar passes, and those that
  // several alternatives retry at one position (the bracket forms of `atom`, the contents of an
  // index, a parenthesised pattern or expression). Each costs a table look-up per call, so the set
  // stays small; it is enough for every input to parse in time linear in its length.
  for (Rule r :
       {Rule::expression, Rule::atom, Rule::property_or_labels_expression, Rule::bracket_expression,
        Rule::filter_expression, Rule::node_pattern, Rule::pattern_element,
        Rule::relationships_pattern, Rule::function_invocation, Rule::regular_query}) {
    g.memoised[rule_number(r)] = true;
  }
  for (size_t i = 0; i < kRuleCount; ++i) g.kind[i] = rule_kind(static_cast<Rule>(i));
  // Runs after all bodies are read, since Call nodes read the sets of rules defined later.
  FirstSets(g).compute();
  return g;
}

const Grammar& grammar() {
  // Compiled on first use; a compile error propagates out of this call.
  static const Grammar g = compile_grammar(kGrammarText);
  return g;
}

}  // namespace zub::grammar
