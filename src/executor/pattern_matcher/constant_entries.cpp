/*
 * Decides how long each entry of a pattern element's inline map keeps its value, and serves kept
 * entries from a single evaluation while that scope lasts.
 */
#include "executor/pattern_matcher/constant_entries.h"

#include <algorithm>

#include "executor/evaluator/evaluator.h"
#include "executor/pattern_matcher/access_plan.h"

namespace zub::matching {

std::vector<EntryScope> entry_scopes(const std::optional<ast::Properties>& properties,
                                     const std::function<EntryScope(ast::Slot)>& scope_of_slot) {
  std::vector<EntryScope> scopes;
  const ast::ExpressionMap* map = properties ? properties->map() : nullptr;
  if (map == nullptr) return scopes;
  bool any = false;
  for (const auto& entry : *map) {
    const ast::Expression& expression = entry.second;
    EntryScope scope = EntryScope::Run;
    const ExpressionReads reads = reads_of(expression);
    // A literal or parameter is lent where it stands: nothing to keep.
    if (expression.get_if<ast::Literal>() || expression.get_if<ast::Parameter>() || reads.pinned) {
      scope = EntryScope::Candidate;
    } else {
      // Scope starts at Run and each read slot can only lower it, since Candidate < Step < Run; an
      // entry reading one Step slot becomes Step.
      for (ast::Slot slot : reads.slots) scope = std::min(scope, scope_of_slot(slot));
    }
    any = any || scope != EntryScope::Candidate;
    scopes.push_back(scope);
  }
  // If every entry is Candidate, the empty result means nothing is kept, so new_step skips
  // restart.
  if (!any) scopes.clear();
  return scopes;
}

const Value& ConstantEntries::value(size_t i, const ast::Expression& expression, Row& row,
                                    QueryContext& context, Value& scratch) {
  // An index beyond held_ covers empty scopes, or a level not yet restarted: evaluate afresh.
  if (i >= held_.size() || scopes_[i] == EntryScope::Candidate)
    return evaluate_ref(expression, row, context, scratch);
  if (!held_[i]) {
    // An error leaves it unheld: the next candidate raises it again, as the written map would.
    values_[i] = evaluate(expression, row, context);
    held_[i] = 1;
  }
  return values_[i];
}

}  // namespace zub::matching
