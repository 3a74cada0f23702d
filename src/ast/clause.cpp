/*
 * Joins a procedure's namespace parts and name with dots.
 */
#include "ast/clause.h"

namespace zub::ast {

std::string ProcedureCall::qualified_name() const {
  if (namespace_.empty()) return name;
  std::string out;
  for (const std::string& part : namespace_) {
    out += part;
    out += '.';
  }
  out += name;
  return out;
}

}  // namespace zub::ast
