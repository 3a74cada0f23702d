#include "graph/backends/adjacency/page_block.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zub::adjacency {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this the heap serves: a mapping rounds up to whole huge pages.
constexpr size_t kMapAtLeast = size_t{1} << 20;

}  // namespace

PageBlock::PageBlock(size_t bytes) : bytes_(bytes) {
  if (bytes == 0) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kMapAtLeast) {
    // Map one huge page more than needed and cut the ends so the block starts on a huge-page
    // boundary: only aligned 2 MB ranges can be backed by huge pages.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t length = rounded + kHugePage;
    void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      const auto start = reinterpret_cast<uintptr_t>(raw);
      const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
      if (aligned > start) munmap(raw, aligned - start);
      const uintptr_t end = start + length;
      if (end > aligned + rounded) munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
      data_ = reinterpret_cast<std::byte*>(aligned);
      mapped_ = rounded;
      madvise(data_, mapped_, MADV_HUGEPAGE);  // a hint: refused, the block still works
      return;
    }
  }
#endif
  data_ = static_cast<std::byte*>(std::calloc(bytes, 1));
  if (data_ == nullptr) throw std::bad_alloc();
}

void PageBlock::release() {
  if (data_ == nullptr) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (mapped_ != 0) {
    munmap(data_, mapped_);
    data_ = nullptr;
    return;
  }
#endif
  std::free(data_);
  data_ = nullptr;
}

}  // namespace zub::adjacency
