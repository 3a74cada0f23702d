// The entries of a pattern element's inline map that read nothing bound while its level tests
// candidates (`(b:Q {k: p.y})` after `(a)-[:R]->`): one evaluation serves every candidate.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ast/expression.h"
#include "executor/context/query_context.h"
#include "result/value.h"

namespace zub::matching {

// How long the value of an inline map entry holds while a search runs.
enum class EntryScope : uint8_t {
  Candidate,  // reads the element itself or what varies: evaluated for each candidate
  Step,       // reads elements matched before the level: holds while they stay
  Run,        // reads only the input row (and parameters): holds for the whole run
};

// The scope of each entry of `properties` (none for a `$param` map), given the scope of what
// each variable it reads.
std::vector<EntryScope> entry_scopes(const std::optional<ast::Properties>& properties,
                                     const std::function<EntryScope(ast::Slot)>& scope_of_slot);

// Each entry is evaluated when a candidate first needs it, where the map as written evaluates it
// (so not at all when no candidate comes, and an error comes where it would), and kept for the
// candidates after it while its scope holds.
class ConstantEntries {
 public:
  // `scopes` (by entry; empty: none kept) must outlive this.
  explicit ConstantEntries(const std::vector<EntryScope>& scopes) : scopes_(scopes) {}

  // The level starts on new candidates: `run` counts the search's runs.
  void new_step(uint64_t run) {
    if (!scopes_.empty()) restart(run);
  }

  // The value of entry `i` (`expression`) for the current candidate.
  const Value& value(size_t i, const ast::Expression& expression, Row& row, QueryContext& context,
                     Value& scratch);

  void release() {
    values_.clear();
    held_.clear();
    run_ = ~uint64_t{0};
  }

 private:
  // Out of line: most maps keep nothing, and their levels start on new candidates at every fit of
  // the level before.
  [[gnu::noinline]] void restart(uint64_t run) {
    if (held_.size() != scopes_.size()) {
      held_.assign(scopes_.size(), 0);
      values_.assign(scopes_.size(), Value());
    }
    const bool new_run = run != run_;
    run_ = run;
    for (size_t i = 0; i < held_.size(); ++i)
      if (new_run || scopes_[i] == EntryScope::Step) held_[i] = 0;
  }

  const std::vector<EntryScope>& scopes_;
  std::vector<Value> values_;
  std::vector<uint8_t> held_;
  uint64_t run_ = ~uint64_t{0};
};

}  // namespace zub::matching
