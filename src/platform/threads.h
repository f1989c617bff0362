// Starting a thread where the system may have none to give: under a cap on
// the address space a new thread's stack cannot be mapped, and std::thread
// then throws from wherever it was started (a destructor, a worker pool
// half built). Each caller says what a run does without the thread.
#pragma once

#include <sys/resource.h>

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace sv {

// Starts `body` on `thread` (which must not be running); false, with
// nothing started, when the system refused.
template <typename Body>
bool StartThread(std::thread& thread, Body&& body) {
  try {
    thread = std::thread(std::forward<Body>(body));
    return true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return false;
}

// Whether the process runs under a cap on its address space (ulimit -v):
// every thread's stack comes out of it, and GL drivers end the process when
// they cannot map what they want.
inline bool AddressSpaceLimited() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace sv
