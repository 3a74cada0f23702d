#include "executor/projection/projection.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "executor/evaluator/evaluator.h"

namespace zub {

// Per-row projection: each item's value goes into its slot of the row it was computed from.
// Items are all evaluated before any is written, so an item never sees another's result.
std::vector<Row> execute_projection(const ast::Projection& projection, std::vector<Row> rows,
                                    QueryContext& context, bool apply_distinct) {
  const auto& items = projection.items.items;
  std::vector<Value> values(items.size());
  for (Row& row : rows) {
    for (size_t i = 0; i < items.size(); ++i) values[i] = evaluate(items[i].expression, row, context);
    for (size_t i = 0; i < items.size(); ++i) row[items[i].slot] = std::move(values[i]);
  }
  if (apply_distinct && projection.distinct) distinct_rows(rows, projection);
  return rows;
}

void distinct_rows(std::vector<Row>& rows, const ast::Projection& projection) {
  std::unordered_set<std::string> seen;
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string key;
    for (const auto& item : projection.items.items) {
      rows[i][item.slot].append_debug_text(key);
      key.push_back('\x1f');
    }
    if (!seen.insert(std::move(key)).second) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

std::vector<std::string> projection_column_names(const ast::Projection& projection) {
  std::vector<std::string> names;
  for (const auto& item : projection.items.items) {
    names.push_back(item.alias ? *item.alias : item.original_text ? *item.original_text : "");
  }
  return names;
}

}  // namespace zub
