// Script, statement and query level: index commands and UNION parts.
#include "ast/builder/builder_internal.h"
#include "result/error.h"

namespace zub::ast {
namespace builder {
namespace {

// CREATE INDEX / DROP INDEX: label and property as written (both empty without an ON part).
template <class Command>
Command build_index_command(const RuleToken& token) {
  // A repeated label or property key overwrites the earlier one, so the last one written wins.
  Command command;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::symbol) {
      command.label = symbol_name(child);
    } else if (child.rule() == Rule::property_key_name) {
      command.property = symbol_name(child);
    }
  }
  return command;
}

// A query token is unwrapped through its first child until a regular_query is reached; any other
// rule raises an error.
Query build_query(const RuleToken& token) {
  switch (token.rule()) {
    case Rule::query:
      return build_query(first_child(token));
    case Rule::regular_query:
      return build_regular_query(token);
    default:
      throw_unexpected("query", token.rule());
  }
}

// A statement is either a query or a schema command, and CREATE INDEX and DROP INDEX are the only
// schema commands accepted.
Statement build_statement(const RuleToken& token) {
  RuleToken child = first_child(token);
  if (child.rule() == Rule::query) return Statement{build_query(child)};
  if (child.rule() != Rule::schema_command)
    throw_unexpected("query or schema_command", child.rule());
  RuleToken command = first_child(child);
  switch (command.rule()) {
    case Rule::create_index:
      return Statement{build_index_command<CreateIndex>(command)};
    case Rule::drop_index:
      return Statement{build_index_command<DropIndex>(command)};
    default:
      throw_unexpected("schema command", command.rule());
  }
}

}  // namespace

// Parts keep their written order: the first single_query is taken directly, and later ones come
// from inside each union_clause.
Query build_regular_query(const RuleToken& token) {
  Query query;
  for (RuleToken child : token.children()) {
    if (child.rule() == Rule::single_query) {
      query.parts.push_back(build_single_query(child));
    } else if (child.rule() == Rule::union_clause) {
      // The flag follows the last UNION written.
      query.union_all = false;
      for (RuleToken part : child.children()) {
        if (part.rule() == Rule::ALL) {
          query.union_all = true;
        } else if (part.rule() == Rule::single_query) {
          query.parts.push_back(build_single_query(part));
        }
      }
    }
  }
  return query;
}

}  // namespace builder

// Top-level tokens that are neither a statement nor a script are skipped.
std::vector<Statement> build_script(const grammar::RuleTokens& tokens) {
  using builder::Rule;
  std::vector<Statement> statements;
  for (grammar::RuleToken top : tokens) {
    // The limits are reset for each top-level token, and the middle value is the copy allowance
    // plus the size of that token's source.
    builder::build_limits() = {0, builder::kCopyAllowance + top.source().size(), 0};
    if (top.rule() == Rule::statement) {
      statements.push_back(builder::build_statement(top));
    } else if (top.rule() == Rule::script) {
      for (grammar::RuleToken child : top.children()) {
        if (child.rule() == Rule::statement) statements.push_back(builder::build_statement(child));
      }
    }
  }
  return statements;
}

}  // namespace zub::ast
