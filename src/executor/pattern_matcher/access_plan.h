// How a MATCH reaches its rows: which tests of its WHERE can run before the whole pattern is
// bound, and which of them (or of the inline maps) can pick a chain's start nodes from an index or
// by id instead of a walk. The shapes are read from the syntax tree once, when a search is laid
// out; what depends on the store (which indexes exist, label sizes) is settled on every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ast/expression.h"

namespace zub::matching {

// The AND-operands of a WHERE, in written order (parentheses looked through).
std::vector<const ast::Expression*> split_conjuncts(const ast::Expression& where);

// What evaluating an expression reads from the row.
struct ExpressionReads {
  std::vector<ast::Slot> slots;
  // It calls a function whose answer varies from call to call (rand(), timestamp()...), or holds
  // a pattern scope (pattern predicate or comprehension, EXISTS) whose reads are not followed: it
  // is evaluated only where and as often as the written query evaluates it.
  bool pinned = false;
};
ExpressionReads reads_of(const ast::Expression& expression);

// A WHERE conjunct that names the candidates of a node variable: `v.key = e`, `e = v.key`,
// `v.key IN e`, `id(v) = e`, `e = id(v)` or `id(v) IN e`, where `e` does not read `v`.
struct SeekShape {
  enum class Kind : uint8_t { Property, Id };
  Kind kind = Kind::Property;
  bool in_list = false;              // IN: `value` is a list of keys
  const std::string* key = nullptr;  // Property: the property name
  const ast::Expression* value = nullptr;
  const ast::Expression* conjunct = nullptr;  // the whole conjunct
};
std::optional<SeekShape> seek_shape(const ast::Expression& conjunct, ast::Slot variable);

// Whether access paths are chosen at all. Off, a MATCH walks labels (or all nodes) and tests its
// whole WHERE after each full match, as written: the plain road the choice is tested against.
bool access_paths_enabled();
void set_access_paths_enabled(bool on);

// For tests: while a log is installed, each start of a chain notes how it found its candidates
// ("n: index seek P.id", "n: id seek", "n: label scan P", ...), one entry per run of the start.
void set_start_log(std::vector<std::string>* log);
std::vector<std::string>* start_log();

}  // namespace zub::matching
