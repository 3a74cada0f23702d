// Rules on projection items shared by WITH, RETURN and their ORDER BY.
#pragma once

#include <string>

#include "ast/clause.h"

namespace zub::projection {

// The column name of an item: its alias, else the text it was written as, else its display text.
std::string column_name(const ast::ProjectionItem& item);

// Whether the expression calls an aggregate (count(*) included) anywhere outside a nested query
// or pattern: such an item is computed per group. Parentheses do not hide an aggregate.
bool contains_aggregate(const ast::Expression& expression);

}  // namespace zub::projection
