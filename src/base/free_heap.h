// Giving freed heap back to the system. The allocator keeps what a program frees in its arenas
// (one per thread that allocated) for later requests; after a large temporary, such as an
// algorithm's copy of the graph built on several threads, that memory would stay counted in the
// process long after the call. Trimming costs a walk of the free lists, so it is meant for the end
// of calls whose temporaries were large, not for every call.
#pragma once

#include <cstddef>

namespace zub {

// Stores whose copies take at least this many bytes of slots give their heap back after a call.
inline constexpr size_t kTrimAfterBytes = size_t{16} << 20;

// Returns the free pages of every arena to the system (nothing where the allocator cannot).
void give_back_free_heap() noexcept;

}  // namespace zub
