// CREATE: row by row, each pattern part in turn; nodes the row already binds are reused.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "executor/clauses/clause_support.h"
#include "executor/clauses/clauses.h"
#include "executor/pattern_matcher/access_plan.h"
#include "executor/pattern_matcher/matcher.h"
#include "result/error.h"

namespace zub {

namespace {

std::vector<clauses::PartMemo> part_memos(const ast::CreateClause& clause) {
  std::vector<clauses::PartMemo> memos;
  memos.reserve(clause.pattern.parts.size());
  for (const ast::PatternPart& part : clause.pattern.parts) memos.emplace_back(part);
  return memos;
}

void create_row(const ast::CreateClause& clause, std::vector<clauses::PartMemo>& memos, Row& row,
                QueryContext& context, MutationEffects& effects) {
  for (size_t i = 0; i < clause.pattern.parts.size(); ++i) {
    clauses::create_part(clause.pattern.parts[i], row, context, effects, &memos[i]);
  }
}

// The values the CREATE reads of each match of one input row, side by side, each as its number
// among the distinct values met: the nodes of a million matches are a few thousand values, each
// kept once, and the numbers grow in blocks rather than by copying all to twice the room. Other
// values are kept as they come.
class GatheredValues {
 public:
  explicit GatheredValues(size_t reads) : last_(reads) {}

  // Lets go of the values of the last input row.
  void clear() {
    numbers_.clear();
    distinct_.clear();
    for (auto& known : known_) known.clear();
    std::fill(last_.begin(), last_.end(), Last{});
  }

  // Adds the value of read `read` of a match.
  void add(size_t read, const Value& v) {
    Key key;
    if (!key_of(v, key)) {
      numbers_.push_back(fresh(v));
      return;
    }
    // A read most often takes the value it took in the match before.
    Last& last = last_[read];
    if (!last.set || last.key.kind != key.kind || last.key.identity != key.identity) {
      auto& known = known_[key.kind];
      const auto found = known.find(key.identity);
      uint32_t number = 0;
      if (found != known.end()) {
        number = found->second;
      } else {
        number = fresh(v);
        // Past a bound the values seldom come back: they are kept as they come, unnumbered.
        if (known.size() < kKnown) known.emplace(key.identity, number);
      }
      last = Last{true, key, number};
    }
    numbers_.push_back(last.number);
  }

  // The `i`-th value added since the last clear().
  const Value& operator[](size_t i) const { return distinct_[numbers_[i]]; }

 private:
  static constexpr size_t kKnown = size_t(1) << 16;
  // What names a value among those met: a node held by id by its id (asking for its payload
  // would read the record), a node read or copied by its payload's address (a payload stays
  // alive in distinct_, so its address names it while it is there), an integer by itself.
  enum KeyKind : uint8_t { kStoredNode, kNodePayload, kInteger, kKeyKinds };
  struct Key {
    KeyKind kind = kInteger;
    uint64_t identity = 0;
  };
  static bool key_of(const Value& v, Key& key) {
    if (v.is_node()) {
      const NodeHandle& node = v.node_handle();
      key = node.read() ? Key{kNodePayload, uint64_t(uintptr_t(node.ref().get()))}
                        : Key{kStoredNode, node.id()};
      return true;
    }
    if (v.is_int()) {
      key = Key{kInteger, uint64_t(v.as_int())};
      return true;
    }
    return false;
  }
  struct Last {
    bool set = false;
    Key key;
    uint32_t number = 0;
  };

  uint32_t fresh(const Value& v) {
    distinct_.push_back(v);
    return uint32_t(distinct_.size() - 1);
  }

  std::deque<uint32_t> numbers_;
  std::deque<Value> distinct_;
  std::unordered_map<uint64_t, uint32_t> known_[kKeyKinds];
  std::vector<Last> last_;
};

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

std::vector<Row> execute_create(const ast::CreateClause& clause, std::vector<Row> rows,
                                QueryContext& context, MutationEffects& effects) {
  // A pattern that cannot be created is refused whether or not rows reach it.
  for (const ast::PatternPart& part : clause.pattern.parts) {
    clauses::check_creatable(part, clauses::CreatingClause::Create);
  }
  std::vector<clauses::PartMemo> memos = part_memos(clause);
  reserve_effects(clause, rows.size(), effects);
  for (Row& row : rows) create_row(clause, memos, row, context, effects);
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

void execute_match_create(const ast::MatchClause& match, const ast::CreateClause& create,
                          const std::vector<ast::Slot>& reads, std::vector<Row> rows,
                          QueryContext& context, MutationEffects& effects,
                          std::optional<Error>& failed) {
  std::vector<clauses::PartMemo> memos = part_memos(create);
  reserve_effects(create, rows.size(), effects);  // most lookups find one match
  GatheredValues found(reads.size());
  size_t matches = 0;
  const auto keep = [&](Row& matched) {
    for (size_t i = 0; i < reads.size(); ++i) found.add(i, matched[reads[i]]);
    ++matches;
    return true;
  };
  PatternMatcher matcher(match.pattern, context, false,
                         match.where_clause ? &*match.where_clause : nullptr);
  // A failed creation is raised once the MATCH has seen every row: an error of the MATCH comes
  // first, as when it runs to its end before the CREATE starts.
  Row row;  // a match's row: the slots the CREATE reads, the others null
  for (Row& input : rows) {
    found.clear();
    matches = 0;
    matcher.match_in_place(input, keep);
    row.assign(input.size(), Value());
    input = Row();
    if (failed) continue;
    try {
      // Creation waits until the search of the input row is over: the matcher may hold records
      // that a change to the store would move.
      for (size_t m = 0, at = 0; m < matches; ++m) {
        for (ast::Slot slot : reads) row[slot] = found[at++];
        create_row(create, memos, row, context, effects);
      }
    } catch (Error& e) {
      failed = std::move(e);
    }
  }
  effects.finish();
}

}  // namespace zub
