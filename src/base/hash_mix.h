// The one 64-bit mixing step every hash table here uses: it spreads sequential
// numbers over the whole table and every input bit over the output (a well-known finaliser).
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
