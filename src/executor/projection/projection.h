// WITH and RETURN: projection, grouping with aggregates, DISTINCT, ORDER BY, SKIP and LIMIT.
#pragma once

#include <vector>

#include "ast/clause.h"
#include "executor/runner/query_context.h"

namespace zub {

// Projects `rows` through `projection`: each output row carries the projected values in the items'
// slots (see binder.h). The rows given are used up; the result comes in output order, after
// DISTINCT, ORDER BY, SKIP and LIMIT.
// With `apply_distinct` false, DISTINCT is left to the caller (WITH DISTINCT ... WHERE filters
// first and then calls distinct_rows).
std::vector<Row> execute_projection(const ast::Projection& projection, std::vector<Row> rows,
                                    QueryContext& context, bool apply_distinct = true);

// Removes rows whose projected values were seen in an earlier row, keeping the first.
void distinct_rows(std::vector<Row>& rows, const ast::Projection& projection);

// The column names of a projection, in order (alias, else the text as written, else the
// expression's text).
std::vector<std::string> projection_column_names(const ast::Projection& projection);

}  // namespace zub
