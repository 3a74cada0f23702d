// A stable sort that polls for interrupts between bounded pieces of work, for sorts of millions
// of items (every edge of a graph, every pair of nodes) whose comparisons are too cheap to poll
// in. Same result as std::stable_sort (a stable order is unique) at about its cost: runs of kRun
// items are sorted, then merged pairwise between the range and a buffer, pass by pass, as
// std::stable_sort does itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "result/interrupt.h"
#include "result/interruptible_fill.h"

namespace zub {

namespace interruptible_sort_detail {
// Polls counted for a piece of `items` items: some 64 items to a step, a check per 64K items
// (a millisecond's merging, some tens where the memory written is fresh).
inline int32_t steps_for(std::ptrdiff_t items) {
  return static_cast<int32_t>(std::min<std::ptrdiff_t>(1024, 1 + items / 64));
}

// How many of the first `k` items of the stable merge of a[0, na) and b[0, nb) come from a: the
// least i with b[k - i - 1] < a[i] (a wins ties), or the end of a run.
template <class In, class Less>
std::ptrdiff_t merge_split(In a, std::ptrdiff_t na, In b, std::ptrdiff_t nb, std::ptrdiff_t k,
                           Less& less) {
  std::ptrdiff_t lo = std::max<std::ptrdiff_t>(0, k - nb), hi = std::min(k, na);
  while (lo < hi) {
    const std::ptrdiff_t i = lo + (hi - lo) / 2, j = k - i;
    if (j == 0 || less(b[j - 1], a[i])) {
      hi = i;
    } else {
      lo = i + 1;
    }
  }
  return lo;
}

// Merges neighbouring sorted runs of `width` items from `from` into `to`, a piece of at most
// `piece` items of output at a time (split where the merge would be), polled between, so that the
// last passes, whose two runs hold half the items each, do not run unpolled.
template <class In, class Out, class Less>
void merge_pass(In from, std::ptrdiff_t n, std::ptrdiff_t width, Out to, Less& less,
                std::ptrdiff_t piece) {
  for (std::ptrdiff_t at = 0; at < n; at += 2 * width) {
    const std::ptrdiff_t middle = std::min(at + width, n), end = std::min(at + 2 * width, n);
    const In a = from + at, b = from + middle;
    const std::ptrdiff_t na = middle - at, nb = end - middle;
    std::ptrdiff_t i = 0, j = 0;  // taken so far from each run
    for (std::ptrdiff_t k = 0; k < na + nb;) {
      poll_interrupt(steps_for(std::min(piece, na + nb - k)));
      const std::ptrdiff_t next_k = std::min(k + piece, na + nb);
      const std::ptrdiff_t next_i =
          next_k == na + nb ? na : merge_split(a, na, b, nb, next_k, less);
      const std::ptrdiff_t next_j = next_k - next_i;
      std::merge(std::make_move_iterator(a + i), std::make_move_iterator(a + next_i),
                 std::make_move_iterator(b + j), std::make_move_iterator(b + next_j), to + at + k,
                 less);
      i = next_i;
      j = next_j;
      k = next_k;
    }
  }
}
}  // namespace interruptible_sort_detail

template <class It, class Less>
void interruptible_stable_sort(It first, It last, Less less) {
  using namespace interruptible_sort_detail;
  constexpr std::ptrdiff_t kRun = std::ptrdiff_t{1} << 17;  // some 10 ms of sorting
  const std::ptrdiff_t n = last - first;
  for (std::ptrdiff_t at = 0; at < n; at += kRun) {
    poll_interrupt(1024);
    std::stable_sort(first + at, first + std::min(at + kRun, n), less);
  }
  if (n <= kRun) return;
  // Left uninitialised where the type allows (every pass writes all of it before reading);
  // other types, pairs among them, are made in polled blocks, as constructing them touches
  // hundreds of megabytes of fresh memory.
  using T = typename std::iterator_traits<It>::value_type;
  std::unique_ptr<T[]> uninitialised;
  std::vector<T> made;
  T* buffer = nullptr;
  if constexpr (std::is_trivially_default_constructible_v<T>) {
    uninitialised = std::make_unique_for_overwrite<T[]>(static_cast<size_t>(n));
    buffer = uninitialised.get();
  } else {
    made = interruptible_vector<T>(static_cast<size_t>(n));
    buffer = made.data();
  }
  bool in_buffer = false;
  for (std::ptrdiff_t width = kRun; width < n; width *= 2) {
    if (in_buffer) {
      merge_pass(buffer, n, width, first, less, kRun / 4);
    } else {
      merge_pass(first, n, width, buffer, less, kRun / 4);
    }
    in_buffer = !in_buffer;
  }
  if (in_buffer) {
    // Back in pieces too: hundreds of megabytes move in a good part of a second.
    for (std::ptrdiff_t at = 0; at < n; at += kRun) {
      poll_interrupt(steps_for(kRun));
      std::move(buffer + at, buffer + std::min(at + kRun, n), first + at);
    }
  }
}

// std::unique over a sorted range of millions, in polled pieces: each item is kept when it differs
// from the last one kept. Returns the end of the kept items.
template <class It, class Equal = std::equal_to<>>
It interruptible_unique(It first, It last, Equal equal = Equal()) {
  constexpr std::ptrdiff_t kPiece = std::ptrdiff_t{1} << 16;
  if (first == last) return last;
  It kept = first;
  for (It at = std::next(first); at != last;) {
    poll_interrupt(interruptible_sort_detail::steps_for(std::min(kPiece, last - at)));
    const It end = last - at > kPiece ? at + kPiece : last;
    for (; at != end; ++at) {
      if (!equal(*kept, *at) && ++kept != at) *kept = std::move(*at);
    }
  }
  return std::next(kept);
}

}  // namespace zub
