// CarvedBlocks: memory for many small blocks made in one go (the property maps of a bulk
// creation), carved from 2 MB regions mapped in huge pages where the system gives them, instead of
// one heap allocation each.
//
// Fresh heap memory is faulted in 4 KB at a time, and on a virtual machine each such fault can cost
// tens of microseconds: a million property maps made one malloc at a time spend most of their time
// there. A region keeps a count of the blocks carved from it that are still held; the last release
// (from whatever map, thread or time) lets the region go. A block released earlier leaves a hole
// that is not reused, so a region lives as long as its longest-held block.
//
// A region let go is kept for the next carver (up to kSpareRegions of them, process-wide) with its
// pages marked free (MADV_FREE): a graph built after another was dropped then writes into pages
// already in place instead of fresh ones the kernel must clear. Under memory pressure the kernel
// takes such pages back; they then read as zeros and fault in again.
#pragma once

#include <cstddef>
#include <vector>

namespace zub::storage {

class CarvedBlocks {
 public:
  // Blocks larger than this come from the heap (take returns null).
  static constexpr size_t kMaxBlock = 4096;
  // Regions kept for reuse once let go (2 MB each), beyond which they are unmapped.
  static constexpr size_t kSpareRegions = 64;

  CarvedBlocks() = default;
  CarvedBlocks(const CarvedBlocks&) = delete;
  CarvedBlocks& operator=(const CarvedBlocks&) = delete;
  // Regions never carved are let go; a region partly carved lives on with its blocks.
  ~CarvedBlocks();

  // Readies room for about `bytes` of blocks at once: regions kept from earlier carvers first,
  // then one mapping for the rest, so a large bulk call maps once rather than per region. A
  // fresh mapping is only address space: its pages are faulted in as blocks are written.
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
  std::vector<char*> spares_;  // regions readied and not yet carved, the next one last
};

// Hands back a block taken from a CarvedBlocks.
void release_carved(void* block) noexcept;

}  // namespace zub::storage

namespace zub {

// Takes back a block an ordered map adopted with adopt_carved (release_carved under the name the
// maps call).
void release_carved_block(void* block) noexcept;

}  // namespace zub
