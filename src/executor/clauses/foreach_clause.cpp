// FOREACH: every input row's list is evaluated first; then, for each element, the body clauses
// run in order on one row that holds the input row and the element, each clause handing its rows
// to the next, so a body clause sees what earlier ones bound. The input rows pass on with the
// nodes and relationships they hold read as the body left them.
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "executor/clauses/clauses.h"
#include "executor/evaluator/evaluator.h"

namespace zub {

namespace {

std::vector<Row> foreach_rows(const ast::ForeachClause& clause, std::vector<Row> rows,
                              QueryContext& context, MutationEffects& effects);

std::vector<Row> run_body_clause(const ast::UpdateClause& body, std::vector<Row> rows,
                                 QueryContext& context, MutationEffects& effects) {
  return std::visit(
      [&](const auto& c) {
        // A nested FOREACH records into its enclosing body's record.
        if constexpr (std::is_same_v<std::decay_t<decltype(c)>, ast::ForeachClause>) {
          return foreach_rows(c, std::move(rows), context, effects);
        } else {
          return update_handler(c)(c, std::move(rows), context, effects);
        }
      },
      body.node);
}

// The latest value of every node and relationship the body's rows held. A body clause that changes
// an entity hands on rows holding its fresh value, but the input rows (and the copies of them the
// next elements start from) still hold the value read before the body ran.
class LatestEntities {
 public:
  void take(const Row& row) {
    for (const Value& value : row) {
      if (value.is_node()) {
        nodes_.insert_or_assign(value.as_node().id, value);
      } else if (value.is_relationship()) {
        relationships_.insert_or_assign(value.as_relationship().id, value);
      }
    }
  }

  void apply(Row& row) const {
    if (nodes_.empty() && relationships_.empty()) return;
    for (Value& value : row) {
      if (value.is_node()) {
        auto it = nodes_.find(value.as_node().id);
        if (it != nodes_.end() && it->second.node_ref() != value.node_ref()) value = it->second;
      } else if (value.is_relationship()) {
        auto it = relationships_.find(value.as_relationship().id);
        if (it != relationships_.end() &&
            it->second.relationship_ref() != value.relationship_ref()) {
          value = it->second;
        }
      }
    }
  }

 private:
  std::unordered_map<uint64_t, Value> nodes_;
  std::unordered_map<uint64_t, Value> relationships_;
};

std::vector<Row> foreach_rows(const ast::ForeachClause& clause, std::vector<Row> rows,
                              QueryContext& context, MutationEffects& effects) {
  // The lists, all read before the body changes anything.
  std::vector<std::pair<size_t, ValueList>> work;
  for (size_t i = 0; i < rows.size(); ++i) {
    Value list = evaluate(clause.expression, rows[i], context);
    if (list.is_list() && !list.as_list().empty()) {
      work.emplace_back(i, std::move(list.as_list()));
    }
  }
  LatestEntities latest;
  for (auto& [index, elements] : work) {
    for (Value& element : elements) {
      std::vector<Row> body_rows;
      body_rows.push_back(rows[index]);
      latest.apply(body_rows.front());
      if (clause.slot != ast::kNoSlot) body_rows.front()[clause.slot] = std::move(element);
      for (const ast::UpdateClause& body : clause.clauses) {
        body_rows = run_body_clause(body, std::move(body_rows), context, effects);
      }
      for (const Row& row : body_rows) latest.take(row);
    }
  }
  for (Row& row : rows) latest.apply(row);
  return rows;
}

}  // namespace

std::vector<Row> execute_foreach(const ast::ForeachClause& clause, std::vector<Row> rows,
                                 QueryContext& context, MutationEffects& effects) {
  // The body records into a record of its own, so a DELETE in it takes back only creations of
  // this FOREACH.
  MutationEffects own;
  rows = foreach_rows(clause, std::move(rows), context, own);
  effects.merge(std::move(own));
  return rows;
}

}  // namespace zub
