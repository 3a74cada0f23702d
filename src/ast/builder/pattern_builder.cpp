// Path patterns: parts, chains, node and relationship patterns, ranges, inline properties.
#include <limits>

#include "ast/builder/builder_internal.h"
#include "result/error.h"

namespace zub::ast::builder {
namespace {

PatternElement build_pattern_element(const RuleToken& token);

// Inline properties are either a map literal or a parameter, and only the first child is examined;
// any other rule there raises an unexpected-rule error.
Properties build_properties(const RuleToken& token) {
  RuleToken child = first_child(token);
  if (child.rule() == Rule::map_literal) return Properties{build_map_literal(child)};
  if (child.rule() == Rule::parameter) return Properties{build_parameter(child)};
  throw_unexpected("map or parameter", child.rule());
}

// Variable, labels and properties are each optional; children of other rules are ignored, and a
// repeated rule overwrites the earlier one.
NodePattern build_node_pattern(const RuleToken& token) {
  NodePattern node;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::symbol) {
      node.variable = symbol_name(child);
    } else if (child.rule() == Rule::node_labels) {
      node.labels = build_node_labels(child);
    } else if (child.rule() == Rule::properties) {
      node.properties = build_properties(child);
    }
  }
  return node;
}

// A range bound: any integer literal form, refused when it does not fit an unsigned 32-bit count.
uint32_t range_bound(const RuleToken& token) {
  std::string_view text = token.text();
  int64_t value = 0;
  // Any literal that parse_integer_literal rejects becomes -1, so it gives the same range-bound
  // error as a negative or oversized value.
  try {
    value = parse_integer_literal(text);
  } catch (const ParseError&) {
    value = -1;
  }
  // The comparison runs in int64_t, so 4294967295 passes while 4294967296 is refused.
  if (value < 0 || value > std::numeric_limits<uint32_t>::max()) {
    throw ParseError::RangeBoundAboveLimit(std::string(text), std::numeric_limits<uint32_t>::max());
  }
  return static_cast<uint32_t>(value);
}

// "*", "*n", "*n..", "*..m", "*n..m", "*..": a lone bound is the lower one unless ".." stands
// before it, and fixes both bounds when no ".." is written at all.
RelationshipLength build_range(const RuleToken& token) {
  // Only the integer literals are taken as bounds; the star and dots are found by reading the
  // source text around them.
  std::vector<RuleToken> bounds;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::integer_literal) bounds.push_back(child);
  }
  RelationshipLength length;
  // start() and end() are offsets into this source, so the slices below recover what was written
  // before and after the lone bound.
  std::string_view source = token.source();
  // With two bounds, the first is the minimum and the second the maximum, as in *2..5.
  if (bounds.size() >= 2) {
    length.min = range_bound(bounds[0]);
    length.max = range_bound(bounds[1]);
  } else if (bounds.size() == 1) {
    uint32_t value = range_bound(bounds[0]);
    // Blanks and comments are dropped before the search: for "* ..3" before is "*..", so only max
    // becomes 3; for "*3 .." after is "..", so only min becomes 3.
    std::string before =
        strip_blanks(source.substr(token.start(), bounds[0].start() - token.start()));
    std::string after = strip_blanks(source.substr(bounds[0].end(), token.end() - bounds[0].end()));
    if (before.find("..") != std::string::npos) {
      length.max = value;
    } else if (after.find("..") != std::string::npos) {
      length.min = value;
    } else {
      // With no dots, as in "*3", the length is fixed at exactly 3.
      length.min = value;
      length.max = value;
    }
  }
  // False for "*", "*.." and "*..m", where no lower bound was written.
  length.min_explicit = length.min.has_value();
  return length;
}

// The direction comes from the arrow heads: both heads or neither give Both, only a right head
// gives Outgoing, and only a left head gives Incoming. Everything inside the detail brackets is
// optional.
RelationshipPattern build_relationship(const RuleToken& token) {
  RelationshipPattern rel;
  bool left = false;
  bool right = false;
  for (RuleToken child : token.children()) {
    switch (child.rule()) {
      case Rule::left_arrow_head:
        left = true;
        break;
      case Rule::right_arrow_head:
        right = true;
        break;
      case Rule::rel_detail:
        for (RuleToken d : child.children()) {
          switch (d.rule()) {
            case Rule::symbol:
              rel.variable = symbol_name(d);
              break;
            case Rule::rel_types:
              // Clearing first means that a second rel_types child replaces the earlier list
              // instead of adding to it.
              rel.types.clear();
              for (RuleToken t : d.children()) {
                // Only rel_type_name children become types, so the other children of rel_types are
                // skipped.
                if (t.rule() == Rule::rel_type_name) rel.types.push_back(symbol_name(t));
              }
              break;
            case Rule::range_literal:
              rel.length = build_range(d);
              break;
            case Rule::properties:
              rel.properties = build_properties(d);
              break;
            default:
              break;
          }
        }
        break;
      default:
        break;
    }
  }
  rel.direction =
      left == right ? Direction::Both : (right ? Direction::Outgoing : Direction::Incoming);
  return rel;
}

