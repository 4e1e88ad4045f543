#include "common/alloc.h"

#include <cstdlib>
#include <unistd.h>

#include "common/console.h"

namespace td {
namespace {

// Allocations left before the test seam makes one fail; negative: never.
long g_allocations_before_failure = -1;

} // namespace

void* alloc_array_checked(std::size_t count, std::size_t size) {
  if (g_allocations_before_failure == 0) allocation_failed();
  if (g_allocations_before_failure > 0) --g_allocations_before_failure;
  // Callers never ask for nothing, so a null result is always a real failure.
  void* p = std::calloc(count, size);
  if (p == nullptr) allocation_failed();
  return p;
}

void* alloc_checked(std::size_t bytes) { return alloc_array_checked(bytes == 0 ? 1 : bytes, 1); }
void free_checked(void* p) { std::free(p); }

void allocation_failed() {
  // write(2) straight from a constant: printing must not need memory, and
  // nothing else of the program may run on (no exit handlers, no buffers).
  static constexpr char kLine[] = "Error allocating memory. Quiting\n";
  int error = 0;
  (void)write_all(STDOUT_FILENO, kLine, sizeof kLine - 1, error);
  ::_exit(1);
}

void alloc_fail_after(long n) { g_allocations_before_failure = n < 0 ? -1 : n; }

} // namespace td
