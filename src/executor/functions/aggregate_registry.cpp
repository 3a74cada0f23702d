/*
 * Maps a function name, ignoring letter case, to the aggregate it runs, by a linear scan of a
 * fixed table of ten lower-case names. A name not in the table, such as one with a namespace
 * prefix, yields no aggregate.
 */
#include "executor/functions/aggregate_registry.h"

#include <array>

namespace zub {
namespace {

struct AggregateEntry {
  std::string_view name;  // lower case
  AggregateKind kind;
};

constexpr std::array<AggregateEntry, 10> kAggregates = {{
    {"count", AggregateKind::Count},
    {"sum", AggregateKind::Sum},
    {"avg", AggregateKind::Avg},
    {"min", AggregateKind::Min},
    {"max", AggregateKind::Max},
    {"collect", AggregateKind::Collect},
    {"stdev", AggregateKind::Stdev},
    {"stdevp", AggregateKind::StdevP},
    {"percentilecont", AggregateKind::PercentileCont},
    {"percentiledisc", AggregateKind::PercentileDisc},
}};

// ASCII folding is enough: no other character lower-cases into the letters of these names.
bool equals_folded(std::string_view name, std::string_view lower) {
  // Only ASCII capitals are folded, and the entries are already lower case. Thus "COUNT" matches
  // "count", while a name of a different length fails at once.
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// The first matching entry wins. The names are all distinct, so at most one entry can match.
std::optional<AggregateKind> aggregate_kind(std::string_view name) {
  for (const AggregateEntry& entry : kAggregates) {
    if (equals_folded(name, entry.name)) return entry.kind;
  }
  return std::nullopt;
}

}  // namespace zub
