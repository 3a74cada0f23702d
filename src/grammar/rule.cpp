/*
 * Expands the ZUB_GRAMMAR_RULES list twice into constant tables of names and kinds, indexed by
 * rule number, so each lookup by rule is one array read.
 */
#include "grammar/rule.h"

#include <array>

namespace zub::grammar {

namespace {

constexpr std::array<std::string_view, kRuleCount> kNames = {
#define ZUB_RULE_NAME(enumerator, name, kind) name,
    ZUB_GRAMMAR_RULES(ZUB_RULE_NAME)
#undef ZUB_RULE_NAME
};

constexpr std::array<RuleKind, kRuleCount> kKinds = {
#define ZUB_RULE_KIND(enumerator, name, kind) RuleKind::kind,
    ZUB_GRAMMAR_RULES(ZUB_RULE_KIND)
#undef ZUB_RULE_KIND
};

}  // namespace

std::string_view rule_debug_name(Rule rule) {
  return kNames[rule_number(rule)];
}

std::optional<Rule> rule_from_name(std::string_view name) {
  // Scans all kRuleCount names in order; the first exact match wins, and any other spelling yields
  // nullopt.
  for (size_t i = 0; i < kRuleCount; ++i) {
    if (kNames[i] == name) return static_cast<Rule>(i);
  }
  return std::nullopt;
}

RuleKind rule_kind(Rule rule) {
  return kKinds[rule_number(rule)];
}

}  // namespace zub::grammar
