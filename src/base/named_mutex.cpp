/*
 * Creates or opens a kernel mutex and translates the wait result into a LockOutcome. The
 * constructors report no failure: the handle stays null, and Lock then answers kFailed.
 */
#include "base/named_mutex.h"

namespace kiv {

NamedMutex::NamedMutex() : handle_(::CreateMutexW(nullptr, FALSE, nullptr)) {}

NamedMutex::NamedMutex(Mode mode, const wchar_t* name) {
  const bool hasName = name != nullptr && name[0] != L'\0';
  if (mode == OPEN_ONLY && hasName) {
    handle_ = UniqueHandle(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name));
  } else {
    handle_ = UniqueHandle(::CreateMutexW(nullptr, FALSE, hasName ? name : nullptr));
  }
}

NamedMutex::~NamedMutex() = default;

NamedMutex::LockOutcome NamedMutex::Lock() {
  if (!handle_) return LockOutcome::kFailed;
  switch (::WaitForSingleObject(handle_.get(), INFINITE)) {
    case WAIT_OBJECT_0: return LockOutcome::kAcquired;
    case WAIT_ABANDONED: return LockOutcome::kAbandoned;
    default: return LockOutcome::kFailed;
  }
}

// Windows counts repeated acquisitions by the owning thread, so each successful Lock needs its own
// Unlock on that thread.
void NamedMutex::Unlock() { ::ReleaseMutex(handle_.get()); }

}  // namespace kiv
