// MATCH and OPTIONAL MATCH: every way the pattern matches each input row, kept when WHERE is
// truthy; under OPTIONAL a row without any kept match passes on with its new variables null.
#include <algorithm>

#include "executor/clauses/clauses.h"
#include "executor/context/row_order.h"
#include "executor/pattern_matcher/matcher.h"

namespace zub {

namespace {

// Nulls the slots of the variables the pattern would have bound; the row shows them in the
// order of a pattern left out.
void clear_pattern_variables(const ast::Pattern& pattern, Row& row) {
  auto clear = [&row](ast::Slot slot, bool bound) {
    if (slot != ast::kNoSlot && !bound) row[slot] = Value();
  };
  for (const ast::PatternPart& part : pattern.parts) {
    if (part.order_bit != 0) mark_row_order(row, part.order_slot, part.order_bit);
    clear(part.slot, false);
    const ast::PatternChain& chain = part.element.chain();
    clear(chain.start.slot, chain.start.bound);
    for (const auto& [rel, node] : chain.chain) {
      clear(rel.slot, rel.bound);
      clear(node.slot, node.bound);
    }
  }
}

const ast::Expression* where_of(const ast::MatchClause& clause) {
  return clause.where_clause ? &*clause.where_clause : nullptr;
}

}  // namespace

std::vector<Row> execute_match(const ast::MatchClause& clause, bool optional, std::vector<Row> rows,
                               QueryContext& context) {
  std::vector<Row> out;
  // Most lookups yield a row per input row; small results grow without reallocating at once.
  out.reserve(std::max<size_t>(rows.size(), 16));
  // One search laid out for the clause, run once per input row; it applies the WHERE. The
  // callback captures one pointer, so it is held without an allocation.
  PatternMatcher matcher(clause.pattern, context, optional, where_of(clause));
  const MatchCallback keep = [o = &out](Row& matched) {
    o->push_back(matched);
    return true;
  };
  for (Row& row : rows) {
    const size_t before = out.size();
    // The input row is used up here: the search works in it rather than in a copy.
    matcher.match_in_place(row, keep);
    if (optional && out.size() == before) {
      clear_pattern_variables(clause.pattern, row);
      out.push_back(std::move(row));
    }
  }
  return std::move(out);
}

void execute_match_into(const ast::MatchClause& clause, bool optional, std::vector<Row>& rows,
                        QueryContext& context, const RowSink& sink) {
  struct Feed {
    const RowSink& sink;
    bool any;
  } feed{sink, false};
  PatternMatcher matcher(clause.pattern, context, optional, where_of(clause));
  const MatchCallback pass = [f = &feed](Row& matched) {
    f->any = true;
    f->sink(matched);
    return true;
  };
  for (Row& row : rows) {
    feed.any = false;
    matcher.match_in_place(row, pass);
    if (optional && !feed.any) {
      clear_pattern_variables(clause.pattern, row);
      sink(row);
    }
    if (rows.size() > 1) row = Row();  // an input row is not needed once matched
  }
}

}  // namespace zub
