#pragma once
// A Win32 mutex, unnamed (process-private) or shared by name, and the
// scoped hold that locks it for the life of a block.
//
// Lock waits without a time limit and does not examine the outcome beyond
// reporting an abandoned mutex, which counts as acquired; on a null handle
// Lock returns at once as if it had succeeded, so the guarded code then runs
// without exclusion. Owners that need the exclusion check handle().

#include <windows.h>

#include "base/unique_handle.h"

namespace kiv {

class NamedMutex {
 public:
  enum Mode { CREATE, OPEN_ONLY };

  // A new unnamed mutex, not owned.
  NamedMutex();
  // OPEN_ONLY with a non-empty name opens an existing mutex (MUTEX_ALL_ACCESS,
  // not inheritable) and leaves handle() null when none exists. CREATE, or a
  // null or empty name, creates the mutex not owned, or opens it when one of
  // that name exists.
  NamedMutex(Mode mode, const wchar_t* name);
  virtual ~NamedMutex();

  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when the mutex was acquired because its previous owner ended while
  // holding it: whatever that owner guarded may be half done.
  bool Lock();
  void Unlock();

  // Null when the mutex could not be created or opened.
  HANDLE handle() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
};

class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& mutex) : mutex_(mutex), acquiredAbandoned_(mutex_.Lock()) {}
  ~NamedMutexLock() { mutex_.Unlock(); }

  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

  bool acquiredAbandoned() const { return acquiredAbandoned_; }

 private:
  NamedMutex& mutex_;
  const bool acquiredAbandoned_;
};

}  // namespace kiv
