#include "base/named_mutex.h"

namespace kiv {

NamedMutex::NamedMutex() : handle_(::CreateMutexW(nullptr, FALSE, nullptr)) {}

NamedMutex::NamedMutex(Mode mode, const wchar_t* name) {
  const bool hasName = name != nullptr && name[0] != L'\0';
  if (mode == OPEN_ONLY && hasName) {
    handle_ = UniqueHandle(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name));
  } else {
    handle_ = UniqueHandle(::CreateMutexW(nullptr, FALSE, hasName ? name : nullptr));
  }
}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::Lock() { return ::WaitForSingleObject(handle_.get(), INFINITE) == WAIT_ABANDONED; }

void NamedMutex::Unlock() { ::ReleaseMutex(handle_.get()); }

}  // namespace kiv
