// Gives the heap pages that a large query freed back to the system.
//
// A large query's rows and buffers are freed when it ends, but the allocator keeps their pages
// for later: without this, a million-row CREATE would leave several times the graph's own size
// resident for good. Queries that change little skip it, so they pay one comparison; reading
// queries skip it too, so a large result read again and again does not fault its pages in anew
// each time.
#pragma once

#include <cstdint>

namespace zub {

// Queries that changed fewer records, properties and labels than this leave the heap as it is.
inline constexpr uint64_t kHeapTrimChanges = uint64_t(1) << 16;

// `changes`: the records, properties and labels the query created, deleted or set.
void trim_heap_after(uint64_t changes);

}  // namespace zub
