#pragma once
// What kiv_module_probe offers the tests that load it.

#include <cstdint>

namespace kiv::test {

// The export "ProbeModuleFullPath": copies GetModuleFullPath() as seen from
// inside the probe into buffer, cut to capacity - 1 characters and
// NUL-terminated, and returns the full length.
using ProbeModuleFullPathFunction = uint32_t (*)(wchar_t* buffer, uint32_t capacity);

// The thread's last-error code once the probe has been unloaded.
constexpr uint32_t kProbeDetachError = 0x2B0DE7AC;

}  // namespace kiv::test
