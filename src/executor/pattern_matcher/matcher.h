// Matching path patterns against the store, for one input row.
//
// Usage:
//   match_pattern(pattern, row, context, [&](Row& matched) { out.push_back(matched); return true; });
//
// For every way the pattern matches given the row's bindings, `on_match` receives a row that
// extends `row` with the pattern's new variables (node, relationship, path slots); returning false
// stops the search (EXISTS and pattern predicates stop at the first match). Rows come in the order
// the clause semantics specify. `row` itself is not changed.
#pragma once

#include <functional>

#include "ast/pattern.h"
#include "executor/runner/query_context.h"

namespace zub {

using MatchCallback = std::function<bool(Row& matched)>;

// Returns false when `on_match` stopped the search.
bool match_pattern(const ast::Pattern& pattern, const Row& row, QueryContext& context,
                   const MatchCallback& on_match);

}  // namespace zub
