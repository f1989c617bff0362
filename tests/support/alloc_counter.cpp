/*
 * Replaces the global new and delete operators with malloc and free, passing each allocation
 * through one function that keeps a count and a failure countdown per thread.
 */
#include "support/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t g_allocations = 0;
// Allocations still to go before the armed one fails; 0: none armed.
thread_local std::size_t g_failIn = 0;

void* Allocate(std::size_t size) {
  ++g_allocations;
  // Testing for 0 first keeps a disarmed countdown from wrapping. After FailAllocation(2) the
  // first call leaves 1, the second reaches 0 and throws, and later calls find it disarmed.
  if (g_failIn != 0 && --g_failIn == 0) throw std::bad_alloc();
  // malloc(0) may return null, which would be taken for exhausted memory, so at least one byte is
  // requested.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace sv::test {
std::size_t AllocationCount() { return g_allocations; }
void FailAllocation(std::size_t nth) { g_failIn = nth; }
bool AllocationFailureArmed() { return g_failIn != 0; }
}  // namespace sv::test

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
