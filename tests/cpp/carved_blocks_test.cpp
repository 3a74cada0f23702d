// Blocks carved from shared regions: maps that use them behave as heap maps through growth, copies
// and erasure, blocks never overlap, and a region goes back to the system exactly when its last
// block is released, before or after the carver is gone.
#include "graph/storage/carved_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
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

// When each block is released relative to the carver's end decides when the region goes.
TEST(CarvedBlocks, RegionIsUnmappedWithItsLastBlock) {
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
      ASSERT_TRUE(mapped(region));
      for (int i = 0; i < c.released_while_carving; ++i) release_carved(held[size_t(i)]);
      // Blocks released while the region is still carved never free it early.
      ASSERT_TRUE(mapped(region));
    }
    if (c.released_while_carving == 3) {
      EXPECT_FALSE(mapped(region));
      continue;
    }
    for (int i = c.released_while_carving; i < 2; ++i) release_carved(held[size_t(i)]);
    EXPECT_TRUE(mapped(region)) << "one block is still held";
    release_carved(held[2]);
    EXPECT_FALSE(mapped(region));
  }
}

TEST(CarvedBlocks, ACarverThatTookNothingLeavesNothingMapped) {
  uintptr_t region = 0;
  {
    CarvedBlocks blocks;
    blocks.reserve(8 << 20);
    void* p = blocks.take(16, 8);
    region = region_of(p);
    release_carved(p);
  }
  // The carved region and the spare ones after it are all gone.
  for (uintptr_t r = region; r < region + (8u << 20); r += kRegion) EXPECT_FALSE(mapped(r));
}

}  // namespace
}  // namespace zub::storage
