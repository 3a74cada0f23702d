// The random source of rand(): a per-thread 64-bit generator, seeded once per thread, so that
// calls within one clock tick never repeat and all 53 bits of a double are random.
#pragma once

#include <cstdint>

namespace zub::functions {

// Next 64 random bits of the calling thread's generator.
uint64_t next_random_bits();

// A double in [0, 1) with 53 random bits.
double next_random_unit();

}  // namespace zub::functions
