#include "base/carved_blocks.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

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

// Regions let go, kept for the next carvers; the one let go last is handed out first.
class SpareRegions {
 public:
  SpareRegions() { held_.reserve(CarvedBlocks::kSpareRegions); }

  // Moves up to `count` kept regions to the end of `out`.
  void take(size_t count, std::vector<char*>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = count < held_.size() ? count : held_.size();
    out.insert(out.end(), held_.end() - static_cast<ptrdiff_t>(n), held_.end());
    held_.resize(held_.size() - n);
  }

  // Keeps the region, or unmaps it when enough are kept. Never allocates.
  void give(char* region) noexcept {
#if defined(__linux__) && defined(MADV_FREE)
    madvise(region, kRegion, MADV_FREE);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (held_.size() < CarvedBlocks::kSpareRegions) {
        held_.push_back(region);
        return;
      }
    }
#endif
    unmap(region, kRegion);
  }

 private:
  std::mutex mutex_;
  std::vector<char*> held_;
};

SpareRegions& spare_regions() {
  static SpareRegions* s = new SpareRegions();  // never destroyed: blocks may be released during exit
  return *s;
}

// Hands the region of a block whose count reached zero to the spares.
void let_go(RegionHeader* header) noexcept {
  header->~RegionHeader();
  spare_regions().give(reinterpret_cast<char*>(header));
}

}  // namespace

CarvedBlocks::~CarvedBlocks() {
  leave_region();
  for (char* region : spares_) spare_regions().give(region);
}

void CarvedBlocks::reserve(size_t bytes) {
  // A region's header and the end of its last block are lost to carving; allow for them.
  const size_t regions = (bytes + bytes / 64) / (kRegion - kHeader) + 1;
  if (spares_.size() >= regions) return;
  // Every allocation first: no region taken below may be dropped by a throw.
  spares_.reserve(regions);
  std::vector<char*> kept;
  kept.reserve(regions - spares_.size());
  std::vector<char*> ready;
  ready.reserve(regions);
  spare_regions().take(regions - spares_.size(), kept);
  // The regions readied now go before those already there, and kept regions (pages in place)
  // are carved before fresh ones: spares_ is used from its end.
#if defined(__linux__)
  const size_t fresh = regions - spares_.size() - kept.size();
  if (fresh != 0) {
    const size_t length = fresh * kRegion;
    // One region more than needed, so the regions can start on a region boundary.
    void* raw = mmap(nullptr, length + kRegion, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      char* begin = reinterpret_cast<char*>(raw);
      char* aligned = align_up(begin, kRegion);
      unmap(begin, static_cast<size_t>(aligned - begin));
      unmap(aligned + length, static_cast<size_t>(begin + length + kRegion - (aligned + length)));
#if defined(MADV_HUGEPAGE)
      madvise(aligned, length, MADV_HUGEPAGE);
#endif
      // Carved in address order.
      for (size_t i = fresh; i-- > 0;) ready.push_back(aligned + i * kRegion);
    }
  }
#endif
  ready.insert(ready.end(), kept.begin(), kept.end());
  spares_.insert(spares_.begin(), ready.begin(), ready.end());
}

void* CarvedBlocks::take_slow(size_t bytes, size_t align) {
  leave_region();
  if (spares_.empty()) reserve(kRegion / 2);
  if (spares_.empty()) return nullptr;
  region_ = spares_.back();
  spares_.pop_back();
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
    let_go(header);
  }
}

void release_carved(void* block) noexcept {
  RegionHeader* header = header_of(block);
  if (header->held.fetch_sub(1, std::memory_order_acq_rel) == 1) let_go(header);
}

}  // namespace storage
}  // namespace zub
