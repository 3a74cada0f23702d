#include <gtest/gtest.h>

#include <string>

#include "grammar/rule.h"

namespace zub::grammar {
namespace {

struct RuleCase {
  int number;
  const char* name;
  RuleKind kind;
};

class RuleTableTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTableTest, NumberNameAndKindAgree) {
  const RuleCase& c = GetParam();
  Rule rule = static_cast<Rule>(c.number);
  EXPECT_EQ(rule_debug_name(rule), c.name);
  EXPECT_EQ(rule_kind(rule), c.kind);
  ASSERT_TRUE(rule_from_name(c.name).has_value());
  EXPECT_EQ(rule_number(*rule_from_name(c.name)), c.number);
}

// Spot checks across the table: its two ends, each kind, and the names easily confused
// (WITH against WITH_KW, NULL against null_literal, the keyword-named rules with a suffix).
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleTableTest,
    ::testing::Values(
        RuleCase{0, "EOI", RuleKind::Normal}, RuleCase{1, "WHITESPACE", RuleKind::Silent},
        RuleCase{4, "line_comment", RuleKind::Silent}, RuleCase{5, "script", RuleKind::Normal},
        RuleCase{49, "WITH", RuleKind::Atomic}, RuleCase{96, "dash", RuleKind::Silent},
        RuleCase{119, "PLUS", RuleKind::Normal}, RuleCase{133, "REGEX_MATCH", RuleKind::Normal},
        RuleCase{134, "WITH_KW", RuleKind::Atomic}, RuleCase{138, "NULL", RuleKind::Atomic},
        RuleCase{148, "number_literal", RuleKind::Atomic},
        RuleCase{162, "null_literal", RuleKind::Atomic},
        RuleCase{186, "relationships_pattern", RuleKind::Normal},
        RuleCase{197, "reserved_word", RuleKind::Normal},
        RuleCase{201, "DROP_KW", RuleKind::Atomic}, RuleCase{205, "ANY_KW", RuleKind::Atomic},
        RuleCase{207, "COMMA", RuleKind::Silent}));

TEST(RuleTable, NamesAreDistinctAndKindsAddUp) {
  int normal = 0, atomic = 0, silent = 0;
  for (size_t i = 0; i < kRuleCount; ++i) {
    Rule r = static_cast<Rule>(i);
    auto back = rule_from_name(rule_debug_name(r));
    ASSERT_TRUE(back.has_value()) << i;
    EXPECT_EQ(rule_number(*back), i) << rule_debug_name(r);
    switch (rule_kind(r)) {
      case RuleKind::Normal:
        ++normal;
        break;
      case RuleKind::Atomic:
        ++atomic;
        break;
      case RuleKind::Silent:
        ++silent;
        break;
    }
  }
  EXPECT_EQ(normal, 129);
  EXPECT_EQ(atomic, 73);
  EXPECT_EQ(silent, 6);
  EXPECT_FALSE(rule_from_name("null").has_value());
  EXPECT_FALSE(rule_from_name("").has_value());
}

}  // namespace
}  // namespace zub::grammar
