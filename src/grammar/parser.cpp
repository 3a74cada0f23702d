#include "grammar/parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "grammar/grammar.h"
#include "grammar/syntax_error.h"
#include "result/error.h"

namespace zub::grammar {

namespace {

// Thrown inside the interpreter when rule calls nest deeper than kMaxRuleDepth or the parse's
// stack is spent; turned into a syntax error at the position reached.
struct NestingTooDeep {
  size_t position;
  size_t depth;  // the rule calls open when the parse gave up
};

uintptr_t frame_address() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

constexpr int64_t kNoAttempt = -1;

// Per rule and first byte (256: end of input), the rules recorded when the rule fails there
// without being able to begin: up to seven rule numbers in the low bytes and their count in the
// top byte; 0 while not yet known. Filled lazily by any parse; every thread computes the same
// value, so relaxed atomics suffice.
std::atomic<uint64_t> first_byte_failures[kRuleCount][257];

// What running one memoised rule at one position did: whether it matched, where it ended, the
// tokens it produced, and its effect on the failure record. That effect depends only on the
// furthest position `furthest` at which anything was recorded inside, and on what was recorded
// there (`expected`, `unexpected`): for a caller whose attempt position lies beyond `furthest` it
// is nothing; before it, the record becomes exactly those lists; at it, they are appended. (The
// per-rule bookkeeping only ever truncates lists back to lengths noted inside the rule.) So a
// replay from the memo leaves the error record as an unmemoised run would.
struct MemoEntry {
  uint32_t end = 0;
  bool matched = false;
  int64_t furthest = kNoAttempt;
  uint32_t expected_begin = 0, expected_len = 0;
  uint32_t unexpected_begin = 0, unexpected_len = 0;
  uint32_t root = 0;  // the token built on a match (arena index)
};

constexpr uint32_t kNone = UINT32_MAX;

// A token while the parse runs. Tokens live in an append-only arena and are linked, parent to
// first child and child to next sibling, so that undoing a failed element only relinks the end of
// a sibling list, and a memoised match re-enters the tree by one new root record that shares the
// (immutable) children of the first one. The final tree is laid out flat at the end.
struct ArenaToken {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t first_child = kNone;
  uint32_t next_sibling = kNone;
  Rule rule = Rule::EOI;
};

// The end of the sibling list being built; restoring it undoes everything appended since.
struct ListMark {
  uint32_t head = kNone;
  uint32_t tail = kNone;
};

// Open-addressing map from (rule, position) to a memo entry index. It works in the first `cap_`
// slots of a buffer that outlives the parse (see Scratch), so a parse clears only what it uses.
class MemoTable {
 public:
  struct Slot {
    uint64_t key = 0;  // stored key + 1, 0 for empty
    uint32_t value = 0;
  };

  explicit MemoTable(std::vector<Slot>& buffer) : slots_(buffer) {
    cap_ = 64;
    if (slots_.size() < cap_) slots_.resize(cap_);
    std::fill(slots_.begin(), slots_.begin() + cap_, Slot{});
  }

  // The entry index for `key`, or UINT32_MAX.
  uint32_t find(uint64_t key) const {
    size_t mask = cap_ - 1;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.key == 0) return UINT32_MAX;
      if (s.key == key + 1) return s.value;
    }
  }

  void insert(uint64_t key, uint32_t value) {
    if ((size_ + 1) * 2 > cap_) grow();
    place(key + 1, value);
    ++size_;
  }

 private:
  static size_t hash(uint64_t key) {
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(key >> 29);
  }
  void place(uint64_t stored, uint32_t value) {
    size_t mask = cap_ - 1;
    size_t i = hash(stored - 1) & mask;
    while (slots_[i].key != 0) i = (i + 1) & mask;
    slots_[i] = Slot{stored, value};
  }
  void grow() {
    std::vector<Slot> old(slots_.begin(), slots_.begin() + cap_);
    cap_ *= 2;
    if (slots_.size() < cap_) slots_.resize(cap_);
    std::fill(slots_.begin(), slots_.begin() + cap_, Slot{});
    for (const Slot& s : old) {
      if (s.key != 0) place(s.key, s.value);
    }
  }

  std::vector<Slot>& slots_;
  size_t cap_ = 0;
  size_t size_ = 0;
};

