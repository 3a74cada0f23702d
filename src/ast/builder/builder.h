// The syntax-tree builder: turns the rule-token tree of a parsed script into statements.
//
//   grammar::RuleTokens tokens = grammar::parse(text);
//   std::vector<ast::Statement> statements = ast::build_script(tokens);
//
// Every builder throws `ParseError` (UnexpectedRule, MissingRequiredElement, IntegerOverflow, or
// Syntax for a lone surrogate in a string escape); the first error ends the whole build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ast/query.h"
#include "grammar/rule_token.h"

namespace zub::ast {

std::vector<Statement> build_script(const grammar::RuleTokens& tokens);

// One expression token of any level of the expression grammar (`expression`, `or_expression`,
// ..., `atom`, `property_expr`).
Expression build_expression(const grammar::RuleToken& token);

// A name as written between backticks, without them and with doubled backticks halved; any other
// text unchanged.
std::string unescape_symbol(std::string_view text);

}  // namespace zub::ast
