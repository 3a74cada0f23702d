// Matching path patterns against the store, for one input row.
//
// Usage:
//   match_pattern(pattern, row, context, [&](Row& matched) { out.push_back(matched); return true;
//   });
//
// For every way the pattern matches given the row's bindings, `on_match` receives a row that
// extends `row` with the pattern's new variables (node, relationship, path slots); returning false
// stops the search (EXISTS and pattern predicates stop at the first match). Rows come in the order
// the clause semantics specify. `row` itself is not changed.
//
// `on_match` may read the row, copy it, or write slots the pattern does not bind; it must not move
// it away or change the store (the search continues from that row and lends store records).
//
// `optional` (OPTIONAL MATCH): a path pattern of several that finds nothing on its own is left out
// instead of ending the match, so the rows of the others come through with its variables as the
// input row had them (null for new ones). The caller still supplies the null row when nothing is
// yielded at all.
#pragma once

#include <functional>
#include <memory>

#include "ast/pattern.h"
#include "executor/context/query_context.h"

namespace zub {

// A search laid out by a matcher of one pattern, kept for the next matcher of the same pattern
// (see PatternMatcher). It must not outlive the pattern.
using KeptSearch = std::shared_ptr<void>;

// Returns false when `on_match` stopped the search. With `keep`, the search laid out is taken
// from it and kept there for the next call.
bool match_pattern(const ast::Pattern& pattern, const Row& row, QueryContext& context,
                   const MatchCallback& on_match, bool optional = false,
                   KeptSearch* keep = nullptr);

// match_pattern for the many input rows of one clause: the search is laid out once, not per row.
// The pattern and the context must outlive it; one matcher runs one match at a time. The store
// must not change while a matcher lives: node values made for one run are shared by later ones.
// With `keep`, the search is taken from it and kept there when the matcher ends, to serve the
// next matcher of the same pattern (the next row of a pattern predicate, the next run of a plan)
// without being laid out again; it keeps no value or store cursor meanwhile.
//
//   PatternMatcher matcher(clause.pattern, context, optional, where);
//   for (const Row& row : rows) matcher.match(row, on_match);
//
// With `where` (a MATCH's WHERE, living as long as the pattern), only the matches it holds for
// are yielded: it is split into its AND-conjuncts, each tested as soon as the variables it reads
// are bound, and those that name a chain's start nodes pick them by id or from an index. The
// rows, their order and the errors raised are those of testing the whole WHERE after each match
// (access_plan.h), except that a combination some conjunct rejects is not met at all.
class PatternMatcher {
 public:
  PatternMatcher(const ast::Pattern& pattern, QueryContext& context, bool optional = false,
                 const ast::Expression* where = nullptr, KeptSearch* keep = nullptr);
  ~PatternMatcher();
  PatternMatcher(const PatternMatcher&) = delete;
  PatternMatcher& operator=(const PatternMatcher&) = delete;

  // As match_pattern(pattern, row, context, on_match, optional).
  bool match(const Row& row, const MatchCallback& on_match);
  // The same, matching in `row` itself instead of in a copy of it: `on_match` gets `row`. After
  // the search the slots of the variables the pattern binds hold whatever the search left there;
  // the others are as they were (or as `on_match` wrote them).
  bool match_in_place(Row& row, const MatchCallback& on_match);

 private:
  template <bool in_place, class InputRow>
  bool run(InputRow& row, const MatchCallback& on_match);

  class Searches;
  const ast::Pattern& pattern_;
  KeptSearch* keep_;
  std::shared_ptr<Searches> searches_;
};

}  // namespace zub
