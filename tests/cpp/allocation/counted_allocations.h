// The heap allocations, the bytes they asked for, and the releases of the whole process so far,
// counted by the replaced operator new and delete of counted_allocations.cpp (linked only into
// the allocation tests). Bytes released are not subtracted: the count is of all ever asked for.
#pragma once

#include <cstdint>

namespace zub::test_support {

uint64_t allocations_so_far();
uint64_t bytes_allocated_so_far();
uint64_t releases_so_far();

}  // namespace zub::test_support
