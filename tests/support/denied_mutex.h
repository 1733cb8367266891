#pragma once
// Mutexes with security descriptors of their own, among them one that this
// user may not open, not even for SYNCHRONIZE: what the mutex of a platform
// running elevated or as another user looks like to a client.

#include <windows.h>
#include <sddl.h>

#include <string>

#include "base/unique_handle.h"

namespace kiv::test {

// A new mutex (not owned) with the security descriptor given in SDDL; empty
// when the descriptor does not parse or the mutex cannot be created.
inline UniqueHandle CreateMutexWithSecurity(const std::wstring& name, const wchar_t* descriptor) {
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor, SDDL_REVISION_1, &security, nullptr))
    return UniqueHandle();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
  UniqueHandle mutex(::CreateMutexW(&attributes, FALSE, name.c_str()));
  ::LocalFree(security);
  return mutex;
}

// Owned by SYSTEM and granting nothing. Where this process may not give
// the mutex another owner (Windows without the restore privilege), it
// denies everyone everything instead, which leaves its owner READ_CONTROL
// and WRITE_DAC only. Empty when neither can be created.
inline UniqueHandle CreateMutexDenyingThisUser(const std::wstring& name) {
  UniqueHandle mutex = CreateMutexWithSecurity(name, L"O:SYD:");
  if (!mutex) mutex = CreateMutexWithSecurity(name, L"D:(D;;GA;;;WD)");
  return mutex;
}

// True when opening the mutex for SYNCHRONIZE is refused: the case the
// creator above is meant to set up.
inline bool OpeningIsDenied(const std::wstring& name) {
  UniqueHandle opened(::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  return !opened && ::GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace kiv::test
