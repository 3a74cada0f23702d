// The parse result: a tree of rule tokens over the query text.
//
// A token is one matched rule: its `Rule`, its byte span in the query text, its text and its
// children. All tokens of one parse share one immutable `TokenTree` (the query text plus a flat
// list of token records in text order), so a `RuleToken` or `RuleTokens` stays valid on its own
// for as long as it is held: copies share the tree, nothing dangles, and copying copies no
// records.
//
// Usage:
//   grammar::RuleTokens top = grammar::parse(query_text);   // throws ParseError on bad syntax
//   grammar::RuleToken script = *top.next();                // one `script` token
//   for (grammar::RuleToken child : script.children()) {    // statements, then EOI
//     if (child.rule() == grammar::Rule::statement) { ... child.text() ... }
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/rule.h"

namespace zub::grammar {

// One token of the flat list, in pre-order (a parent before its children). `next` is the index
// one past the token's last descendant, i.e. the index of its next sibling if there is one.
struct TokenRecord {
  uint32_t start = 0;  // byte offsets into the query text
  uint32_t end = 0;
  uint32_t next = 0;
  Rule rule = Rule::EOI;
};

struct TokenTree {
  std::string text;
  std::vector<TokenRecord> tokens;
};

class RuleTokens;

class RuleToken {
 public:
  RuleToken(std::shared_ptr<const TokenTree> tree, uint32_t index)
      : tree_(std::move(tree)), index_(index) {}

  Rule rule() const { return record().rule; }
  size_t start() const { return record().start; }
  size_t end() const { return record().end; }
  // The query text between start and end, exactly as written (may end in skipped blanks and
  // comments when the rule ended with an absent optional or repeated part).
  std::string_view text() const {
    const TokenRecord& r = record();
    return std::string_view(tree_->text).substr(r.start, r.end - r.start);
  }
  RuleTokens children() const;
  // The whole query text this token belongs to.
  const std::string& source() const { return tree_->text; }

 private:
  const TokenRecord& record() const { return tree_->tokens[index_]; }

  std::shared_ptr<const TokenTree> tree_;
  uint32_t index_;
};

// An ordered run of sibling tokens: the top level of a parse, or the children of one token.
class RuleTokens {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = RuleToken;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = RuleToken;

    iterator() = default;
    iterator(std::shared_ptr<const TokenTree> tree, uint32_t index)
        : tree_(std::move(tree)), index_(index) {}
    RuleToken operator*() const { return RuleToken(tree_, index_); }
    iterator& operator++() {
      index_ = tree_->tokens[index_].next;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& o) const { return index_ == o.index_; }

   private:
    std::shared_ptr<const TokenTree> tree_;
    uint32_t index_ = 0;
  };

  RuleTokens() = default;
  RuleTokens(std::shared_ptr<const TokenTree> tree, uint32_t begin, uint32_t end)
      : tree_(std::move(tree)), begin_(begin), end_(end) {}

  bool empty() const { return begin_ >= end_; }
  // Takes the next token off the front of the run; nullopt once exhausted.
  std::optional<RuleToken> next() {
    if (empty()) return std::nullopt;
    RuleToken t(tree_, begin_);
    begin_ = tree_->tokens[begin_].next;
    return t;
  }
  // The first token without taking it; nullopt when empty.
  std::optional<RuleToken> peek() const {
    if (empty()) return std::nullopt;
    return RuleToken(tree_, begin_);
  }
  // Number of siblings left (walks the run).
  size_t size() const {
    size_t n = 0;
    for (uint32_t i = begin_; i < end_; i = tree_->tokens[i].next) ++n;
    return n;
  }

  iterator begin() const { return iterator(tree_, begin_); }
  iterator end() const { return iterator(nullptr, end_); }

 private:
  std::shared_ptr<const TokenTree> tree_;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
};

inline RuleTokens RuleToken::children() const {
  return RuleTokens(tree_, index_ + 1, record().next);
}

}  // namespace zub::grammar
