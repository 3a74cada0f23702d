#include "executor/functions/random_source.h"

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "base/hash_mix.h"

namespace zub::functions {

namespace {

// A counter stepped by the golden ratio and mixed: spreads one seed over the generator's words.
uint64_t next_seed_word(uint64_t& state) {
  return storage::mix64(state += 0x9E3779B97F4A7C15ULL);
}

uint64_t rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// xoshiro256**: small, fast and statistically sound for a query function.
struct Xoshiro256 {
  uint64_t s[4];

  Xoshiro256() {
    uint64_t seed = std::random_device{}();
    seed = (seed << 32) ^ std::random_device{}();
    seed ^=
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    seed ^= std::hash<std::thread::id>{}(std::this_thread::get_id()) * 0x9E3779B97F4A7C15ULL;
    for (uint64_t& word : s) word = next_seed_word(seed);
  }

  uint64_t next() {
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }
};

}  // namespace

uint64_t next_random_bits() {
  thread_local Xoshiro256 generator;
  return generator.next();
}

double next_random_unit() {
  return static_cast<double>(next_random_bits() >> 11) * 0x1.0p-53;
}

}  // namespace zub::functions
