#include "lib/heap_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zub {

void trim_heap_after(uint64_t changes) {
  if (changes < kHeapTrimChanges) return;
#if defined(__GLIBC__)
  // Also returns whole free pages in the middle of the heap, not only its top.
  malloc_trim(0);
#endif
}

}  // namespace zub
