/*
 * Compiles `=~` patterns with error logging turned off, and precompiles a pattern that is a string
 * literal, possibly parenthesized.
 */
#include "executor/binder/constant_regex.h"

#include <re2/re2.h>

namespace zub {

std::shared_ptr<const re2::RE2> compile_regex(const std::string& pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  return std::make_shared<const re2::RE2>(pattern, options);
}

std::shared_ptr<const re2::RE2> compile_constant_regex(const ast::Expression& pattern) {
  // Parentheses are peeled first, so `(('a.*'))` counts as a constant pattern.
  const ast::Expression* e = &pattern;
  while (const auto* p = e->get_if<ast::Parenthesized>()) e = p->inner.get();
  const auto* literal = e->get_if<ast::Literal>();
  if (literal == nullptr) return nullptr;
  const Value* v = &literal->value;
  if (!v->is_string()) return nullptr;
  auto compiled = compile_regex(v->as_string());
  // An invalid pattern gives null, leaving its error to the evaluator.
  if (!compiled->ok()) return nullptr;
  return compiled;
}

}  // namespace zub