// The working buffers of a parse, kept per thread between parses: fresh memory costs page faults
// that would otherwise dominate the time of a parse. Buffers that grew beyond a modest size are
// released after use so a single huge query does not pin its memory.
struct Scratch {
  std::vector<ArenaToken> arena;
  std::vector<MemoTable::Slot> slots;
  std::vector<MemoEntry> entries;
  std::vector<uint8_t> memo_rules;
  std::vector<uint8_t> saved;
  std::vector<uint8_t> expected;
  std::vector<uint8_t> unexpected;
  bool in_use = false;

  void clear() {
    arena.clear();
    entries.clear();
    memo_rules.clear();
    saved.clear();
    expected.clear();
    unexpected.clear();
  }
  void trim() {
    constexpr size_t kKeepBytes = 4 << 20;
    if (arena.capacity() * sizeof(ArenaToken) > kKeepBytes) arena = {};
    if (slots.capacity() * sizeof(MemoTable::Slot) > kKeepBytes) slots = {};
    if (entries.capacity() * sizeof(MemoEntry) > kKeepBytes) entries = {};
    if (memo_rules.capacity() > kKeepBytes) memo_rules = {};
  }
};

enum class Lookahead : uint8_t { None, Positive, Negative };

class Interpreter {
 public:
  Interpreter(std::string_view text, const Grammar& g, bool memoise, size_t stack_bytes,
              Scratch& scratch)
      : text_(text),
        g_(g),
        memoise_(memoise),
        fast_fail_(memoise),
        arena_(scratch.arena),
        expected_(scratch.expected),
        unexpected_(scratch.unexpected),
        memo_(scratch.slots),
        entries_(scratch.entries),
        memo_rules_(scratch.memo_rules),
        saved_(scratch.saved) {
    const uintptr_t here = frame_address();
    stack_floor_ = here > stack_bytes ? here - stack_bytes : 0;
  }

  bool run(Rule start) { return call(start); }
  size_t calls() const { return calls_; }

  // The tokens of a successful parse, laid out in pre-order with next-sibling indices.
  std::vector<TokenRecord> flat_tokens() const {
    size_t count = 0;
    {
      std::vector<uint32_t> stack{list_.head};
      while (!stack.empty()) {
        uint32_t c = stack.back();
        stack.pop_back();
        for (; c != kNone; c = arena_[c].next_sibling) {
          ++count;
          if (arena_[c].first_child != kNone) stack.push_back(arena_[c].first_child);
        }
      }
    }
    std::vector<TokenRecord> out;
    out.reserve(count);
    std::vector<uint32_t> open;    // out indices of tokens whose children are being written
    std::vector<uint32_t> cursor;  // per level, the next arena token to write
    cursor.push_back(list_.head);
    while (!cursor.empty()) {
      uint32_t c = cursor.back();
      if (c == kNone) {
        cursor.pop_back();
        if (!open.empty()) {
          out[open.back()].next = static_cast<uint32_t>(out.size());
          open.pop_back();
        }
        continue;
      }
      const ArenaToken& t = arena_[c];
      cursor.back() = t.next_sibling;
      out.push_back(TokenRecord{t.start, t.end, 0, t.rule});
      open.push_back(static_cast<uint32_t>(out.size() - 1));
      cursor.push_back(t.first_child);
    }
    return out;
  }
  size_t attempt_position() const { return attempt_ < 0 ? 0 : static_cast<size_t>(attempt_); }
  std::vector<uint16_t> expected() const { return {expected_.begin(), expected_.end()}; }
  std::vector<uint16_t> unexpected() const { return {unexpected_.begin(), unexpected_.end()}; }

 private:
  // --- characters -------------------------------------------------------------------------

  // Length in bytes of the character at pos_ (1 for a stray byte), 0 at the end.
  size_t char_len() const {
    if (pos_ >= text_.size()) return 0;
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (pos_ + n > text_.size()) return 1;
    for (size_t i = 1; i < n; ++i) {
      if ((static_cast<unsigned char>(text_[pos_ + i]) & 0xC0) != 0x80) return 1;
    }
    return n;
  }

