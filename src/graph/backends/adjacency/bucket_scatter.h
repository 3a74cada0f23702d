// BucketScatter: the list entries of a graph being laid out, gathered by node range before they
// are placed.
//
// Placing a million entries straight into their lists writes each to a random place in tens of
// megabytes: a cache miss per entry. Gathered first into a few hundred buckets, each covering a
// range of nodes whose lists fit in cache together, the entries are written one bucket after
// another (a few hundred write fronts, each moving forward), and each bucket is then placed into
// its lists while they sit in cache.
//
// A bucket keeps its records in the order they came, in runs of kRun records taken from one
// pool; every bucket starts with a run of its own, so the pool needs at most one run per bucket
// beyond the records themselves. A bucket's record count is all that is kept per bucket besides
// its last run: the lists' lengths are counted when the bucket is placed, where its nodes' counts
// stay in cache, not while edges are added, where each count would be a miss.
#pragma once

#include <cstdint>

#include "graph/memory/page_block.h"

namespace zub::adjacency {

// One list entry waiting to be placed: `owner` is the node whose list takes it.
struct StagedEntry {
  uint32_t owner;
  uint32_t target;
  uint32_t edge;
};

template <class Weight>
class BucketScatter {
 public:
  static constexpr uint32_t kRun = 256;

  // Lays out room for `records` records over `buckets` buckets (weights too when `weighted`).
  void reserve(memory::BlockLayout& layout, uint32_t buckets, uint64_t records, bool weighted) {
    const uint64_t runs = buckets + records / kRun;
    layout.reserve<StagedEntry>(runs * kRun);
    if (weighted) layout.reserve<Weight>(runs * kRun);
    layout.reserve<uint32_t>(runs);
    layout.reserve<Fill>(buckets);
  }
  // Takes what reserve laid out, in the same order.
  void take(memory::BlockLayout& layout, const memory::PageBlock& block, uint32_t buckets,
            uint64_t records, bool weighted) {
    const uint64_t runs = buckets + records / kRun;
    entries_ = layout.take<StagedEntry>(block, runs * kRun);
    weights_ = weighted ? layout.take<Weight>(block, runs * kRun) : nullptr;
    next_run_ = layout.take<uint32_t>(block, runs);
    fills_ = layout.take<Fill>(block, buckets);
    for (uint32_t b = 0; b < buckets; ++b) fills_[b] = Fill{b, 0};
    free_run_ = buckets;
  }

  void push(uint32_t bucket, const StagedEntry& e, Weight w) {
    Fill& f = fills_[bucket];
    const uint32_t in_run = f.records % kRun;
    const uint64_t at = uint64_t{f.run} * kRun + in_run;
    // A run's lines are fetched a few records ahead of the writes, as a sequential write would.
    __builtin_prefetch(&entries_[at + 16], 1);
    entries_[at] = e;
    if (weights_ != nullptr) weights_[at] = w;
    ++f.records;
    if (in_run + 1 == kRun) {
      next_run_[f.run] = free_run_;
      f.run = free_run_++;
    }
  }

  uint32_t size(uint32_t bucket) const { return fills_[bucket].records; }

  // Calls visit(entry, weight) for the bucket's records in the order they were pushed (weight
  // default-constructed when not weighted).
  template <class Visit>
  void for_each(uint32_t bucket, Visit&& visit) const {
    const Fill& last = fills_[bucket];
    for (uint32_t run = bucket;; run = next_run_[run]) {
      const uint32_t count = run == last.run ? last.records % kRun : kRun;
      const uint64_t base = uint64_t{run} * kRun;
      for (uint32_t i = 0; i < count; ++i) {
        visit(entries_[base + i], weights_ != nullptr ? weights_[base + i] : Weight());
      }
      if (run == last.run) return;
    }
  }

 private:
  struct Fill {
    uint32_t run;      // the run being filled (every earlier run of the bucket is full)
    uint32_t records;  // in the bucket
  };

  StagedEntry* entries_ = nullptr;
  Weight* weights_ = nullptr;
  uint32_t* next_run_ = nullptr;  // per run: the bucket's next run, once it is full
  Fill* fills_ = nullptr;
  uint32_t free_run_ = 0;
};

}  // namespace zub::adjacency
