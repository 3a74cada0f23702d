/*
 * Hands free heap pages back to the system through glibc's malloc_trim; elsewhere it does nothing.
 */
#include "base/free_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zub {

void give_back_free_heap() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace zub
