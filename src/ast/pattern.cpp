/*
 * Out-of-line members of the pattern types: key lookup in an ExpressionMap, unwrapping a pattern
 * element down to its chain, and listing the variable names a pattern writes.
 */
#include "ast/pattern.h"

#include "ast/expression.h"

namespace zub::ast {

ExpressionMap::ExpressionMap(std::vector<Entry> entries) : entries_(std::move(entries)) {}
bool ExpressionMap::empty() const { return entries_.empty(); }
size_t ExpressionMap::size() const { return entries_.size(); }

// Returns the first entry equal to `key`. Since keys are unique, that is the only one.
const Expression* ExpressionMap::find(std::string_view key) const {
  for (const Entry& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

// Peels one wrapper per turn until a PatternChain is found. A node that is neither a chain nor a
// ShortestPath is read as AllShortestPaths.
const PatternChain& PatternElement::chain() const {
  const PatternElement* e = this;
  while (true) {
    if (const auto* c = std::get_if<PatternChain>(&e->node)) return *c;
    if (const auto* s = std::get_if<ShortestPath>(&e->node)) {
      e = s->element.get();
    } else {
      e = std::get<AllShortestPaths>(e->node).element.get();
    }
  }
}

// Example: `p = (a)-[r]->(b)` gives p, a, r, b. Unnamed elements add nothing, and a name repeated
// in the pattern appears once per occurrence.
std::vector<std::string> Pattern::variables() const {
  std::vector<std::string> out;
  for (const PatternPart& part : parts) {
    if (part.variable) out.push_back(*part.variable);
    const PatternChain& chain = part.element.chain();
    if (chain.start.variable) out.push_back(*chain.start.variable);
    for (const auto& [rel, node] : chain.chain) {
      if (rel.variable) out.push_back(*rel.variable);
      if (node.variable) out.push_back(*node.variable);
    }
  }
  return out;
}

}  // namespace zub::ast