// One `pattern_element_chain`: the relationship and the node it leads to.
std::pair<RelationshipPattern, NodePattern> build_step(const RuleToken& token) {
  // Both parts are required; if either rule appears more than once, the last one wins.
  std::optional<RelationshipPattern> rel;
  std::optional<NodePattern> node;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::relationship_pattern) {
      rel = build_relationship(child);
    } else if (child.rule() == Rule::node_pattern) {
      node = build_node_pattern(child);
    }
  }
  if (!rel) throw_missing("relationship");
  if (!node) throw_missing("node");
  return {std::move(*rel), std::move(*node)};
}

PatternElement build_pattern_element(const RuleToken& token) {
  // ((a)-->(b)) nests the same element in parentheses; unwrap with a loop.
  RuleToken element = token;
  while (std::optional<RuleToken> inner = find_inner(element, Rule::pattern_element)) {
    element = *inner;
  }
  std::optional<NodePattern> start;
  PatternChain chain;
  for (RuleToken child : element.children()) {
    // The !start test keeps the first direct node pattern as the start node; any later direct
    // node_pattern child is ignored.
    if (child.rule() == Rule::node_pattern && !start) {
      start = build_node_pattern(child);
    } else if (child.rule() == Rule::pattern_element_chain) {
      // Steps are appended in the written order, each pairing a relationship with the node it
      // reaches.
      chain.chain.push_back(build_step(child));
    }
  }
  if (!start) throw_missing("start node");
  chain.start = std::move(*start);
  return PatternElement{std::move(chain)};
}

}  // namespace

// Parts keep their written order; children that are not pattern_part are skipped.
Pattern build_pattern(const RuleToken& token) {
  Pattern pattern;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::pattern_part) pattern.parts.push_back(build_pattern_part(child));
  }
  return pattern;
}

// A part has an optional path variable and exactly one element. The element is either plain or
// wrapped as ShortestPath or AllShortestPaths, and for a wrapped element the wrapper's first child
// is the inner element.
PatternPart build_pattern_part(const RuleToken& token) {
  std::optional<std::string> variable;
  std::optional<PatternElement> element;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::symbol) {
      variable = symbol_name(child);
    } else if (child.rule() == Rule::anonymous_pattern_part) {
      RuleToken kind = first_child(child);
      switch (kind.rule()) {
        case Rule::shortest_path_pattern:
          element = PatternElement{ShortestPath{build_pattern_element(first_child(kind))}};
          break;
        case Rule::all_shortest_paths_pattern:
          element = PatternElement{AllShortestPaths{build_pattern_element(first_child(kind))}};
          break;
        case Rule::pattern_element:
          element = build_pattern_element(kind);
          break;
        default:
          throw_unexpected("pattern element", kind.rule());
      }
    }
  }
  if (!element) throw_missing("pattern element");
  return PatternPart{std::move(variable), std::move(*element)};
}

// Labels keep their written order, and each is unescaped through symbol_name.
std::vector<std::string> build_node_labels(const RuleToken& token) {
  std::vector<std::string> labels;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::node_label) labels.push_back(symbol_name(child));
  }
  return labels;
}

// A predicate has no path variable or wrapper. Its first child is built as the start node, and any
// later pattern_element_chain children become steps, so the result is one unnamed part.
Pattern build_pattern_predicate(const RuleToken& token) {
  RuleTokens children = token.children();
  std::optional<RuleToken> first = children.next();
  if (!first) throw_missing("node pattern");
  PatternChain chain;
  chain.start = build_node_pattern(*first);
  while (std::optional<RuleToken> child = children.next()) {
    if (child->rule() == Rule::pattern_element_chain) chain.chain.push_back(build_step(*child));
  }
  Pattern pattern;
  pattern.parts.push_back(PatternPart{std::nullopt, PatternElement{std::move(chain)}});
  return pattern;
}

}  // namespace zub::ast::builder
