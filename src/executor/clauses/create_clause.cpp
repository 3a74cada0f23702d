// CREATE: row by row, each pattern part in turn; nodes the row already binds are reused.
#include "executor/clauses/clause_support.h"
#include "executor/clauses/clauses.h"

namespace zub {

std::vector<Row> execute_create(const ast::CreateClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects) {
  // A pattern that cannot be created is refused whether or not rows reach it.
  for (const ast::PatternPart& part : clause.pattern.parts) {
    clauses::check_creatable(part, clauses::CreatingClause::Create);
  }
  std::vector<clauses::PartMemo> memos;
  memos.reserve(clause.pattern.parts.size());
  for (const ast::PatternPart& part : clause.pattern.parts) memos.emplace_back(part);
  for (Row& row : rows) {
    for (size_t i = 0; i < clause.pattern.parts.size(); ++i) {
      clauses::create_part(clause.pattern.parts[i], row, context, effects, &memos[i]);
    }
  }
  effects.finish();
  return rows;
}

}  // namespace zub
