// Path patterns of MATCH, CREATE, MERGE, EXISTS and pattern expressions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ast/binding.h"
#include "ast/box.h"

namespace zub::ast {

struct Expression;

// An insertion-ordered map from key to expression (map literals and inline property maps).
// Each key occurs once; the builder resolves repeated keys before the map is made.
class ExpressionMap {
 public:
  using Entry = std::pair<std::string, Expression>;

  ExpressionMap() = default;
  explicit ExpressionMap(std::vector<Entry> entries);  // out of line: Expression is incomplete here

  bool empty() const;
  size_t size() const;
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }

  // The value under `key`, or null. Linear: the maps written in queries are small.
  const Expression* find(std::string_view key) const;

 private:
  std::vector<Entry> entries_;
};

// Inline properties of a node or relationship pattern: a map literal or a parameter name.
struct Properties {
  // Alternative 0 is `Map`, alternative 1 is `Parameter` (the name without "$").
  std::variant<ExpressionMap, std::string> node;

  const ExpressionMap* map() const { return std::get_if<ExpressionMap>(&node); }
  const std::string* parameter() const { return std::get_if<std::string>(&node); }

  Slot parameter_slot = kNoSlot;  // for a parameter: its index in the parameter table
};

struct NodePattern {
  std::optional<std::string> variable;
  std::vector<std::string> labels;
  std::optional<Properties> properties;
  Slot slot = kNoSlot;  // set when there is a variable
  // True when the variable already holds a value when this element is matched (bound by an
  // earlier clause or earlier in the same pattern or clause): the element then only checks it.
  bool bound = false;
};

// The written range of a variable-length relationship; absent bounds are open.
struct RelationshipLength {
  std::optional<uint32_t> min;
  std::optional<uint32_t> max;
  bool min_explicit = false;
};

enum class Direction : uint8_t { Outgoing, Incoming, Both };

struct RelationshipPattern {
  std::optional<std::string> variable;
  std::vector<std::string> types;
  std::optional<RelationshipLength> length;  // absent: exactly one hop
  std::optional<Properties> properties;
  Direction direction = Direction::Both;
  Slot slot = kNoSlot;
  bool bound = false;
};

struct PatternChain {
  NodePattern start;
  // Each step: the relationship and the node it leads to.
  std::vector<std::pair<RelationshipPattern, NodePattern>> chain;
};

struct PatternElement;

struct ShortestPath {
  Box<PatternElement> element;
};

struct AllShortestPaths {
  Box<PatternElement> element;
};

struct PatternElement {
  enum class Kind : uint8_t { Chain, ShortestPath, AllShortestPaths };
  std::variant<PatternChain, ShortestPath, AllShortestPaths> node;

  Kind kind() const { return static_cast<Kind>(node.index()); }
  // The chain under any shortestPath / allShortestPaths wrappers.
  const PatternChain& chain() const;
};

struct PatternPart {
  std::optional<std::string> variable;  // the path variable of p = ...
  PatternElement element;
  Slot slot = kNoSlot;  // of the path variable
  // A part whose new names come in another order when it is left out (OPTIONAL MATCH) or created
  // (MERGE) than when it is matched: such a row gets `order_bit` in its slot `order_slot`
  // (executor/binder). 0 and kNoSlot when both orders are the same.
  Slot order_slot = kNoSlot;
  uint64_t order_bit = 0;
};

struct Pattern {
  std::vector<PatternPart> parts;

  // The names the pattern binds, in written order, duplicates kept: for each part its path
  // variable, then the chain's start node, then each step's relationship and node.
  std::vector<std::string> variables() const;
};

}  // namespace zub::ast
