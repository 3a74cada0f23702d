// Replaces the global operator new and delete with forms that count every allocation (and the
// bytes it asked for) and every release of the process, for the tests that check how often, and
// how much, a road allocates.
#include "counted_allocations.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_bytes{0};
std::atomic<uint64_t> g_releases{0};

void* counted(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_bytes.fetch_add(size, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void release(void* p) {
  if (p != nullptr) g_releases.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

namespace zub::test_support {

uint64_t allocations_so_far() {
  return g_allocations.load();
}
uint64_t bytes_allocated_so_far() {
  return g_bytes.load();
}
uint64_t releases_so_far() {
  return g_releases.load();
}

}  // namespace zub::test_support

// Every allocating form that releases through the plain forms below takes its memory from
// malloc, so that each release matches its allocation; gcc cannot see that through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted(size);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}
