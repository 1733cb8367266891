#pragma once
// A Win32 mutex, unnamed (process-private) or shared by name, and the
// scoped hold that locks it for the life of a block.
//
// Lock waits without a time limit. It reports an abandoned mutex, which
// counts as acquired, and a failure (a null handle, or a wait that failed),
// after which the caller holds nothing and must not run the guarded code.

#include <windows.h>

#include "base/unique_handle.h"

namespace kiv {

class NamedMutex {
 public:
  enum Mode { CREATE, OPEN_ONLY };

  // A new unnamed mutex, not owned.
  NamedMutex();
  // OPEN_ONLY with a non-empty name opens an existing mutex (with the access
  // Lock and Unlock need, not inheritable) and leaves handle() null when none
  // exists. CREATE, or a null or empty name, creates the mutex not owned, or
  // opens it when one of that name exists.
  NamedMutex(Mode mode, const wchar_t* name);
  virtual ~NamedMutex();

  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  enum class LockOutcome {
    kAcquired,
    // Acquired because its previous owner ended while holding it: whatever
    // that owner guarded may be half done.
    kAbandoned,
    // Not acquired: no handle, or the wait failed.
    kFailed,
  };
  [[nodiscard]] LockOutcome Lock();
  // Only after a Lock that acquired the mutex.
  void Unlock();

  // Null when the mutex could not be created or opened.
  HANDLE handle() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
};

// A hold that failed releases nothing when it ends: on a thread that already
// owns the mutex, releasing would end the outer hold.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& mutex) : mutex_(mutex), outcome_(mutex_.Lock()) {}
  ~NamedMutexLock() {
    if (acquired()) mutex_.Unlock();
  }

  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

  NamedMutex::LockOutcome outcome() const { return outcome_; }
  bool acquired() const { return outcome_ != NamedMutex::LockOutcome::kFailed; }
  bool acquiredAbandoned() const { return outcome_ == NamedMutex::LockOutcome::kAbandoned; }

 private:
  NamedMutex& mutex_;
  const NamedMutex::LockOutcome outcome_;
};

}  // namespace kiv
