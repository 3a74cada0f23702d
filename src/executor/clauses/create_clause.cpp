// CREATE: row by row, each pattern part in turn; nodes the row already binds are reused.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "executor/clauses/clause_support.h"
#include "executor/clauses/clauses.h"
#include "executor/pattern_matcher/access_plan.h"
#include "executor/pattern_matcher/matcher.h"
#include "result/error.h"

namespace zub {

namespace {

// Makes room in `effects` for what `rows` rows of the clause will record: each row creates every
// node its pattern does not bind and every relationship, with the properties written for them.
// The sets then grow once instead of rehashing over and over in a large batch.
void reserve_effects(const ast::CreateClause& clause, size_t rows, MutationEffects& effects) {
  size_t nodes = 0, relationships = 0, node_keys = 0, relationship_keys = 0;
  auto keys = [](const std::optional<ast::Properties>& properties) -> size_t {
    const ast::ExpressionMap* map = properties ? properties->map() : nullptr;
    return map ? map->size() : 0;
  };
  auto node = [&](const ast::NodePattern& n) {
    if (n.bound) return;
    ++nodes;
    node_keys += keys(n.properties);
  };
  for (const ast::PatternPart& part : clause.pattern.parts) {
    const auto& chain = std::get<ast::PatternChain>(part.element.node);
    node(chain.start);
    for (const auto& [rel, n] : chain.chain) {
      ++relationships;
      relationship_keys += keys(rel.properties);
      node(n);
    }
  }
  effects.created_nodes.reserve(effects.created_nodes.size() + rows * nodes);
  effects.created_relationships.reserve(effects.created_relationships.size() +
                                        rows * relationships);
  effects.node_property_changes.reserve(effects.node_property_changes.size() + rows * node_keys);
  effects.relationship_property_changes.reserve(effects.relationship_property_changes.size() +
                                                rows * relationship_keys);
}

}  // namespace

Creation::Creation(const ast::CreateClause& clause) : clause_(clause) {
  memos_.reserve(clause.pattern.parts.size());
  for (const ast::PatternPart& part : clause.pattern.parts) {
    clauses::check_creatable(part, clauses::CreatingClause::Create);
    memos_.emplace_back(part);
  }
}

void Creation::create(Row& row, QueryContext& context, MutationEffects& effects) {
  for (size_t i = 0; i < clause_.pattern.parts.size(); ++i) {
    clauses::create_part(clause_.pattern.parts[i], row, context, effects, &memos_[i]);
  }
}

std::vector<Row> execute_create(const ast::CreateClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects) {
  Creation creation(clause);
  reserve_effects(clause, rows.size(), effects);
  for (Row& row : rows) creation.create(row, context, effects);
  effects.finish();
  return rows;
}

// ---- MATCH feeding the CREATE that ends the query -----------------------------------------------

namespace {

// An expression that reads nothing but parameters and the row: a literal, a parameter or a
// variable, or a property of one. Adds the variable's slot to `reads`.
bool plain_read(const ast::Expression& expression, std::vector<ast::Slot>* reads) {
  const ast::Expression* e = &expression;
  while (const auto* access = e->get_if<ast::PropertyAccess>()) e = &*access->target;
  if (e->get_if<ast::Literal>() != nullptr || e->get_if<ast::Parameter>() != nullptr) return true;
  const auto* variable = e->get_if<ast::Variable>();
  if (variable == nullptr) return false;
  if (reads != nullptr && variable->slot != ast::kNoSlot) reads->push_back(variable->slot);
  return true;
}

bool plain_properties(const std::optional<ast::Properties>& properties,
                      std::vector<ast::Slot>* reads) {
  if (!properties) return true;
  const ast::ExpressionMap* map = properties->map();
  if (map == nullptr) return true;  // a parameter map
  for (const auto& entry : *map) {
    if (!plain_read(entry.second, reads)) return false;
  }
  return true;
}

// Whether an expression reads only values: no pattern, no subquery (which could see the
// relationships a CREATE makes), nothing that varies from call to call.
bool reads_values_only(const ast::Expression& expression) {
  return !matching::reads_of(expression).pinned;
}

}  // namespace

std::optional<std::vector<ast::Slot>> match_create_reads(const ast::MatchClause& match,
                                                         const ast::CreateClause& create) {
  // The MATCH finds lone nodes by labels, property values and a WHERE that read only values:
  // relationships created meanwhile cannot change what it finds.
  if (match.where_clause && !reads_values_only(*match.where_clause)) return std::nullopt;
  for (const ast::PatternPart& part : match.pattern.parts) {
    const auto* chain = std::get_if<ast::PatternChain>(&part.element.node);
    if (chain == nullptr || part.variable || !chain->chain.empty()) return std::nullopt;
    const ast::ExpressionMap* map =
        chain->start.properties ? chain->start.properties->map() : nullptr;
    if (map != nullptr)
      for (const auto& entry : *map)
        if (!reads_values_only(entry.second)) return std::nullopt;
  }
  // The CREATE makes relationships between bound nodes only, from plain values.
  std::vector<ast::Slot> reads;
  for (const ast::PatternPart& part : create.pattern.parts) {
    try {
      clauses::check_creatable(part, clauses::CreatingClause::Create);
    } catch (const Error&) {
      return std::nullopt;  // refused after the MATCH, as written
    }
    const auto& chain = std::get<ast::PatternChain>(part.element.node);
    auto bound_node = [&](const ast::NodePattern& node) {
      if (!node.bound || node.slot == ast::kNoSlot) return false;
      reads.push_back(node.slot);
      return plain_properties(node.properties, &reads);
    };
    if (!bound_node(chain.start)) return std::nullopt;
    for (const auto& [rel, node] : chain.chain) {
      if (rel.bound || !plain_properties(rel.properties, &reads) || !bound_node(node))
        return std::nullopt;
    }
  }
  return reads;
}

MatchCreate::MatchCreate(const ast::MatchClause& match, const ast::CreateClause& create,
                         const std::vector<ast::Slot>& reads, QueryContext& context,
                         KeptSearch* search)
    : creation_(create),
      reads_(reads),
      context_(context),
      matcher_(match.pattern, context, false,
               match.where_clause ? &*match.where_clause : nullptr, search),
      found_(reads.size()) {}

void MatchCreate::add(Row& input, MutationEffects& effects) {
  found_.clear();
  matches_ = 0;
  matcher_.match_in_place(input, [this](Row& matched) {
    for (size_t i = 0; i < reads_.size(); ++i) found_.add(i, matched[reads_[i]]);
    ++matches_;
    return true;
  });
  if (failed_ || matches_ == 0) return;
  row_.assign(input.size(), Value());
  try {
    for (size_t m = 0, at = 0; m < matches_; ++m) {
      for (ast::Slot slot : reads_) row_[slot] = found_[at++];
      creation_.create(row_, context_, effects);
    }
  } catch (Error& e) {
    failed_ = std::move(e);
  }
}

}  // namespace zub
