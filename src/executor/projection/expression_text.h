// The display text of an expression: the column name of an item that has neither an alias nor
// the text it was written as.
//
// Common shapes read like query text (`a + b * c`, `(a OR b) AND c`, `count(DISTINCT n.age)`,
// `{b: 1, a: 'x'}`); CASE, comprehensions, reduce, quantifiers, pattern predicates and EXISTS
// get fixed placeholders. The text is for display only: nothing is quoted or escaped. Floats are
// written positionally and without a point when whole (3.0 gives 3, 1e23 a 1 and 23 zeros).
#pragma once

#include <string>

#include "ast/expression.h"

namespace zub::projection {

std::string expression_text(const ast::Expression& expression);

}  // namespace zub::projection
