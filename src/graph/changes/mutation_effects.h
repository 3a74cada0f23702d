// MutationEffects: what one unit of work (a clause, a single query, a statement, a whole query)
// changed in the store. The changes themselves are applied at once; this record only describes
// them, for the query entry, the "Query completed" event and the write-ahead log.
//
// Every set keeps insertion order, so whatever walks it (the log writer above all) sees the
// changes in the order they happened, on every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tsl/ordered_set.h>

#include "base/hash_mix.h"

namespace zub {

// Mixed, not just combined: sequential ids under a few keys would otherwise fill runs of
// neighbouring buckets, and the table's linear probes would walk those runs on every insert.
struct IdKeyHash {
  size_t operator()(const std::pair<uint64_t, std::string>& p) const noexcept {
    return storage::mix64(std::hash<std::string>{}(p.second) + p.first * 0x9E3779B97F4A7C15ULL);
  }
};

// Values kept in a vector: an empty record allocates nothing (a deque would, ten times over, for
// every clause of every query).
template <class Key, class Hash = std::hash<Key>>
using InsertionOrderedSet =
    tsl::ordered_set<Key, Hash, std::equal_to<Key>, std::allocator<Key>, std::vector<Key>>;
using NameSet = InsertionOrderedSet<std::string>;
using IdSet = InsertionOrderedSet<uint64_t>;
using IdKeySet = InsertionOrderedSet<std::pair<uint64_t, std::string>, IdKeyHash>;

// One set of a record, made at its first insert: most records (every reading query's, most
// clauses') stay empty, and an empty hash set still costs work to make and to drop.
template <class Set>
class ChangeSet {
 public:
  using value_type = typename Set::value_type;
  using const_iterator = typename Set::const_iterator;

  ChangeSet() = default;
  ChangeSet(const ChangeSet& other) : set_(other.set_ ? std::make_unique<Set>(*other.set_) : nullptr) {}
  ChangeSet(ChangeSet&&) noexcept = default;
  ChangeSet& operator=(const ChangeSet& other) {
    if (this != &other) set_ = other.set_ ? std::make_unique<Set>(*other.set_) : nullptr;
    return *this;
  }
  ChangeSet& operator=(ChangeSet&&) noexcept = default;

  auto insert(const value_type& value) { return set().insert(value); }
  auto insert(value_type&& value) { return set().insert(std::move(value)); }
  // Room for `n` values. A set that grows by a batch at a time doubles at least, as it would
  // growing value by value: its values are not all moved (nor its table rebuilt) for every batch.
  void reserve(size_t n) {
    Set& s = set();
    if (n > s.values_container().capacity()) s.reserve(std::max(n, 2 * s.size()));
  }
  void clear() {
    if (set_) set_->clear();
  }

  bool empty() const { return !set_ || set_->empty(); }
  size_t size() const { return set_ ? set_->size() : 0; }
  template <class Key>
  bool contains(const Key& key) const {
    return set_ && set_->contains(key);
  }
  template <class Key>
  size_t count(const Key& key) const {
    return set_ ? set_->count(key) : 0;
  }
  const_iterator begin() const { return view().begin(); }
  const_iterator end() const { return view().end(); }

  // The set itself, made if it was not yet.
  Set& set() {
    if (!set_) set_ = std::make_unique<Set>();
    return *set_;
  }
  const Set& view() const { return set_ ? *set_ : empty_set(); }
  operator const Set&() const { return view(); }  // NOLINT: reads as the set it stands for

 private:
  static const Set& empty_set() {
    static const Set none;
    return none;
  }
  std::unique_ptr<Set> set_;
};

struct MutationEffects {
  ChangeSet<NameSet> added_label_names;
  ChangeSet<NameSet> removed_label_names;
  ChangeSet<IdSet> created_nodes;
  ChangeSet<IdSet> created_relationships;
  ChangeSet<IdSet> deleted_nodes;
  ChangeSet<IdSet> deleted_relationships;
  ChangeSet<IdKeySet> node_property_changes;
  ChangeSet<IdKeySet> relationship_property_changes;
  ChangeSet<IdKeySet> added_labels;
  ChangeSet<IdKeySet> removed_labels;
  // Keys taken off a record (REMOVE, and SET n = map for every key the record had before, since
  // the map replaces the order too), for the write-ahead log; not counted in properties_set.
  ChangeSet<IdKeySet> node_property_removals;
  ChangeSet<IdKeySet> relationship_property_removals;

  uint64_t nodes_created = 0;
  uint64_t nodes_deleted = 0;
  uint64_t relationships_created = 0;
  uint64_t relationships_deleted = 0;
  uint64_t properties_set = 0;  // derived: written by finish()
  uint64_t reserved_count = 0;
  uint64_t labels_added = 0;    // derived
  uint64_t labels_removed = 0;  // derived

  // Adds the other record's four change counters and reserved_count, and unites every set.
  // The derived counters are left alone.
  void merge(const MutationEffects& other);
  // The same, taking the other's sets (it keeps its counters; its sets are left empty).
  void merge(MutationEffects&& other);

  // Writes the derived counters from the set sizes (the end of CREATE, SET, MERGE and of each
  // single query).
  void finish();

  bool empty() const;
};

}  // namespace zub
