// Checked allocations: every allocation of the program either succeeds or
// ends the run with the allocation message.
#pragma once

#include <cstddef>

namespace td {

// `count` zeroed elements of `size` bytes (count and size at least 1, their
// product checked for overflow by calloc), or the allocation failure below.
void* alloc_array_checked(std::size_t count, std::size_t size);
// `bytes` zeroed bytes (0 is taken as 1), or the allocation failure below.
void* alloc_checked(std::size_t bytes);
void free_checked(void* p);

// The end of a run whose memory ran out: prints "Error allocating memory.
// Quiting" on standard output and ends the process at once with status 1.
// Every failed allocation of the program ends here, also those of the
// standard library (it is the new handler while the detector runs).
[[noreturn]] void allocation_failed();

// Test seam: after `n` more successful checked allocations, the next one
// fails (and the process ends as on a real failure). A negative n turns the
// seam off.
void alloc_fail_after(long n);

} // namespace td
