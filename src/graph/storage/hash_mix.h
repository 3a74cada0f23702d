// The 64-bit mixing step the store's open-addressing tables hash with: it spreads sequential
// numbers over the whole table (the finaliser of a well-known 64-bit hash).
#pragma once

#include <cstdint>

namespace zub::storage {

inline uint64_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

}  // namespace zub::storage
