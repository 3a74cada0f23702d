/*
 * Gives a projection item its result column name, preferring alias, then written text, then
 * rendered expression.
 */
#include "executor/projection/projection_items.h"

#include "executor/projection/expression_text.h"

namespace zub::projection {

std::string column_name(const ast::ProjectionItem& item) {
  if (item.alias) return *item.alias;
  if (item.original_text) return *item.original_text;
  return expression_text(item.expression);
}

}  // namespace zub::projection
