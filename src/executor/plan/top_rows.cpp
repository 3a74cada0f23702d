/*
 * Keeps the first k rows of a sort among all rows offered, using a heap of indices into kept_
 * whose front is the row that sorts last. Sort keys are stored flat in keys_, width_ values per
 * kept row, at the same index as the row in kept_. A run is reset(), then for each row wants()
 * followed by keep() only when it returns true, then take(). take() sorts the heap and clears
 * everything for the next run.
 */
#include "executor/plan/top_rows.h"

#include <algorithm>
#include <utility>

#include "result/value_order.h"

namespace zub::plan {

// clear() comes first so that rows, keys and positions from a previous run are dropped before the
// new width and k take effect.
void TopRows::reset(const std::vector<bool>& descending, size_t k) {
  clear();
  descending_ = descending;
  width_ = descending_.size();
  k_ = k;
}

int TopRows::compare(const Value& a, const Value& b, size_t i) const {
  const int c = int(order_values_inline(a, b));
  // Negating the result flips Less and Greater for a descending key and leaves ties at 0.
  return descending_[i] ? -c : c;
}

bool TopRows::kept_before(uint32_t a, uint32_t b) const {
  const Value* ka = &keys_[size_t(a) * width_];
  const Value* kb = &keys_[size_t(b) * width_];
  for (size_t i = 0; i < width_; ++i) {
    const int c = compare(ka[i], kb[i], i);
    if (c != 0) return c < 0;
  }
  // Positions are unique within a run, so two kept rows never compare equal and the heap order is
  // total.
  return kept_[a].position < kept_[b].position;
}

bool TopRows::wants(std::span<const Value* const> keys) const {
  // While fewer than k rows are kept, every row is taken; with k of 0 the next test refuses all
  // rows.
  if (heap_.size() < k_) return true;
  if (k_ == 0) return false;
  // The offered row comes after every kept one in the input: on equal keys it loses.
  const Value* worst = &keys_[size_t(heap_.front()) * width_];
  for (size_t i = 0; i < width_; ++i) {
    const int c = compare(*keys[i], worst[i], i);
    if (c != 0) return c < 0;
  }
  // Equal on every key: the kept row stays.
  return false;
}

void TopRows::keep(Row& row, bool given, std::span<const Value* const> keys) {
  // The std heap functions put the greatest element under this comparator at the front, which here
  // is the row that sorts last.
  auto later = [this](uint32_t a, uint32_t b) { return kept_before(a, b); };
  uint32_t at;
  if (heap_.size() < k_) {
    at = uint32_t(kept_.size());
    Kept& kept = kept_.emplace_back();
    kept.row = given ? std::move(row) : row;
    // The keys are appended in row order, so the keys of row `at` start at keys_[at * width_].
    for (const Value* key : keys) keys_.push_back(*key);
  } else {
    // The worst row leaves; its buffers take the new one.
    std::pop_heap(heap_.begin(), heap_.end(), later);
    // The worst row's slot in kept_ and keys_ is reused, so kept_ never holds more than k entries.
    at = heap_.back();
    heap_.pop_back();
    Row& kept = kept_[at].row;
    if (given) {
      kept = std::move(row);
    } else {
      kept.assign(row.begin(), row.end());
    }
    for (size_t i = 0; i < width_; ++i) keys_[size_t(at) * width_ + i] = *keys[i];
  }
  // A fresh position is later than every kept one, so this row loses every later tie.
  kept_[at].position = next_position_++;
  heap_.push_back(at);
  std::push_heap(heap_.begin(), heap_.end(), later);
}

std::vector<Row> TopRows::take(uint64_t skip) {
  // sort_heap with the same comparator leaves heap_ in ascending kept_before order, the best row
  // first.
  std::sort_heap(heap_.begin(), heap_.end(),
                 [this](uint32_t a, uint32_t b) { return kept_before(a, b); });
  std::vector<Row> rows;
  if (skip < heap_.size()) rows.reserve(heap_.size() - size_t(skip));
  // A skip at or past the count yields no rows: with 5 kept and skip 2, indices 2 to 4 give 3
  // rows.
  for (size_t i = skip < heap_.size() ? size_t(skip) : heap_.size(); i < heap_.size(); ++i) {
    rows.push_back(std::move(kept_[heap_[i]].row));
  }
  clear();
  return rows;
}

void TopRows::clear() {
  // A large top (a LIMIT of millions) gives its memory back; a small one keeps it for the next run.
  if (kept_.capacity() > 1024) {
    kept_ = {};
    keys_ = {};
    heap_ = {};
  } else {
    kept_.clear();
    keys_.clear();
    heap_.clear();
  }
  next_position_ = 0;
}

}  // namespace zub::plan
