// MERGE: row by row against the live store, the pattern part is matched, or else created; ON MATCH
// runs on each matched row, ON CREATE on the created one. A named part binds the path that was
// matched or created.
#include <fmt/format.h>

#include "executor/clauses/clause_support.h"
#include "executor/clauses/clauses.h"
#include "executor/evaluator/evaluator.h"
#include "executor/pattern_matcher/matcher.h"
#include "result/error.h"

namespace zub {
namespace clauses {

namespace {

// A null property value could never be matched again, so every run would create anew.
void refuse_null_values(const std::optional<ast::Properties>& properties, Row& row,
                        QueryContext& context, const char* message) {
  if (!properties) return;
  if (const ast::ExpressionMap* map = properties->map()) {
    for (const auto& [key, expression] : *map) {
      if (evaluate(expression, row, context).is_null()) {
        throw Error::ConstraintViolation(fmt::format(fmt::runtime(message), key));
      }
    }
    return;
  }
  const ast::Slot slot = properties->parameter_slot;
  const Value* value = slot < context.parameters.size() ? context.parameters[slot] : nullptr;
  if (!value || !value->is_map()) return;  // the matcher reports these
  for (const auto& [key, v] : value->as_map()) {
    if (v.is_null()) throw Error::ConstraintViolation(fmt::format(fmt::runtime(message), key));
  }
}

void refuse_null_values(const ast::PatternPart& part, Row& row, QueryContext& context) {
  if (part.element.kind() != ast::PatternElement::Kind::Chain) return;
  const auto& chain = std::get<ast::PatternChain>(part.element.node);
  refuse_null_values(chain.start.properties, row, context,
                     "Semantic error: Cannot merge node with null property value for key '{}'");
  for (const auto& [rel, node] : chain.chain) {
    refuse_null_values(
        rel.properties, row, context,
        "Semantic error: Cannot merge relationship with null property value for key '{}'");
    refuse_null_values(node.properties, row, context,
                       "Cannot merge node with null property value for key '{}'");
  }
}

}  // namespace

}  // namespace clauses

std::vector<Row> execute_merge(const ast::MergeClause& clause, std::vector<Row> rows,
                               QueryContext& context, MutationEffects& effects) {
  using namespace clauses;
  std::vector<Row> out;
  if (rows.empty()) return out;
  out.reserve(rows.size());
  ast::Pattern pattern;
  pattern.parts.push_back(clause.pattern);
  FreshEntities fresh;
  for (Row& row : rows) {
    fresh.refresh(row, context.graph);
    refuse_null_values(clause.pattern, row, context);
    const size_t before = out.size();
    match_pattern(pattern, row, context, [&](Row& matched) {
      out.push_back(matched);
      return true;
    });
    if (out.size() == before) {
      check_creatable(clause.pattern, CreatingClause::Merge);
      create_part(clause.pattern, row, context, effects);
      if (clause.on_create) set_row(clause.on_create->items, row, context, effects, fresh);
      out.push_back(std::move(row));
    } else if (clause.on_match) {
      for (size_t i = before; i < out.size(); ++i) {
        set_row(clause.on_match->items, out[i], context, effects, fresh);
      }
    }
  }
  if (!fresh.empty()) {
    for (Row& row : out) fresh.refresh(row, context.graph);
  }
  effects.finish();
  return out;
}

}  // namespace zub
