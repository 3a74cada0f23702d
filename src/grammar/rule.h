// The rule set of the query grammar: 208 rules numbered 0 (EOI) to 207 (COMMA).
//
// Rule numbers are stable: they order the names in syntax-error messages and the syntax-tree
// builder switches on them. A rule's name is its text in messages (`rule_debug_name`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "grammar/rule_list.h"

namespace zub::grammar {

// Enumerators carry the rule names exactly, except `NULL_` (`NULL` is a macro) and `namespace_`
// (a C++ keyword); their debug names are still "NULL" and "namespace".
enum class Rule : uint8_t {
#define ZUB_RULE_ENUMERATOR(enumerator, name, kind) enumerator,
  ZUB_GRAMMAR_RULES(ZUB_RULE_ENUMERATOR)
#undef ZUB_RULE_ENUMERATOR
};

#define ZUB_RULE_ONE(enumerator, name, kind) +1
inline constexpr size_t kRuleCount = 0 ZUB_GRAMMAR_RULES(ZUB_RULE_ONE);
#undef ZUB_RULE_ONE
static_assert(kRuleCount == 208 && static_cast<size_t>(Rule::COMMA) == 207);

// How a rule takes part in tokens and error messages:
// - Normal: produces a token; runs in its caller's mode (implicit skip between elements when
//   non-atomic).
// - Atomic: produces a token without children; no skip and no inner tokens in its body.
// - Silent: produces no token and is never named in an error.
enum class RuleKind : uint8_t { Normal, Atomic, Silent };

// The rule's name as it appears in messages, e.g. "create_constraint", "USING", "NULL".
std::string_view rule_debug_name(Rule rule);

// The rule with the given debug name (exact spelling), if any.
std::optional<Rule> rule_from_name(std::string_view name);

RuleKind rule_kind(Rule rule);

inline constexpr uint8_t rule_number(Rule rule) {
  return static_cast<uint8_t>(rule);
}

}  // namespace zub::grammar
