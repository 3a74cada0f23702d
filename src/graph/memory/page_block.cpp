#include "graph/memory/page_block.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zub::memory {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this the heap serves: a mapping rounds up to whole huge pages.
constexpr size_t kMapAtLeast = size_t{1} << 20;
// What is kept until limit_kept_bytes says otherwise.
constexpr size_t kDefaultKeptBytes = size_t{64} << 20;

#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_FREE)
#define ZUB_PAGE_BLOCK_MAPS 1

// Mappings of finished copies, kept for the next copies of about the same size: those then write
// into pages already faulted in instead of fresh ones, which the kernel must clear and, on a
// virtual machine, may fault in page by page at tens of microseconds each. While kept, the pages
// are marked free (MADV_FREE): under memory pressure the kernel takes them back (they then read
// as zeros and fault in again), otherwise they stay as they are.
class Spares {
 public:
  // A kept mapping of `length` bytes up to twice that, the smallest such; null when none.
  std::byte* take(size_t length, size_t& mapped) {
    std::lock_guard<std::mutex> lock(mutex_);
    Spare* best = nullptr;
    for (Spare& s : held_) {
      if (s.data != nullptr && s.length >= length && s.length <= 2 * length &&
          (best == nullptr || s.length < best->length)) {
        best = &s;
      }
    }
    if (best == nullptr) return nullptr;
    mapped = best->length;
    best->length = 0;
    return std::exchange(best->data, nullptr);
  }

  // Keeps the mapping, or unmaps it (or a smaller kept one) when every place is taken. What is
  // kept stays within the limit: older kept mappings make room first, and a mapping larger than
  // the limit is unmapped at once.
  void give(std::byte* data, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (length > limit_) {
      munmap(data, length);
      return;
    }
    madvise(data, length, MADV_FREE);
    Spare* place = nullptr;
    for (Spare& s : held_) {
      if (s.data == nullptr) {
        place = &s;
        break;
      }
      if (s.length < length && (place == nullptr || s.length < place->length)) place = &s;
    }
    if (place == nullptr) {
      munmap(data, length);
      return;
    }
    if (place->data != nullptr) drop(*place);
    trim(limit_ - length);
    *place = Spare{data, length};
  }

  void limit(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = bytes;
    trim(bytes);
  }

 private:
  struct Spare {
    std::byte* data = nullptr;
    size_t length = 0;
  };
  void drop(Spare& s) {
    munmap(s.data, s.length);
    s = Spare{};
  }
  // Unmaps kept mappings, largest first, until they hold at most `bytes`.
  void trim(size_t bytes) {
    for (;;) {
      size_t kept = 0;
      Spare* largest = nullptr;
      for (Spare& s : held_) {
        kept += s.length;
        if (s.data != nullptr && (largest == nullptr || s.length > largest->length)) largest = &s;
      }
      if (kept <= bytes || largest == nullptr) return;
      drop(*largest);
    }
  }

  std::mutex mutex_;
  std::array<Spare, 4> held_{};  // a copy holds up to four blocks at once
  size_t limit_ = kDefaultKeptBytes;
};

Spares& spares() {
  static Spares* s = new Spares();  // never destroyed: blocks may be released during exit
  return *s;
}

std::byte* map_block(size_t rounded) {
  // Map one huge page more than needed and cut the ends so the block starts on a huge-page
  // boundary: only aligned 2 MB ranges can be backed by huge pages.
  const size_t length = rounded + kHugePage;
  void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + length;
  if (end > aligned + rounded)
    munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
  auto* data = reinterpret_cast<std::byte*>(aligned);
  madvise(data, rounded, MADV_HUGEPAGE);  // a hint: refused, the block still works
  return data;
}
#endif

}  // namespace

void limit_kept_bytes(size_t bytes) {
#if defined(ZUB_PAGE_BLOCK_MAPS)
  spares().limit(bytes);
#else
  (void)bytes;
#endif
}

PageBlock::PageBlock(size_t bytes) : PageBlock(bytes, kMapAtLeast) {}

PageBlock::PageBlock(size_t bytes, size_t map_at_least) : bytes_(bytes) {
  if (bytes == 0) return;
#if defined(ZUB_PAGE_BLOCK_MAPS)
  if (bytes >= map_at_least) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    size_t mapped = 0;
    data_ = spares().take(rounded, mapped);
    if (data_ == nullptr) {
      data_ = map_block(rounded);
      mapped = rounded;
    }
    if (data_ != nullptr) {
      mapped_ = mapped;
      return;
    }
  }
#endif
  data_ = static_cast<std::byte*>(std::malloc(bytes));
  if (data_ == nullptr) throw std::bad_alloc();
}

void PageBlock::release() {
  if (data_ == nullptr) return;
#if defined(ZUB_PAGE_BLOCK_MAPS)
  if (mapped_ != 0) {
    spares().give(data_, mapped_);
    data_ = nullptr;
    return;
  }
#endif
  std::free(data_);
  data_ = nullptr;
}

namespace {

// Each allocation starts with a header naming the block it lies in, so release needs no size.
// Its 64 bytes keep what follows aligned as the block is; it asks no more alignment than the
// block has (heap blocks have 16 bytes').
struct PagesHeader {
  PageBlock* block;
  std::byte pad[56];
};
static_assert(sizeof(PagesHeader) == 64);

}  // namespace

void* allocate_pages(size_t bytes) {
  // From a quarter of a huge page on, one fault (or a kept block) beats the 64 or more faults of
  // small pages, whatever the rounding up leaves unused.
  constexpr size_t kArrayMapAtLeast = kHugePage / 4;
  auto* block = new PageBlock(sizeof(PagesHeader) + bytes, kArrayMapAtLeast);
  auto* header = reinterpret_cast<PagesHeader*>(block->data());
  header->block = block;
  return header + 1;
}

void release_pages(void* data) noexcept {
  if (data == nullptr) return;
  delete (static_cast<PagesHeader*>(data) - 1)->block;
}

}  // namespace zub::memory
