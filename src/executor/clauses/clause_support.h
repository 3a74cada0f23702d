// What the clause handlers share: property maps from patterns, node creation, the set items and
// the refreshing of the entity values a row holds after a write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast/clause.h"
#include "executor/context/query_context.h"
#include "graph/changes/mutation_effects.h"
#include "result/property_value.h"

namespace zub::clauses {

// The inline property map of a node or relationship pattern, evaluated against `row`. A `$param`
// map must be a map ("Variable not found: parameter $p" when the query has none).
// `keys`, when not empty, are the map's keys as stored names, in its order.
PropertyMap evaluate_property_map(const std::optional<ast::Properties>& properties, Row& row,
                                  QueryContext& context,
                                  const std::vector<storage::Name>& keys = {});

// The node or relationship value read back from the store, or null when it is gone.
NodeRef fresh_node(const GraphBackend& graph, uint64_t id);
RelationshipRef fresh_relationship(const GraphBackend& graph, uint64_t id);

// Which clause is creating, for the refusals of patterns that cannot be created.
enum class CreatingClause : uint8_t { Create, Merge };

// Refuses a pattern part that cannot be created (shortestPath, a variable-length relationship,
// more than one type; for CREATE also a relationship without direction).
void check_creatable(const ast::PatternPart& part, CreatingClause clause);

// What creating one pattern part row after row works out once: each element's property keys as
// stored names (interning a key takes a lock and a hash), and whether each node element's labels
// are in use already. Rows only add nodes here, so once a node with the labels exists they stay
// in use until the part is done.
class PartMemo {
 public:
  explicit PartMemo(const ast::PatternPart& part);

  // Element 0 is the chain's start node; step i has its relationship at 2i + 1 and its node at
  // 2i + 2.
  const std::vector<storage::Name>& keys(size_t element) const { return elements_[element].keys; }
  bool labels_in_use(size_t element) const { return elements_[element].labels_in_use; }
  void set_labels_in_use(size_t element) { elements_[element].labels_in_use = true; }

 private:
  struct Element {
    std::vector<storage::Name> keys;  // empty unless the element has a literal map
    bool labels_in_use = false;
  };
  std::vector<Element> elements_;
};

// Creates what one pattern part needs in `row`: nodes the row does not bind yet, and every
// relationship; binds the new variables (and the path variable) into the row's slots. `memo`,
// when given, was made for this part and serves every row of one clause.
void create_part(const ast::PatternPart& part, Row& row, QueryContext& context,
                 MutationEffects& effects, PartMemo* memo = nullptr);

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
