// Starting a thread where the system may have none to give: under a cap on
// the address space a new thread's stack cannot be mapped, and std::thread
// then throws from wherever it was started (a destructor, a worker pool
// half built). Each caller says what a run does without the thread.
#pragma once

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

}  // namespace sv
