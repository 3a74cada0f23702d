// Starting to fetch a cache line ahead of its use. The compiler drops a __builtin_prefetch of an
// address it has just loaded from memory (as in the store's read-ahead of bulk creation); an asm
// statement it keeps.
#pragma once

namespace zub::storage {

inline void prefetch_line(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace zub::storage
