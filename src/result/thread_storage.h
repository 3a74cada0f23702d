// The storage a thread needs to throw an exception, made to exist before memory can run out.
//
// The module is loaded into a host that does not link the C++ runtime, so the runtime's and the
// module's thread-local blocks are made on a thread's first use of them. When memory has run out
// by then, the C library cannot make them and aborts the process at the first throw instead of
// letting std::bad_alloc unwind. Every entry point and every worker thread calls this first.
#pragma once

namespace zub {

// Cheap after the first call on a thread.
void prepare_thread_storage() noexcept;

}  // namespace zub
