#include "graph/storage/carved_blocks.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "result/ordered_map.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zub {

void release_carved_block(void* block) noexcept { storage::release_carved(block); }

namespace storage {

namespace {

constexpr size_t kRegion = size_t{2} << 20;
// Before the first block of a region: its count of held blocks.
constexpr size_t kHeader = 64;
// Added to a region's count while it is being carved, so releases of its first blocks cannot
// bring the count to zero before the carver has counted them in.
constexpr uint64_t kCarving = uint64_t{1} << 62;

struct RegionHeader {
  std::atomic<uint64_t> held;
};

RegionHeader* header_of(void* p) {
  return reinterpret_cast<RegionHeader*>(reinterpret_cast<uintptr_t>(p) & ~(kRegion - 1));
}

void unmap(void* p, size_t bytes) {
#if defined(__linux__)
  if (bytes != 0) munmap(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace

CarvedBlocks::~CarvedBlocks() {
  leave_region();
  unmap(spare_, static_cast<size_t>(spare_end_ - spare_));
}

void CarvedBlocks::reserve(size_t bytes) {
#if defined(__linux__)
  // A region's header and the end of its last block are lost to carving; allow for them.
  const size_t regions = (bytes + bytes / 64) / (kRegion - kHeader) + 1;
  const size_t length = regions * kRegion;
  // One region more than needed, so the regions can start on a region boundary.
  void* raw = mmap(nullptr, length + kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (raw == MAP_FAILED) return;
  char* begin = reinterpret_cast<char*>(raw);
  char* aligned = align_up(begin, kRegion);
  unmap(begin, static_cast<size_t>(aligned - begin));
  unmap(aligned + length, static_cast<size_t>(begin + length + kRegion - (aligned + length)));
#if defined(MADV_HUGEPAGE)
  madvise(aligned, length, MADV_HUGEPAGE);
#endif
  // Regions still spare from an earlier reservation are handed back: the new ones cover the need.
  unmap(spare_, static_cast<size_t>(spare_end_ - spare_));
  spare_ = aligned;
  spare_end_ = aligned + length;
#else
  (void)bytes;
#endif
}

void* CarvedBlocks::take_slow(size_t bytes, size_t align) {
  leave_region();
  if (spare_ == spare_end_) reserve(kRegion / 2);
  if (spare_ == spare_end_) return nullptr;
  region_ = spare_;
  spare_ += kRegion;
  new (region_) RegionHeader{kCarving};
  next_ = region_ + kHeader;
  end_ = region_ + kRegion;
  return take(bytes, align);
}

void CarvedBlocks::leave_region() {
  if (region_ == nullptr) return;
  RegionHeader* header = header_of(region_);
  const uint64_t count = taken_;
  taken_ = 0;
  region_ = next_ = end_ = nullptr;
  // held + count - kCarving, in one step: zero when every block carved is already released.
  if (header->held.fetch_sub(kCarving - count, std::memory_order_acq_rel) == kCarving - count) {
    header->~RegionHeader();
    unmap(header, kRegion);
  }
}

void release_carved(void* block) noexcept {
  RegionHeader* header = header_of(block);
  if (header->held.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->~RegionHeader();
    unmap(header, kRegion);
  }
}

}  // namespace storage
}  // namespace zub
