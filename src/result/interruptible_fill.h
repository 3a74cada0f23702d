// Per-node arrays of millions of entries made in blocks with polls for interrupts between: the
// first touch of fresh memory can cost tens of microseconds a page, so filling one such array in
// one go can keep Ctrl-C waiting for a good part of a second.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "result/interrupt.h"

namespace zub {

// Resizes `v` to `n` items, the new ones copies of `value`, as v.resize(n, value) does.
template <class T, class A>
void interruptible_resize(std::vector<T, A>& v, size_t n, const T& value = T()) {
  constexpr size_t kBlock = std::max<size_t>(1, (size_t{1} << 18) / sizeof(T));  // 256 KiB
  if (n <= v.size()) {
    v.resize(n);
    return;
  }
  v.reserve(n);
  while (v.size() < n) {
    poll_interrupt(256);  // a check per megabyte
    v.resize(std::min(n, v.size() + kBlock), value);
  }
}

// Sets every item of `v` to `value`, as std::fill does: for arrays refilled often, so a step is
// counted per kilobyte and a small array costs little.
template <class T>
void interruptible_fill(std::vector<T>& v, const T& value) {
  constexpr size_t kBlock = std::max<size_t>(1, (size_t{1} << 18) / sizeof(T));  // 256 KiB
  for (size_t at = 0; at < v.size(); at += kBlock) {
    const size_t end = std::min(v.size(), at + kBlock);
    poll_interrupt(static_cast<int32_t>(1 + (end - at) * sizeof(T) / 1024));
    std::fill(v.begin() + at, v.begin() + end, value);
  }
}

// A vector of `n` copies of `value`.
template <class T, class A = std::allocator<T>>
std::vector<T, A> interruptible_vector(size_t n, const T& value = T()) {
  std::vector<T, A> v;
  interruptible_resize(v, n, value);
  return v;
}

}  // namespace zub
