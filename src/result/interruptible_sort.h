// A stable sort that polls for interrupts between bounded pieces of work, for sorts of millions
// of items (every edge of a graph, every pair of nodes) whose comparisons are too cheap to poll
// in. Same result as std::stable_sort (a stable order is unique) at about its cost: runs of kRun
// items are sorted, then merged pairwise between the range and a buffer, pass by pass, as
// std::stable_sort does itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

#include "result/interrupt.h"

namespace zub {

namespace interruptible_sort_detail {
// Polls counted for a piece of `items` items: some 256 items to a step.
inline int32_t steps_for(std::ptrdiff_t items) {
  return static_cast<int32_t>(std::min<std::ptrdiff_t>(1024, 1 + items / 256));
}

// Merges neighbouring sorted runs of `width` items from `from` into `to`.
template <class In, class Out, class Less>
void merge_pass(In from, std::ptrdiff_t n, std::ptrdiff_t width, Out to, Less& less) {
  for (std::ptrdiff_t at = 0; at < n; at += 2 * width) {
    poll_interrupt(steps_for(2 * width));
    const std::ptrdiff_t middle = std::min(at + width, n), end = std::min(at + 2 * width, n);
    std::merge(std::make_move_iterator(from + at), std::make_move_iterator(from + middle),
               std::make_move_iterator(from + middle), std::make_move_iterator(from + end), to + at,
               less);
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
  // Left uninitialised: every pass writes all of it before reading.
  auto buffer = std::make_unique_for_overwrite<typename std::iterator_traits<It>::value_type[]>(
      static_cast<size_t>(n));
  bool in_buffer = false;
  for (std::ptrdiff_t width = kRun; width < n; width *= 2) {
    if (in_buffer) {
      merge_pass(buffer.get(), n, width, first, less);
    } else {
      merge_pass(first, n, width, buffer.get(), less);
    }
    in_buffer = !in_buffer;
  }
  if (in_buffer) std::move(buffer.get(), buffer.get() + n, first);
}

}  // namespace zub