  uint32_t code_point(size_t len) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text_.data() + pos_);
    switch (len) {
      case 2:
        return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      case 3:
        return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      case 4:
        return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
               (p[3] & 0x3Fu);
      default:
        return p[0];
    }
  }

  static bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }

  // The implicit skip: WHITESPACE* ~ (COMMENT ~ WHITESPACE*)*, only in non-atomic mode.
  void skip() {
    if (atomic_) return;
    const size_t n = text_.size();
    for (;;) {
      while (pos_ < n) {
        char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        ++pos_;
      }
      if (pos_ + 1 < n && text_[pos_] == '/' && text_[pos_ + 1] == '*') {
        size_t close = text_.find("*/", pos_ + 2);
        if (close == std::string_view::npos) return;  // an unclosed comment is not skipped
        pos_ = close + 2;
        continue;
      }
      if (pos_ + 1 < n && text_[pos_] == '/' && text_[pos_ + 1] == '/') {
        pos_ += 2;
        while (pos_ < n && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
        continue;
      }
      return;
    }
  }

  // --- matching ---------------------------------------------------------------------------

  bool match(uint32_t index) {
    const Node& node = g_.nodes[index];
    switch (node.op) {
      case Op::Seq: {
        size_t start = pos_;
        ListMark mark = list_;
        for (uint32_t i = 0; i < node.b; ++i) {
          if (i > 0) skip();
          if (!match(g_.kids[node.a + i])) {
            pos_ = start;
            undo(mark);
            return false;
          }
        }
        return true;
      }
      case Op::Choice: {
        for (uint32_t i = 0; i < node.b; ++i) {
          if (match(g_.kids[node.a + i])) return true;
        }
        return false;
      }
      case Op::Opt:
        match(node.a);
        return true;
      case Op::Plus:
        // `a+` is `a ~ a*`: the skip after the first match stays consumed even when no further
        // match follows, so the rule's token may end in blanks or comments.
        if (!match(node.a)) return false;
        skip();
        return repeat(node.a);
      case Op::Star:
        return repeat(node.a);
      case Op::Not: {
        size_t start = pos_;
        Lookahead saved = lookahead_;
        lookahead_ = saved == Lookahead::Negative ? Lookahead::Positive : Lookahead::Negative;
        bool inner = match(node.a);
        lookahead_ = saved;
        pos_ = start;
        return !inner;
      }
      case Op::Lit: {
        if (text_.size() - pos_ < node.b) return false;
        if (std::memcmp(text_.data() + pos_, g_.literals.data() + node.a, node.b) != 0) {
          return false;
        }
        pos_ += node.b;
        return true;
      }
      case Op::ILit: {
        if (text_.size() - pos_ < node.b) return false;
        for (uint32_t i = 0; i < node.b; ++i) {
          char c = text_[pos_ + i];
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
          if (c != g_.literals[node.a + i]) return false;
        }
        pos_ += node.b;
        return true;
      }
      case Op::Range: {
        size_t len = char_len();
        if (len == 0) return false;
        uint32_t cp = code_point(len);
        if (cp < node.a || cp > node.b) return false;
        pos_ += len;
        return true;
      }
      case Op::Any: {
        size_t len = char_len();
        if (len == 0) return false;
        pos_ += len;
        return true;
      }
      case Op::Alnum:
        if (pos_ < text_.size() && is_alnum(text_[pos_])) {
          ++pos_;
          return true;
        }
        return false;
      case Op::Soi:
        return pos_ == 0;
      case Op::Eoi:
        return pos_ == text_.size();
      case Op::Call:
        return call(node.rule);
    }
    return false;
  }

  // `a*`: rounds of the element, each round after the first preceded by the skip; a failed
  // round gives back its skip too. Always succeeds.
  bool repeat(uint32_t element) {
    bool first = true;
    for (;;) {
      size_t start = pos_;
      ListMark mark = list_;
      if (!first) skip();
      if (!match(element)) {
        pos_ = start;
        undo(mark);
        return true;
      }
      // A round that matched nothing would repeat forever; no repeated element of this grammar
      // can, but stop rather than hang if one ever did.
      if (pos_ == start) return true;
      first = false;
    }
  }

  // --- rules ------------------------------------------------------------------------------

  bool call(Rule rule) {
    ++calls_;
    const RuleKind kind = g_.kind[rule_number(rule)];
    const uint32_t body = g_.body[rule_number(rule)];
    if (kind == RuleKind::Silent) {
      if (rule == Rule::WHITESPACE || rule == Rule::COMMENT) {
        bool saved = atomic_;
        atomic_ = true;
        bool ok = match(body);
        atomic_ = saved;
        return ok;
      }
      return match(body);
    }
    if (fast_fail_ && lookahead_ == Lookahead::None && !g_.nullable[rule_number(rule)]) {
      const unsigned byte = pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 256u;
      if (!g_.first[rule_number(rule)].test(byte)) return fail_at_first_byte(rule, body, byte);
    }
    if (++depth_ > kMaxRuleDepth || frame_address() < stack_floor_) {
      throw NestingTooDeep{pos_, depth_ - 1};
    }
    bool ok;
    if (memoise_ && !atomic_ && lookahead_ == Lookahead::None && g_.memoised[rule_number(rule)]) {
      ok = call_memoised(rule, body);
    } else {
      ok = call_plain(rule, kind, body);
    }
    --depth_;
    return ok;
  }

  // The rule wrapper: token markers and the recording of failed rules for the error message.
  // What it keeps across the recursion is packed into one small record (see call_memoised).
  struct RuleFrame {
    uint32_t start;
    uint32_t e0;
    uint32_t u0;
    ListMark outer;
    bool produce;
    bool saved_atomic;
  };

  bool call_plain(Rule rule, RuleKind kind, uint32_t body) {
    RuleFrame f = open_rule(kind);
    const bool ok = match(body);
    return close_rule(rule, f, ok);
  }

  [[gnu::noinline]] RuleFrame open_rule(RuleKind kind) {
    RuleFrame f;
    f.start = static_cast<uint32_t>(pos_);
    const bool at_attempt = attempt_ == static_cast<int64_t>(pos_);
    f.e0 = at_attempt ? static_cast<uint32_t>(expected_.size()) : 0;
    f.u0 = at_attempt ? static_cast<uint32_t>(unexpected_.size()) : 0;
    f.outer = list_;
    f.produce = lookahead_ == Lookahead::None && !atomic_;
    if (f.produce) list_ = ListMark{};  // the rule's own children
    f.saved_atomic = atomic_;
    if (kind == RuleKind::Atomic) atomic_ = true;
    return f;
  }

  [[gnu::noinline]] bool close_rule(Rule rule, const RuleFrame& f, bool ok) {
    atomic_ = f.saved_atomic;
    const uint32_t children = list_.head;
    list_ = f.outer;
    if (ok) {
      if (lookahead_ == Lookahead::Negative) record(rule, f.start, f.e0, f.u0);
      if (f.produce) {
        arena_.push_back(ArenaToken{f.start, static_cast<uint32_t>(pos_), children, kNone, rule});
        append(static_cast<uint32_t>(arena_.size() - 1));
      }
    } else {
      if (lookahead_ != Lookahead::Negative) record(rule, f.start, f.e0, f.u0);
      pos_ = f.start;
    }
    return ok;
  }

  void append(uint32_t token) {
    if (list_.tail == kNone) {
      list_.head = token;
    } else {
      arena_[list_.tail].next_sibling = token;
    }
    list_.tail = token;
  }

  void undo(ListMark mark) {
    list_ = mark;
    if (list_.tail != kNone) arena_[list_.tail].next_sibling = kNone;
  }

  [[gnu::noinline]] void record(Rule rule, size_t start, size_t e0, size_t u0) {
    if (atomic_) return;
    const int64_t p = static_cast<int64_t>(start);
    const size_t s0 = e0 + u0;
    const size_t s = attempt_ == p ? expected_.size() + unexpected_.size() : 0;
    if (s > s0 && s - s0 == 1) return;  // the one rule recorded inside stands for this one
    if (p == attempt_) {
      expected_.resize(e0);
      unexpected_.resize(u0);
    }
    if (p > attempt_) {
      expected_.clear();
      unexpected_.clear();
      attempt_ = p;
    }
    if (p == attempt_) {
      (lookahead_ == Lookahead::Negative ? unexpected_ : expected_).push_back(rule_number(rule));
    }
  }

  // The recursive road (call, call_memoised, run_captured, call_plain, match) keeps small frames:
  // the parse stack at the nesting limit must fit a 512 KB thread with the rest of the query's
  // road. Work done before or after the recursion sits in functions kept out of line.
  [[gnu::noinline]] bool call_memoised(Rule rule, uint32_t body) {
    const uint64_t key = (static_cast<uint64_t>(pos_) << 8) | rule_number(rule);
    const uint32_t found = memo_.find(key);
    if (found != UINT32_MAX) return replay(entries_[found]);
    const MemoEntry m = run_captured(rule, body);
    remember(key, m);
    return m.matched;
  }

  [[gnu::noinline]] bool replay(const MemoEntry& m) {
    apply_effect(m);
    if (m.matched) {
      ArenaToken root = arena_[m.root];
      root.next_sibling = kNone;
      arena_.push_back(root);
      append(static_cast<uint32_t>(arena_.size() - 1));
      pos_ = m.end;
    }
    return m.matched;
  }

  [[gnu::noinline]] void remember(uint64_t key, const MemoEntry& m) {
    entries_.push_back(m);
    memo_.insert(key, static_cast<uint32_t>(entries_.size() - 1));
  }

  // A rule that cannot match at this byte fails without consuming anything, and what it records
  // depends only on the rule and the byte. That record is computed once per process and reused.
  [[gnu::noinline]] bool fail_at_first_byte(Rule rule, uint32_t body, unsigned byte) {
    if (atomic_) return false;  // nothing is recorded in atomic mode
    std::atomic<uint64_t>& slot = first_byte_failures[rule_number(rule)][byte];
    uint64_t packed = slot.load(std::memory_order_relaxed);
    if (packed != 0) {
      const int64_t p = static_cast<int64_t>(pos_);
      if (attempt_ > p) return false;
      if (attempt_ < p) {
        attempt_ = p;
        expected_.clear();
        unexpected_.clear();
      }
      const size_t n = packed >> 56;
      for (size_t i = 0; i < n; ++i) expected_.push_back(static_cast<uint8_t>(packed >> (8 * i)));
      return false;
    }
    const size_t rules_mark = memo_rules_.size();
    MemoEntry m = run_captured(rule, body);
    if (!m.matched && m.furthest == static_cast<int64_t>(pos_) && m.unexpected_len == 0 &&
        m.expected_len >= 1 && m.expected_len <= 7) {
      packed = static_cast<uint64_t>(m.expected_len) << 56;
      for (size_t i = 0; i < m.expected_len; ++i) {
        packed |= static_cast<uint64_t>(memo_rules_[m.expected_begin + i]) << (8 * i);
      }
      slot.store(packed, std::memory_order_relaxed);
    }
    memo_rules_.resize(rules_mark);
    return m.matched;
  }

  // Runs a rule on a fresh failure record so that its own effect on the record can be captured,
  // then merges that effect into the record the caller had.
  [[gnu::noinline]] MemoEntry run_captured(Rule rule, uint32_t body) {
    const int64_t saved_attempt = attempt_;
    const size_t saved_begin = saved_.size();
    saved_.insert(saved_.end(), expected_.begin(), expected_.end());
    const size_t saved_expected = expected_.size();
    saved_.insert(saved_.end(), unexpected_.begin(), unexpected_.end());
    attempt_ = kNoAttempt;
    expected_.clear();
    unexpected_.clear();

    const bool ok = call_plain(rule, g_.kind[rule_number(rule)], body);

    MemoEntry m;
    m.matched = ok;
    m.end = static_cast<uint32_t>(pos_);
    m.furthest = attempt_;
    m.expected_begin = static_cast<uint32_t>(memo_rules_.size());
    m.expected_len = static_cast<uint32_t>(expected_.size());
    memo_rules_.insert(memo_rules_.end(), expected_.begin(), expected_.end());
    m.unexpected_begin = static_cast<uint32_t>(memo_rules_.size());
    m.unexpected_len = static_cast<uint32_t>(unexpected_.size());
    memo_rules_.insert(memo_rules_.end(), unexpected_.begin(), unexpected_.end());
    if (ok) m.root = list_.tail;

    const int64_t furthest = attempt_;
    if (furthest == kNoAttempt || saved_attempt > furthest) {
      attempt_ = saved_attempt;
      expected_.assign(saved_.begin() + saved_begin, saved_.begin() + saved_begin + saved_expected);
      unexpected_.assign(saved_.begin() + saved_begin + saved_expected, saved_.end());
    } else if (saved_attempt == furthest) {
      prepend_capped(expected_, saved_.begin() + saved_begin,
                     saved_.begin() + saved_begin + saved_expected);
      prepend_capped(unexpected_, saved_.begin() + saved_begin + saved_expected, saved_.end());
    }
    // saved_attempt < furthest: the captured lists are the result as they stand.
    saved_.resize(saved_begin);
    return m;
  }

  void apply_effect(const MemoEntry& m) {
    if (m.furthest == kNoAttempt || attempt_ > m.furthest) return;
    const auto e = memo_rules_.begin() + m.expected_begin;
    const auto u = memo_rules_.begin() + m.unexpected_begin;
    if (attempt_ < m.furthest) {
      attempt_ = m.furthest;
      expected_.assign(e, e + m.expected_len);
      unexpected_.assign(u, u + m.unexpected_len);
    } else {
      append_capped(expected_, e, e + m.expected_len);
      append_capped(unexpected_, u, u + m.unexpected_len);
    }
  }

  // The failure record keeps every rule recorded, repeats included (whether a rule recorded
  // exactly one rule inside decides whether it is recorded itself). Replaying memoised effects can
  // double a list per nesting level, so past kRecordCap entries repeats are no longer added: the
  // message (a sorted set of rule names) stays the same, and work and memory stay bounded.
  static constexpr size_t kRecordCap = 256;

  template <class It>
  static void append_capped(std::vector<uint8_t>& list, It first, It last) {
    if (list.size() + size_t(last - first) <= kRecordCap) {
      list.insert(list.end(), first, last);
      return;
    }
    for (; first != last; ++first) {
      if (list.size() < kRecordCap || std::find(list.begin(), list.end(), *first) == list.end()) {
        list.push_back(*first);
      }
    }
  }

  template <class It>
  static void prepend_capped(std::vector<uint8_t>& list, It first, It last) {
    if (list.size() + size_t(last - first) <= kRecordCap) {
      list.insert(list.begin(), first, last);
      return;
    }
    std::vector<uint8_t> merged(first, last);
    append_capped(merged, list.begin(), list.end());
    list.swap(merged);
  }

  std::string_view text_;
  const Grammar& g_;
  const bool memoise_;
  const bool fast_fail_;
  size_t pos_ = 0;
  bool atomic_ = false;
  Lookahead lookahead_ = Lookahead::None;
  size_t depth_ = 0;
  uintptr_t stack_floor_ = 0;  // below this frame address the parse refuses to go deeper
  size_t calls_ = 0;
  std::vector<ArenaToken>& arena_;
  ListMark list_;

  int64_t attempt_ = 0;
  std::vector<uint8_t>& expected_;
  std::vector<uint8_t>& unexpected_;

  MemoTable memo_;
  std::vector<MemoEntry>& entries_;
  std::vector<uint8_t>& memo_rules_;
  std::vector<uint8_t>& saved_;  // callers' failure records while a memoised rule runs
};

}  // namespace

