/*
 * Tests the grammar rule table from grammar/rule.h. It checks that each rule number maps to a
 * debug name and a kind, and that looking up a name returns the same number. A parameterized suite
 * checks chosen rows. A second test walks all kRuleCount rules, round-tripping each name and
 * counting kinds. A third compares the full ordered name list and the atomic and silent number
 * lists against literals, so any change to the table's order, names or kinds means updating these
 * expectations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/rule.h"

namespace zub::grammar {
namespace {

// One expected row of the table: the rule's number, its debug name and its kind.
struct RuleCase {
  int number;
  const char* name;
  RuleKind kind;
};

// Parameterized fixture with no state of its own; each RuleCase in the instantiation below runs
// once through the test.
class RuleTableTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTableTest, NumberNameAndKindAgree) {
  const RuleCase& c = GetParam();
  // Builds the enum value directly from the number, so the test relies on Rule's underlying values
  // being the table positions.
  Rule rule = static_cast<Rule>(c.number);
  EXPECT_EQ(rule_debug_name(rule), c.name);
  EXPECT_EQ(rule_kind(rule), c.kind);
  // ASSERT rather than EXPECT, because the next line dereferences the optional and must not run
  // when the lookup comes back empty.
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

// Walks every rule from 0 to kRuleCount minus one; the three expected counts sum to 208, so adding
// or dropping a rule breaks the totals even if every name still round-trips.
TEST(RuleTable, NamesAreDistinctAndKindsAddUp) {
  int normal = 0, atomic = 0, silent = 0;
  for (size_t i = 0; i < kRuleCount; ++i) {
    Rule r = static_cast<Rule>(i);
    auto back = rule_from_name(rule_debug_name(r));
    // Streams the index so that a failed lookup reports which rule has a name lookup cannot find.
    ASSERT_TRUE(back.has_value()) << i;
    // Catches duplicate names: lookup returns a single rule for a shared name, so for at least one
    // of the rules sharing it the number differs from i.
    EXPECT_EQ(rule_number(*back), i) << rule_debug_name(r);
    // The switch has no default, so a kind outside these three is counted nowhere and shows up as
    // a shortfall in the totals below.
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
  // Lowercase "null" must match neither NULL nor null_literal, so lookup is exact and
  // case-sensitive; the empty name must match nothing.
  EXPECT_FALSE(rule_from_name("null").has_value());
  EXPECT_FALSE(rule_from_name("").has_value());
}

// The whole table, in number order: a rule moved, renamed or given another kind shows here.
TEST(RuleTable, EveryRuleInNumberOrderWithItsKind) {
  // Space-separated names in rule-number order; a name's position is its number, e.g. EOI is 0 and
  // COMMA, the last, is 207.
  const std::string expected_names =
      "EOI WHITESPACE COMMENT block_comment line_comment script statement schema_command "
      "create_index drop_index create_constraint drop_constraint constraint_pattern "
      "constraint_expr UNIQUE query regular_query single_query union_clause UNION ALL "
      "standalone_call clause match_clause OPTIONAL MATCH hint USING index_hint scan_hint "
      "join_hint INDEX SCAN JOIN create_clause CREATE merge_clause MERGE merge_action "
      "delete_clause DETACH DELETE set_clause SET set_item remove_clause REMOVE remove_item "
      "with_clause WITH return_clause RETURN projection_body projection_items projection_item "
      "DISTINCT AS unwind_clause UNWIND foreach_clause FOREACH update_clause call_clause CALL "
      "procedure_call procedure_name namespace yield_clause YIELD yield_items yield_item "
      "where_clause WHERE order_clause ORDER BY order_item ASC DESC skip_clause SKIP "
      "limit_clause LIMIT pattern pattern_part anonymous_pattern_part shortest_path_pattern "
      "all_shortest_paths_pattern pattern_element pattern_element_chain node_pattern "
      "node_labels node_label relationship_pattern left_arrow_head right_arrow_head dash "
      "rel_detail rel_types rel_type_name range_literal properties property_expr "
      "property_lookup property_key_name expression or_expression OR xor_expression XOR "
      "and_expression AND not_expression NOT comparison_expression "
      "partial_comparison_expression comparison_operator in_expression add_subtract_expression "
      "PLUS MINUS multiply_divide_expression MULT DIV MOD power_expression unary_expression "
      "string_list_null_predicate_expression predicate_expression string_predicate STARTS ENDS "
      "CONTAINS REGEX_MATCH WITH_KW IN null_predicate IS NULL property_or_labels_expression "
      "bracket_access bracket_contents slice_expression bracket_expression bracket_unary "
      "bracket_atom atom literal number_literal double_literal exponent_decimal_real "
      "regular_decimal_real leading_dot_decimal integer_literal hex_integer octal_integer "
      "string_literal escape_sequence unicode_escape boolean_literal TRUE FALSE null_literal "
      "map_literal map_entry list_literal parameter case_expression CASE case_alternatives "
      "WHEN THEN else_clause ELSE END count_all list_comprehension pattern_comprehension "
      "filter_expression quantifier reduce_expression extract_expression all_expression "
      "any_expression none_expression single_expression relationships_pattern "
      "function_invocation function_name existential_subquery EXISTS parenthesized_expression "
      "variable expression_list symbol escaped_symbolic_name unescaped_symbolic_name "
      "reserved_word ASCENDING DESCENDING ON DROP_KW CONSTRAINT ASSERT SINGLE ANY_KW NONE "
      "COMMA";
  std::string names;
  std::vector<int> atomic, silent;
  for (size_t i = 0; i < kRuleCount; ++i) {
    Rule r = static_cast<Rule>(i);
    // Adds a separator only between names, so the built string has no leading or trailing space
    // and can equal the literal exactly.
    if (i > 0) names += ' ';
    names += rule_debug_name(r);
    if (rule_kind(r) == RuleKind::Atomic) atomic.push_back(static_cast<int>(i));
    if (rule_kind(r) == RuleKind::Silent) silent.push_back(static_cast<int>(i));
  }
  EXPECT_EQ(names, expected_names);
  // Ascending numbers of every atomic rule; its 73 entries agree with the atomic count checked in
  // the previous test.
  EXPECT_EQ(atomic, (std::vector<int>{
                        14,  19,  20,  24,  25,  27,  31,  32,  33,  35,  37,  40,  41,  43,  46,
                        49,  51,  55,  56,  58,  60,  63,  68,  72,  74,  75,  77,  78,  80,  82,
                        107, 109, 111, 113, 130, 131, 132, 134, 135, 137, 138, 148, 149, 150, 151,
                        152, 153, 154, 155, 156, 157, 158, 160, 161, 162, 168, 170, 171, 173, 174,
                        190, 194, 195, 196, 198, 199, 200, 201, 202, 203, 204, 205, 206}));
  // Silent rules are the whitespace and comment rules at 1 to 4, plus dash at 96 and COMMA at 207:
  // six in all, matching the silent count above.
  EXPECT_EQ(silent, (std::vector<int>{1, 2, 3, 4, 96, 207}));
}

}  // namespace
}  // namespace zub::grammar
