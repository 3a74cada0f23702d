// CarvedBlocks: memory for many small blocks made in one go (the property maps of a bulk
// creation), carved from 2 MB regions mapped in huge pages where the system gives them, instead of
// one heap allocation each.
//
// Fresh heap memory is faulted in 4 KB at a time, and on a virtual machine each such fault can cost
// tens of microseconds: a million property maps made one malloc at a time spend most of their time
// there. A region keeps a count of the blocks carved from it that are still held; the last release
// (from whatever map, thread or time) hands the region back to the system. A block released
// earlier leaves a hole that is not reused, so a region lives as long as its longest-held block.
#pragma once

#include <cstddef>

namespace zub::storage {

class CarvedBlocks {
 public:
  // Blocks larger than this come from the heap (take returns null).
  static constexpr size_t kMaxBlock = 4096;

  CarvedBlocks() = default;
  CarvedBlocks(const CarvedBlocks&) = delete;
  CarvedBlocks& operator=(const CarvedBlocks&) = delete;
  // Regions never carved are unmapped; a region partly carved lives on with its blocks.
  ~CarvedBlocks();

  // Maps room for about `bytes` of blocks at once, so a large bulk call maps once rather than per
  // region. Only address space: pages are faulted in as blocks are written.
  void reserve(size_t bytes);
  // A block of `bytes` aligned to `align` (a power of two up to 64), to be handed back with
  // release_carved (the map block hook does that); null when `bytes` is above kMaxBlock or no
  // memory could be mapped, and the caller takes heap memory instead.
  void* take(size_t bytes, size_t align) {
    if (bytes > kMaxBlock) return nullptr;
    // end_ lies on a region boundary, so aligning never passes it.
    char* p = align_up(next_, align);
    if (p == nullptr || bytes > static_cast<size_t>(end_ - p)) return take_slow(bytes, align);
    next_ = p + bytes;
    ++taken_;
    return p;
  }

 private:
  static char* align_up(char* p, size_t align) {
    return reinterpret_cast<char*>((reinterpret_cast<size_t>(p) + align - 1) & ~(align - 1));
  }
  void* take_slow(size_t bytes, size_t align);
  // Settles the count of the region being carved and lets go of it.
  void leave_region();

  char* region_ = nullptr;  // the region being carved
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t taken_ = 0;  // blocks carved from region_ and not yet counted in it
  char* spare_ = nullptr;  // mapped regions not yet carved: [spare_, spare_end_)
  char* spare_end_ = nullptr;
};

// Hands back a block taken from a CarvedBlocks.
void release_carved(void* block) noexcept;

}  // namespace zub::storage
