// Blocks carved from shared regions: maps that use them behave as heap maps through growth, copies
// and erasure, blocks never overlap, and a region is let go (kept for the next carver, or unmapped
// past the number kept) exactly when its last block is released, before or after the carver is
// gone.
#include "base/carved_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "result/property_value.h"

namespace zub::storage {
namespace {

constexpr uintptr_t kRegion = uintptr_t{2} << 20;

uintptr_t region_of(const void* p) { return reinterpret_cast<uintptr_t>(p) & ~(kRegion - 1); }

bool mapped(uintptr_t address) {
  unsigned char resident;
  return mincore(reinterpret_cast<void*>(address), 4096, &resident) == 0;
}

PropertyMap carved_map(CarvedBlocks& blocks, uint32_t capacity) {
  PropertyMap m;
  void* block = blocks.take(PropertyMap::block_bytes(capacity), PropertyMap::block_alignment());
  EXPECT_NE(block, nullptr);
  m.adopt_carved(block, capacity);
  return m;
}

TEST(CarvedBlocks, MapsInCarvedBlocksGrowCopyAndEraseLikeHeapMaps) {
  // Capacities on both sides of the size where a map gets its hash index.
  for (uint32_t capacity : {1u, 2u, 8u, 9u, 20u}) {
    SCOPED_TRACE(capacity);
    std::vector<PropertyMap> kept;
    {
      CarvedBlocks blocks;
      PropertyMap m = carved_map(blocks, capacity);
      const uint32_t n = capacity + 5;  // past the carved capacity: moves to the heap
      for (uint32_t i = 0; i < n; ++i) {
        m.append_unique("k" + std::to_string(i), PropertyValue::string(std::string(20, 'a' + i % 26)));
        PropertyMap copy = m;
        ASSERT_EQ(copy.size(), i + 1);
        for (uint32_t j = 0; j <= i; ++j) {
          ASSERT_EQ(m.position("k" + std::to_string(j)), j);
          ASSERT_EQ(copy.find("k" + std::to_string(j))->as_string(), std::string(20, 'a' + j % 26));
        }
      }
      for (uint32_t i = 0; i < n; i += 2) ASSERT_TRUE(m.erase("k" + std::to_string(i)));
      ASSERT_EQ(m.size(), n / 2);
      ASSERT_EQ(m.key_at(0), "k1");
      // Maps still in their carved blocks outlive the carver.
      kept.push_back(carved_map(blocks, capacity));
      kept.back().append_unique("x", PropertyValue::integer(capacity));
      kept.push_back(std::move(m));
    }
    EXPECT_EQ(kept[0].find("x")->as_int(), capacity);
    EXPECT_EQ(kept[1].size(), (capacity + 5) / 2);
  }
}

TEST(CarvedBlocks, BlocksAreAlignedAndDisjointAcrossRegions) {
  CarvedBlocks blocks;
  blocks.reserve(3 << 20);
  struct Taken {
    unsigned char* p;
    size_t bytes;
  };
  std::vector<Taken> taken;
  size_t total = 0;
  for (size_t i = 0; total < (5u << 20); ++i) {  // more than the reservation: maps more regions
    const size_t bytes = 8 + (i * 37) % 600;
    const size_t align = size_t{8} << (i % 4);
    auto* p = static_cast<unsigned char*>(blocks.take(bytes, align));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    ASSERT_EQ(region_of(p), region_of(p + bytes - 1)) << "a block crosses a region boundary";
    std::memset(p, static_cast<int>(i & 0xff), bytes);
    taken.push_back({p, bytes});
    total += bytes;
  }
  for (size_t i = 0; i < taken.size(); ++i) {
    for (size_t b = 0; b < taken[i].bytes; ++b) ASSERT_EQ(taken[i].p[b], i & 0xff) << i;
  }
  EXPECT_EQ(blocks.take(CarvedBlocks::kMaxBlock + 1, 8), nullptr);
  for (const Taken& t : taken) release_carved(t.p);
}

// Takes blocks of the largest size until they span `regions` regions: the last block taken is the
// first one of the region the carver is now carving.
std::vector<void*> take_across(CarvedBlocks& blocks, size_t regions) {
  std::vector<void*> taken;
  std::set<uintptr_t> seen;
  while (seen.size() < regions) {
    void* p = blocks.take(CarvedBlocks::kMaxBlock, 8);
    EXPECT_NE(p, nullptr);
    if (p == nullptr) break;
    seen.insert(region_of(p));
    taken.push_back(p);
  }
  return taken;
}

std::set<uintptr_t> regions_of(const std::vector<void*>& taken) {
  std::set<uintptr_t> out;
  for (void* p : taken) out.insert(region_of(p));
  return out;
}

// When each block is released relative to the carver's end decides when the region is let go: a
// later carver gets it then, and never while a block in it is held.
TEST(CarvedBlocks, RegionIsLetGoWithItsLastBlock) {
  struct Case {
    const char* name;
    int released_while_carving;  // of three blocks, released before the carver ends
  };
  for (const Case c : {Case{"all after", 0}, Case{"one before", 1}, Case{"all before", 3}}) {
    SCOPED_TRACE(c.name);
    std::vector<void*> held;
    uintptr_t region = 0;
    {
      CarvedBlocks blocks;
      for (int i = 0; i < 3; ++i) held.push_back(blocks.take(64, 8));
      region = region_of(held[0]);
      for (int i = 0; i < c.released_while_carving; ++i) release_carved(held[size_t(i)]);
    }
    if (c.released_while_carving < 3) {
      for (int i = c.released_while_carving; i < 2; ++i) release_carved(held[size_t(i)]);
      {
        // One block is still held: other carvers are served from elsewhere.
        CarvedBlocks other;
        std::vector<void*> taken = take_across(other, 3);
        EXPECT_EQ(regions_of(taken).count(region), 0u);
        for (void* p : taken) release_carved(p);
      }
      std::memset(held[2], 0x5a, 64);
      release_carved(held[2]);
    }
    // The region let go last is the next one carved.
    CarvedBlocks next;
    void* p = next.take(64, 8);
    EXPECT_EQ(region_of(p), region);
    release_carved(p);
  }
}

TEST(CarvedBlocks, RegionsLetGoAreCarvedAgainBeforeNewOnes) {
  std::set<uintptr_t> first;
  {
    CarvedBlocks blocks;
    std::vector<void*> taken = take_across(blocks, 3);
    first = regions_of(taken);
    for (void* p : taken) release_carved(p);
  }
  CarvedBlocks blocks;
  std::vector<void*> taken = take_across(blocks, 3);
  // Written over: a region carved again is whole memory, whatever was in it before.
  for (void* p : taken) std::memset(p, 0xa5, CarvedBlocks::kMaxBlock);
  EXPECT_EQ(regions_of(taken), first);
  for (void* p : taken) release_carved(p);
}

TEST(CarvedBlocks, RegionsKeptForReuseAreBounded) {
  std::set<uintptr_t> regions;
  {
    CarvedBlocks blocks;
    std::vector<void*> taken = take_across(blocks, CarvedBlocks::kSpareRegions + 4);
    regions = regions_of(taken);
    for (void* p : taken) release_carved(p);
  }
  size_t still_mapped = 0;
  for (uintptr_t r : regions) still_mapped += mapped(r) ? 1 : 0;
  EXPECT_LE(still_mapped, CarvedBlocks::kSpareRegions);
}

}  // namespace
}  // namespace zub::storage
