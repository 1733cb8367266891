// The once-only initialisation that the statically linked C and C++
// runtimes run in this library (the unwinder's frame registry at load, the
// guard of function-local statics, emulated thread-local storage), linked in
// place of winpthread's pthread_once with -Wl,--wrap=pthread_once.
//
// The trap: winpthread's pthread_once asks for the calling thread's pthread
// record, which for a thread it did not start it creates (an event and a
// duplicate of the thread handle, found through a thread-local storage index
// allocated on first use) in this library's own copy of winpthread. Nothing
// of it is given back when the library is unloaded, so every LoadLibrary and
// FreeLibrary leaked two handles and a storage index, and a process ran out
// of indexes after about 1,080 cycles. This version keeps no per-thread
// state. A C++ exception thrown inside the library (only a failed
// allocation throws) still makes such a record for the throwing thread.

#if defined(__MINGW32__)

#include <windows.h>
#include <pthread.h>

namespace {

// The states of a pthread_once_t, which winpthread defines as a long
// starting at 0 (PTHREAD_ONCE_INIT).
constexpr LONG kNotRun = 0;
constexpr LONG kRunning = 1;
constexpr LONG kDone = 2;

}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name ld's --wrap=pthread_once calls
extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void)) {
  static_assert(sizeof(pthread_once_t) == sizeof(LONG), "pthread_once_t must be one interlocked word");
  volatile LONG* state = reinterpret_cast<volatile LONG*>(once);
  for (unsigned spins = 0;; ++spins) {
    const LONG seen = ::InterlockedCompareExchange(state, kRunning, kNotRun);
    if (seen == kDone) return 0;
    if (seen == kNotRun) {
      // An initialiser that throws leaves it to the next caller, as if it
      // had never run.
      try {
        init();
      } catch (...) {
        ::InterlockedExchange(state, kNotRun);
        throw;
      }
      ::InterlockedExchange(state, kDone);
      return 0;
    }
    // Another thread is running it; these initialisers take microseconds,
    // but one of lower priority needs a real sleep to finish.
    ::Sleep(spins < 64 ? 0 : 1);
  }
}

#endif  // __MINGW32__
