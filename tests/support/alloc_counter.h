// Counts calls of the global allocation functions, so a test can check that
// a draw step allocates nothing.
#pragma once

#include <cstddef>

namespace sv::test {

// Allocations made by this thread so far.
std::size_t AllocationCount();

template <typename F>
std::size_t AllocationsDuring(F&& f) {
  const std::size_t before = AllocationCount();
  f();
  return AllocationCount() - before;
}

}  // namespace sv::test
