// Building and displaying a syntax error: where in the text it lies (line, column in characters,
// the line prepared for display) and the six-line text users see.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "result/error.h"

namespace zub::grammar {

// The record for a failure at byte `position` of `text`, expecting the rules `expected` (and, for
// a failure under negative lookahead, not expecting `unexpected`). The rule lists are sorted and
// de-duplicated here; `rendered` is filled with the display text.
SyntaxErrorRecord make_syntax_error(std::string_view text, size_t position,
                                    std::vector<uint16_t> expected,
                                    std::vector<uint16_t> unexpected);

// The same record with a message of the parser's own in place of the rule lists (used when the
// parse is refused for nesting too deeply).
SyntaxErrorRecord make_syntax_error(std::string_view text, size_t position,
                                    std::string_view message);

// The six-line display text of a record whose position fields are filled, with message `message`.
std::string render_syntax_error(const SyntaxErrorRecord& record, std::string_view message);

// "expected A", "unexpected B; expected A", ... from the rule lists.
std::string syntax_error_message(const std::vector<uint16_t>& expected,
                                 const std::vector<uint16_t>& unexpected);

}  // namespace zub::grammar
