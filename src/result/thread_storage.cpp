#include "result/thread_storage.h"

#include <cxxabi.h>

namespace zub {
namespace {

// Reading it makes the module's own thread-local block exist.
thread_local bool prepared = false;

}  // namespace

void prepare_thread_storage() noexcept {
  if (prepared) return;
  // The runtime's per-thread exception record: its block is made on this first look.
  void* globals = abi::__cxa_get_globals();
  asm volatile("" : : "r"(globals) : "memory");
  prepared = true;
}

}  // namespace zub
