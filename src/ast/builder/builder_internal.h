// Shared declarations of the builder's parts. Each function takes the token of the rule it names
// and throws ParseError on failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/builder/builder.h"
#include "ast/query.h"
#include "grammar/rule.h"
#include "grammar/rule_token.h"

namespace zub::ast::builder {

using grammar::Rule;
using grammar::RuleToken;
using grammar::RuleTokens;

// ---- token helpers ----

// The first child of `token` with rule `rule`, without descending further.
std::optional<RuleToken> find_inner(const RuleToken& token, Rule rule);
// The first child; a token the grammar always gives a child ends the build orderly when it has
// none.
RuleToken first_child(const RuleToken& token);
// The child when the token has exactly one, else nullopt.
std::optional<RuleToken> only_child(const RuleToken& token);
// False for the keyword tokens that separate the operands of operator chains.
bool is_operand_pair(const RuleToken& token);
// The name a `symbol` token (or a token wrapping one) stands for, backticks removed.
std::string symbol_name(const RuleToken& token);
// Text with Unicode white space removed at both ends.
std::string_view trim_whitespace(std::string_view text);
// The first position at or after `i` that is not white space or a comment the grammar skips.
size_t skip_blanks(std::string_view text, size_t i);
// Text without white space and comments (the punctuation the grammar matched between tokens).
std::string strip_blanks(std::string_view text);

[[noreturn]] void throw_unexpected(std::string_view expected, Rule found);
[[noreturn]] void throw_missing(std::string_view element);

// ---- limits of one build ----

// A built tree can outgrow its text in two ways, both capped per build (per thread):
// - the middle operand of a comparison chain is copied, and a middle operand holding chains that
//   copy their own middle operands doubles per nesting level; `copied` counts the bytes of query
//   text the copies stand for;
// - FOREACH bodies nest clauses in clauses, and every stage after the parser walks that nesting
//   recursively, so its depth is capped well below what a 512 KB thread can take.
inline constexpr size_t kCopyAllowance = size_t(1) << 18;
inline constexpr size_t kMaxForeachNesting = 32;
struct BuildLimits {
  size_t copied = 0;
  size_t copy_limit = kCopyAllowance;
  size_t foreach_depth = 0;
};
BuildLimits& build_limits();
// Refuses the build with a syntax error at the start of `token`.
[[noreturn]] void throw_build_limit(const RuleToken& token, std::string_view message);

// ---- statements and clauses ----
Query build_regular_query(const RuleToken& token);
SingleQuery build_single_query(const RuleToken& token);
ProcedureCall build_procedure_call(const RuleToken& token);
Projection build_projection(const RuleToken& token);
CreateClause build_create_clause(const RuleToken& token);
MergeClause build_merge_clause(const RuleToken& token);
SetClause build_set_clause(const RuleToken& token);
DeleteClause build_delete_clause(const RuleToken& token);
RemoveClause build_remove_clause(const RuleToken& token);
ForeachClause build_foreach_clause(const RuleToken& token);

// ---- patterns ----
Pattern build_pattern(const RuleToken& token);
PatternPart build_pattern_part(const RuleToken& token);
std::vector<std::string> build_node_labels(const RuleToken& token);
Pattern build_pattern_predicate(const RuleToken& token);

// ---- expressions ----
Expression build_postfix_expression(const RuleToken& token);
Expression build_atom(const RuleToken& token);
Expression build_function_invocation(const RuleToken& token);
Expression build_literal(const RuleToken& token);
ExpressionMap build_map_literal(const RuleToken& token);
std::string build_parameter(const RuleToken& token);
// The value of an integer literal text (decimal, 0x hexadecimal, 0o octal, optional leading "-").
int64_t parse_integer_literal(std::string_view text);
// The condition of a WHERE clause token, if it has one.
std::optional<Expression> build_where(const RuleToken& where_clause);

}  // namespace zub::ast::builder
