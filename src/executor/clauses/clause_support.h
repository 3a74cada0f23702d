// What the clause handlers share: property maps from patterns, node creation, the set items and
// the refreshing of the entity values a row holds after a write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast/clause.h"
#include "executor/runner/mutation_effects.h"
#include "executor/runner/query_context.h"
#include "result/property_value.h"

namespace zub::clauses {

// The inline property map of a node or relationship pattern, evaluated against `row`. A `$param`
// map must be a map ("Variable not found: parameter $p" when the query has none).
PropertyMap evaluate_property_map(const std::optional<ast::Properties>& properties, Row& row,
                                  QueryContext& context);

// The node or relationship value read back from the store, or null when it is gone.
NodeRef fresh_node(const GraphBackend& graph, uint64_t id);
RelationshipRef fresh_relationship(const GraphBackend& graph, uint64_t id);

// Which clause is creating, for the refusals of patterns that cannot be created.
enum class CreatingClause : uint8_t { Create, Merge };

// Refuses a pattern part that cannot be created (shortestPath, a variable-length relationship,
// more than one type; for CREATE also a relationship without direction).
void check_creatable(const ast::PatternPart& part, CreatingClause clause);

// Creates what one pattern part needs in `row`: nodes the row does not bind yet, and every
// relationship; binds the new variables (and the path variable) into the row's slots.
void create_part(const ast::PatternPart& part, Row& row, QueryContext& context,
                 MutationEffects& effects);

// Fresh values of the entities a clause changed. After a write the entity is marked; `refresh`
// rebuilds the marked entities once from the store and puts the fresh values into every slot of a
// row that holds the entity, so later reads in the clause and after it see the change.
class FreshEntities {
 public:
  void node_changed(uint64_t id);
  void relationship_changed(uint64_t id);
  bool empty() const { return nodes_.empty() && relationships_.empty(); }
  void refresh(Row& row, const GraphBackend& graph);

 private:
  void rebuild(const GraphBackend& graph);

  std::unordered_map<uint64_t, NodeRef> nodes_;
  std::unordered_map<uint64_t, RelationshipRef> relationships_;
  std::vector<uint64_t> stale_nodes_;
  std::vector<uint64_t> stale_relationships_;
};

// Evaluates and applies one SET item on `row` at once.
void apply_set_item(const ast::SetItem& item, Row& row, QueryContext& context,
                    MutationEffects& effects, FreshEntities& fresh);

// SET on rows already in hand (MERGE's ON CREATE and ON MATCH use it on each row it outputs).
void set_row(const std::vector<ast::SetItem>& items, Row& row, QueryContext& context,
             MutationEffects& effects, FreshEntities& fresh);

}  // namespace zub::clauses
