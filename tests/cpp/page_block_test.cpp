// Released page blocks are kept for later requests only within the limit set for them: beyond it
// their pages go back to the system at once.
#include "graph/memory/page_block.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zub::memory {
namespace {

size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Resident bytes given back when a written block of `bytes` is released under the limit.
size_t GivenBack(size_t bytes, size_t limit) {
  limit_kept_bytes(limit);
  size_t before;
  {
    PageBlock block(bytes);
    std::memset(block.data(), 1, bytes);
    before = ResidentBytes();
  }
  const size_t after = ResidentBytes();
  return before > after ? before - after : 0;
}

TEST(PageBlock, ReleasedBlocksBeyondTheKeptLimitGoBack) {
  constexpr size_t kBlock = size_t{32} << 20;
  // Within the limit the block is kept (its pages marked free, still resident until the system
  // needs them); beyond it they go back now, as do blocks kept earlier once the limit drops.
  EXPECT_LT(GivenBack(kBlock, size_t{256} << 20), kBlock / 2);
  const size_t before = ResidentBytes();
  limit_kept_bytes(0);
  EXPECT_GE(before - std::min(before, ResidentBytes()), kBlock / 2);
  EXPECT_GE(GivenBack(kBlock, size_t{8} << 20), kBlock / 2);
  limit_kept_bytes(size_t{64} << 20);
}

}  // namespace
}  // namespace zub::memory
