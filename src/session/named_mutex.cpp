/*
 * Wraps a Win32 mutex, named or unnamed, that one object opens or creates, locks, unlocks and
 * closes.
 */
#include "session/named_mutex.h"

namespace kiv {

NamedMutex::NamedMutex() : handle_(::CreateMutexW(nullptr, FALSE, nullptr)) {}

NamedMutex::NamedMutex(Mode mode, const wchar_t* name) {
  const bool hasName = name != nullptr && name[0] != L'\0';
  // OPEN_ONLY without a name still creates an unnamed mutex, since there is nothing to open.
  if (mode == OPEN_ONLY && hasName) {
    handle_ = ::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
  } else {
    handle_ = ::CreateMutexW(nullptr, FALSE, hasName ? name : nullptr);
  }
}

NamedMutex::~NamedMutex() {
  if (handle_ != nullptr) {
    ::CloseHandle(handle_);
    handle_ = nullptr;
  }
}

void NamedMutex::Lock() { ::WaitForSingleObject(handle_, INFINITE); }

void NamedMutex::Unlock() { ::ReleaseMutex(handle_); }

}  // namespace kiv
