// The column name of a projection item.
#pragma once

#include <string>

#include "ast/clause.h"

namespace zub::projection {

// The column name of an item: its alias, else the text it was written as, else its display text.
std::string column_name(const ast::ProjectionItem& item);

}  // namespace zub::projection
