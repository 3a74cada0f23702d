#include "grammar/parser.h"

#include "result/error.h"

namespace zub::grammar {

RuleTokens parse(std::string_view text, Rule start) {
  (void)text;
  (void)start;
  SyntaxErrorRecord record;
  record.rendered = "unknown parsing error";
  throw ParseError::Syntax(std::move(record));
}

}  // namespace zub::grammar
