/*
 * Hands freed heap pages back to the system only after queries that made many changes.
 */
#include "lib/heap_trim.h"

#include "base/free_heap.h"

namespace zub {

// The sum of changes decides it, so the call costs one comparison below the threshold of 65536.
void trim_heap_after(uint64_t changes) {
  if (changes < kHeapTrimChanges) return;
  give_back_free_heap();
}

}  // namespace zub
