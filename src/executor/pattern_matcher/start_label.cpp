/*
 * Picks the label a node pattern scans first: a lone label as is, else the first label with an
 * index or unique constraint on `key`, else the fewest-node label.
 */
#include "executor/pattern_matcher/start_label.h"

namespace zub::matching {

const std::string& start_label(const GraphBackend& graph, const std::vector<std::string>& labels,
                               const std::string* key) {
  if (labels.size() == 1) return labels.front();
  if (key != nullptr) {
    for (const std::string& label : labels)
      if (graph.has_index(label, *key) || graph.has_unique_constraint(label, *key)) return label;
  }
  const std::string* best = &labels.front();
  uint64_t best_count = graph.label_count(*best);
  for (size_t i = 1; i < labels.size(); ++i) {
    const uint64_t c = graph.label_count(labels[i]);
    // Strict less-than keeps the earliest among equal counts: counts 5, 3, 3 pick the second
    // label.
    if (c < best_count) {
      best_count = c;
      best = &labels[i];
    }
  }
  // The reference points into `labels`, so it is valid only while that vector lives.
  return *best;
}

}  // namespace zub::matching
