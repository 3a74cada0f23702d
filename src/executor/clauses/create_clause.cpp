// CREATE: row by row, each pattern part in turn; nodes the row already binds are reused.
#include "executor/clauses/clause_support.h"
#include "executor/clauses/clauses.h"

namespace zub {
namespace clauses {

std::vector<Row> create_rows(const ast::CreateClause& clause, std::vector<Row> rows,
                             QueryContext& context, MutationEffects& effects, LabelsInUse& labels) {
  // A pattern that cannot be created is refused whether or not rows reach it.
  for (const ast::PatternPart& part : clause.pattern.parts) {
    check_creatable(part, CreatingClause::Create);
  }
  for (Row& row : rows) {
    for (const ast::PatternPart& part : clause.pattern.parts) {
      create_part(part, row, context, effects, labels);
    }
  }
  effects.finish();
  return rows;
}

}  // namespace clauses

std::vector<Row> execute_create(const ast::CreateClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects) {
  clauses::LabelsInUse labels;
  return clauses::create_rows(clause, std::move(rows), context, effects, labels);
}

}  // namespace zub
