// Regular expressions of `=~`: compiled once per constant pattern, with the options every
// pattern of the engine is compiled with.
#pragma once

#include <memory>
#include <string>

#include "ast/expression.h"

namespace re2 {
class RE2;
}

namespace zub {

// The pattern compiled with the engine's options (errors are not logged); check ok() before use.
std::shared_ptr<const re2::RE2> compile_regex(const std::string& pattern);

// For a constant string pattern that compiles: the compiled pattern; otherwise null, and the
// evaluator compiles (and reports) it when it is evaluated.
std::shared_ptr<const re2::RE2> compile_constant_regex(const ast::Expression& pattern);

}  // namespace zub
