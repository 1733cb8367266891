// Built only into the test library kivclient_testhooks.dll, never into the
// shipped kivclient.dll: lets end-to-end tests shorten the connect and call
// waits, and make the library's allocations fail.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "session/client_session.h"

namespace {

// Allocations that still succeed before every later one fails; negative
// while none fails.
std::atomic<int32_t> allocationsLeft{-1};

bool TakeAllocation() {
  int32_t left = allocationsLeft.load(std::memory_order_relaxed);
  for (;;) {
    if (left < 0) return true;
    if (left == 0) return false;
    if (allocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
  }
}

}  // namespace

// Every allocation of the library's code and of its statically linked C++
// runtime: the runtime's array and nothrow forms call this one, and its
// array deletes call the deletes below.
void* operator new(std::size_t size) {
  if (!TakeAllocation()) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

// From now on the next `allocations` allocations succeed and every later
// one throws std::bad_alloc; a negative count ends the failures.
extern "C" void WINAPI KivTestFailAllocationsAfter(int32_t allocations) { allocationsLeft.store(allocations); }

extern "C" void WINAPI KivTestSetSessionTimings(uint32_t readyWaitMs, uint32_t readyTries, uint32_t answerSliceMs) {
  kiv::SessionTimings timings;
  timings.readyWaitMs = readyWaitMs;
  timings.readyTries = readyTries;
  timings.answerSliceMs = answerSliceMs;
  kiv::SetSessionTimingsForTesting(timings);
}
