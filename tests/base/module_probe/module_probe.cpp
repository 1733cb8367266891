// Exported through module_probe.def only, so the name stays undecorated.

#include "module_probe.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "base/path_helpers.h"

// Unloading the probe leaves kProbeDetachError as the thread's last-error
// code, as detach code that calls a failing function does.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) ::SetLastError(kiv::test::kProbeDetachError);
  return TRUE;
}

extern "C" uint32_t ProbeModuleFullPath(wchar_t* buffer, uint32_t capacity) {
  const std::wstring path = kiv::GetModuleFullPath();
  if (buffer != nullptr && capacity > 0) {
    const size_t copied = path.size() < capacity ? path.size() : capacity - 1;
    std::wmemcpy(buffer, path.data(), copied);
    buffer[copied] = L'\0';
  }
  return static_cast<uint32_t>(path.size());
}