RuleTokens parse(std::string_view text, Rule start, ParseOptions options) {
  if (text.size() >= std::numeric_limits<uint32_t>::max()) {
    throw Error::InvalidArgument("query text is too long (4 GiB or more)");
  }
  const Grammar& g = grammar();
  thread_local Scratch per_thread;
  Scratch local;
  Scratch& scratch = per_thread.in_use ? local : per_thread;
  scratch.in_use = true;
  scratch.clear();
  struct Release {
    Scratch& s;
    ~Release() {
      s.in_use = false;
      s.trim();
    }
  } release{scratch};

  Interpreter interp(text, g, options.memoise, options.stack_bytes, scratch);
  bool ok;
  try {
    ok = interp.run(start);
    if (options.rule_calls != nullptr) *options.rule_calls = interp.calls();
  } catch (const NestingTooDeep& e) {
    throw ParseError::Syntax(make_syntax_error(
        text, e.position,
        fmt::format("query nested too deeply (more than {} nested grammar rules)", e.depth)));
  }
  if (!ok) {
    throw ParseError::Syntax(
        make_syntax_error(text, interp.attempt_position(), interp.expected(), interp.unexpected()));
  }
  auto tree = std::make_shared<TokenTree>();
  tree->text = std::string(text);
  tree->tokens = interp.flat_tokens();
  const uint32_t count = static_cast<uint32_t>(tree->tokens.size());
  return RuleTokens(std::move(tree), 0, count);
}

}  // namespace zub::grammar
