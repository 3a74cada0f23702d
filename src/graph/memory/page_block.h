// PageBlock: a block of raw memory taken and handed back in one go; its contents are undefined
// until written. Graph copies made for algorithm calls lay out their arrays in one, and the store
// keeps its slot blocks in them.
//
// A graph copy made for one algorithm call writes tens of megabytes once and frees them at the
// end of the call. Taken from the heap, such memory is returned to the system when freed and
// faulted in again page by page on the next call. A large block is mapped with a request for huge
// pages, and when released is kept (reclaimable by the kernel, and within a limit) for the next
// request of about its size, which then reuses pages already in place. Small blocks come from the
// heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace zub::memory {

class PageBlock {
 public:
  PageBlock() = default;
  explicit PageBlock(size_t bytes);
  // Mapped from `map_at_least` bytes on (the plain constructor maps from 1 MB).
  PageBlock(size_t bytes, size_t map_at_least);
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  PageBlock(PageBlock&& o) noexcept { *this = std::move(o); }
  PageBlock& operator=(PageBlock&& o) noexcept {
    if (this != &o) {
      release();
      data_ = std::exchange(o.data_, nullptr);
      bytes_ = std::exchange(o.bytes_, 0);
      mapped_ = std::exchange(o.mapped_, 0);
    }
    return *this;
  }
  ~PageBlock() { release(); }

  std::byte* data() const { return data_; }
  size_t size() const { return bytes_; }

 private:
  void release();

  std::byte* data_ = nullptr;
  size_t bytes_ = 0;
  size_t mapped_ = 0;  // length of the mapping; 0 when the block came from the heap
};

// Memory for std::vector from the same source as PageBlock: an algorithm's per-node arrays of
// megabytes then fault in a huge page at a time (or reuse kept pages) instead of one fault per
// 4 KB page, each of which can cost tens of microseconds on a virtual machine. Small arrays come
// from the heap.
void* allocate_pages(size_t bytes);
void release_pages(void* data) noexcept;

template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_pages(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { release_pages(p); }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using PageVector = std::vector<T, PageAllocator<T>>;

// Bounds the bytes of released blocks kept for later requests (64 MB until set): kept blocks
// beyond it are unmapped now, and later releases keep only what fits.
void limit_kept_bytes(size_t bytes);

// Hands out consecutive, suitably aligned arrays of one PageBlock: lay the arrays out once
// (reserve), take the block, then take the arrays in the same order.
class BlockLayout {
 public:
  template <class T>
  void reserve(size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    bytes_ = align(bytes_, alignof(T)) + count * sizeof(T);
  }
  size_t bytes() const { return bytes_; }

  // The next array of `count` T in `block`, not initialised.
  template <class T>
  T* take(const PageBlock& block, size_t count) {
    taken_ = align(taken_, alignof(T));
    T* out = reinterpret_cast<T*>(block.data() + taken_);
    taken_ += count * sizeof(T);
    return out;
  }

 private:
  static size_t align(size_t at, size_t a) { return (at + a - 1) / a * a; }
  size_t bytes_ = 0;
  size_t taken_ = 0;
};

}  // namespace zub::memory
