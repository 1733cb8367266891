// Exported through module_probe.def only, so the name stays undecorated.

#include <cstdint>
#include <cwchar>
#include <string>

#include "base/path_helpers.h"

// Copies GetModuleFullPath() as seen from inside this DLL into buffer,
// cut to capacity - 1 characters and NUL-terminated; returns the full
// length.
extern "C" uint32_t ProbeModuleFullPath(wchar_t* buffer, uint32_t capacity) {
  const std::wstring tsPath = kiv::GetModuleFullPath();
  if (buffer != nullptr && capacity > 0) {
    const size_t copied = tsPath.size() < capacity ? tsPath.size() : capacity - 1;
    std::wmemcpy(buffer, tsPath.data(), copied);
    buffer[copied] = L'\0';
  }
  return static_cast<uint32_t>(tsPath.size());
}
