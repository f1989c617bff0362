// Counts calls of the global allocation functions, so a test can check that
// a draw step allocates nothing, and makes one of them fail on request.
#pragma once

#include <cstddef>

namespace sv::test {

// Allocations made by this thread so far.
std::size_t AllocationCount();

// The nth allocation of this thread from now on throws std::bad_alloc, once;
// 0 disarms.
void FailAllocation(std::size_t nth);
// True until the armed allocation has failed.
bool AllocationFailureArmed();

template <typename F>
std::size_t AllocationsDuring(F&& f) {
  const std::size_t before = AllocationCount();
  f();
  return AllocationCount() - before;
}

}  // namespace sv::test
